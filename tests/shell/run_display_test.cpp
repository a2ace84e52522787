// The runs with their busy window: Cancel stops a list run and a first
// check, the first find while the busy window is up makes the results
// window hidden behind it with one beep, a quit during a run ends the
// program, and a run leaves nothing behind.
#include <gtest/gtest.h>

#include "busy_display.h"
#include "eicar_test_file.h"
#include "run_record.h"
#include "runs_fixture.h"

namespace {

// Enough files that the engines report progress below 100 % for a while.
std::vector<std::pair<std::string, std::string>> manyFiles(const std::string& extra = {}) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 40; ++i)
    files.push_back(
        {"dir" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".com", std::string(300, 'a' + i % 26)});
  if (!extra.empty()) files.push_back({"dir0/zz.com", extra});
  return files;
}

class RunDisplayTest : public RunsTest {
 protected:
  // Presses Cancel in the busy window once it is up.
  void cancelWhenBusy() {
    driver().onPump([this] {
      if (shell.busyWindow == 0 || !IsWindowVisible(shell.busyWindow)) return false;
      busyWasShown_ = true;
      winUserClick(GetDlgItem(shell.busyWindow, IDCANCEL));
      return true;
    });
  }
  void leavesNothingBehind(const char* flags);
  bool busyWasShown_ = false;
};

TEST_F(RunDisplayTest, CancelInAListRunStopsTheLoopWithoutNoChanges) {
  installVirusIds();
  driveWith('D', manyFiles());
  driveWith('E', manyFiles());
  startAdvanced("[-c-] ([-d-]) ([-e-])");
  cancelWhenBusy();
  choose(204);
  EXPECT_TRUE(busyWasShown_);
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  EXPECT_EQ(run.cancelled, 1);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(shell.busyWindow, 0);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));

  // The next run clears the Cancel: both drives, and 312.
  calls_.clear();
  answerOk(1);
  choose(204);
  EXPECT_EQ(commands(), (std::vector<std::uint16_t>{13, 13}));
  EXPECT_EQ(messages(), std::vector<std::string>{kNoChangesText});
}

TEST_F(RunDisplayTest, CancelDuringAFirstChecksSearchWritesNoControlFile) {
  installVirusIds();
  const std::string d = driveWith('D', manyFiles());
  startAdvanced("[-c-] ([-d-])");
  cancelWhenBusy();
  pressStartCheck();
  EXPECT_TRUE(busyWasShown_);
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  EXPECT_FALSE(std::filesystem::exists(d + "/DEFAULT.ZEK"));
  EXPECT_TRUE(messages().empty());

  // The Basic first check alike.
  calls_.clear();
  busyWasShown_ = false;
  cancelWhenBusy();
  basicFirstCheck("D:\\DEFAULT.ZEK", "D:\\");
  EXPECT_TRUE(busyWasShown_);
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  EXPECT_FALSE(std::filesystem::exists(d + "/DEFAULT.ZEK"));
  EXPECT_TRUE(driver().beeps().empty());  // ended without a beep
}

TEST_F(RunDisplayTest, FirstFindWhileBusyMakesTheResultsWindowHiddenBehindIt) {
  installVirusIds();
  driveWith('D', manyFiles(eicarTestFile()));
  startAdvanced("[-c-] ([-d-])");
  struct Seen {
    bool resultsHidden = false, resultsDisabled = false, busyShown = false, busyOnTop = false, mainDisabled = false;
    std::size_t beeps = 0;
  } seen;
  bool looked = false;
  driver().onPump([&] {
    if (shell.resultsWindow == 0 || shell.busyWindow == 0) return false;
    looked = true;
    seen.resultsHidden = !IsWindowVisible(shell.resultsWindow);
    seen.resultsDisabled = !IsWindowEnabled(shell.resultsWindow);
    seen.busyShown = IsWindowVisible(shell.busyWindow) != 0;
    std::vector<HWND> order = winTopLevelWindows();
    for (const HWND window : order)
      if (IsWindowVisible(window)) {
        seen.busyOnTop = window == shell.busyWindow;
        break;
      }
    seen.mainDisabled = !IsWindowEnabled(shell.mainDialog);
    seen.beeps = driver().beeps().size();
    return true;
  });
  choose(204);
  ASSERT_TRUE(looked);
  EXPECT_TRUE(seen.resultsHidden);
  EXPECT_TRUE(seen.resultsDisabled);
  EXPECT_TRUE(seen.busyShown);
  EXPECT_TRUE(seen.busyOnTop);
  EXPECT_TRUE(seen.mainDisabled);
  EXPECT_EQ(seen.beeps, 1u);
  // The end of the run: shown, enabled, one more beep; the main dialog
  // waits for the results window.
  EXPECT_TRUE(IsWindowVisible(shell.resultsWindow));
  EXPECT_TRUE(IsWindowEnabled(shell.resultsWindow));
  EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
  EXPECT_EQ(driver().beeps().size(), 2u);
  EXPECT_EQ(resultsLines(), std::vector<std::string>{"D:\\DIR0\\ZZ.COM\tEICAR-Test-File"});
  // The refresh posted at the end of the run made the first line the Info
  // cursor and left Initialize (changes mode only) out of sight.
  EXPECT_EQ(results.infoIndex, 0);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(shell.resultsWindow, 1)));
}

