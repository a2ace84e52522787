#include "settings.h"

#include <string_view>

#include "ansi.h"
#include "kernel.h"
#include "local_block.h"
#include "message_box.h"
#include "shell_state.h"
#include "win.h"
#include "zekwin_ids.h"

namespace {

struct ReadFailureMessages {
  WORD lockFailed;
  WORD allocFailed;
};
constexpr ReadFailureMessages kListReadMessages{kMsgListReadLockFailed, kMsgListReadAllocFailed};
constexpr ReadFailureMessages kMaskReadMessages{kMsgMaskReadLockFailed, kMsgMaskReadAllocFailed};

// Reads a list key whole into a growing buffer. An empty block means the key
// is treated as holding nothing (it did not fit even the largest buffer).
LockedLocalBlock readListValue(LPCSTR key, LPCSTR defaultValue, ReadFailureMessages messages) {
  LockedLocalBlock block;
  for (std::size_t size = kListReadFirstSize; size <= kListReadLastSize; size = size * 2 + 1) {
    switch (block.allocate(static_cast<UINT>(size))) {
      case LockedLocalBlock::Result::kAllocFailed:
        showMessage(messages.allocFailed);
        continue;
      case LockedLocalBlock::Result::kLockFailed:
        showMessage(messages.lockFailed);
        continue;
      case LockedLocalBlock::Result::kOk:
        break;
    }
    const int length = GetPrivateProfileString(kSettingsSection, key, defaultValue, block.data(),
                                               static_cast<int>(size), kSettingsFile);
    if (static_cast<std::size_t>(length) + 1 < size) return block;
    block.release();
  }
  return block;
}

// One entry of a list value: its text without the parentheses of a selected
// entry, and whether it was selected.
struct ListEntry {
  std::string_view text;
  bool selected = false;
};

// Calls `onEntry` for every entry of a list value, in order.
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

bool isDriveEntry(std::string_view entry) { return entry.size() >= 2 && entry[0] == '[' && entry[1] == '-'; }

// Reads a path key into a buffer of `capacity` bytes.
void readPathKey(LPCSTR key, LPCSTR defaultValue, char* buffer, int capacity) {
  GetPrivateProfileString(kSettingsSection, key, defaultValue, buffer, capacity, kSettingsFile);
}

// "File" without a drive letter names DEFAULT.ZEK in the Windows directory.
void completeControlFilePath() {
  char* path = shell.controlFilePath;
  if (path[0] != '\0' && path[1] == ':') return;
  char directory[128] = {};
  GetWindowsDirectory(directory, sizeof directory);
  ansiCopy(path, sizeof shell.controlFilePath, directory);
  const std::size_t length = lstrlen(path);
  if (length == 0 || path[length - 1] != '\\') ansiAppend(path, sizeof shell.controlFilePath, "\\");
  ansiAppend(path, sizeof shell.controlFilePath, "DEFAULT.ZEK");
}

// An empty "Virus ID File" names DEFAULT.VNL beside the program file.
void completeVirusIdFilePath() {
  char* path = shell.virusIdFilePath;
  if (path[0] != '\0') return;
  char program[128] = {};
  GetModuleFileName(shell.instance, program, sizeof program);
  const std::string_view programPath(program);
  const std::size_t slash = programPath.rfind('\\');
  ansiCopy(path, sizeof shell.virusIdFilePath,
           slash == std::string_view::npos ? std::string_view{} : programPath.substr(0, slash + 1));
  ansiAppend(path, sizeof shell.virusIdFilePath, "DEFAULT.VNL");
}

void setOptionsFromFlags(UINT flags) {
  if (flags == 0) return;  // 0: the built-in options stay
  shell.advancedMode = (flags & 2) != 0;
  shell.completeCheck = (flags & 4) != 0;
  shell.showNormalChanges = (flags & 8) != 0;
  shell.showExcludedFiles = (flags & 16) != 0;
  shell.progressDisplay = (flags & 32) != 0;
}

UINT flagsFromOptions() {
  return 1 + 2 * (shell.advancedMode != 0) + 4 * (shell.completeCheck != 0) +
         8 * (shell.showNormalChanges != 0) + 16 * (shell.showExcludedFiles != 0) +
         32 * (shell.progressDisplay != 0);
}

LRESULT listMessage(HWND dialog, int listId, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessage(dialog, listId, message, wParam, lParam);
}

}  // namespace

void loadList(HWND dialog, int listId, LPCSTR key, LPCSTR defaultValue, BOOL isMaskList) {
  const LockedLocalBlock value = readListValue(key, defaultValue, kListReadMessages);
  if (!value) return;
  forEachListEntry(value.data(), [&](const ListEntry& entry) {
    char text[256] = {};
    ansiCopy(text, sizeof text, entry.text);
    const UINT message = (!isMaskList && isDriveEntry(entry.text)) ? LB_FINDSTRING : LB_ADDSTRING;
    const WPARAM start = message == LB_FINDSTRING ? static_cast<WPARAM>(-1) : 0;
    const LRESULT index = listMessage(dialog, listId, message, start, reinterpret_cast<LPARAM>(text));
    if (entry.selected && index != LB_ERR && index != LB_ERRSPACE)
      listMessage(dialog, listId, LB_SETSEL, TRUE, index);
  });
}

