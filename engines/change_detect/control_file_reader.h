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
// read outside the buffer and never looped over. The data ends at the end
// of the file after a whole record (a file of an older build), or at a
// length 0 followed by the trailer (control_file_trailer.h) and nothing
// else; a record cut by the end of the file, or anything else after a
// length 0, is damage, not an end.
//
// Positions in the file are unsigned 32 bits, as DOS's are: a control file
// may reach 4 GiB - 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control_file_format.h"
#include "control_file_io.h"
#include "control_file_trailer.h"

constexpr std::size_t kRecordBufferSize = 32768;

enum class ReaderStep {
  SameSection,  // the current record belongs to the section of the one before
  NewSection,   // a new section: its drive header begins the record buffer
  End,          // the data has ended
  Damaged,      // the control file holds what no writer makes
  Mismatch,     // the trailer's digest does not match the data (readerVerify only)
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
  // The data's end and its trailer, known once the end has been reached.
  std::uint32_t dataEnd = 0;  // where the data ends (its length)
  bool hasTrailer = false;
  bool trailerMarked = false;               // a drive header read says the file has a trailer
  std::uint8_t trailer[kTrailerSize] = {};  // unscrambled, as read
  // The hash of the data: each buffer is added when the walk leaves it, so
  // that what it holds then (a flag update's new flags) is what counts.
  ControlFileHash hash;
  bool bufferHashed = true;
  bool checkDigest = false;  // the end compares the trailer's digest
  bool finished = false;
  ReaderStep finalStep = ReaderStep::End;
};

// Starts reading the open control file from its first byte.
void readerStart(SectionReader& reader, const ControlFileIo& io, std::uint16_t handle);
// Loads the buffer at the current file position. Afterwards the current
// record is the first record after the drive header when the buffer begins
// with one, otherwise the first record.
ReaderStep readerLoad(SectionReader& reader);
// Moves to the next record (loading the next buffer when this one is done).
ReaderStep readerNext(SectionReader& reader);
// Reads the whole control file once and answers End when it is sound and
// its trailer (if it has one) matches, Damaged, Mismatch or Failed. A file
// whose drive header is marked for a trailer and that has none answers
// Mismatch too.
ReaderStep readerVerify(SectionReader& reader, const ControlFileIo& io, std::uint16_t handle);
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
// After a walk to the end that rewrote records: writes the trailer anew
// for the data as it is now. A file without a trailer keeps having none.
bool readerRewriteTrailer(SectionReader& reader);

// Moves the file to `position` (0 to 4 GiB - 1) through a service whose
// offsets are signed 32 bits: in two steps past 2 GiB - 1.
bool seekTo(const ControlFileIo& io, std::uint16_t handle, std::uint32_t position);

// The drive of a record's path ("C:"), the letter upper-cased, as two chars.
struct RecordDrive {
  char letter;
  char colon;
  bool operator==(const RecordDrive&) const = default;
};
RecordDrive recordDrive(const std::uint8_t* rec);
