// The main dialog MAINDIALOG: its dialog procedure, the layout of the two
// modes, and the enabling rules of its button and menu items with the
// operations that re-evaluate them.
#pragma once

#include "windef.h"
#include "zekwin_ids.h"

// Its controls and menu items are named in zekwin_ids.h.

// The dialog procedure of MAINDIALOG, exported under the name the
// program's conventions fix.
BOOL DIALOGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Applies the current mode: menu texts and enabling in Advanced mode, the
// controls of the drive list shown or hidden, and the dialog's size.
void applyModeLayout(HWND dialog);

// Re-reads the drive list's selection (LBN_SELCHANGE of control 120).
void updateSelection(HWND dialog);
// Takes a new `masksSelected` (0 or 1), or -1 for no change.
void updateMasksState(HWND dialog, int masksSelected);
// Hands the virus ID file's path to the virus search engine (command 19)
// under the busy text 331.
void handOverVirusIdFile();

// Re-tests whether the control file exists.
void updateControlFile(HWND dialog);
// Menu texts of items 209 (control file) and 221 (virus ID file) once their
// paths are known.
void refreshControlFileMenuText(HWND dialog);
void refreshVirusIdFileMenuText(HWND dialog);

// Gives the focus to control `controlId` when no window has it or the one
// that has it is disabled.
void repairFocus(HWND dialog, int controlId);

// The dialog's size in pixels for a mode, from the dialog base units and
// the menu bar's height (unsigned 16-bit arithmetic).
struct ModeSize {
  WORD width;
  WORD height;
};
ModeSize modeLayoutSize(bool advanced, WORD baseX, WORD baseY, WORD menuHeight);

// Forgets the base units read by the first layout (program start).
void resetModeLayout();
