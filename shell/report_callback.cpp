#include "report_callback.h"

#include "busy_display.h"
#include "kernel.h"
#include "main_dialog_enabling.h"
#include "message_box.h"
#include "progress.h"
#include "report_lines.h"
#include "results_actions.h"
#include "results_entries.h"
#include "results_window.h"
#include "run_record.h"
#include "shell_state.h"
#include "win.h"

// The results window reads back every line made here.
static_assert(kLineBuffer == kResultsLineChars + 1);

namespace {

struct ReportRunState {
  ReportLineState lines;
  bool listFullShown = false;      // message 207 was shown in this run
  bool windowFailedShown = false;  // message 206 was shown in this run
};
ReportRunState report;

// The engines go on after a refused line: one message per run, and the run
// stops at its next progress call (so it ends early: no "No changes found",
// no control file written after a search whose finds were lost).
std::uint16_t refuseLine(bool& shown, WORD message) {
  if (!shown) {
    shown = true;
    showMessage(message);
  }
  run.stopAtNextProgress = true;
  return 0;
}

void forgetResultsWindow() {
  shell.resultsWindow = 0;
  run.linesShown = false;
}

// The first shown line of a run makes the window. While the busy window is
// up the results window stays hidden until the end of the run, and the busy
// window stays in front. The window is made with the main dialog enabled
// and the busy window hidden; both are put back after, and the main
// dialog's enabling settles (main_dialog_enabling.h).
bool createResults() {
  const HWND busyWindow = shell.busyWindow;
  const bool busyShown = busyWindow != 0 && !IsIconic(busyWindow);
  if (busyWindow != 0) {
    EnableWindow(shell.mainDialog, TRUE);
    if (busyShown) ShowWindow(busyWindow, SW_HIDE);
  }
  results.destroyed = &forgetResultsWindow;
  shell.resultsWindow = createResultsWindow(shell.instance, shell.mainWindow, shell.mainDialog, shell.resultsTitleId);
  if (busyWindow != 0) {
    EnableWindow(shell.mainDialog, FALSE);
    if (busyShown) ShowWindow(busyWindow, SW_SHOW);
  } else if (shell.resultsWindow != 0) {
    ShowWindow(shell.resultsWindow, SW_SHOW);
  }
  if (shell.resultsWindow == 0) return false;
  run.linesShown = true;
  settleMainDialog();
  if (busyWindow != 0) {
    busy.lastPercent = 0;
    if (busyShown) BringWindowToTop(busyWindow);
    MessageBeep(0);
  }
  return true;
}

}  // namespace

void startReportRun() {
  report.lines = ReportLineState{};  // a name left by a stopped run is no part of this one
  report.listFullShown = false;
  report.windowFailedShown = false;
}

void resetReportState() { report = ReportRunState{}; }

WORD engineProgressCallback(LPCSTR text, std::int32_t done, std::int32_t total) {
  if (run.stopAtNextProgress) {
    // One 0 stops the engine's run; a later engine call (an action, the
    // extension search) is no part of it.
    run.stopAtNextProgress = false;
    return 0;
  }
  return progressCallback(text, done, total);
}

std::uint16_t reportCallback(const char* text, std::uint16_t code) {
  if (code == kReportComparisonRecord) {
    fillInfoPanel(text);
    return 1;
  }
  char* line = static_cast<char*>(allocWorkBuffer(kResultsLineChars + 1));
  if (line == nullptr) {
    // The allocation beeped; a find that cannot be listed must not end as a
    // clean run, so the run stops at its next progress call.
    run.stopAtNextProgress = true;
    return 0;
  }
  const ReportDisplayOptions options{shell.showNormalChanges != 0, shell.showExcludedFiles != 0};
  if (buildReportLine(report.lines, text, code, options, line) != ReportOutcome::Line) {
    freeWorkBuffer(line);
    return 1;
  }
  if (shell.resultsWindow == 0 && !createResults()) {
    freeWorkBuffer(line);
    return refuseLine(report.windowFailedShown, kMsgResultsWindowFailed);
  }
  const HWND list = GetDlgItem(shell.resultsWindow, kIdResultsList);
  // A line already there (the prefix search that ignores case) is not added
  // again.
  LRESULT added = LB_OKAY;
  if (SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(line)) == LB_ERR)
    added = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  freeWorkBuffer(line);
  if (added == LB_ERR || added == LB_ERRSPACE) return refuseLine(report.listFullShown, kMsgResultsLineRefused);
  return 1;
}
