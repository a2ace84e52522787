// WIN.INI watching on the Qt display, without the program: a window of the
// layer gets WM_WININICHANGE when WIN.INI is written on the host (made anew,
// edited in place, replaced whole), and not when another file of the
// Windows directory is.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dos_test_prefix.h"
#include "qt_test_display.h"
#include "win.h"
#include "windrv.h"

namespace {

std::vector<std::string>* g_changes = nullptr;

LRESULT watchingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WININICHANGE && g_changes != nullptr)
    g_changes->push_back(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "(all)");
  return DefWindowProc(window, message, wParam, lParam);
}

// The layer's queue and the toolkit's events, for a while or until a change came.
void pumpFor(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end && (g_changes == nullptr || g_changes->empty())) {
    QCoreApplication::processEvents();
    MSG message;
    while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) DispatchMessage(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
  }
}

class QtWinIni : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix_.ok()) << prefix_.error();
    g_changes = &changes_;
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = &watchingProc;
    windowClass.lpszClassName = "WinIniWatch";
    ASSERT_NE(RegisterClass(&windowClass), 0);
    window_ = CreateWindow("WinIniWatch", "Watch", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 120, 60, 0, 0, 0, nullptr);
    ASSERT_NE(window_, 0);
  }
  void TearDown() override {
    g_changes = nullptr;
    winReset();
  }
  DosTestPrefix prefix_;
  std::vector<std::string> changes_;
  HWND window_ = 0;
};

TEST_F(QtWinIni, WritingWinIniTellsTheWindowsAndOtherFilesDoNot) {
  ASSERT_FALSE(winWinIniHostPath().empty());
  pumpFor(std::chrono::milliseconds(100));  // the driver starts watching
  ASSERT_TRUE(changes_.empty());
  prefix_.writeFile("WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nFlags=5\r\n");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(changes_.empty());
  prefix_.writeFile("WINDOWS/WIN.INI", "[intl]\r\nsDate=.\r\n");
  pumpFor(std::chrono::milliseconds(3000));
  EXPECT_EQ(changes_, std::vector<std::string>{"(all)"});
}

// An editor that saves in place keeps the file (its inode); one that writes
// a new file and renames it over the old one replaces it. Either way, again
// and again, the windows hear of it.
TEST_F(QtWinIni, WinIniEditedInPlaceOrReplacedIsReadAgainEveryTime) {
  prefix_.writeFile("WINDOWS/WIN.INI", "[intl]\r\nsDate=-\r\n");
  pumpFor(std::chrono::milliseconds(100));  // the driver starts watching
  const std::string path = prefix_.driveC() + "/WINDOWS/WIN.INI";
  const std::string replacement = prefix_.driveC() + "/WINDOWS/WIN.NEW";
  auto inPlace = [&](const char* text) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.good());
    file << text;
  };
  auto replace = [&](const char* text) {
    {
      std::ofstream file(replacement, std::ios::binary);
      file << text;
    }
    ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
  };
  struct Step {
    const char* what;
    std::function<void()> edit;
  };
  const std::vector<Step> steps = {{"in place", [&] { inPlace("[intl]\r\nsDate=.\r\n"); }},
                                   {"in place again", [&] { inPlace("[intl]\r\nsDate=/\r\n"); }},
                                   {"replaced", [&] { replace("[intl]\r\nsDate=:\r\n"); }},
                                   {"in place after the replacement", [&] { inPlace("[intl]\r\nsDate=,\r\n"); }},
                                   {"replaced again", [&] { replace("[intl]\r\niDate=1\r\n"); }}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    pumpFor(std::chrono::milliseconds(50));
    changes_.clear();
    step.edit();
    pumpFor(std::chrono::milliseconds(3000));
    EXPECT_FALSE(changes_.empty());
  }
}

}  // namespace
