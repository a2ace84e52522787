#include "control_file_reader.h"

#include <cstring>

#include "ansi.h"

RecordDrive recordDrive(const std::uint8_t* rec) {
  const char* path = recordPath(rec);
  return {AnsiUpperChar(path[0]), path[1]};
}

bool seekTo(const ControlFileIo& io, std::uint16_t handle, std::uint32_t position) {
  constexpr std::uint32_t kMaxStep = 0x7FFFFFFF;
  std::uint32_t at = 0;
  std::uint32_t step = position > kMaxStep ? kMaxStep : position;
  if (!io.seek(handle, kDosSeekSet, static_cast<std::int32_t>(step), &at)) return false;
  // At most two more steps: 4 GiB - 1 is less than three of them.
  for (std::uint32_t done = step; done < position; done += step) {
    step = position - done > kMaxStep ? kMaxStep : position - done;
    if (!io.seek(handle, kDosSeekCurrent, static_cast<std::int32_t>(step), &at)) return false;
  }
  return true;
}

void readerStart(SectionReader& reader, const ControlFileIo& io, std::uint16_t handle) {
  reader.io = io;
  reader.handle = handle;
  reader.current = 0;
  reader.bytesInBuffer = 0;
  reader.filePosition = 0;
  reader.fileSize = 0;
  reader.endOfFileSeen = false;
  reader.sectionContinues = false;
  reader.loadedAny = false;
  reader.sectionDrive[0] = reader.sectionDrive[1] = '\0';
  reader.dataEnd = 0;
  reader.hasTrailer = false;
  reader.trailerMarked = false;
  std::memset(reader.trailer, 0, sizeof reader.trailer);
  reader.hash.reset();
  reader.bufferHashed = true;
  reader.checkDigest = false;
  reader.finished = false;
  reader.finalStep = ReaderStep::End;
  std::memset(reader.buffer, 0, sizeof reader.buffer);
}

namespace {

// Ends the valid data at `offset`: the next read starts there.
void cutAt(SectionReader& reader, std::uint32_t bufferStart, std::size_t offset) {
  std::memset(reader.buffer + offset, 0, kRecordBufferSize - offset);
  reader.bytesInBuffer = static_cast<std::uint16_t>(offset);
  reader.filePosition = bufferStart + static_cast<std::uint32_t>(offset);
}

bool noteFileSize(SectionReader& reader) {
  std::uint32_t size = 0;
  if (!reader.io.seek(reader.handle, kDosSeekEnd, 0, &size)) return false;
  if (!seekTo(reader.io, reader.handle, reader.filePosition)) return false;
  reader.fileSize = size;
  return true;
}

// Adds the buffer's valid bytes to the hash, once, as they are when the
// walk leaves them.
void hashBuffer(SectionReader& reader) {
  if (reader.bufferHashed) return;
  reader.hash.add(reader.buffer, reader.bytesInBuffer);
  reader.bufferHashed = true;
}

// The data ends at `dataEnd` with its length word 0, of which the buffer
// holds the bytes from `bufferStart` on, `bytesRead` of them: takes the
// trailer that must follow, from the buffer or from the file. False when
// there is no sound trailer (or it cannot be read: `failed`).
bool takeTrailer(SectionReader& reader, std::uint32_t bufferStart, std::size_t bytesRead, std::uint32_t dataEnd,
                 bool& failed) {
  failed = false;
  const std::size_t inBuffer = dataEnd - bufferStart;
  if (inBuffer + kTrailerSize <= bytesRead) {
    std::memcpy(reader.trailer, reader.buffer + inBuffer, kTrailerSize);
  } else {
    if (!seekTo(reader.io, reader.handle, dataEnd)) {
      failed = true;
      return false;
    }
    const DosResult got = reader.io.read(reader.handle, reader.trailer, static_cast<std::uint16_t>(kTrailerSize));
    if (!got) {
      failed = true;
      return false;
    }
    if (got.value != kTrailerSize) return false;
    unscrambleBytes(reader.trailer, kTrailerSize);
  }
  reader.hasTrailer = true;
  return trailerShapeSound(reader.trailer, dataEnd);
}

// The end of the data: the last buffer joins the hash and, when asked
// for, the trailer's digest is compared with it.
ReaderStep finishData(SectionReader& reader) {
  if (reader.finished) return reader.finalStep;
  reader.finished = true;
  hashBuffer(reader);
  reader.finalStep = ReaderStep::End;
  if (reader.checkDigest && !reader.hasTrailer && reader.trailerMarked) reader.finalStep = ReaderStep::Mismatch;
  if (reader.hasTrailer && reader.checkDigest) {
    std::uint8_t expected[kTrailerSize];
    reader.hash.finishTrailer(reader.dataEnd, expected);
    if (std::memcmp(expected + kTrailerDigest, reader.trailer + kTrailerDigest, kTrailerDigestSize) != 0)
      reader.finalStep = ReaderStep::Mismatch;
  }
  return reader.finalStep;
}

}  // namespace

