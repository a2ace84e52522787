/*
 * Moves settings between the private profile file and memory. Scalar settings are read raw into
 * SettingsValues and only then are the two paths completed, while the option bits pass through a
 * pair of functions that undo each other. List values take another route: they are read into a
 * growing locked block, and the mask table is then filled from a view of that block, which must
 * stay alive until the parsing is done.
 */
#include "settings_file.h"

#include <cstring>

#include "ansi.h"
#include "kernel.h"
#include "zekwin_ids.h"

// The members are filled by position, lock message first, and both have the same type, so a
// swapped pair would still compile.
const ListReadMessages kListReadMessages{kMsgListReadLockFailed, kMsgListReadAllocFailed};
const ListReadMessages kMaskReadMessages{kMsgMaskReadLockFailed, kMsgMaskReadAllocFailed};

SettingsOptions optionsFromFlags(unsigned flags, const SettingsOptions& builtIn) {
  // Any other value replaces the whole set: 4 gives Complete Check alone and turns off the options
  // that SettingsOptions starts as true.
  if (flags == 0) return builtIn;
  SettingsOptions options;
  options.advancedMode = (flags & kSettingsFlagAdvancedMode) != 0;
  options.completeCheck = (flags & kSettingsFlagCompleteCheck) != 0;
  options.showNormalChanges = (flags & kSettingsFlagNormalChanges) != 0;
  options.showExcludedFiles = (flags & kSettingsFlagExcludedFiles) != 0;
  options.progressDisplay = (flags & kSettingsFlagProgressDisplay) != 0;
  return options;
}

unsigned flagsFromOptions(const SettingsOptions& options) {
  // The written bit keeps "all options off" apart from "nothing stored": all off gives 1, and the
  // initial SettingsOptions give 1 + 2 + 32 = 35.
  return kSettingsFlagsWritten | (options.advancedMode ? kSettingsFlagAdvancedMode : 0) |
         (options.completeCheck ? kSettingsFlagCompleteCheck : 0) |
         (options.showNormalChanges ? kSettingsFlagNormalChanges : 0) |
         (options.showExcludedFiles ? kSettingsFlagExcludedFiles : 0) |
         (options.progressDisplay ? kSettingsFlagProgressDisplay : 0);
}

namespace {

void readKey(const char* key, const char* defaultValue, char* buffer, std::size_t capacity) {
  GetPrivateProfileString(kSettingsSection, key, defaultValue, buffer, static_cast<int>(capacity), kSettingsFile);
}

}  // namespace

void completeControlFilePath(char* path, std::size_t capacity) {
  // Testing for the empty string first keeps path[1] within the text. A name without a drive, such
  // as "MY.ZEK", is replaced, not joined to the directory.
  if (path[0] != '\0' && path[1] == ':') return;
  char directory[kPathBytes] = {};
  GetWindowsDirectory(directory, sizeof directory);
  ansiCopy(path, capacity, directory);
  const std::size_t length = lstrlen(path);
  // A root such as "C:\" already ends in a backslash and gets no second one.
  if (length == 0 || path[length - 1] != '\\') ansiAppend(path, capacity, "\\");
  ansiAppend(path, capacity, kDefaultControlFile);
}

void completeVirusIdFilePath(HINSTANCE instance, char* path, std::size_t capacity) {
  if (path[0] != '\0') return;
  char program[kPathBytes] = {};
  GetModuleFileName(instance, program, sizeof program);
  const std::string_view programPath(program);
  const std::size_t slash = programPath.rfind('\\');
  // The cut keeps the backslash, so "C:\APP\PROG.EXE" leads to "C:\APP\DEFAULT.VNL"; without a
  // backslash only the bare file name remains.
  ansiCopy(path, capacity, slash == std::string_view::npos ? std::string_view{} : programPath.substr(0, slash + 1));
  ansiAppend(path, capacity, kDefaultVirusIdFileName);
}

