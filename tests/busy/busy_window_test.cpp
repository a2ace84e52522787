// The busy window among the program's other windows: its pump (Cancel,
// the keys, the quit message), what it disables and gives back, the results
// window at the end of a run, minimizing, the long stretches at 0 %, and
// the resources it takes and frees.
#include <algorithm>

#include "busy_fixture.h"
#include "message_box.h"
#include "run_record.h"

namespace {

BOOL quietDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

std::int64_t fakeNow = 0;
std::int64_t fakeClock() { return fakeNow; }

class BusyWindowTest : public BusyTest {
 protected:
  // A results window as the report callback makes it: hidden, owned by the
  // main window.
  HWND makeResultsWindow(bool visible) {
    shell.resultsWindow = CreateDialog(instance(), kResultsResource, shell.mainWindow, quietDialog);
    if (visible) ShowWindow(shell.resultsWindow, SW_SHOWNA);
    return shell.resultsWindow;
  }
  // The user does `what` while the next busy update pumps.
  void duringNextPump(std::function<void()> what) {
    driver().onPump([what] {
      what();
      return true;
    });
  }
};

TEST_F(BusyWindowTest, CancelInThePumpStopsTheRunAndGivesEverythingBack) {
  startWith(false);
  const int objects = winLiveGdiObjects();
  const std::size_t blocks = kernelLiveBlocks();
  ASSERT_EQ(busyUpdate("C:\\A.COM", 10, TRUE), 1);
  EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
  EXPECT_EQ(GetActiveWindow(), shell.busyWindow);
  EXPECT_EQ(winLiveGdiObjects(), objects + 1);  // the bar's brush
  EXPECT_NE(busy.barBrush, 0);
  duringNextPump([] { winUserClick(GetDlgItem(shell.busyWindow, IDCANCEL)); });
  EXPECT_EQ(busyUpdate("C:\\A.COM", 11, TRUE), 0);
  EXPECT_EQ(run.cancelled, 1);
  EXPECT_EQ(shell.busyWindow, 0);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
  EXPECT_EQ(busy.barBrush, 0);
  EXPECT_EQ(winLiveGdiObjects(), objects);
  EXPECT_EQ(winLiveDeviceContexts(), 0);
  EXPECT_EQ(kernelLiveBlocks(), blocks);
  // The run's end after the Cancel makes no new window.
  EXPECT_EQ(progressCallback(nullptr, 1, 1), 1);
  endOfRun(TRUE);
  EXPECT_EQ(shell.busyWindow, 0);
}

// A Cancel that waits in the queue (it came while the engine worked) stops
// the run at the very next progress call, also one that changes nothing.
TEST_F(BusyWindowTest, ACancelWaitingInTheQueueStopsTheNextProgressCall) {
  startWith(false);
  ASSERT_EQ(progressCallback("C:\\A.COM", 10, 100), 1);
  ASSERT_EQ(progressCallback("C:\\A.COM", 10, 100), 1);
  ASSERT_NE(shell.busyWindow, 0);
  PostMessage(shell.busyWindow, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(progressCallback("C:\\A.COM", 10, 100), 0);
  EXPECT_EQ(run.cancelled, 1);
  EXPECT_EQ(shell.busyWindow, 0);
  endOfRun(FALSE);
}

// The busy window of the next run shows its path, also the path that the
// last one showed.
TEST_F(BusyWindowTest, TheNextRunsWindowShowsThePathAgain) {
  startWith(false);
  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 10, TRUE), 1);
  EXPECT_EQ(controlText(kIdBusyPath), "C:\\DOS\\FORMAT.COM");
  endOfRun(FALSE);
  ASSERT_EQ(shell.busyWindow, 0);
  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 10, TRUE), 1);
  ASSERT_NE(shell.busyWindow, 0);
  EXPECT_EQ(controlText(kIdBusyPath), "C:\\DOS\\FORMAT.COM");
  endOfRun(FALSE);
}

TEST_F(BusyWindowTest, EscapeAndEnterReachCancelThroughTheDialogManager) {
  for (const WORD key : {VK_ESCAPE, VK_RETURN}) {
    SCOPED_TRACE(key);
    if (shell.mainDialog == 0) startWith(false);
    ASSERT_EQ(busyUpdate("C:\\A.COM", 10, TRUE), 1);
    duringNextPump([key] { winUserKey(key); });
    EXPECT_EQ(busyUpdate("C:\\A.COM", 11, TRUE), 0);
    EXPECT_EQ(run.cancelled, 1);
    EXPECT_EQ(shell.busyWindow, 0);
    EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
  }
}

