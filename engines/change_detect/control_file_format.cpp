/*
 * Builds the control file's records in buffers the caller supplies and checks and reads records
 * found in such a file. File and directory records share one path-record builder, which fixes the
 * length and clears the fields before the callers fill in their own. The drive header has a fixed
 * size and carries the start path, masks and sector copies of its section. Bytes read from a file
 * should pass the record check as whole before the field readers are used, since those do no
 * bounds checks.
 */
#include "control_file_format.h"

#include <algorithm>
#include <cstring>

#include "ansi.h"
#include "control_file_trailer.h"

void scrambleBytes(std::uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) data[i] = scrambleByte(data[i]);
}

void unscrambleBytes(std::uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) data[i] = unscrambleByte(data[i]);
}

FileState recordState(const std::uint8_t* rec) {
  FileState s;
  s.attribute = rec[kRecAttribute];
  s.time = getU16(rec + kRecTime);
  s.date = getU16(rec + kRecDate);
  s.size = getU32(rec + kRecSize);
  return s;
}

namespace {

// Returns 0, with `out` untouched, for an empty path or one that leaves no room for its NUL. The
// clearing covers the whole length, so the NUL and any field a caller leaves unset are zero: the 4
// characters of "C:\A" give a length of kRecPath + 5.
std::size_t buildPathRecord(std::uint8_t* out, std::uint8_t type, std::string_view path) {
  if (path.empty() || path.size() >= kMaxRecordPath) return 0;
  const std::size_t length = kRecPath + path.size() + 1;
  std::memset(out, 0, length);
  putU16(out + kRecLength, static_cast<std::uint16_t>(length));
  out[kRecType] = type;
  std::memcpy(out + kRecPath, path.data(), path.size());
  return length;
}

}  // namespace

// The update passes an empty check value here and patches the two sums in the finished record once
// the file has been read.
std::size_t buildFileRecord(std::uint8_t* out, std::string_view path, const FileState& state, CheckValue value) {
  const std::size_t length = buildPathRecord(out, kRecordFile, path);
  if (length == 0) return 0;
  out[kRecAttribute] = state.attribute;
  putU16(out + kRecTime, state.time);
  putU16(out + kRecDate, state.date);
  putU32(out + kRecSize, state.size);
  putU16(out + kRecSumA, value.sumA);
  putU16(out + kRecSumB, value.sumB);
  return length;
}

std::size_t buildDirectoryRecord(std::uint8_t* out, std::string_view path, std::uint16_t noCheckValuesFlag) {
  const std::size_t length = buildPathRecord(out, kRecordDirectory, path);
  if (length != 0) putU16(out + kRecFlags, noCheckValuesFlag);
  return length;
}

std::string_view driveHeaderStartPath(std::string_view startPath) {
  if (startPath.size() < kHdrStartPathSize) return startPath;
  // The search starts at the field's last index, so the part kept before the backslash always
  // leaves room for the NUL.
  const std::size_t slash = startPath.rfind('\\', kHdrStartPathSize - 1);
  if (slash == std::string_view::npos) return startPath.substr(0, 2);  // no directory: the drive
  // A backslash at index 2 belongs to the root and is kept: the cut gives "C:\", not "C:", while a
  // later one is dropped.
  return startPath.substr(0, slash <= 2 ? 3 : slash);
}

void buildDriveHeader(std::uint8_t* out, const DriveHeaderSource& source) {
  std::memset(out, 0, kDriveHeaderSize);
  putU16(out + kRecLength, static_cast<std::uint16_t>(kDriveHeaderSize));
  out[kRecType] = kRecordDriveHeader;
  // The flags word, and the same again in the six 16-bit fields after the
  // attribute byte (which stays 0).
  putU16(out + kRecFlags, source.noCheckValuesFlag);
  for (std::size_t offset = kRecTime; offset < kRecPath; offset += 2) putU16(out + offset, source.noCheckValuesFlag);
  ansiCopy(reinterpret_cast<char*>(out + kHdrStartPath), kHdrStartPathSize, driveHeaderStartPath(source.startPath));
  ansiCopy(reinterpret_cast<char*>(out + kHdrControlPath), kHdrControlPathSize, source.controlPath);
  // The file this header goes into ends with the trailer.
  std::memcpy(out + kHdrTrailerMark, kTrailerTagBytes, sizeof kTrailerTagBytes);
  if (source.maskTable != nullptr) {
    for (std::size_t slot = 0; slot < kHdrMaskSlots; ++slot) {
      const std::uint8_t* mask = source.maskTable + slot * kMaskSlotBytes;
      if (mask[0] == 0) break;
      std::uint8_t* dest = out + kHdrMasks + slot * kMaskSlotBytes;
      std::memcpy(dest, mask, kMaskSlotBytes - 1);  // the last byte stays the NUL
    }
  }
  // Without a source the copy stays zero, which the restore commands take as no copy to write.
  if (source.partitionSector != nullptr) std::memcpy(out + kPartitionCopy, source.partitionSector, kSectorCopySize);
  if (source.bootSector != nullptr) std::memcpy(out + kBootCopy, source.bootSector, kSectorCopySize);
}

void driveHeaderMasks(const std::uint8_t* header, std::uint8_t* maskTable) {
  std::memset(maskTable, 0, kMaskTableBytes);
  for (std::size_t slot = 0; slot < kHdrMaskSlots; ++slot) {
    const std::uint8_t* mask = header + kHdrMasks + slot * kMaskSlotBytes;
    if (mask[0] == 0) break;
    std::memcpy(maskTable + slot * kMaskSlotBytes, mask, kMaskSlotBytes - 1);
  }
}

RecordCheck checkRecord(const std::uint8_t* rec, std::size_t available) {
  if (available < 2) return available == 0 ? RecordCheck::End : RecordCheck::Partial;
  const std::size_t length = recordLength(rec);
  if (length == 0) return RecordCheck::End;
  if (length < kRecFixedPart) return RecordCheck::Damaged;
  const std::uint8_t type = available > kRecType ? rec[kRecType] : 0;
  // The type is judged as soon as its byte is there, so a wrong length is reported as damaged
  // instead of as a record still waiting for more bytes.
  if (available > kRecType) {
    if (type == kRecordDriveHeader) {
      if (length != kDriveHeaderSize) return RecordCheck::Damaged;
    } else if (type == kRecordFile || type == kRecordDirectory) {
      if (length > kMaxPathRecord || length <= kRecPath) return RecordCheck::Damaged;
    } else {
      return RecordCheck::Damaged;
    }
  }
  if (length > available) return RecordCheck::Partial;
  // The path's NUL must lie inside the record (for a header: inside its
  // start path field), and the path must name a drive.
  const std::size_t pathEnd = type == kRecordDriveHeader ? kRecPath + kHdrStartPathSize : length;
  const auto* path = rec + kRecPath;
  const auto* nul = static_cast<const std::uint8_t*>(std::memchr(path, 0, pathEnd - kRecPath));
  // "C:" has its NUL at index 2 and passes; "C" has it at 1 and is damaged.
  if (nul == nullptr || nul - path < 2) return RecordCheck::Damaged;
  return RecordCheck::Whole;
}

// Fills 9 bytes from `offset`: attribute at 0, time at 1, date at 3, size at 5 to 8.
void putComparisonHalf(std::uint8_t* block, std::size_t offset, const FileState& state) {
  block[offset] = state.attribute;
  putU16(block + offset + 1, state.time);
  putU16(block + offset + 3, state.date);
  putU32(block + offset + 5, state.size);
}
