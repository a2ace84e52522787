// The section reader: reads the control file buffer by buffer into the
// 32768-byte record buffer, unscrambled, cut so that a buffer holds whole
// records of one drive section only, and walks its records.
//
// A buffer ends at the end of the data, before the first record of another
// drive (a new section always starts a new buffer), or, when the buffer is
// full, before its last whole record, which is read again as the start of
// the next buffer (the section continues there). Every record is checked
// before it is used: a file that is empty, does not begin with a drive
// header, or holds a record no writer makes is reported as damaged, never
// read outside the buffer and never looped over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control_file_format.h"
#include "control_file_io.h"

constexpr std::size_t kRecordBufferSize = 32768;

enum class ReaderStep {
  SameSection,  // the current record belongs to the section of the one before
  NewSection,   // a new section: its drive header begins the record buffer
  End,          // the data has ended
  Damaged,      // the control file holds what no writer makes
  Failed,       // a file service failed (already reported by its provider)
};

struct SectionReader {
  ControlFileIo io;
  std::uint16_t handle = 0;
  std::uint8_t buffer[kRecordBufferSize] = {};
  std::uint16_t current = 0;        // offset of the current record
  std::uint16_t bytesInBuffer = 0;  // valid bytes after the cut
  std::uint32_t filePosition = 0;   // just after the valid bytes
  std::uint32_t fileSize = 0;
  bool endOfFileSeen = false;
  bool sectionContinues = false;  // the buffer was cut because it was full
  bool loadedAny = false;         // a buffer has been loaded since the start
  char sectionDrive[2] = {};      // of the section being read ("C:")
};

// Starts reading the open control file from its first byte.
void readerStart(SectionReader& reader, const ControlFileIo& io, std::uint16_t handle);
// Loads the buffer at the current file position. Afterwards the current
// record is the first record after the drive header when the buffer begins
// with one, otherwise the first record.
ReaderStep readerLoad(SectionReader& reader);
// Moves to the next record (loading the next buffer when this one is done).
ReaderStep readerNext(SectionReader& reader);
// True when there is a current record (a section may be a header alone).
bool readerAtRecord(const SectionReader& reader);

inline std::uint8_t* readerRecord(SectionReader& reader) { return reader.buffer + reader.current; }
// The drive header of the section in the buffer, or null when the buffer
// continues a section that began in an earlier one.
const std::uint8_t* readerHeader(const SectionReader& reader);
// Position of the current record in the control file.
std::uint32_t readerRecordPosition(const SectionReader& reader);

// Writes the valid bytes of the buffer back, scrambled, over the place they
// were read from, and returns to the previous file position.
bool readerRewrite(SectionReader& reader);

// The drive of a record's path ("C:"), the letter upper-cased, as two chars.
struct RecordDrive {
  char letter;
  char colon;
  bool operator==(const RecordDrive&) const = default;
};
RecordDrive recordDrive(const std::uint8_t* rec);
