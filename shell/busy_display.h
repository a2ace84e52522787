// The busy window of a run: the bar (BUSY) or the pie with its legend
// (BIGBUSY), the message pump that keeps the program alive while an engine
// runs, Cancel, and the end of a run.
#pragma once

#include <cstdint>

#include "program_services.h"
#include "windef.h"

// Process-wide state of the busy display.
struct BusyState {
  std::int16_t pieMode = 0;        // BIGBUSY instead of BUSY; fixed while a window lives
  std::int16_t lastPercent = 0;    // percentage drawn last; 0 forces a full redraw
  std::int16_t legendInvalid = 0;  // the pie legend must be drawn again
  HBRUSH barBrush = 0;             // COLOR_WINDOW brush of the bar
  RECT drawRect = {};              // the bar, or the pie
  RECT legendRect = {};            // the legend strip right of the pie
};

extern BusyState busy;

// Called by the progress callback for every non-zero percentage. Creates the
// busy window on the first percentage below 100 (and keeps the main dialog
// disabled while it lives), draws when the percentage grows (a percentage
// below 100 after 100 starts a new pass, drawn anew), and lets the queue
// run through the dialog managers. Answers 0 when the busy window is gone
// afterwards (Cancel), could not be made, or the quit message came (it is
// posted again for the main loop), else 1.
WORD busyUpdate(LPCSTR text, std::int16_t percent, BOOL changed);

// Called by the progress callback for a percentage of 0: makes the busy
// window when `makeWindow` says the run has stood at 0 % for a while, and
// from then on keeps the queue moving (path text, Cancel). Draws nothing.
// Answers as busyUpdate; 1 while there is no window.
WORD busyWaiting(LPCSTR text, BOOL makeWindow);

// Start of a run's display: progress (null, 0 of 1), then `pieMode` (kept
// while a busy window lives); with a text `lastPercent` = 0, in both modes,
// so that each entry's bar starts again. Makes no window.
void startRunDisplay(LPCSTR text);

// Loads string `busyTextId` into control 100 of the busy window.
void reloadBusyText(HWND busyWindow);

// Frees the pie segments; the display variant also sets `lastPercent` to 0
// and invalidates the busy window.
void resetPie();
void resetPieDisplay();

// Sends IDCANCEL to the busy window, if there is one.
void closeWithCancel();

// endOfRun (program_services.h), the end of a run: closing the busy window
// gives back only what the busy display disabled (not the owner of a modal
// dialog that runs), and the main dialog stays disabled while the results
// window exists. closeBusyAfterAction is the second step of an action's end.

// Frees the procedure instance of BUSYPROC (program end).
void releaseBusyDisplay();

// Puts the busy state back to program start (tests run the program more than
// once in one process).
void resetBusyState();

// The dialog procedure of BUSY and BIGBUSY.
BOOL BUSYPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