TEST_F(BusyWindowTest, TheQuitMessageStopsTheRunAndStaysForTheMainLoop) {
  startWith(true);
  ASSERT_EQ(busyUpdate("C:\\A\\B.COM", 10, TRUE), 1);
  PostQuitMessage(3);
  EXPECT_EQ(busyUpdate("C:\\A\\B.COM", 12, TRUE), 0);
  EXPECT_EQ(run.cancelled, 1);
  // Again on the next call: the quit is still there.
  EXPECT_EQ(progressCallback("C:\\A\\B.COM", 13, 100), 0);
  closeWithCancel();
  progressCallback(nullptr, 1, 1);
  endOfRun(TRUE);
  EXPECT_EQ(shell.busyWindow, 0);
  MSG message{};
  EXPECT_FALSE(GetMessage(&message, 0, 0, 0));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3);
}

TEST_F(BusyWindowTest, ClosingGivesBackOnlyWhatTheBusyDisplayDisabled) {
  startWith(false);
  // A run from the main dialog: disabled while the busy window lives.
  ASSERT_EQ(busyUpdate("C:\\A.COM", 10, TRUE), 1);
  EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
  endOfRun(FALSE);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));

  // A run under a modal dialog, which disabled the main dialog itself: the
  // main dialog stays disabled for the modal dialog.
  EnableWindow(shell.mainDialog, FALSE);
  ASSERT_EQ(busyUpdate("C:\\A.COM", 10, TRUE), 1);
  closeWithCancel();
  EXPECT_EQ(run.cancelled, 1);
  EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
  ASSERT_EQ(busyUpdate("C:\\A.COM", 10, TRUE), 1);
  endOfRun(FALSE);
  EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
  EXPECT_EQ(run.cancelled, 0);
  EnableWindow(shell.mainDialog, TRUE);

  // A run that made the results window: the main dialog stays disabled
  // until the results window closes.
  ASSERT_EQ(busyUpdate("C:\\A.COM", 10, TRUE), 1);
  makeResultsWindow(false);
  endOfRun(FALSE);
  EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
  EXPECT_TRUE(IsWindowVisible(shell.resultsWindow));
  EXPECT_TRUE(IsWindowEnabled(shell.resultsWindow));
}

TEST_F(BusyWindowTest, TheMainDialogEnabledDuringTheRunIsDisabledAgainAndCancelStillWorks) {
  startWith(false);
  ASSERT_EQ(busyUpdate("C:\\A.COM", 10, TRUE), 1);
  // A results window closed during one of its actions enables the main
  // dialog while the busy window lives.
  EnableWindow(shell.mainDialog, TRUE);
  ASSERT_EQ(busyUpdate("C:\\A.COM", 11, TRUE), 1);
  EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
  duringNextPump([] { winUserClick(GetDlgItem(shell.busyWindow, IDCANCEL)); });
  EXPECT_EQ(busyUpdate("C:\\A.COM", 12, TRUE), 0);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
}

TEST_F(BusyWindowTest, TheEndOfARunShowsTheResultsWindowAndBeepsWhenAsked) {
  struct Case {
    WORD title;
    BOOL beep;
    bool initializeEnabled;
  };
  for (const Case& c : {Case{kStringHeadingChanged, TRUE, true}, Case{kStringHeadingInfected, FALSE, false},
                        Case{kStringHeadingAllViruses, TRUE, false}}) {
    SCOPED_TRACE(c.title);
    if (shell.mainDialog == 0) startWith(false);
    if (shell.resultsWindow != 0) DestroyWindow(shell.resultsWindow);
    shell.resultsTitleId = c.title;
    ASSERT_EQ(busyUpdate("C:\\A.COM", 10, TRUE), 1);
    const HWND results = makeResultsWindow(false);
    EnableWindow(results, FALSE);
    const std::size_t beeps = driver().beeps().size();
    endOfRun(c.beep);
    EXPECT_EQ(shell.busyWindow, 0);
    EXPECT_TRUE(IsWindowVisible(results));
    EXPECT_TRUE(IsWindowEnabled(results));
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(results, IDOK)) != FALSE, c.initializeEnabled);
    EXPECT_EQ(GetFocus(), GetDlgItem(results, kIdResultsList));
    EXPECT_EQ(driver().beeps().size(), beeps + (c.beep ? 1 : 0));
    MSG posted{};
    ASSERT_TRUE(PeekMessage(&posted, results, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(posted.wParam, kIdResultsList);
    EXPECT_EQ(HIWORD(posted.lParam), LBN_SELCHANGE);
  }
  // Without a results window there is no beep.
  DestroyWindow(shell.resultsWindow);
  shell.resultsWindow = 0;
  ASSERT_EQ(busyUpdate("C:\\A.COM", 10, TRUE), 1);
  const std::size_t beeps = driver().beeps().size();
  endOfRun(TRUE);
  EXPECT_EQ(driver().beeps().size(), beeps);
}