ReaderStep readerLoad(SectionReader& reader) {
  if (reader.finished) return reader.finalStep;
  hashBuffer(reader);
  const bool firstBuffer = !reader.loadedAny;
  const bool continuing = reader.sectionContinues;
  reader.loadedAny = true;
  std::memset(reader.buffer, 0, kRecordBufferSize);
  reader.current = 0;
  reader.bytesInBuffer = 0;
  reader.sectionContinues = false;
  reader.bufferHashed = false;

  const std::uint32_t bufferStart = reader.filePosition;
  if (!seekTo(reader.io, reader.handle, bufferStart)) return ReaderStep::Failed;
  const DosResult got = reader.io.read(reader.handle, reader.buffer, static_cast<std::uint16_t>(kRecordBufferSize));
  if (!got) return ReaderStep::Failed;
  const std::size_t bytesRead = got.value;
  if (bytesRead == 0) {
    reader.endOfFileSeen = true;
    reader.dataEnd = bufferStart;
    // An empty file is no baseline.
    return firstBuffer ? ReaderStep::Damaged : finishData(reader);
  }
  unscrambleBytes(reader.buffer, bytesRead);
  reader.bytesInBuffer = static_cast<std::uint16_t>(bytesRead);
  reader.filePosition = bufferStart + static_cast<std::uint32_t>(bytesRead);
  const bool bufferFull = bytesRead == kRecordBufferSize;

  // Where the data ends with its length word 0 inside this buffer, if it does.
  std::size_t endWord = kRecordBufferSize;
  // The first record decides what the buffer is.
  const RecordCheck first = checkRecord(reader.buffer, bytesRead);
  if (first == RecordCheck::Damaged) return ReaderStep::Damaged;
  // A record larger than the rest of the file (or than the buffer), or a
  // length 0 that opens the file: no writer leaves either.
  if (first == RecordCheck::Partial || (first == RecordCheck::End && firstBuffer)) return ReaderStep::Damaged;
  const bool startsWithHeader = first == RecordCheck::Whole && recordType(reader.buffer) == kRecordDriveHeader;
  std::size_t offset = 0;
  if (first == RecordCheck::End) {
    endWord = 0;
  } else {
    // Every section begins with its drive header; only a buffer cut because
    // it was full may go on without one.
    if (!startsWithHeader && (firstBuffer || !continuing)) return ReaderStep::Damaged;
    const RecordDrive reference = recordDrive(reader.buffer);
    // A buffer that goes on with a section holds records of its drive.
    if (!startsWithHeader && !(reference == RecordDrive{reader.sectionDrive[0], reader.sectionDrive[1]}))
      return ReaderStep::Damaged;
    reader.sectionDrive[0] = reference.letter;
    reader.sectionDrive[1] = reference.colon;
    std::size_t lastWhole = 0;
    reader.endOfFileSeen = false;
    for (;;) {
      if (offset >= bytesRead) {
        // The records fill the bytes read exactly.
        if (bufferFull)
          reader.sectionContinues = true;
        else
          reader.endOfFileSeen = true;  // the end of a file without a trailer
        break;
      }
      const std::uint8_t* rec = reader.buffer + offset;
      const RecordCheck check = checkRecord(rec, bytesRead - offset);
      if (check == RecordCheck::Damaged) return ReaderStep::Damaged;
      if (check == RecordCheck::End) {
        endWord = offset;
        break;
      }
      if (check == RecordCheck::Partial) {
        // A part of a record at the very end of the file: the file was cut.
        if (!bufferFull) return ReaderStep::Damaged;
        // Full: read the last whole record again as the start of the next
        // buffer, unless it is the first one (that would read the same
        // buffer again for ever).
        cutAt(reader, bufferStart, lastWhole > 0 ? lastWhole : offset);
        reader.sectionContinues = true;
        break;
      }
      if (offset > 0 && (recordType(rec) == kRecordDriveHeader || !(recordDrive(rec) == reference))) {
        cutAt(reader, bufferStart, offset);  // a new section begins
        break;
      }
      lastWhole = offset;
      offset += recordLength(rec);
    }
  }

  if (endWord != kRecordBufferSize) {
    // The data ends here; the trailer and nothing else follows.
    reader.endOfFileSeen = true;
    reader.dataEnd = bufferStart + static_cast<std::uint32_t>(endWord);
    bool failed = false;
    const bool sound = takeTrailer(reader, bufferStart, bytesRead, reader.dataEnd, failed);
    if (failed) return ReaderStep::Failed;
    if (!sound) return ReaderStep::Damaged;
    cutAt(reader, bufferStart, endWord);
  } else if (reader.endOfFileSeen) {
    reader.dataEnd = reader.filePosition;
  }
  if (!noteFileSize(reader)) return ReaderStep::Failed;
  if (reader.hasTrailer && std::uint64_t{reader.fileSize} != std::uint64_t{reader.dataEnd} + kTrailerSize)
    return ReaderStep::Damaged;
  if (endWord == 0) return finishData(reader);
  if (startsWithHeader) {
    reader.trailerMarked = reader.trailerMarked || headerMarksTrailer(reader.buffer);
    reader.current = static_cast<std::uint16_t>(kDriveHeaderSize);
    return ReaderStep::NewSection;
  }
  return ReaderStep::SameSection;
}

