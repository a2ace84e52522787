/*
 * Translates between host file metadata and the DOS attribute byte, date and time. The attribute
 * byte is stored as hexadecimal text in an extended attribute; what the reader returns, -1
 * included, is what dosAttributesOf takes as `stored` and merges with the mode bits and the name.
 * The functions share no state and need no order of calls.
 */
#include "dos_attrib.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>

#include "dos.h"
#include "host_calls.h"

int dosReadStoredAttributes(const std::string& hostPath) {
  char value[64];
  // One byte is held back so that the terminator written below stays inside the buffer.
  const ssize_t length = hostGetXattr(hostPath.c_str(), kDosAttribXattr, value, sizeof value - 1);
  // Catches a failed call as well as text too short for "0x" and one digit.
  if (length < 3) return -1;
  value[length] = '\0';
  // Samba's newer blobs begin with the same NUL-terminated hexadecimal text.
  if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return -1;
  char* end = nullptr;
  const unsigned long bits = std::strtoul(value + 2, &end, 16);
  if (end == value + 2) return -1;
  return static_cast<int>(bits & 0xFF);
}

int dosWriteStoredAttributes(const std::string& hostPath, std::uint8_t attributes) {
  // "0x" and lower-case hexadecimal digits without leading zeros, as
  // Samba's printf("0x%x") gives them.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string value = "0x";
  // 0x20 becomes "0x20", while 5 skips the high digit and becomes "0x5".
  if (attributes >= 16) value.push_back(kDigits[attributes >> 4]);
  value.push_back(kDigits[attributes & 15]);
  if (hostSetXattr(hostPath.c_str(), kDosAttribXattr, value.c_str(), value.size() + 1, 0) != 0) return errno;
  return 0;
}

std::uint8_t dosAttributesOf(const struct stat& st, std::string_view hostName, int stored) {
  std::uint8_t attributes = 0;
  const bool directory = S_ISDIR(st.st_mode);
  if (directory) {
    attributes |= kDosAttrDirectory;
  } else if ((st.st_mode & S_IWUSR) == 0) {
    attributes |= kDosAttrReadOnly;
  }
  if (!hostName.empty() && hostName.front() == '.') attributes |= kDosAttrHidden;
  if (stored >= 0) {
    // Read-only and directory bits in the stored byte are dropped, because the mode alone decides
    // those.
    attributes |= static_cast<std::uint8_t>(stored) & (kDosAttrHidden | kDosAttrSystem | kDosAttrArchive);
  } else if (!directory) {
    attributes |= kDosAttrArchive;
  }
  return attributes;
}

void dosPackTime(std::time_t when, std::uint16_t* date, std::uint16_t* time) {
  std::tm local{};
  // tm_year 0 means 1900, so a failed conversion ends in the 1980 clamp below.
  if (localtime_r(&when, &local) == nullptr) local.tm_year = 0;
  const int year = local.tm_year + 1900;
  if (year < 1980) {
    *date = (1 << 5) | 1;
    *time = 0;
    return;
  }
  // The year field has seven bits: 2107 - 1980 = 127 is the largest that fits.
  if (year > 2107) {
    *date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    *time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  *date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  *time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (seconds / 2));
}
