#include "control_file_reader.h"

#include <cstring>

#include "ansi.h"

RecordDrive recordDrive(const std::uint8_t* rec) {
  const char* path = recordPath(rec);
  return {AnsiUpperChar(path[0]), path[1]};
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
  std::uint32_t size = 0, back = 0;
  if (!reader.io.seek(reader.handle, kDosSeekEnd, 0, &size)) return false;
  if (!reader.io.seek(reader.handle, kDosSeekSet, static_cast<std::int32_t>(reader.filePosition), &back))
    return false;
  reader.fileSize = size;
  return true;
}

}  // namespace

ReaderStep readerLoad(SectionReader& reader) {
  const bool firstBuffer = !reader.loadedAny;
  const bool continuing = reader.sectionContinues;
  reader.loadedAny = true;
  std::memset(reader.buffer, 0, kRecordBufferSize);
  reader.current = 0;
  reader.bytesInBuffer = 0;
  reader.sectionContinues = false;

  const std::uint32_t bufferStart = reader.filePosition;
  std::uint32_t at = 0;
  if (!reader.io.seek(reader.handle, kDosSeekSet, static_cast<std::int32_t>(bufferStart), &at))
    return ReaderStep::Failed;
  const DosResult got = reader.io.read(reader.handle, reader.buffer,
                                       static_cast<std::uint16_t>(kRecordBufferSize));
  if (!got) return ReaderStep::Failed;
  const std::size_t bytesRead = got.value;
  if (bytesRead == 0) {
    reader.endOfFileSeen = true;
    // An empty file is no baseline.
    return firstBuffer ? ReaderStep::Damaged : ReaderStep::End;
  }
  unscrambleBytes(reader.buffer, bytesRead);
  reader.bytesInBuffer = static_cast<std::uint16_t>(bytesRead);
  reader.filePosition = bufferStart + static_cast<std::uint32_t>(bytesRead);
  const bool bufferFull = bytesRead == kRecordBufferSize;

  // The first record decides what the buffer is.
  const RecordCheck first = checkRecord(reader.buffer, bytesRead);
  if (first == RecordCheck::Damaged) return ReaderStep::Damaged;
  if (first != RecordCheck::Whole) {
    // Length 0, or a record larger than the file's rest (or the buffer):
    // the data ends before it.
    if (first == RecordCheck::Partial && bufferFull) return ReaderStep::Damaged;
    cutAt(reader, bufferStart, 0);
    reader.endOfFileSeen = true;
    return firstBuffer ? ReaderStep::Damaged : ReaderStep::End;
  }
  const bool startsWithHeader = recordType(reader.buffer) == kRecordDriveHeader;
  // Every section begins with its drive header; only a buffer cut because
  // it was full may go on without one.
  if (!startsWithHeader && (firstBuffer || !continuing)) return ReaderStep::Damaged;

  const RecordDrive reference = recordDrive(reader.buffer);
  // A buffer that goes on with a section holds records of its drive.
  if (!startsWithHeader && !(reference == RecordDrive{reader.sectionDrive[0], reader.sectionDrive[1]}))
    return ReaderStep::Damaged;
  reader.sectionDrive[0] = reference.letter;
  reader.sectionDrive[1] = reference.colon;
  std::size_t offset = 0;
  std::size_t lastWhole = 0;
  reader.endOfFileSeen = false;
  for (;;) {
    if (offset >= bytesRead) {
      // The records fill the bytes read exactly.
      if (bufferFull) reader.sectionContinues = true;
      else reader.endOfFileSeen = true;
      break;
    }
    const std::uint8_t* rec = reader.buffer + offset;
    const RecordCheck check = checkRecord(rec, bytesRead - offset);
    if (check == RecordCheck::Damaged) return ReaderStep::Damaged;
    if (check == RecordCheck::End) {
      reader.endOfFileSeen = true;
      break;
    }
    if (check == RecordCheck::Partial) {
      if (!bufferFull) {
        // A part of a record at the very end of the file: the data ends before it.
        cutAt(reader, bufferStart, offset);
        reader.endOfFileSeen = true;
      } else {
        // Full: read the last whole record again as the start of the next
        // buffer, unless it is the first one (that would read the same
        // buffer again for ever).
        cutAt(reader, bufferStart, lastWhole > 0 ? lastWhole : offset);
        reader.sectionContinues = true;
      }
      break;
    }
    if (offset > 0 && (recordType(rec) == kRecordDriveHeader || !(recordDrive(rec) == reference))) {
      cutAt(reader, bufferStart, offset);  // a new section begins
      break;
    }
    lastWhole = offset;
    offset += recordLength(rec);
  }

  if (!noteFileSize(reader)) return ReaderStep::Failed;
  if (startsWithHeader) {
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
  if (reader.endOfFileSeen) return ReaderStep::End;
  return readerLoad(reader);
}

const std::uint8_t* readerHeader(const SectionReader& reader) {
  if (reader.bytesInBuffer >= kDriveHeaderSize && recordType(reader.buffer) == kRecordDriveHeader)
    return reader.buffer;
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
  std::uint32_t at = 0;
  if (!reader.io.seek(reader.handle, kDosSeekSet, static_cast<std::int32_t>(bufferStart), &at))
    return false;
  const DosResult wrote = reader.io.write(reader.handle, scrambled, reader.bytesInBuffer);
  if (!wrote) return false;
  return static_cast<bool>(
      reader.io.seek(reader.handle, kDosSeekSet, static_cast<std::int32_t>(reader.filePosition), &at));
}