TEST_F(BusyWindowTest, MinimizingTakesTheOtherWindowsAlongAndTheIconShowsThePie) {
  startWith(true);
  const HWND results = makeResultsWindow(true);
  ASSERT_EQ(busyUpdate("C:\\DOS\\A.COM", 10, TRUE), 1);
  const HWND busyWindow = shell.busyWindow;
  duringNextPump([busyWindow] { winUserMinimize(busyWindow); });
  ASSERT_EQ(busyUpdate("C:\\DOS\\A.COM", 20, TRUE), 1);
  winTestPump();
  ASSERT_TRUE(IsIconic(busyWindow));
  EXPECT_FALSE(IsWindowVisible(shell.mainDialog));
  EXPECT_FALSE(IsWindowVisible(results));
  // The icon was painted (WM_PAINT: its class has no icon) in the desktop
  // colour; the next update draws the pie into the window itself.
  EXPECT_EQ(busy.lastPercent, 0);
  RECT icon{};
  GetClientRect(busyWindow, &icon);
  EXPECT_TRUE(sameRect(busy.drawRect, icon)) << str(busy.drawRect);
  const std::vector<WinDrawOp> erased = opsOfKind(winSurface(busyWindow), WinDrawOp::Kind::Fill);
  ASSERT_FALSE(erased.empty());
  EXPECT_EQ(erased.back().color, GetSysColor(COLOR_BACKGROUND));
  EXPECT_TRUE(sameRect(erased.back().rect, icon));
  ASSERT_EQ(busyUpdate("C:\\DOS\\A.COM", 30, TRUE), 1);
  const std::vector<WinDrawOp> pies = opsOfKind(winSurface(busyWindow), WinDrawOp::Kind::Pie);
  ASSERT_EQ(pies.size(), 1u);
  EXPECT_TRUE(sameRect(pies[0].rect, icon));
  EXPECT_TRUE(opsOfKind(winSurface(busyWindow), WinDrawOp::Kind::Text).empty());
  EXPECT_TRUE(driver().writeWindowPng(busyWindow, screenshot("headless_busy_pie_minimized.png")));

  duringNextPump([busyWindow] { winUserRestore(busyWindow); });
  ASSERT_EQ(busyUpdate("C:\\DOS\\A.COM", 31, TRUE), 1);
  winTestPump();
  EXPECT_FALSE(IsIconic(busyWindow));
  EXPECT_TRUE(IsWindowVisible(shell.mainDialog));
  EXPECT_TRUE(IsWindowVisible(results));
  EXPECT_EQ(GetActiveWindow(), busyWindow);
  EXPECT_GT(busy.legendRect.right, busy.legendRect.left);

  // Closing while minimized brings the main dialog back.
  duringNextPump([busyWindow] { winUserMinimize(busyWindow); });
  ASSERT_EQ(busyUpdate("C:\\DOS\\A.COM", 32, TRUE), 1);
  winTestPump();
  ASSERT_TRUE(IsIconic(busyWindow));
  closeWithCancel();
  EXPECT_TRUE(IsWindowVisible(shell.mainDialog));
  EXPECT_TRUE(IsWindowVisible(results));
  EXPECT_NE(GetActiveWindow(), shell.mainDialog);
}