void saveList(HWND dialog, int listId, LPCSTR key) {
  const LRESULT count = listMessage(dialog, listId, LB_GETCOUNT);
  std::size_t needed = 1;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = listMessage(dialog, listId, LB_GETTEXTLEN, static_cast<WPARAM>(i));
    if (length == LB_ERR) continue;
    const bool selected = listMessage(dialog, listId, LB_GETSEL, static_cast<WPARAM>(i)) > 0;
    needed += static_cast<std::size_t>(length) + (selected ? 3 : 1);
  }
  if (needed == 1) return;  // an empty list keeps the key's old value
  if (needed >= kListWriteLimit) {
    showMessage(kMsgListWriteAllocFailed);
    return;
  }
  LockedLocalBlock block;
  switch (block.allocate(static_cast<UINT>(needed))) {
    case LockedLocalBlock::Result::kAllocFailed:
      showMessage(kMsgListWriteAllocFailed);
      return;
    case LockedLocalBlock::Result::kLockFailed:
      showMessage(kMsgListWriteLockFailed);
      return;
    case LockedLocalBlock::Result::kOk:
      break;
  }
  char* out = block.data();
  std::size_t used = 0;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = listMessage(dialog, listId, LB_GETTEXTLEN, static_cast<WPARAM>(i));
    if (length == LB_ERR) continue;
    const bool selected = listMessage(dialog, listId, LB_GETSEL, static_cast<WPARAM>(i)) > 0;
    const std::size_t entrySize = static_cast<std::size_t>(length) + (selected ? 3 : 1);
    // The list cannot change between the two passes on one thread; the
    // check keeps the buffer safe should it do so all the same.
    if (needed - used <= entrySize) {
      showMessage(kMsgListTooLong);
      break;
    }
    std::size_t at = used;
    if (selected) out[at++] = '(';
    if (listMessage(dialog, listId, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out + at)) ==
        LB_ERR) {
      out[used] = '\0';  // an unreadable entry contributes nothing
      continue;
    }
    at += lstrlen(out + at);
    if (selected) out[at++] = ')';
    out[at++] = ' ';
    out[at] = '\0';
    used = at;
  }
  WritePrivateProfileString(kSettingsSection, key, out, kSettingsFile);
}

void fillMaskTable(char* table) {
  const LockedLocalBlock value = readListValue(kMasksKey, kDefaultMasks, kMaskReadMessages);
  if (!value) return;
  std::size_t slot = 0;
  forEachListEntry(value.data(), [&](const ListEntry& entry) {
    // An empty entry ("()") takes no slot: an empty slot would end the table.
    if (slot >= kMaskTableSlots || !entry.selected || entry.text.empty() || entry.text.size() >= kMaskSlotBytes) return;
    ansiCopy(table + slot * kMaskSlotBytes, kMaskSlotBytes, entry.text);
    ++slot;
  });
}

BOOL anyMaskSelected() {
  const LockedLocalBlock value = readListValue(kMasksKey, kDefaultMasks, kMaskReadMessages);
  return value && std::string_view(value.data()).find('(') != std::string_view::npos;
}

void loadSettings(HWND dialog) {
  setOptionsFromFlags(GetPrivateProfileInt(kSettingsSection, "Flags", 4, kSettingsFile));
  readPathKey("File", "DEFAULT.ZEK", shell.controlFilePath, sizeof shell.controlFilePath);
  readPathKey("ZEKMask", "*.ZEK", shell.controlFileMask, sizeof shell.controlFileMask);
  readPathKey("Virus ID File", "", shell.virusIdFilePath, sizeof shell.virusIdFilePath);
  readPathKey("VNLMask", "*.VNL", shell.virusIdFileMask, sizeof shell.virusIdFileMask);
  completeControlFilePath();
  completeVirusIdFilePath();
  loadList(dialog, kIdDriveList, kDriveKey, kDefaultDrives, FALSE);
}

void saveSettings(HWND dialog) {
  char flags[8] = {};
  wsprintf(flags, sizeof flags, "%u", static_cast<unsigned>(flagsFromOptions()));
  WritePrivateProfileString(kSettingsSection, "Flags", flags, kSettingsFile);
  WritePrivateProfileString(kSettingsSection, "File", shell.controlFilePath, kSettingsFile);
  WritePrivateProfileString(kSettingsSection, "ZEKMask", shell.controlFileMask, kSettingsFile);
  WritePrivateProfileString(kSettingsSection, "Virus ID File", shell.virusIdFilePath, kSettingsFile);
  WritePrivateProfileString(kSettingsSection, "VNLMask", shell.virusIdFileMask, kSettingsFile);
  saveList(dialog, kIdDriveList, kDriveKey);
}
