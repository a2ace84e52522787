// The settings file ZEKWIN.INI (section "ZEKWIN") in the Windows directory,
// as both front ends read and write it: its keys and defaults, the bits of
// "Flags", the two file paths with their completion, and the list values
// "Drive" and "Masks" with the mask table built from "Masks". The window
// program moves the lists into and out of its list boxes (shell/settings.*);
// everything else about the file is here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine_protocol.h"
#include "local_block.h"
#include "windef.h"

// ---- Keys and defaults --------------------------------------------------------------
inline constexpr const char* kSettingsFile = "ZEKWIN.INI";
inline constexpr const char* kSettingsSection = "ZEKWIN";
inline constexpr const char* kFlagsKey = "Flags";
inline constexpr const char* kControlFileKey = "File";
inline constexpr const char* kControlFileMaskKey = "ZEKMask";
inline constexpr const char* kVirusIdFileKey = "Virus ID File";
inline constexpr const char* kVirusIdFileMaskKey = "VNLMask";
inline constexpr const char* kDriveKey = "Drive";
inline constexpr const char* kMasksKey = "Masks";

inline constexpr const char* kDefaultControlFile = "DEFAULT.ZEK";
inline constexpr const char* kDefaultControlFileMask = "*.ZEK";
inline constexpr const char* kDefaultVirusIdFile = "";
inline constexpr const char* kDefaultVirusIdFileMask = "*.VNL";
inline constexpr const char* kDefaultVirusIdFileName = "DEFAULT.VNL";
inline constexpr const char* kDefaultDrives = "([-c-])";
inline constexpr const char* kDefaultMasks = "*.* (*.EXE) (*.COM) (*.DLL) (*.SYS) (*.BAT) *.APP *.OVL *.OVR (*.PIF)";

// ---- "Flags" -------------------------------------------------------------------------
// A written value always has kSettingsFlagsWritten; 0 (or no key with a
// default of 0) leaves the built-in options.
constexpr unsigned kSettingsFlagsWritten = 1;
constexpr unsigned kSettingsFlagAdvancedMode = 2;
constexpr unsigned kSettingsFlagCompleteCheck = 4;
constexpr unsigned kSettingsFlagNormalChanges = 8;
constexpr unsigned kSettingsFlagExcludedFiles = 16;
constexpr unsigned kSettingsFlagProgressDisplay = 32;
// No key: Basic mode with Complete Check.
constexpr unsigned kDefaultSettingsFlags = kSettingsFlagCompleteCheck;

struct SettingsOptions {
  bool advancedMode = true;
  bool completeCheck = false;
  bool showNormalChanges = false;
  bool showExcludedFiles = false;
  bool progressDisplay = true;
};

// The options a value of "Flags" gives; 0 gives `builtIn` unchanged.
SettingsOptions optionsFromFlags(unsigned flags, const SettingsOptions& builtIn);
// The value of "Flags" that the options make.
unsigned flagsFromOptions(const SettingsOptions& options);

// ---- The options and the two files -------------------------------------------------
constexpr std::size_t kSettingsMaskBytes = 13;

struct SettingsValues {
  SettingsOptions options;
  char controlFilePath[kPathBytes] = {};
  char controlFileMask[kSettingsMaskBytes] = {};
  char virusIdFilePath[kPathBytes] = {};
  char virusIdFileMask[kSettingsMaskBytes] = {};
};

// Reads "Flags" (0 leaves `values.options` as they are), the two paths and
// their masks, and completes the paths: a control file without a drive
// letter is DEFAULT.ZEK in the Windows directory, an empty virus ID file is
// DEFAULT.VNL beside the program file of `instance`.
void readSettings(HINSTANCE instance, SettingsValues& values);
// Writes "Flags", the two paths and their masks; false when any of them
// could not be written (each write replaces the file whole or leaves it).
bool writeSettings(const SettingsValues& values);

// The path completions of readSettings, on a buffer of `capacity` bytes.
void completeControlFilePath(char* path, std::size_t capacity);
void completeVirusIdFilePath(HINSTANCE instance, char* path, std::size_t capacity);

// ---- List values -----------------------------------------------------------------------
// A list value is read into a buffer that starts at this size and grows to
// twice plus one until the value fits, up to the largest value a list save
// writes.
constexpr std::size_t kListReadFirstSize = 127;
constexpr std::size_t kListReadLastSize = 65535;
// A list save writes a value only when its length with the terminator stays
// below this, so that the reader's largest buffer can take it back whole.
constexpr std::size_t kListWriteLimit = kListReadLastSize;

// How a front end shows a message by number (internal errors of the reader).
using SettingsMessage = void (*)(std::uint16_t id);

// The messages of a failed buffer: the lists, or "Masks" for the mask table.
struct ListReadMessages {
  std::uint16_t lockFailed;
  std::uint16_t allocFailed;
};
extern const ListReadMessages kListReadMessages;
extern const ListReadMessages kMaskReadMessages;

// Reads a list key whole into a growing block of the local heap; a buffer
// that cannot be had or locked shows its message and the next size is
// tried. An empty block means the key is treated as holding nothing (it did
// not fit even the largest buffer).
LockedLocalBlock readListValue(const char* key, const char* defaultValue, ListReadMessages messages,
                               SettingsMessage show);

// One entry of a list value: its text without the parentheses of a selected
// entry, and whether it was selected.
struct ListEntry {
  std::string_view text;
  bool selected = false;
};

// Calls `onEntry` for every entry of a list value, in order: entries are
// separated by spaces; one that begins with "(" is selected and loses it,
// and one ")" at its end.
template <typename OnEntry>
void forEachListEntry(std::string_view value, OnEntry onEntry) {
  std::size_t pos = 0;
  while (true) {
    while (pos < value.size() && value[pos] == ' ') ++pos;
    if (pos >= value.size()) return;
    std::size_t end = value.find(' ', pos);
    if (end == std::string_view::npos) end = value.size();
    ListEntry entry{value.substr(pos, end - pos)};
    if (!entry.text.empty() && entry.text.front() == '(') {
      entry.selected = true;
      entry.text.remove_prefix(1);
      if (!entry.text.empty() && entry.text.back() == ')') entry.text.remove_suffix(1);
    }
    onEntry(entry);
    pos = end;
  }
}

// A drive entry of "Drive" as the system's drive listing writes it ("[-c-]").
bool isDriveEntry(std::string_view entry);

// True when the list value holds a "(": an entry is selected.
bool listHasSelection(std::string_view value);

// Fills `table` (kMaskTableBytes, zeroed first) from a list value: with
// `allSelected` every entry counts, otherwise only the selected ones. Empty
// entries and entries of 12 or more characters are passed over (an empty
// slot would end the table); at most 50. Answers the number of masks.
std::size_t fillMaskTableFromList(std::string_view value, bool allSelected, std::uint8_t* table);

// The mask table from "Masks" as the settings file holds it (selected
// entries only); false, the table untouched, when the value could not be
// read.
bool readMaskTable(std::uint8_t* table, SettingsMessage show);
// True when "Masks" holds at least one selected entry.
bool readAnyMaskSelected(SettingsMessage show);