TEST_F(BusyWindowTest, AResultsWindowMadeWhileMinimizedStaysHiddenOnRestore) {
  startWith(true);
  ASSERT_EQ(busyUpdate("C:\\DOS\\A.COM", 10, TRUE), 1);
  const HWND busyWindow = shell.busyWindow;
  duringNextPump([busyWindow] { winUserMinimize(busyWindow); });
  ASSERT_EQ(busyUpdate("C:\\DOS\\A.COM", 20, TRUE), 1);
  const HWND results = makeResultsWindow(false);
  duringNextPump([busyWindow] { winUserRestore(busyWindow); });
  ASSERT_EQ(busyUpdate("C:\\DOS\\A.COM", 21, TRUE), 1);
  EXPECT_TRUE(IsWindowVisible(shell.mainDialog));
  EXPECT_FALSE(IsWindowVisible(results));  // shown at the end of the run
  endOfRun(FALSE);
  EXPECT_TRUE(IsWindowVisible(results));
}

TEST_F(BusyWindowTest, ALongStretchAtZeroMakesTheWindowAndPumpsFromThenOn) {
  setProgressClock(fakeClock);
  startWith(false);
  fakeNow = 1000;
  startRunDisplay("C:\\");
  EXPECT_EQ(winCurrentCursor(), LoadCursor(0, IDC_WAIT));
  // Shortly after the start nothing pumps: a message to the main dialog
  // stays queued.
  PostMessage(shell.mainDialog, WM_USER + 77, 0, 0);
  fakeNow = 1300;
  EXPECT_EQ(progressCallback("C:\\DOS\\A.COM", 0, 100), 1);
  EXPECT_EQ(shell.busyWindow, 0);
  MSG waiting{};
  EXPECT_TRUE(PeekMessage(&waiting, shell.mainDialog, WM_USER + 77, WM_USER + 77, PM_NOREMOVE));
  fakeNow = 1500;
  EXPECT_EQ(progressCallback("C:\\DOS\\A.COM", 0, 100), 1);
  ASSERT_NE(shell.busyWindow, 0);
  EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
  EXPECT_EQ(controlText(kIdBusyPath), "C:\\DOS\\A.COM");
  EXPECT_EQ(winCurrentCursor(), LoadCursor(0, IDC_WAIT));
  EXPECT_FALSE(PeekMessage(&waiting, shell.mainDialog, WM_USER + 77, WM_USER + 77, PM_NOREMOVE));
  // Nothing is drawn at 0 %.
  EXPECT_TRUE(opsOfKind(chartOps(), WinDrawOp::Kind::Invert).empty());
  // Cancel now works at 0 %.
  duringNextPump([] { winUserClick(GetDlgItem(shell.busyWindow, IDCANCEL)); });
  EXPECT_EQ(progressCallback("C:\\DOS\\B.COM", 0, 100), 0);
  EXPECT_EQ(run.cancelled, 1);
  EXPECT_EQ(shell.busyWindow, 0);
  progressCallback(nullptr, 1, 1);
  endOfRun(TRUE);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
}

TEST_F(BusyWindowTest, TheWindowThatCannotBeMadeShowsMessage213AndStopsTheRun) {
  startWith(false);
  static ResourceModule withoutBusy = zekwinResources();
  std::erase_if(withoutBusy.dialogs, [](const DialogTemplate& t) { return t.name == kBusyResource; });
  shell.instance = winRegisterInstance(&withoutBusy);
  driver().answerMessageBox(IDOK);
  EXPECT_EQ(busyUpdate("C:\\A.COM", 10, TRUE), 0);
  EXPECT_EQ(shell.busyWindow, 0);
  ASSERT_EQ(driver().messageBoxes().size(), 1u);
  EXPECT_EQ(driver().messageBoxes()[0].text, "Internal Error.\n(Memory conflict)\nError code 13.");
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
}

TEST_F(BusyWindowTest, BusyTextIsReloadedAndProgramEndFreesTheProcedureInstance) {
  startWith(true);
  ASSERT_EQ(busyUpdate("C:\\A\\B.COM", 10, TRUE), 1);
  EXPECT_EQ(controlText(kIdBusyText), "Checking files...");
  shell.busyTextId = kStringBusyUpdate;
  reloadBusyText(shell.busyWindow);
  EXPECT_EQ(controlText(kIdBusyText), "Updating control file...");
  endOfRun(FALSE);
  // A second window uses the same procedure instance.
  ASSERT_EQ(busyUpdate("C:\\A\\B.COM", 10, TRUE), 1);
  endOfRun(FALSE);
  EXPECT_EQ(winLiveProcInstances(), 2);  // the main dialog's and the busy window's
  endProgram();
  EXPECT_EQ(winLiveProcInstances(), 0);
  EXPECT_EQ(winLiveDeviceContexts(), 0);
}

}  // namespace
