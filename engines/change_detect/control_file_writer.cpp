/*
 * Gathers scrambled record bytes in a 32768-byte buffer that goes to the file when full, while
 * hashing the same bytes unscrambled. writerStart comes first, then the puts, then writerFinish.
 */
#include "control_file_writer.h"

#include <algorithm>
#include <cstring>

void writerStart(RecordWriter& writer, const ControlFileIo& io, std::uint16_t handle) {
  writer.io = io;
  writer.handle = handle;
  writer.used = 0;
  writer.written = 0;
  writer.hash.reset();
  writer.overLimit = false;
}

bool writerFlush(RecordWriter& writer) {
  if (writer.used == 0) return true;
  const auto count = static_cast<std::uint16_t>(writer.used);
  const DosResult wrote = writer.io.write(writer.handle, writer.buffer, count);
  // Emptied even when the write fails, so those bytes are gone and a second flush cannot bring
  // them back.
  writer.used = 0;
  if (!wrote) return false;
  writer.written += count;
  return true;
}

namespace {

// Puts `count` bytes, scrambled, into the write buffer.
bool putScrambled(RecordWriter& writer, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    if (writer.used == kWriteBufferSize && !writerFlush(writer)) return false;
    const std::size_t part = std::min(count, kWriteBufferSize - writer.used);
    std::uint8_t* dest = writer.buffer + writer.used;
    for (std::size_t i = 0; i < part; ++i) dest[i] = scrambleByte(data[i]);
    writer.used += part;
    data += part;
    count -= part;
  }
  return true;
}

}  // namespace

bool writerPut(RecordWriter& writer, const std::uint8_t* data, std::size_t count) {
  // Room is kept for the trailer: the file must end with it.
  if (std::uint64_t{writerSize(writer)} + count + kTrailerSize > kMaxControlFileSize) {
    // Refused before the hash or the buffer changes. The data may reach 4294967295 - 26 =
    // 4294967269 bytes.
    writer.overLimit = true;
    return false;
  }
  writer.hash.add(data, count);
  return putScrambled(writer, data, count);
}

bool writerFinish(RecordWriter& writer) {
  std::uint8_t trailer[kTrailerSize];
  writer.hash.finishTrailer(writerSize(writer), trailer);
  // Goes around writerPut: finishTrailer has already hashed what it needs, and writerPut's limit
  // has kept the room.
  return putScrambled(writer, trailer, sizeof trailer) && writerFlush(writer);
}
