// The shell with its drives for the option dialogs: reading and working
// their controls from inside a modal handler.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runs_fixture.h"

class DialogsTest : public RunsTest {
 protected:
  DialogsTest() { std::filesystem::create_directories(ZEK_SCREENSHOT_DIR); }

  static std::vector<std::string> lines(HWND dialog, int id, bool markSelected = false) {
    std::vector<std::string> out;
    const HWND list = GetDlgItem(dialog, id);
    WinListBoxInfo info;
    winGetListBoxInfo(list, &info);
    for (int i = 0; i < info.count; ++i)
      out.push_back(winListBoxLine(list, i) + (markSelected && winListBoxSelected(list, i) ? "*" : ""));
    return out;
  }
  static int lineIndex(HWND dialog, int id, const std::string& text) {
    const std::vector<std::string> all = lines(dialog, id);
    const auto it = std::find(all.begin(), all.end(), text);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
  }
  static std::string text(HWND dialog, int id) {
    char buffer[512] = {};
    GetDlgItemText(dialog, id, buffer, sizeof buffer);
    return buffer;
  }
  static std::string caption(HWND window) {
    WinWindowInfo info;
    winGetWindowInfo(window, &info);
    return info.text;
  }
  static bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
  static void click(HWND dialog, int id) {
    winUserClick(GetDlgItem(dialog, id));
    winTestPump();
  }
  static void clickLine(HWND dialog, int id, const std::string& line, WORD keys = 0) {
    const int index = lineIndex(dialog, id, line);
    ASSERT_GE(index, 0) << line;
    winUserClickListLine(GetDlgItem(dialog, id), index, keys);
    winTestPump();
  }
  static void doubleClickLine(HWND dialog, int id, const std::string& line) {
    const int index = lineIndex(dialog, id, line);
    ASSERT_GE(index, 0) << line;
    winUserDoubleClickListLine(GetDlgItem(dialog, id), index);
    winTestPump();
  }
  // Replaces the text of edit `id` as a user would: focus, all selected, typed over.
  static void typeInto(HWND dialog, int id, const std::string& typed) {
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
  static void pressEnter() {
    winUserKey(VK_RETURN);
    winTestPump();
  }
  // "Masks" as written, without the separator after its last entry.
  std::string masksValue() const {
    std::string value = rawValue("Masks");
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
  }
  void shoot(HWND window, const char* name) {
    EXPECT_TRUE(driver().writeWindowPng(window, std::string(ZEK_SCREENSHOT_DIR "/") + name));
  }
  std::string hostFile(const std::string& relative) const { return prefix_dir() + "/" + relative; }
  std::string prefix_dir() const { return const_cast<DialogsTest*>(this)->prefix().dir(); }
};
