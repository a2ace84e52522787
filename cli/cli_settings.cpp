#include "cli_settings.h"

#include <cstring>
#include <vector>

#include "ansi.h"
#include "kernel.h"
#include "settings.h"
#include "virus_engine.h"

namespace {

constexpr int kDefaultFlags = 4;  // Basic mode, Complete Check on
constexpr std::size_t kPathBytes = 128;

std::string readPath(const char* key) {
  char value[kPathBytes] = {};
  GetPrivateProfileString(kSettingsSection, key, "", value, sizeof value, kSettingsFile);
  return value;
}

// A list value can be of any length: read into a buffer that grows as the
// window program's does, up to the largest value it writes, so that both
// programs see the same list.
std::string readList(const char* key, const char* defaultValue) {
  for (std::size_t size = kListReadFirstSize; size <= kListReadLastSize; size = size * 2 + 1) {
    std::vector<char> buffer(size, '\0');
    int length = GetPrivateProfileString(kSettingsSection, key, defaultValue, buffer.data(), static_cast<int>(size), kSettingsFile);
    if (static_cast<std::size_t>(length) + 1 < size) return std::string(buffer.data(), static_cast<std::size_t>(length));
  }
  return {};
}

}  // namespace

CliSettings loadCliSettings() {
  CliSettings settings;
  UINT flags = GetPrivateProfileInt(kSettingsSection, "Flags", kDefaultFlags, kSettingsFile);
  if (flags != 0) {
    settings.completeCheck = (flags & 4) != 0;
    settings.display.showNormalChanges = (flags & 8) != 0;
    settings.display.showExcludedFiles = (flags & 16) != 0;
  } else {
    settings.completeCheck = false;  // the built-in options
  }

  settings.controlFile = readPath("File");
  if (settings.controlFile.size() < 2 || settings.controlFile[1] != ':') {
    char windows[kPathBytes] = {};
    GetWindowsDirectory(windows, sizeof windows);
    settings.controlFile = windows;
    if (settings.controlFile.empty() || settings.controlFile.back() != '\\') settings.controlFile += '\\';
    settings.controlFile += "DEFAULT.ZEK";
  }

  settings.virusIdFile = readPath("Virus ID File");
  if (settings.virusIdFile.empty()) {
    char program[kPathBytes] = {};
    GetModuleFileName(0, program, sizeof program);
    std::string_view path(program);
    std::size_t cut = path.rfind('\\');
    settings.virusIdFile = std::string(path.substr(0, cut == std::string_view::npos ? 0 : cut + 1));
    settings.virusIdFile += "DEFAULT.VNL";
  }

  settings.masks = readList(kMasksKey, kDefaultMasks);
  return settings;
}

std::size_t fillMaskTableFromList(std::string_view value, bool allSelected, std::uint8_t* table) {
  std::memset(table, 0, kMaskTableBytes);
  std::size_t count = 0;
  std::size_t pos = 0;
  while (count < kMaskTableSlots) {
    while (pos < value.size() && value[pos] == ' ') ++pos;
    if (pos >= value.size()) break;
    std::size_t end = value.find(' ', pos);
    if (end == std::string_view::npos) end = value.size();
    std::string_view entry = value.substr(pos, end - pos);
    pos = end;
    bool selected = allSelected;
    if (!entry.empty() && entry[0] == '(') {
      selected = true;
      entry.remove_prefix(1);
      if (!entry.empty() && entry.back() == ')') entry.remove_suffix(1);
    }
    if (!selected || entry.empty() || entry.size() >= kMaskSlotBytes) continue;
    std::memcpy(table + count * kMaskSlotBytes, entry.data(), entry.size());
    ++count;
  }
  return count;
}
