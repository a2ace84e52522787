// DOS attributes, dates and times of host files.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The extended attribute that keeps the attributes a host file system has
// no place for (hidden without a leading dot, system, archive), in the form
// Samba writes: "0x" and hexadecimal digits, NUL-terminated.
inline constexpr const char* kDosAttribXattr = "user.DOSATTRIB";

// The stored attribute byte of `hostPath`, or -1 when there is none (no
// extended attribute, or a file system without them).
int dosReadStoredAttributes(const std::string& hostPath);
// Stores `attributes`; returns 0 or the errno of the failure.
int dosWriteStoredAttributes(const std::string& hostPath, std::uint8_t attributes);

// The attribute byte of a listed entry: read-only when the owner may not
// write, hidden for a leading dot, directory; hidden, system and archive
// also from the stored attributes, and archive for every file that has none.
std::uint8_t dosAttributesOf(const struct stat& st, std::string_view hostName, int stored);

// The host modification time in local time, packed as a DOS directory entry
// holds it (2-second steps), clamped to 1980-01-01 00:00:00 .. 2107-12-31
// 23:59:58.
void dosPackTime(std::time_t when, std::uint16_t* date, std::uint16_t* time);
