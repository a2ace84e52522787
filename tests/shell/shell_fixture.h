// A fresh prefix, the headless display and the shell at its program-start
// state for every test; helpers to start the program, read its menus and
// controls, and write the settings file as a user would have left it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dispatcher.h"
#include "dos_test_prefix.h"
#include "main_dialog.h"
#include "program.h"
#include "resources.h"
#include "shell_state.h"
#include "testdriver.h"
#include "win.h"

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    prefix_.makeDir("WINDOWS");
    prefix_.makeDir("ZEKWIN");
    resetShell();
    kernelFailAllocations(0);
    kernelFailLocks(0);
    instance_ = winRegisterInstance(&zekwinResources());
  }
  ~ShellTest() override {
    kernelFailAllocations(0);
    kernelFailLocks(0);
    resetShell();
  }

  WinTestDriver& driver() { return session_.driver(); }
  DosTestPrefix& prefix() { return prefix_; }
  HINSTANCE instance() const { return instance_; }

  // The program up to its message loop, and the messages it posted to
  // itself handled.
  void start() {
    ASSERT_TRUE(startProgram(instance_, 0));
    ASSERT_NE(shell.mainDialog, 0);
    winTestPump();
  }

  // ZEKWIN.INI as a host file.
  std::string settingsPath() const { return prefix_.driveC() + "/WINDOWS/ZEKWIN.INI"; }
  void writeSettings(const std::string& text) { prefix_.writeFile("WINDOWS/ZEKWIN.INI", text); }
  std::string readSettings() const {
    std::ifstream in(settingsPath(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // The raw value of a key of section [ZEKWIN] as the file holds it.
  std::string rawValue(const std::string& key) const {
    std::istringstream lines(readSettings());
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[')
        inSection = line == "[ZEKWIN]";
      else if (inSection && line.rfind(key + "=", 0) == 0)
        return line.substr(key.size() + 1);
    }
    return "<missing>";
  }

  // The state of a menu item of the main dialog's menu (-1: no such item).
  UINT itemState(UINT id) const { return GetMenuState(shell.mainMenu, id, MF_BYCOMMAND); }
  bool itemGrayed(UINT id) const { return (itemState(id) & MF_GRAYED) != 0; }
  bool itemChecked(UINT id) const { return (itemState(id) & MF_CHECKED) != 0; }
  std::string itemText(UINT id) const { return findItemText(winGetMenuItems(shell.mainMenu), id); }

  HWND control(int id) const { return GetDlgItem(shell.mainDialog, id); }
  std::vector<std::string> driveListLines() const {
    std::vector<std::string> lines;
    const HWND list = control(kIdDriveList);
    WinListBoxInfo info;
    winGetListBoxInfo(list, &info);
    for (int i = 0; i < info.count; ++i)
      lines.push_back(winListBoxLine(list, i) + (winListBoxSelected(list, i) ? "*" : ""));
    return lines;
  }

  void dispatchTestCommand(WORD command) {
    dispatchCommand(shell.mainDialog, command, 0, 0);
    winTestPump();
  }

  void choose(UINT id) {
    winUserChooseMenuItem(shell.mainDialog, static_cast<WORD>(id));
    winTestPump();
  }

 private:
  static std::string findItemText(const std::vector<WinMenuItem>& items, UINT id) {
    for (const WinMenuItem& item : items) {
      if ((item.flags & MF_POPUP) != 0) {
        const std::string inner = findItemText(winGetMenuItems(item.popup), id);
        if (!inner.empty()) return inner;
      } else if (item.id == id) {
        return item.text;
      }
    }
    return {};
  }

  DosTestPrefix prefix_;
  WinTestSession session_;
  HINSTANCE instance_ = 0;
};
