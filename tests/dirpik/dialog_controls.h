// Reading a dialog's controls as a user sees them, for the tests of the file
// dialog and of the program's option dialogs.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "testdriver.h"
#include "win.h"
#include "windrv.h"

// The lines of list box `id`; with `markSelected` a selected line ends in "*".
inline std::vector<std::string> dialogListLines(HWND dialog, int id, bool markSelected = false) {
  std::vector<std::string> out;
  const HWND list = GetDlgItem(dialog, id);
  WinListBoxInfo info;
  winGetListBoxInfo(list, &info);
  for (int i = 0; i < info.count; ++i)
    out.push_back(winListBoxLine(list, i) + (markSelected && winListBoxSelected(list, i) ? "*" : ""));
  return out;
}

// The index of the line `text` of list box `id`, or -1.
inline int dialogLineIndex(HWND dialog, int id, const std::string& text) {
  const std::vector<std::string> all = dialogListLines(dialog, id);
  const auto it = std::find(all.begin(), all.end(), text);
  return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

inline std::string dialogItemText(HWND dialog, int id) {
  char buffer[512] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

// Replaces the text of edit `id` as a user would: focus, all selected, typed
// over (nothing typed: deleted); then the queue is run.
inline void typeIntoControl(HWND dialog, int id, const std::string& typed) {
  SetFocus(GetDlgItem(dialog, id));
  winTestPump();
  SendDlgItemMessage(dialog, id, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
  if (typed.empty()) {
    winUserKey(VK_DELETE);
  } else {
    winUserType(typed);
  }
  winTestPump();
}

inline void pressEnterKey() {
  winUserKey(VK_RETURN);
  winTestPump();
}

inline void clickControl(HWND dialog, int id) {
  winUserClick(GetDlgItem(dialog, id));
  winTestPump();
}
