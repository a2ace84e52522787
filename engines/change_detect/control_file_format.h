// The control file's bytes: the scrambling of every stored byte, the three
// record types (drive header, file record, directory record) with their
// fields, the builders that lay records out, the checks a reader applies to
// a record before it trusts it, and the 200-byte comparison record of the
// information query.
//
// A control file is a plain sequence of records, no file header, no trailer.
// Every number is little-endian and unaligned. Records are built and read
// unscrambled; only the bytes on disk are scrambled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine_protocol.h"
#include "windef.h"

// ---- Scrambling ---------------------------------------------------------------
// The two constants of the byte transform and the seed of the check value's
// mix table. Every control file ever written depends on these three values:
// they are fixed for all builds and never change.
constexpr std::uint8_t kScrambleAdd = 0x5B;
constexpr std::uint8_t kScrambleXor = 0xC6;
constexpr std::uint8_t kMixTableSeed = 0x9D;

constexpr std::uint8_t scrambleByte(std::uint8_t b) {
  const auto v = static_cast<std::uint8_t>(static_cast<std::uint8_t>(b + kScrambleAdd) ^ kScrambleXor);
  return static_cast<std::uint8_t>((v >> 1) | (v << 7));
}
constexpr std::uint8_t unscrambleByte(std::uint8_t b) {
  const auto v = static_cast<std::uint8_t>(static_cast<std::uint8_t>((b << 1) | (b >> 7)) ^ kScrambleXor);
  return static_cast<std::uint8_t>(v - kScrambleAdd);
}
void scrambleBytes(std::uint8_t* data, std::size_t count);
void unscrambleBytes(std::uint8_t* data, std::size_t count);

// ---- Record layout --------------------------------------------------------------
enum : std::uint8_t { kRecordDriveHeader = 1, kRecordFile = 2, kRecordDirectory = 3 };

constexpr std::size_t kRecLength = 0;     // 16 bits
constexpr std::size_t kRecType = 2;       // 8 bits
constexpr std::size_t kRecFlags = 3;      // 16 bits
constexpr std::size_t kRecAttribute = 5;  // 8 bits
constexpr std::size_t kRecTime = 6;       // 16 bits
constexpr std::size_t kRecDate = 8;       // 16 bits
constexpr std::size_t kRecSize = 10;      // 32 bits
constexpr std::size_t kRecSumA = 14;      // 16 bits
constexpr std::size_t kRecSumB = 16;      // 16 bits
constexpr std::size_t kRecPath = 18;      // NUL-terminated
constexpr std::size_t kRecFixedPart = 18;

// A path is at most 127 characters and its NUL, so a file or directory
// record is at most this long.
constexpr std::size_t kMaxRecordPath = 128;
static_assert(kMaxRecordPath == kPathBytes);
constexpr std::size_t kMaxPathRecord = kRecPath + kMaxRecordPath;

// Flags word bits: kFlagExcluded (1) and kFlagIgnored (2) of the flag
// update, and a bit that only the writers set.
enum : std::uint16_t { kFlagNoCheckValues = 4 };

// Drive header, 1705 bytes.
constexpr std::size_t kDriveHeaderSize = 1705;
constexpr std::size_t kHdrStartPath = 18;
constexpr std::size_t kHdrStartPathSize = 57;
// Offset 75, in the zero bytes after the start path: the trailer's mark
// (kHdrTrailerMark, control_file_trailer.h).
constexpr std::size_t kHdrControlPath = 98;
constexpr std::size_t kHdrControlPathSize = 80;
constexpr std::size_t kHdrMasks = 178;
constexpr std::size_t kHdrMaskSlots = 41;
constexpr std::size_t kPartitionCopy = 679;
constexpr std::size_t kBootCopy = 1192;

constexpr std::size_t kSectorCopySize = 512;

// Comparison record of kReportComparisonRecord: 18 bytes in a 200-byte block.
constexpr std::size_t kComparisonBlockSize = 200;

// ---- Little-endian fields -----------------------------------------------------------
inline std::uint16_t getU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t getU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void putU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// ---- Records in memory -----------------------------------------------------------------
// The state of one directory entry as a search reports it.
struct FileState {
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
};

struct CheckValue {
  std::uint16_t sumA = 0;
  std::uint16_t sumB = 0;
  bool operator==(const CheckValue&) const = default;
};

inline std::uint16_t recordLength(const std::uint8_t* rec) { return getU16(rec + kRecLength); }
inline std::uint8_t recordType(const std::uint8_t* rec) { return rec[kRecType]; }
inline std::uint16_t recordFlags(const std::uint8_t* rec) { return getU16(rec + kRecFlags); }
inline const char* recordPath(const std::uint8_t* rec) { return reinterpret_cast<const char*>(rec + kRecPath); }
FileState recordState(const std::uint8_t* rec);
inline CheckValue recordCheckValue(const std::uint8_t* rec) { return {getU16(rec + kRecSumA), getU16(rec + kRecSumB)}; }

// Builders write one unscrambled record into `out` and return its length;
// 0 when the path does not fit a record (more than 127 characters).
// `out` holds at least kMaxPathRecord bytes.
std::size_t buildFileRecord(std::uint8_t* out, std::string_view path, const FileState& state, CheckValue value);
std::size_t buildDirectoryRecord(std::uint8_t* out, std::string_view path, std::uint16_t noCheckValuesFlag);

// The parts of a new drive header.
struct DriveHeaderSource {
  std::string_view startPath;           // kept as driveHeaderStartPath says
  std::string_view controlPath;         // kept to 79 characters and the NUL
  const std::uint8_t* maskTable;        // the run's 610-byte mask table (or null)
  std::uint16_t noCheckValuesFlag;      // 0 or kFlagNoCheckValues
  const std::uint8_t* partitionSector;  // 512 bytes, or null for zeros
  const std::uint8_t* bootSector;       // 512 bytes, or null for zeros
};
// The start path as a drive header keeps it (56 characters and the NUL):
// whole when it fits, otherwise its deepest ancestor directory that fits
// ("C:\" at the least), a path that names a directory, never a cut name.
// Readers take only the drive from it.
std::string_view driveHeaderStartPath(std::string_view startPath);
// Writes the 1705 unscrambled bytes of a drive header into `out`.
void buildDriveHeader(std::uint8_t* out, const DriveHeaderSource& source);
// Copies the header's mask slots (at most 41, up to the first empty one) into
// a zeroed 610-byte mask table, each slot NUL-terminated.
void driveHeaderMasks(const std::uint8_t* header, std::uint8_t* maskTable);

// What a reader makes of the record at `rec`, of which `available` bytes are
// in memory.
enum class RecordCheck {
  Whole,    // a sound record that lies wholly in memory
  End,      // length 0: the data ends here
  Partial,  // its fixed part or its full length lies beyond `available`
  Damaged,  // a length, type or path that no writer produces
};
RecordCheck checkRecord(const std::uint8_t* rec, std::size_t available);

// The comparison record: bytes 0 to 8 the state now, 9 to 17 the state
// recorded; either half stays zero when absent.
void putComparisonHalf(std::uint8_t* block, std::size_t offset, const FileState& state);
