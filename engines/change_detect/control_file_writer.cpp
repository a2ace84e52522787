/*
 * Collects record bytes and writes them out when the buffer is full. writerStart comes first, and
 * the caller ends with writerFlush, since writerPut leaves the last bytes in memory.
 */
#include "control_file_writer.h"

#include <algorithm>
#include <cstring>

void writerStart(RecordWriter& writer, const ControlFileIo& io, std::uint16_t handle) {
  writer.io = io;
  writer.handle = handle;
  writer.used = 0;
  writer.written = 0;
}

bool writerFlush(RecordWriter& writer) {
  if (writer.used == 0) return true;
  const auto count = static_cast<std::uint16_t>(writer.used);
  const DosResult wrote = writer.io.write(writer.handle, writer.buffer, count);
  writer.used = 0;
  if (!wrote) return false;
  writer.written += count;
  return true;
}

bool writerPut(RecordWriter& writer, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    // Flushing a full buffer first keeps `part` above zero: with 32700 bytes used, 100 more go in
    // as 68, a flush, then 32.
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