void readSettings(HINSTANCE instance, SettingsValues& values) {
  values.options = optionsFromFlags(
      GetPrivateProfileInt(kSettingsSection, kFlagsKey, kDefaultSettingsFlags, kSettingsFile), values.options);
  readKey(kControlFileKey, kDefaultControlFile, values.controlFilePath, sizeof values.controlFilePath);
  readKey(kControlFileMaskKey, kDefaultControlFileMask, values.controlFileMask, sizeof values.controlFileMask);
  readKey(kVirusIdFileKey, kDefaultVirusIdFile, values.virusIdFilePath, sizeof values.virusIdFilePath);
  readKey(kVirusIdFileMaskKey, kDefaultVirusIdFileMask, values.virusIdFileMask, sizeof values.virusIdFileMask);
  completeControlFilePath(values.controlFilePath, sizeof values.controlFilePath);
  completeVirusIdFilePath(instance, values.virusIdFilePath, sizeof values.virusIdFilePath);
}

bool writeSettings(const SettingsValues& values) {
  // Enough for the largest value, 63 with all six bits set.
  char flags[8] = {};
  wsprintf(flags, sizeof flags, "%u", flagsFromOptions(values.options));
  // Every key is tried, so that one that fails does not hold back the rest.
  bool written = true;
  const auto write = [&written](const char* key, const char* value) {
    if (WritePrivateProfileString(kSettingsSection, key, value, kSettingsFile) == FALSE) written = false;
  };
  write(kFlagsKey, flags);
  write(kControlFileKey, values.controlFilePath);
  write(kControlFileMaskKey, values.controlFileMask);
  write(kVirusIdFileKey, values.virusIdFilePath);
  write(kVirusIdFileMaskKey, values.virusIdFileMask);
  return written;
}

LockedLocalBlock readListValue(const char* key, const char* defaultValue, ListReadMessages messages,
                               SettingsMessage show) {
  LockedLocalBlock block;
  // The sizes run 127, 255, 511 and so on to 65535. The continue statements below belong to this
  // loop, so a failed size moves on to the next one.
  for (std::size_t size = kListReadFirstSize; size <= kListReadLastSize; size = size * 2 + 1) {
    switch (block.allocate(static_cast<UINT>(size))) {
      case LockedLocalBlock::Result::kAllocFailed: show(messages.allocFailed); continue;
      case LockedLocalBlock::Result::kLockFailed: show(messages.lockFailed); continue;
      case LockedLocalBlock::Result::kOk: break;
    }
    const int length = GetPrivateProfileString(kSettingsSection, key, defaultValue, block.data(),
                                               static_cast<int>(size), kSettingsFile);
    // A cut value fills the buffer up to its terminator, so an exact fit counts as cut: in 127
    // bytes 125 characters are accepted, while 126 lead to another round.
    if (static_cast<std::size_t>(length) + 1 < size) return block;
    block.release();
  }
  return block;
}

bool isDriveEntry(std::string_view entry) { return entry.size() >= 2 && entry[0] == '[' && entry[1] == '-'; }

bool listHasSelection(std::string_view value) { return value.find('(') != std::string_view::npos; }

std::size_t fillMaskTableFromList(std::string_view value, bool allSelected, std::uint8_t* table) {
  // The zeros also serve as the terminators of the masks copied in below, which are at least one
  // byte shorter than a slot.
  std::memset(table, 0, kMaskTableBytes);
  std::size_t slot = 0;
  forEachListEntry(value, [&](const ListEntry& entry) {
    // Returning passes over this entry only, and the slot number advances just after a copy, so no
    // gap forms. The default masks fill 6 slots, or 10 with allSelected.
    if (slot >= kMaskTableSlots || !(entry.selected || allSelected) || entry.text.empty() ||
        entry.text.size() >= kMaskSlotBytes)
      return;
    std::memcpy(table + slot * kMaskSlotBytes, entry.text.data(), entry.text.size());
    ++slot;
  });
  return slot;
}

bool readMaskTable(std::uint8_t* table, SettingsMessage show) {
  const LockedLocalBlock value = readListValue(kMasksKey, kDefaultMasks, kMaskReadMessages, show);
  // Only a failed read answers false; a value with no selected entry still succeeds and leaves an
  // all-zero table.
  if (!value) return false;
  fillMaskTableFromList(value.data(), false, table);
  return true;
}

bool readAnyMaskSelected(SettingsMessage show) {
  const LockedLocalBlock value = readListValue(kMasksKey, kDefaultMasks, kMaskReadMessages, show);
  // The block is tested first because data() is null when it is empty; a failed read thus answers
  // the same as no selection.
  return value && listHasSelection(value.data());
}
