// The shell with its drives for the option dialogs: reading and working
// their controls from inside a modal handler.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialog_controls.h"
#include "runs_fixture.h"

// Gives the dialog tests short helpers over the free control functions, so a modal handler can
// read and work a dialog by its handle and a control id. List lines are named by their text: the
// helper looks up the index, asserts that the line exists, clicks it and pumps the messages, so
// posted changes have arrived before the next expectation reads the dialog.
class DialogsTest : public RunsTest {
 protected:
  DialogsTest() { std::filesystem::create_directories(ZEK_SCREENSHOT_DIR); }

  // With markSelected a selected line comes back with a star at its end, so a selected *.BAT reads
  // *.BAT*.
  static std::vector<std::string> lines(HWND dialog, int id, bool markSelected = false) {
    return dialogListLines(dialog, id, markSelected);
  }
  static int lineIndex(HWND dialog, int id, const std::string& text) { return dialogLineIndex(dialog, id, text); }
  static std::string text(HWND dialog, int id) { return dialogItemText(dialog, id); }
  static std::string caption(HWND window) {
    WinWindowInfo info;
    winGetWindowInfo(window, &info);
    return info.text;
  }
  static bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
  static void click(HWND dialog, int id) { clickControl(dialog, id); }
  static void clickLine(HWND dialog, int id, const std::string& line, WORD keys = 0) {
    const int index = lineIndex(dialog, id, line);
    // A failed ASSERT leaves only this helper; the handler that called it goes on with its next
    // step.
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
  static void typeInto(HWND dialog, int id, const std::string& typed) { typeIntoControl(dialog, id, typed); }
  static void pressEnter() { pressEnterKey(); }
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
  // The cast lets this method and hostFile be const although they go through prefix().
  std::string prefix_dir() const { return const_cast<DialogsTest*>(this)->prefix().dir(); }
};