bool readerAtRecord(const SectionReader& reader) {
  return reader.current + 2u <= reader.bytesInBuffer && recordLength(reader.buffer + reader.current) != 0;
}

ReaderStep readerNext(SectionReader& reader) {
  if (readerAtRecord(reader)) {
    reader.current = static_cast<std::uint16_t>(reader.current + recordLength(reader.buffer + reader.current));
    if (readerAtRecord(reader)) return ReaderStep::SameSection;
  }
  if (reader.endOfFileSeen) return finishData(reader);
  return readerLoad(reader);
}

ReaderStep readerVerify(SectionReader& reader, const ControlFileIo& io, std::uint16_t handle) {
  readerStart(reader, io, handle);
  reader.checkDigest = true;
  ReaderStep step = readerLoad(reader);
  while (step == ReaderStep::SameSection || step == ReaderStep::NewSection) step = readerNext(reader);
  reader.checkDigest = false;
  return step;
}

const std::uint8_t* readerHeader(const SectionReader& reader) {
  if (reader.bytesInBuffer >= kDriveHeaderSize && recordType(reader.buffer) == kRecordDriveHeader) return reader.buffer;
  return nullptr;
}

std::uint32_t readerRecordPosition(const SectionReader& reader) {
  return reader.filePosition - (reader.bytesInBuffer - reader.current);
}

bool readerRewrite(SectionReader& reader) {
  static std::uint8_t scrambled[kRecordBufferSize];
  const std::uint32_t bufferStart = reader.filePosition - reader.bytesInBuffer;
  std::memcpy(scrambled, reader.buffer, reader.bytesInBuffer);
  scrambleBytes(scrambled, reader.bytesInBuffer);
  if (!seekTo(reader.io, reader.handle, bufferStart)) return false;
  const DosResult wrote = reader.io.write(reader.handle, scrambled, reader.bytesInBuffer);
  if (!wrote) return false;
  return seekTo(reader.io, reader.handle, reader.filePosition);
}

bool readerRewriteTrailer(SectionReader& reader) {
  if (!reader.hasTrailer) return true;
  std::uint8_t trailer[kTrailerSize];
  reader.hash.finishTrailer(reader.dataEnd, trailer);
  scrambleBytes(trailer, sizeof trailer);
  if (!seekTo(reader.io, reader.handle, reader.dataEnd)) return false;
  return static_cast<bool>(reader.io.write(reader.handle, trailer, static_cast<std::uint16_t>(sizeof trailer)));
}
