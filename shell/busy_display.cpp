// The busy display's routines for the runs: the busy update that the
// progress callback calls (with the busy window made on demand), the start
// and end of a run's display, Cancel, and the program's end.
#include "busy_display.h"

#include <string_view>

#include "busy_parts.h"
#include "main_dialog_enabling.h"
#include "message_box.h"
#include "progress.h"
#include "run_record.h"
#include "shell_state.h"
#include "win.h"

BusyState busy;

namespace {

constexpr int kBusyTextSize = 40;  // the busy text: at most 39 characters
constexpr const char* kMainMemoryText = "Checking main memory";
constexpr const char* kMainMemoryGroup = "RAM";

DLGPROC busyProcInstance = nullptr;

bool hasDrive(LPCSTR text) { return text[0] != '\0' && text[1] == ':'; }

// A check run with Progress Display on shows the pie; the loading of the
// virus IDs (331) and the disk search (320) always show the bar.
std::int16_t pieModeNow() { return shell.progressDisplay != 0 && shell.busyTextId >= kStringBusySearch ? 1 : 0; }

// What control 101 of the busy window holds: the busy display is the only
// writer of it, so the text it set last is what the control shows, and a
// progress call compares with that instead of reading the control.
struct ShownPath {
  HWND window = 0;  // the busy window whose control holds `text`
  char text[kPathBytes] = {};
};
ShownPath shownPath;

// Makes the busy window; false (after message 213) when it cannot be made.
bool createBusyWindow() {
  if (busyProcInstance == nullptr) busyProcInstance = MakeProcInstance(&BUSYPROC, shell.instance);
  busy.pieMode = pieModeNow();
  shell.busyWindow = CreateDialog(shell.instance, busy.pieMode != 0 ? kBigBusyResource : kBusyResource,
                                  shell.mainDialog, busyProcInstance);
  if (shell.busyWindow == 0) {
    showMessage(kMsgBusyWindowFailed);
    return false;
  }
  shownPath = ShownPath{};  // a handle may come again: read the new control
  busyWindowUp(true);
  return true;
}

// Control 101 shows the path; it is set only when it changes, since the
// engines report after every DOS call.
void showPath(LPCSTR text) {
  const char* shown = hasDrive(text) ? text : kMainMemoryText;
  const std::string_view wanted = std::string_view(shown).substr(0, kPathBytes - 1);
  if (shownPath.window != shell.busyWindow) {
    // A new busy window: its control holds the template's text.
    shownPath.window = shell.busyWindow;
    GetDlgItemText(shell.busyWindow, kIdBusyPath, shownPath.text, sizeof shownPath.text);
  }
  if (wanted == shownPath.text) return;
  SetDlgItemText(shell.busyWindow, kIdBusyPath, shown);
  GetDlgItemText(shell.busyWindow, kIdBusyPath, shownPath.text, sizeof shownPath.text);
}

void takeText(LPCSTR text, std::int16_t percent) {
  if (text == nullptr) return;
  if (busy.pieMode != 0) {
    if (addPieProgress(hasDrive(text) ? text : kMainMemoryGroup, percent)) busy.legendInvalid = 1;
  } else {
    showPath(text);
  }
}

// A pie or legend drawn anew starts on an empty area: nothing of an earlier
// pass or entry shows through (an icon's background is the desktop's).
void clearArea(HDC dc, HWND target, const RECT& area) {
  const int colour = target == shell.busyWindow ? COLOR_BACKGROUND : COLOR_WINDOW;
  const HBRUSH brush = CreateSolidBrush(GetSysColor(colour));
  if (brush == 0) return;
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// Draws p when it moved on (or the display asks for it); the device
// context is taken only when something is drawn.
void drawProgress(std::int16_t percent, BOOL changed) {
  const bool due =
      percent > busy.lastPercent || (percent == busy.lastPercent && changed != 0) || busy.legendInvalid != 0;
  if (!due) return;
  const bool draws =
      busy.pieMode != 0 ? busy.legendInvalid != 0 || busy.lastPercent == 0 || pie.anyDirty : percent > busy.lastPercent;
  if (draws) {
    const HWND target = busyDrawWindow();
    const HDC dc = GetDC(target);
    if (dc == 0) return;
    if (busy.pieMode != 0) {
      const bool anew = busy.lastPercent == 0;
      if (anew) clearArea(dc, target, busy.drawRect);
      drawPie(dc, busy.drawRect, !anew);
      if (busy.legendInvalid != 0) {
        if (anew) clearArea(dc, target, busy.legendRect);
        drawLegend(dc, busy.legendRect);
        busy.legendInvalid = 0;
      }
    } else {
      drawBar(dc, percent);
    }
    ReleaseDC(target, dc);
  }
  busy.lastPercent = percent;
}

// The pump, and the answer of the update: 0 when the run is to stop.
WORD pumpAndAnswer() {
  bool dispatched = false;
  if (!pumpBusyMessages(&dispatched)) {
    run.cancelled = true;
    return 0;
  }
  if (shell.busyWindow == 0) return 0;
  // Only a message that ran can have taken the window away.
  return !dispatched || IsWindow(shell.busyWindow) ? 1 : 0;
}

}  // namespace

WORD busyUpdate(LPCSTR text, std::int16_t percent, BOOL changed) {
  if (shell.busyWindow == 0) {
    if (percent >= 100) return 1;  // a finished step shows no window
    if (!createBusyWindow()) return 0;
  } else {
    busyWindowUp(true);
  }
  // Less than 100 after 100 is a new pass (an update writes its records
  // after reaching the total once): drawn anew, with a pie of its own,
  // instead of frozen at 100.
  if (busy.lastPercent >= 100 && percent < 100) {
    if (busy.pieMode != 0) resetPie();
    busy.lastPercent = 0;
    busy.legendInvalid = busy.pieMode;
  }
  takeText(text, percent);
  drawProgress(percent, changed);
  return pumpAndAnswer();
}

WORD busyWaiting(LPCSTR text, BOOL makeWindow) {
  if (shell.busyWindow == 0) {
    if (!makeWindow) return 1;
    if (!createBusyWindow()) return 0;
  } else {
    busyWindowUp(true);
  }
  if (text != nullptr && busy.pieMode == 0) showPath(text);
  return pumpAndAnswer();
}

void startRunDisplay(LPCSTR text) {
  progressCallback(nullptr, 0, 1);  // the hourglass
  if (shell.busyWindow == 0) busy.pieMode = pieModeNow();
  // Each entry of a run starts its bar or pie anew.
  if (text != nullptr) busy.lastPercent = 0;
}

void reloadBusyText(HWND busyWindow) {
  if (busyWindow == 0) return;
  char text[kBusyTextSize] = {};
  LoadString(shell.instance, shell.busyTextId, text, kBusyTextSize);
  SetDlgItemText(busyWindow, kIdBusyText, text);
}

void resetPieDisplay() {
  resetPie();
  busy.lastPercent = 0;
  busy.legendInvalid = busy.pieMode;
  if (shell.busyWindow == 0) return;
  InvalidateRect(shell.busyWindow, nullptr, TRUE);
  // The chart is a control of its own: its old bar or pie goes too.
  InvalidateRect(GetDlgItem(shell.busyWindow, kIdBusyChart), nullptr, TRUE);
}

void closeWithCancel() {
  if (shell.busyWindow != 0) SendMessage(shell.busyWindow, WM_COMMAND, IDCANCEL, 0);
}

void closeBusyAfterAction() {
  resetPie();
  busy.lastPercent = 0;
  if (shell.busyWindow != 0) SendMessage(shell.busyWindow, WM_COMMAND, IDOK, 0);
}

void endOfRun(BOOL beep) {
  const HWND results = shell.resultsWindow;
  if (results != 0) {
    if (!IsWindowVisible(results)) ShowWindow(results, SW_SHOWNORMAL);
    EnableWindow(results, TRUE);
    // "Initialize" only after a run that compared with a control file.
    EnableWindow(GetDlgItem(results, IDOK), shell.resultsTitleId == kStringHeadingChanged ? TRUE : FALSE);
    const HWND list = GetDlgItem(results, kIdResultsList);
    PostMessage(results, WM_COMMAND, kIdResultsList, MAKELONG(list, LBN_SELCHANGE));
    SetFocus(list);
  }
  resetPie();
  busy.lastPercent = 0;
  // The busy window gives back what it disabled as it closes.
  if (shell.busyWindow != 0) SendMessage(shell.busyWindow, WM_COMMAND, IDOK, 0);
  if (beep && shell.resultsWindow != 0) MessageBeep(0);
}

void releaseBusyDisplay() {
  if (busyProcInstance != nullptr) FreeProcInstance(busyProcInstance);
  busyProcInstance = nullptr;
  resetPie();
  if (busy.barBrush != 0 && shell.busyWindow == 0) {
    DeleteObject(busy.barBrush);
    busy.barBrush = 0;
  }
}

void resetBusyState() {
  resetPie();
  busy = BusyState{};
  shownPath = ShownPath{};
  busyProcInstance = nullptr;
  resetMainDialogEnabling();
  busyHidResultsWindow = false;
}
