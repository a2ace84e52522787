/*
 * Moves the options, the paths and the drive selection between the shell state, the list boxes and
 * the settings file. loadSettings and saveSettings pass the options and paths through a
 * SettingsValues, which readSettings and writeSettings exchange with the file, and leave "Drive"
 * to loadList and saveList. saveList writes a list as one line of text, each entry followed by a
 * space and the selected ones in parentheses. Trouble while building that line is told at once; a
 * failed write comes back as false, for the caller to report.
 */
#include "settings.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ansi.h"
#include "kernel.h"
#include "message_box.h"
#include "message_kind.h"
#include "shell_state.h"
#include "win.h"
#include "zekwin_ids.h"

namespace {

// Once the program is told to end by a signal nobody may be there to answer
// a message box: a failed save is then told on the standard error stream.
bool settingsReportsOnStderr = false;

void showSettingsMessage(std::uint16_t id) { showMessage(id); }

SettingsOptions shellOptions() {
  SettingsOptions options;
  options.advancedMode = shell.advancedMode != 0;
  options.completeCheck = shell.completeCheck != 0;
  options.showNormalChanges = shell.showNormalChanges != 0;
  options.showExcludedFiles = shell.showExcludedFiles != 0;
  options.progressDisplay = shell.progressDisplay != 0;
  return options;
}

LRESULT listMessage(HWND dialog, int listId, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessage(dialog, listId, message, wParam, lParam);
}

}  // namespace

// Unless the list is a mask list, entries in drive form are only looked up among the lines the box
// already holds, so the drives must be listed before this runs; other entries are added. A value
// that cannot be read leaves the box as it is.
void loadList(HWND dialog, int listId, LPCSTR key, LPCSTR defaultValue, BOOL isMaskList) {
  const LockedLocalBlock value = readListValue(key, defaultValue, kListReadMessages, showSettingsMessage);
  if (!value) return;
  forEachListEntry(value.data(), [&](const ListEntry& entry) {
    char text[256] = {};
    ansiCopy(text, sizeof text, entry.text);
    const UINT message = (!isMaskList && isDriveEntry(entry.text)) ? LB_FINDSTRING : LB_ADDSTRING;
    // A start of -1 makes LB_FINDSTRING search from the first line on.
    const WPARAM start = message == LB_FINDSTRING ? static_cast<WPARAM>(-1) : 0;
    const LRESULT index = listMessage(dialog, listId, message, start, reinterpret_cast<LPARAM>(text));
    // A drive that is not listed gives LB_ERR, which is -1, and LB_SETSEL with -1 would select
    // every line.
    if (entry.selected && index != LB_ERR && index != LB_ERRSPACE) listMessage(dialog, listId, LB_SETSEL, TRUE, index);
  });
}

bool saveList(HWND dialog, int listId, LPCSTR key) {
  const LRESULT count = listMessage(dialog, listId, LB_GETCOUNT);
  // Starts at 1 for the closing zero. An entry then takes its length and a space, and two more for
  // the parentheses when selected: "[-c-]" selected and "[-d-]" not selected give 1 + 8 + 6 = 15
  // bytes, for "([-c-]) [-d-] " and its zero.
  std::size_t needed = 1;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = listMessage(dialog, listId, LB_GETTEXTLEN, static_cast<WPARAM>(i));
    if (length == LB_ERR) continue;
    const bool selected = listMessage(dialog, listId, LB_GETSEL, static_cast<WPARAM>(i)) > 0;
    needed += static_cast<std::size_t>(length) + (selected ? 3 : 1);
  }
  if (needed == 1) return true;  // an empty list keeps the key's old value
  // The user is told here, so the answer is still true: false is left for a write that failed.
  if (needed >= kListWriteLimit) {
    showMessage(kMsgListWriteAllocFailed);
    return true;
  }
  LockedLocalBlock block;
  switch (block.allocate(static_cast<UINT>(needed))) {
    case LockedLocalBlock::Result::kAllocFailed: showMessage(kMsgListWriteAllocFailed); return true;
    case LockedLocalBlock::Result::kLockFailed: showMessage(kMsgListWriteLockFailed); return true;
    case LockedLocalBlock::Result::kOk: break;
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
      // The entries gathered so far are still written below.
      break;
    }
    std::size_t at = used;
    if (selected) out[at++] = '(';
    if (listMessage(dialog, listId, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out + at)) == LB_ERR) {
      out[used] = '\0';  // an unreadable entry contributes nothing
      continue;
    }
    // Measured afresh, since LB_GETTEXTLEN may answer more than the text really has.
    at += lstrlen(out + at);
    if (selected) out[at++] = ')';
    out[at++] = ' ';
    out[at] = '\0';
    // Moves on only past a finished entry, so that a failed one is cut off at the old end and
    // overwritten by the next.
    used = at;
  }
  return WritePrivateProfileString(kSettingsSection, key, out, kSettingsFile) != FALSE;
}

void fillMaskTable(char* table) { readMaskTable(reinterpret_cast<std::uint8_t*>(table), showSettingsMessage); }

BOOL anyMaskSelected() { return readAnyMaskSelected(showSettingsMessage); }

void loadSettings(HWND dialog) {
  SettingsValues values;
  // The options go in with their present values, so one that readSettings leaves alone comes back
  // unchanged.
  values.options = shellOptions();
  readSettings(shell.instance, values);
  shell.advancedMode = values.options.advancedMode;
  shell.completeCheck = values.options.completeCheck;
  shell.showNormalChanges = values.options.showNormalChanges;
  shell.showExcludedFiles = values.options.showExcludedFiles;
  shell.progressDisplay = values.options.progressDisplay;
  ansiCopy(shell.controlFilePath, sizeof shell.controlFilePath, values.controlFilePath);
  ansiCopy(shell.controlFileMask, sizeof shell.controlFileMask, values.controlFileMask);
  ansiCopy(shell.virusIdFilePath, sizeof shell.virusIdFilePath, values.virusIdFilePath);
  ansiCopy(shell.virusIdFileMask, sizeof shell.virusIdFileMask, values.virusIdFileMask);
  loadList(dialog, kIdDriveList, kDriveKey, kDefaultDrives, FALSE);
}

bool saveSettings(HWND dialog) {
  SettingsValues values;
  values.options = shellOptions();
  ansiCopy(values.controlFilePath, sizeof values.controlFilePath, shell.controlFilePath);
  ansiCopy(values.controlFileMask, sizeof values.controlFileMask, shell.controlFileMask);
  ansiCopy(values.virusIdFilePath, sizeof values.virusIdFilePath, shell.virusIdFilePath);
  ansiCopy(values.virusIdFileMask, sizeof values.virusIdFileMask, shell.virusIdFileMask);
  const bool written = writeSettings(values);
  // saveList stands before the &&, so the drive list is saved even when the other keys could not
  // be written.
  return saveList(dialog, kIdDriveList, kDriveKey) && written;
}

void reportSettingsOnStderr(bool on) { settingsReportsOnStderr = on; }

void reportSettingsNotSaved() {
  if (!settingsReportsOnStderr) {
    showMessage(kMsgSettingsNotSaved);
    return;
  }
  MessageKind message;
  if (!lookupMessage(kMsgSettingsNotSaved, message)) return;
  std::string line = ansiToUtf8(message.text);
  // Message texts may hold line breaks; on the stream each message stays one line.
  for (char& c : line)
    if (c == '\n') c = ' ';
  std::fprintf(stderr, "zekwin: %s\n", line.c_str());
}