TEST_F(RunDisplayTest, EveryEntryAndTheUpdateOfAFirstCheckStartTheBarAgain) {
  installVirusIds();
  driveWith('D', manyFiles());
  driveWith('E', manyFiles());
  startAdvanced("[-c-] ([-d-]) ([-e-])");
  std::vector<std::string> busyTexts;
  driver().onPump([&] {
    if (shell.busyWindow != 0) {
      char text[64] = {};
      GetDlgItemText(shell.busyWindow, kIdBusyText, text, sizeof text);
      if (busyTexts.empty() || busyTexts.back() != text) busyTexts.push_back(text);
    }
    return shell.busyWindow == 0 && !busyTexts.empty() && commands().size() == 4;
  });
  answerOk(1);
  pressStartCheck();
  ASSERT_EQ(commands(), (std::vector<std::uint16_t>{13, 1, 13, 1}));
  // The first search starts from nothing; every later step finds the bar
  // reset, although the step before it ended at 100 %.
  EXPECT_EQ(percentAtCall_, (std::vector<int>{0, 0, 0, 0}));
  // The busy window shows the step's text as the step begins.
  EXPECT_EQ(busyTexts, (std::vector<std::string>{"Searching for viruses...", "Updating control file...",
                                                 "Searching for viruses...", "Updating control file..."}));
  EXPECT_EQ(messages(), std::vector<std::string>{kNoChangesText});

  // Now both drives are checked; a check shows no path, and still the
  // second drive starts at 0.
  calls_.clear();
  percentAtCall_.clear();
  answerOk(1);
  pressStartCheck();
  ASSERT_EQ(commands(), (std::vector<std::uint16_t>{7, 7}));
  EXPECT_EQ(percentAtCall_, (std::vector<int>{0, 0}));
}

TEST_F(RunDisplayTest, QuitDuringARunStopsItAndReachesTheMainLoop) {
  installVirusIds();
  driveWith('D', manyFiles());
  driveWith('E', manyFiles());
  startAdvanced("[-c-] ([-d-]) ([-e-])");
  driver().onPump([] {
    if (shell.busyWindow == 0) return false;
    // What SIGTERM does: the main dialog is asked to close.
    PostMessage(shell.mainDialog, WM_CLOSE, 0, 0);
    return true;
  });
  choose(204);
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  EXPECT_TRUE(messages().empty());
  MSG message{};
  ASSERT_TRUE(PeekMessage(&message, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  // The settings were saved by the close.
  EXPECT_NE(rawValue("Flags"), "<missing>");
}

// A search with a find and a Start Check with its first check leave no
// device context, GDI object or local block; at program end no procedure
// instance is left.
void RunDisplayTest::leavesNothingBehind(const char* flags) {
  installVirusIds();
  driveWith('D', manyFiles(eicarTestFile()));
  driveWith('E', manyFiles());
  writeSettings(std::string("[ZEKWIN]\r\nFlags=") + flags + "\r\nDrive=[-c-] ([-d-]) [-e-]\r\n");
  start();
  const int objects = winLiveGdiObjects();
  const std::size_t blocks = kernelLiveBlocks();
  choose(204);
  ASSERT_NE(shell.resultsWindow, 0);
  EXPECT_EQ(winLiveDeviceContexts(), 0);
  EXPECT_EQ(winLiveGdiObjects(), objects);
  EXPECT_EQ(kernelLiveBlocks(), blocks);
  SendMessage(shell.resultsWindow, WM_CLOSE, 0, 0);
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, FALSE, 1);
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, TRUE, 2);
  answerOk(1);
  pressStartCheck();
  EXPECT_EQ(messages(), std::vector<std::string>{kNoChangesText});
  EXPECT_EQ(commands().back(), 1);
  EXPECT_EQ(winLiveDeviceContexts(), 0);
  EXPECT_EQ(winLiveGdiObjects(), objects);
  EXPECT_EQ(kernelLiveBlocks(), blocks);
  SendMessage(shell.mainDialog, WM_CLOSE, 0, 0);
  winTestPump();
  endProgram();
  EXPECT_EQ(winLiveProcInstances(), 0);
}

TEST_F(RunDisplayTest, BarRunsLeaveNothingBehind) { leavesNothingBehind("2"); }
TEST_F(RunDisplayTest, PieRunsLeaveNothingBehind) { leavesNothingBehind("34"); }

}  // namespace
