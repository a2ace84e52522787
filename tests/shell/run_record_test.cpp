// The run record and the main dialog's enabling: what a run has come to is
// read off one record (a find shows lines until the results window closes,
// a refused line stops the engine at its next progress call once), and the
// main dialog takes input only when nothing is up in front of it.
#include "run_record.h"

#include <gtest/gtest.h>

#include "eicar_test_file.h"
#include "main_dialog_enabling.h"
#include "report_callback.h"
#include "runs_fixture.h"

namespace {

TEST_F(RunsTest, AFindShowsLinesUntilTheResultsWindowClosesAndANewRunKeepsThem) {
  installVirusIds();
  driveWith('D', {{"e.com", eicarTestFile()}});
  startAdvanced("[-c-] ([-d-])");
  EXPECT_FALSE(run.linesShown);
  answerOk(1);
  pressStartCheck();
  ASSERT_NE(shell.resultsWindow, 0);
  EXPECT_TRUE(run.linesShown);
  EXPECT_FALSE(runStopped());
  EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
  // A new run's record starts clean, but the window and its lines stay.
  run.cancelled = true;
  run.endedEarly = true;
  beginRunRecord();
  EXPECT_FALSE(runStopped());
  EXPECT_TRUE(run.linesShown);
  closeResultsWindow(shell.resultsWindow);
  winTestPump();
  EXPECT_EQ(shell.resultsWindow, 0);
  EXPECT_FALSE(run.linesShown);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
}

TEST_F(RunsTest, ARefusedLineStopsTheEngineAtItsNextProgressCallOnce) {
  startAdvanced("[-c-]");
  beginRunRecord();
  run.stopAtNextProgress = true;
  EXPECT_EQ(engineProgressCallback(nullptr, 0, 1), 0);
  EXPECT_FALSE(run.stopAtNextProgress);
  EXPECT_EQ(engineProgressCallback(nullptr, 1, 1), 1);
  // The record's stop is no Cancel and no early end of the program's run.
  EXPECT_FALSE(runStopped());
}

TEST_F(ShellTest, TheMainDialogTakesInputOnlyWhenNothingIsUpInFrontOfIt) {
  struct Case {
    const char* what;
    bool modalHolds;     // a modal dialog of the main dialog runs (it disabled its owner)
    bool resultsBefore;  // the results window was up before the busy window
    bool resultsDuring;  // the results window came up while the busy window was
    bool enabledAfterBusy;
  };
  start();
  for (const Case& c :
       {Case{"nothing else", false, false, false, true}, Case{"a modal dialog's own run", true, false, false, false},
        Case{"a find during the run", false, false, true, false},
        Case{"an action of the results window", false, true, false, false}}) {
    SCOPED_TRACE(c.what);
    EnableWindow(shell.mainDialog, TRUE);
    if (c.modalHolds) EnableWindow(shell.mainDialog, FALSE);
    HWND results = 0;
    auto makeResults = [&] {
      results = CreateWindow("#32770", "Results", WS_POPUP, 0, 0, 10, 10, shell.mainWindow, 0, instance(), nullptr);
      shell.resultsWindow = results;
      settleMainDialog();
    };
    if (c.resultsBefore) makeResults();
    busyWindowUp(true);
    EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
    if (c.resultsDuring) makeResults();
    EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
    busyWindowUp(false);
    EXPECT_EQ(IsWindowEnabled(shell.mainDialog) != FALSE, c.enabledAfterBusy);
    // A settled state stays as it is.
    settleMainDialog();
    EXPECT_EQ(IsWindowEnabled(shell.mainDialog) != FALSE, c.enabledAfterBusy);
    if (results != 0) {
      shell.resultsWindow = 0;
      DestroyWindow(results);
    }
  }
}

}  // namespace
