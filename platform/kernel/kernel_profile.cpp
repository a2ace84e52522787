// The profile functions: each call reads the file afresh (the files are
// small, and an edit made outside the program is seen at once), and each
// write that changes something replaces the file whole.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "dos.h"
#include "kernel.h"
#include "kernel_names.h"
#include "kernel_profile_file.h"
#include "kernel_profile_text.h"

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trimmed(LPCSTR text) {
  std::string_view s(text);
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// A profile file's host path: a name without drive or directory lies in the
// Windows directory; anything else is a DOS path.
bool hostPathOf(LPCSTR fileName, std::string& hostPath) {
  std::string dosPath = AnsiUpper(std::string_view(fileName != nullptr ? fileName : kWinIniName));
  if (dosPath.empty()) return false;
  for (char& c : dosPath)
    if (c == '/') c = '\\';
  if (dosPath.find_first_of(":\\") == std::string::npos) dosPath = std::string(kWindowsDirectory) + "\\" + dosPath;
  return dosDosToHostPath(dosPath, hostPath);
}

// The file's text; an empty text for a file that is missing or unreadable.
ProfileFileState loadProfile(LPCSTR fileName, ProfileText& text, std::string& hostPath) {
  text = ProfileText{};
  if (!hostPathOf(fileName, hostPath)) return ProfileFileState::kUnreadable;
  std::string bytes;
  const ProfileFileState state = profileReadFile(hostPath, bytes);
  if (state == ProfileFileState::kRead) text = profileParse(bytes);
  return state;
}

int copyValue(std::string_view value, char* buffer, int size) {
  return static_cast<int>(ansiCopy(buffer, static_cast<std::size_t>(size), value));
}

// Names, each with its NUL, and one more NUL at the end. When they do not
// fit, the last name that gets in is cut and followed by two NULs, and the
// answer is size - 2.
int copyList(const std::vector<std::string>& names, char* buffer, int size) {
  const std::size_t capacity = static_cast<std::size_t>(size);
  if (capacity < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::size_t pos = 0;
  for (const std::string& name : names) {
    if (pos + name.size() + 2 > capacity) {
      if (pos < capacity - 2) std::memcpy(buffer + pos, name.data(), capacity - 2 - pos);
      buffer[capacity - 2] = '\0';
      buffer[capacity - 1] = '\0';
      return size - 2;
    }
    std::memcpy(buffer + pos, name.data(), name.size());
    pos += name.size();
    buffer[pos++] = '\0';
  }
  buffer[pos] = '\0';
  if (pos == 0) buffer[1] = '\0';
  return static_cast<int>(pos);
}

// A name or value that would break the file's lines apart, or would read
// back as something else, is not written.
bool writable(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

bool writableKey(std::string_view key) {
  return !key.empty() && writable(key) && key.find('=') == std::string_view::npos && key.front() != ';' &&
         key.front() != '[';
}

// Decimal with an optional sign, up to the first character that is not a
// digit; wraps as Windows does.
UINT parseProfileInt(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<UINT>(value);
}

}  // namespace

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, char* buffer, int size, LPCSTR fileName) {
  if (buffer == nullptr || size <= 0) return 0;
  ProfileText text;
  std::string hostPath;
  loadProfile(fileName, text, hostPath);
  if (section == nullptr) return copyList(profileListSections(text), buffer, size);
  if (key == nullptr) return copyList(profileListKeys(text, trimmed(section)), buffer, size);
  if (auto value = profileFindValue(text, trimmed(section), trimmed(key))) return copyValue(*value, buffer, size);
  std::string_view fallback = defaultValue != nullptr ? defaultValue : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  return copyValue(fallback, buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName) {
  const UINT fallback = static_cast<UINT>(defaultValue);
  if (section == nullptr || key == nullptr) return fallback;
  ProfileText text;
  std::string hostPath;
  loadProfile(fileName, text, hostPath);
  const auto value = profileFindValue(text, trimmed(section), trimmed(key));
  if (!value || value->empty()) return fallback;
  return parseProfileInt(*value);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (section == nullptr) return FALSE;
  const std::string_view sectionName = trimmed(section);
  if (!writable(sectionName)) return FALSE;
  const std::string_view keyName = key != nullptr ? trimmed(key) : std::string_view();
  if (key != nullptr && !writableKey(keyName)) return FALSE;
  if (value != nullptr && !writable(value)) return FALSE;

  ProfileText text;
  std::string hostPath;
  const ProfileFileState state = loadProfile(fileName, text, hostPath);
  if (state == ProfileFileState::kUnreadable) return FALSE;  // never overwrite what could not be read
  bool changed = false;
  if (key == nullptr)
    changed = profileDeleteSection(text, sectionName);
  else if (value == nullptr)
    changed = profileDeleteKey(text, sectionName, keyName);
  else
    changed = profileSetValue(text, sectionName, keyName, value);
  if (!changed) return TRUE;
  return profileReplaceFile(hostPath, profileSerialize(text)) ? TRUE : FALSE;
}

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, char* buffer, int size) {
  return GetPrivateProfileString(section, key, defaultValue, buffer, size, kWinIniName);
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue) {
  return GetPrivateProfileInt(section, key, defaultValue, kWinIniName);
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WritePrivateProfileString(section, key, value, kWinIniName);
}
