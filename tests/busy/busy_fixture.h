// The program started on the headless display, with helpers that run the
// busy display as a run would and read what it drew.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "busy_display.h"
#include "busy_parts.h"
#include "progress.h"
#include "shell_fixture.h"
#include "zekwin_ids.h"

class BusyTest : public ShellTest {
 protected:
  BusyTest() { setProgressClock(nullptr); }
  ~BusyTest() override { setProgressClock(nullptr); }

  // The program with a bar (loading the virus IDs) or a pie (a check run).
  void startWith(bool pie) {
    start();
    shell.progressDisplay = 1;
    shell.busyTextId = pie ? kStringBusyCheck : kStringBusyLoadVirusIds;
  }

  // The busy window as a run finds it after its first update: the window's
  // first painting asked for a full redraw, which a second update made.
  void openSettled(bool pie, const char* path, std::int16_t percent) {
    startWith(pie);
    ASSERT_EQ(busyUpdate(path, percent, TRUE), 1);
    ASSERT_NE(shell.busyWindow, 0);
    EXPECT_EQ(busy.lastPercent, 0);
    ASSERT_EQ(busyUpdate(path, percent, TRUE), 1);
    EXPECT_EQ(busy.lastPercent, percent);
  }

  HWND chart() const { return GetDlgItem(shell.busyWindow, kIdBusyChart); }
  const std::vector<WinDrawOp>& chartOps() const { return winSurface(chart()); }
  std::string controlText(int id) const {
    char text[256] = {};
    GetDlgItemText(shell.busyWindow, id, text, sizeof text);
    return text;
  }
  static RECT rectOf(HWND window) {
    WinWindowInfo info;
    winGetWindowInfo(window, &info);
    return info.window;
  }
  static std::string screenshot(const char* name) {
    std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
    return std::string(ZEK_SCREENSHOT_DIR) + "/" + name;
  }

  // The bar shows `percent`: one inversion of that part, and its number.
  void expectBarAt(int percent) const {
    const std::vector<WinDrawOp> inversions = opsOfKind(chartOps(), WinDrawOp::Kind::Invert);
    ASSERT_EQ(inversions.size(), 1u);
    EXPECT_EQ(inversions[0].rect.right, (busy.drawRect.right - busy.drawRect.left) * percent / 100);
    const std::vector<WinDrawOp> texts = opsOfKind(chartOps(), WinDrawOp::Kind::Text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, std::to_string(percent) + "%");
  }

  static std::vector<WinDrawOp> opsOfKind(const std::vector<WinDrawOp>& ops, WinDrawOp::Kind kind) {
    std::vector<WinDrawOp> found;
    for (const WinDrawOp& op : ops)
      if (op.kind == kind) found.push_back(op);
    return found;
  }
};

inline bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::string str(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "}";
}
inline std::string str(const POINT& p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }
