#include "file_search.h"

#include <algorithm>
#include <cstring>

#include "ansi.h"
#include "signature_masking.h"

namespace {

constexpr std::uint16_t kOverlap = 64;

// The chunk loop. Complete mode reads the file in chunks that overlap by
// 64 bytes (a signature across a boundary lies wholly in one of them);
// quick mode reads the first chunk and the last. A source gives:
//   read()          the next chunk at its position; false when it fails
//   validBytes()    bytes of the last chunk read
//   matches()       the chunk tried against the table (true: a find)
//   seek(origin, offset, position)   false when it fails
template <typename Source>
void chunkLoop(Source& source, bool completeMode) {
  bool lastChunkRead = false;
  while (true) {
    if (!source.read()) break;  // unreadable: skipped
    const std::uint16_t valid = source.validBytes();
    if (valid == 0) break;
    if (source.matches()) break;
    if (valid <= kOverlap) break;
    std::uint32_t position = 0;
    if (completeMode) {
      if (!source.seek(kDosSeekCurrent, -kOverlap, position)) break;
      continue;
    }
    if (lastChunkRead) break;
    if (!source.seek(kDosSeekEnd, 0, position)) break;
    if (position < kSectorBufferBytes) break;  // the first chunk was the whole file
    if (!source.seek(kDosSeekSet, static_cast<std::int32_t>(position - kSectorBufferBytes), position)) break;
    lastChunkRead = true;
  }
}

// The DOS file of the visit, as the engine has always read it.
struct DosSource {
  VirusSearchState& state;
  const FrameFile& file;
  const char* fullPath;
  bool failed = false;  // a read or a move failed: the rest was not searched

  bool read() {
    const DosResult got = framePlain(state.frame, dosRead(file.handle(), state.sectorBuffer, kSectorBufferBytes));
    if (!got) {
      failed = true;
      return false;
    }
    state.validBytes = got.value;
    state.frame.figures.bytesRead += got.value;
    return true;
  }
  std::uint16_t validBytes() const { return state.validBytes; }
  // The progress call before each chunk is the stop point of long files.
  bool matches() {
    frameProgress(state.frame);
    return searchSectorBuffer(state, kAreaFile, fullPath);
  }
  bool seek(std::uint8_t origin, std::int32_t offset, std::uint32_t& position) {
    failed = !framePlain(state.frame, dosSeek(file.handle(), origin, offset, &position));
    return !failed;
  }
};

// Positions of a file of known size, as DOS answers reads and seeks on it.
struct Positions {
  std::uint64_t size = 0;
  std::uint64_t at = 0;
  std::uint16_t valid = 0;

  std::uint16_t next() {
    const std::uint64_t left = at >= size ? 0 : size - at;
    valid = static_cast<std::uint16_t>(std::min<std::uint64_t>(left, kSectorBufferBytes));
    return valid;
  }
  void seek(std::uint8_t origin, std::int32_t offset, std::uint32_t& position) {
    const std::int64_t base = origin == kDosSeekSet       ? 0
                              : origin == kDosSeekCurrent ? static_cast<std::int64_t>(at)
                                                          : static_cast<std::int64_t>(size);
    at = static_cast<std::uint64_t>(base + offset);
    position = static_cast<std::uint32_t>(at);
  }
};

// A worker's pread of the host file, with marks of its own for the index.
struct AheadSource {
  const VirusSearchState& state;
  const ReadAheadReader& reader;
  ReadAheadAnswer& answer;
  SignatureIndex::Marks& marks;
  Positions positions;
  std::int64_t chunk = -1;
  std::uint8_t buffer[kSectorBufferBytes] = {};
  bool failed = false;

  bool read() {
    const std::uint16_t want = positions.next();
    // Reads until the chunk is whole, as the DOS layer's buffered read does.
    std::size_t done = 0;
    while (done < want) {
      const std::int64_t got = reader.read(buffer + done, want - done, positions.at + done);
      if (got <= 0) {
        failed = true;  // an error, or the file shorter than it was
        return false;
      }
      done += static_cast<std::size_t>(got);
    }
    positions.at += want;
    return true;
  }
  std::uint16_t validBytes() const { return positions.valid; }
  bool matches() {
    ++chunk;
    maskBytes(buffer, kSectorBufferBytes);
    const int found = state.index.firstMatch(buffer, positions.valid, marks);
    if (found < 0) return false;
    answer.first = found;
    answer.second = chunk;
    return true;
  }
  bool seek(std::uint8_t origin, std::int32_t offset, std::uint32_t& position) {
    positions.seek(origin, offset, position);
    return true;
  }
};

// The visit of a file a worker has done: the same DOS calls' progress
// points, the find reported where the worker found it.
struct ReplaySource {
  VirusSearchState& state;
  const char* fullPath;
  const ReadAheadAnswer& answer;
  Positions positions;
  std::int64_t chunk = -1;

  bool read() {
    const std::uint16_t valid = positions.next();
    framePlain(state.frame, DosResult{false, valid});
    positions.at += valid;
    state.frame.figures.bytesRead += valid;  // what the worker's answer stands for
    return true;
  }
  std::uint16_t validBytes() const { return positions.valid; }
  bool matches() {
    frameProgress(state.frame);
    ++chunk;
    if (answer.first < 0 || chunk != answer.second) return false;
    reportFind(state, static_cast<std::size_t>(answer.first), kAreaFile, fullPath);
    return true;
  }
  bool seek(std::uint8_t origin, std::int32_t offset, std::uint32_t& position) {
    positions.seek(origin, offset, position);
    framePlain(state.frame, DosResult{false, 0});
    return true;
  }
};

}  // namespace

void searchFile(VirusSearchState& state, const char* openPath, const char* fullPath) {
  EngineFrame& frame = state.frame;
  frameProgressText(frame, fullPath);
  FrameFile file;
  std::uint16_t error = 0;
  // A file that cannot be read is not searched, and the run names it: gone
  // since it was listed, or unreadable (the DOS layer's left-out tally).
  if (!file.openForReading(frame, openPath, &error)) {
    const bool gone = error == kDosErrFileNotFound || error == kDosErrPathNotFound;
    dosCountLeftOutDosPath(gone ? DosLeftOutReason::kVanished : DosLeftOutReason::kUnreadable, false, fullPath);
    return;
  }
  DosSource source{state, file, fullPath};
  chunkLoop(source, state.completeMode);
  file.close(frame);
  // A file whose read failed was not searched whole: left out, not searched.
  if (source.failed)
    dosCountLeftOutDosPath(DosLeftOutReason::kUnreadable, false, fullPath);
  else
    ++frame.figures.files;
}

bool searchFileAhead(const VirusSearchState& state, const ReadAheadReader& reader, ReadAheadAnswer& answer) {
  thread_local SignatureIndex::Marks marks;
  AheadSource source{state, reader, answer, marks, Positions{reader.size()}};
  answer.first = -1;
  chunkLoop(source, state.completeMode);
  return !source.failed;
}

void replayFileSearch(VirusSearchState& state, const char* fullPath, std::uint64_t size,
                      const ReadAheadAnswer& answer) {
  EngineFrame& frame = state.frame;
  frameProgressText(frame, fullPath);
  framePlain(frame, DosResult{false, 0});  // the open
  ++frame.figures.files;
  ReplaySource source{state, fullPath, answer, Positions{size}};
  chunkLoop(source, state.completeMode);
  framePlain(frame, DosResult{false, 0});  // the close
}
