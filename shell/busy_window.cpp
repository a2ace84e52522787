// BUSYPROC, the dialog procedure of BUSY and BIGBUSY: the layout of the
// sizable pie window, painting that only marks what the next update draws,
// minimizing with the program's other windows, and closing.
#include "busy_display.h"
#include "busy_parts.h"
#include "main_dialog_enabling.h"
#include "message_box.h"
#include "run_record.h"
#include "shell_state.h"
#include "win.h"

bool busyHidResultsWindow = false;

namespace {

// The width of the legend beside a chart of w x h pixels (80 dialog units
// at most; none when the chart is too narrow for a round pie and a legend).
int legendWidth(int w, int h, int baseX) {
  const int eighty = 80 * baseX / 4;
  if (w <= eighty) return 0;
  if (w - eighty >= h) return eighty;
  if (h < w) return w - h;
  return 0;
}

void layOutChart(HWND dialog, int cx, int cy) {
  const LONG units = GetDialogBaseUnits();
  const int baseX = LOWORD(units), baseY = HIWORD(units);
  const HWND cancel = GetDlgItem(dialog, IDCANCEL);
  const HWND chart = GetDlgItem(dialog, kIdBusyChart);
  RECT button{};
  GetWindowRect(cancel, &button);
  const int bw = button.right - button.left, bh = button.bottom - button.top;
  const bool roomy = cx > 5 * baseX && cy > 4 * bh;
  int legend = 0;
  if (roomy) {
    MoveWindow(cancel, (cx - bw) / 2, cy - (3 * bh) / 2, bw, bh, TRUE);
    UpdateWindow(cancel);
    const int w = cx - 5 * baseX;  // 20 dialog units less
    const int h = cy - 4 * bh;
    MoveWindow(chart, 10 * baseX / 4, 26 * baseY / 8, w, h, TRUE);
    legend = legendWidth(w, h, baseX);
  } else {
    // Too small for the button: only the pie, filling the window (a legend
    // would lie over it).
    MoveWindow(cancel, cx, cy, bw, bh, TRUE);
    MoveWindow(chart, 0, 0, cx, cy, TRUE);
  }
  GetClientRect(chart, &busy.drawRect);
  busy.legendRect = {};
  if (roomy) {
    busy.legendRect = busy.drawRect;
    busy.drawRect.right -= legend;
    busy.legendRect.left = busy.drawRect.right;
  }
  busy.lastPercent = 0;
  busy.legendInvalid = 1;
  InvalidateRect(chart, nullptr, TRUE);
  UpdateWindow(chart);
}

// Minimizing the busy window takes the program's other windows with it;
// restoring brings them back, neither of them activated.
void followMinimize(bool minimize) {
  if (minimize) {
    ShowWindow(shell.mainDialog, SW_HIDE);
    busyHidResultsWindow = shell.resultsWindow != 0 && IsWindowVisible(shell.resultsWindow);
    if (busyHidResultsWindow) ShowWindow(shell.resultsWindow, SW_HIDE);
    return;
  }
  ShowWindow(shell.mainDialog, SW_SHOWNA);
  if (busyHidResultsWindow && shell.resultsWindow != 0) ShowWindow(shell.resultsWindow, SW_SHOWNA);
  busyHidResultsWindow = false;
}

void closeBusyWindow(HWND dialog, int command) {
  if (IsIconic(dialog)) followMinimize(false);
  busyWindowUp(false);
  const HWND owner = messageBoxOwner();
  if (owner != 0) BringWindowToTop(owner);
  if (command == IDCANCEL) run.cancelled = true;
  DestroyWindow(dialog);
}

BOOL eraseBackground(HWND dialog, HDC dc) {
  if (!IsIconic(dialog)) {
    busy.legendInvalid = busy.pieMode;
    return FALSE;
  }
  const HBRUSH desktop = CreateSolidBrush(GetSysColor(COLOR_BACKGROUND));
  if (desktop != 0) {
    FillRect(dc, &busy.drawRect, desktop);
    DeleteObject(desktop);
  }
  return TRUE;
}

}  // namespace

HWND busyDrawWindow() {
  if (shell.busyWindow == 0) return 0;
  return IsIconic(shell.busyWindow) ? shell.busyWindow : GetDlgItem(shell.busyWindow, kIdBusyChart);
}

BOOL BUSYPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      reloadBusyText(dialog);
      if (busy.pieMode != 0) {
        RECT client{};
        GetClientRect(dialog, &client);
        SendMessage(dialog, WM_SIZE, SIZE_RESTORED,
                    MAKELONG(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
      } else {
        if (busy.barBrush == 0) busy.barBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        GetClientRect(GetDlgItem(dialog, kIdBusyChart), &busy.drawRect);
        busy.lastPercent = 0;
      }
      run.cancelled = false;
      return TRUE;
    }
    case WM_SIZE:
      // The bar's window keeps its size; the pie's lays out its chart (once
      // its controls are there).
      if (busy.pieMode == 0 || GetDlgItem(dialog, kIdBusyChart) == 0) return FALSE;
      layOutChart(dialog, LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_PAINT:
      // The progress is drawn by the next busy update, not here.
      busy.legendInvalid = busy.pieMode;
      busy.lastPercent = 0;
      return FALSE;
    case WM_PAINTICON: busy.lastPercent = 0; return FALSE;
    case WM_ERASEBKGND: return eraseBackground(dialog, static_cast<HDC>(wParam));
    case WM_COMMAND:
      if (wParam == IDOK || wParam == IDCANCEL) {
        closeBusyWindow(dialog, wParam);
        return TRUE;
      }
      return FALSE;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MINIMIZE) followMinimize(true);
      if ((wParam & 0xFFF0) == SC_RESTORE) followMinimize(false);
      return FALSE;  // the default minimizes or restores the busy window
    case WM_DESTROY:
      if (busy.pieMode == 0 && busy.barBrush != 0) {
        DeleteObject(busy.barBrush);
        busy.barBrush = 0;
      }
      busyWindowUp(false);
      shell.busyWindow = 0;
      return FALSE;
    default: return FALSE;
  }
}
