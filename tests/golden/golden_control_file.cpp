/*
 * Turns a stored control file into transcript text. The digest covers the bytes as stored; then a
 * copy is unscrambled and walked from the front, with checkRecord saying at each offset whether a
 * record or an end stands there. A whole record becomes one line built by the helpers, and a sound
 * trailer finishes the text. Bytes the walk could not place are dumped from the stored form, which
 * is why the copy is kept apart.
 */
#include "golden_control_file.h"

#include <xxhash.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "control_file_format.h"
#include "control_file_trailer.h"

std::string goldenEscaped(const char* text, std::size_t length) {
  std::string out;
  static const char* digits = "0123456789ABCDEF";
  for (std::size_t i = 0; i < length; ++i) {
    // Where char is signed, a byte such as 0xE9 would be negative and c >> 4 would index before
    // the digits. Unsigned, it gives \xE9.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

namespace {

std::string hex(const std::uint8_t* data, std::size_t count) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string digest64(const std::uint8_t* data, std::size_t count) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(XXH3_64bits(data, count)));
  return text;
}

// A NUL-terminated text of a field of `size` bytes.
std::string fieldText(const std::uint8_t* field, std::size_t size) {
  // The search stops at the field's end, so a field without a NUL is shown whole; bytes after a
  // NUL are left out.
  const void* end = std::memchr(field, 0, size);
  const std::size_t length =
      end != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - field) : size;
  return "\"" + goldenEscaped(reinterpret_cast<const char*>(field), length) + "\"";
}

std::string sector(const std::uint8_t* bytes) {
  for (std::size_t i = 0; i < kSectorCopySize; ++i)
    if (bytes[i] != 0) return "xxh3 " + digest64(bytes, kSectorCopySize);
  return "zeros";
}

// The fixed part every record has: flags, attribute, time, date, size and
// the check value.
std::string fixedPart(const std::uint8_t* rec) {
  // The longest text is 81 characters, even with ten digits each for flags and size.
  char text[96];
  std::snprintf(text, sizeof text, "flags %u attr 0x%02x time 0x%04x date 0x%04x size %u sums %04x/%04x",
                recordFlags(rec), rec[kRecAttribute], getU16(rec + kRecTime), getU16(rec + kRecDate),
                getU32(rec + kRecSize), getU16(rec + kRecSumA), getU16(rec + kRecSumB));
  return text;
}

std::string header(const std::uint8_t* rec) {
  // Bytes 3 to 17 of a header are not a file's state: shown as stored.
  std::string line = "H fixed " + hex(rec + kRecFlags, kRecFixedPart - kRecFlags) + " start " +
                     fieldText(rec + kHdrStartPath, kHdrStartPathSize) + " control " +
                     fieldText(rec + kHdrControlPath, kHdrControlPathSize) + " masks";
  std::uint8_t masks[kMaskTableBytes] = {};
  driveHeaderMasks(rec, masks);
  // The list ends at the first slot starting with a zero byte, so later slots are not shown.
  // strlen needs a NUL inside each slot.
  for (std::size_t slot = 0; slot < kMaskTableSlots && masks[slot * kMaskSlotBytes] != 0; ++slot) {
    line += " " + goldenEscaped(reinterpret_cast<const char*>(masks + slot * kMaskSlotBytes),
                                std::strlen(reinterpret_cast<const char*>(masks + slot * kMaskSlotBytes)));
  }
  line += headerMarksTrailer(rec) ? " trailer-mark" : "";
  line += " partition " + sector(rec + kPartitionCopy) + " boot " + sector(rec + kBootCopy);
  return line;
}

}  // namespace

std::string describeControlFile(const std::string& bytes) {
  std::vector<std::uint8_t> plain(bytes.begin(), bytes.end());
  std::string out = "control file " + std::to_string(bytes.size()) + " bytes, xxh3 " +
                    digest64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) + "\n";
  unscrambleBytes(plain.data(), plain.size());
  std::size_t at = 0;
  while (at < plain.size()) {
    const std::uint8_t* rec = plain.data() + at;
    const RecordCheck check = checkRecord(rec, plain.size() - at);
    if (check == RecordCheck::End) {
      // A trailer counts only if it is exactly the rest of the file and fits its offset. Otherwise
      // the same bytes are reported as a plain end mark.
      if (plain.size() - at == kTrailerSize && trailerShapeSound(rec, static_cast<std::uint32_t>(at))) {
        out += "T data " + std::to_string(getU32(rec + kTrailerDataLength)) + " digest " +
               hex(rec + kTrailerDigest, kTrailerDigestSize) + "\n";
        return out;
      }
      out += "E at " + std::to_string(at) + "\n";
      // Steps over the two-byte mark: an end at 298 of 300 bytes leaves nothing for an X line, one
      // at 290 leaves eight bytes.
      at += 2;
      break;
    }
    // The offset stays on the record that failed, so the X line starts with its first byte.
    if (check != RecordCheck::Whole) break;
    switch (recordType(rec)) {
      case kRecordDriveHeader: out += header(rec) + "\n"; break;
      case kRecordFile:
        out += "F " + fixedPart(rec) + " " + fieldText(rec + kRecPath, recordLength(rec) - kRecPath) + "\n";
        break;
      default:
        out += "D " + fixedPart(rec) + " " + fieldText(rec + kRecPath, recordLength(rec) - kRecPath) + "\n";
        break;
    }
    at += recordLength(rec);
  }
  // What no record holds: shown as it is stored.
  if (at < plain.size())
    out += "X " + hex(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, bytes.size() - at) + "\n";
  return out;
}
