// The results window FILEFOUND: one sorted, multiple-selection list of the
// findings of a run, its buttons and their enabling, the keys of the list,
// the Info cursor, the menu FFMenu, and closing. Its mode follows the
// heading of the run that made it: changes (328), virus (329) or the list of
// all viruses (330).
#pragma once

#include <cstdint>

#include "windef.h"
#include "zekwin_ids.h"

// Controls of FILEFOUND besides those of the resource header: "Initiali&ze"
// is the default button.
constexpr int kIdResultsInitialize = 1;

// The headings, which are also the window's modes.
constexpr std::uint16_t kResultsChanges = kStringHeadingChanged;
constexpr std::uint16_t kResultsViruses = kStringHeadingInfected;
constexpr std::uint16_t kResultsVirusList = kStringHeadingAllViruses;

// The state of the one results window.
struct ResultsState {
  HWND window = 0;                // the window while it exists
  HMENU menu = 0;                 // FFMenu while the window exists
  std::int16_t infoIndex = -1;    // the line the next "&Info" shows; -1: empty list
  HWND infoPanel = 0;             // the information panel while it exists
  std::uint16_t titleId = 0;      // the heading of the run that made the window
  HINSTANCE instance = 0;         // of the templates, strings and menu
  HWND mainDialog = 0;            // enabled again when the window closes
  void (*destroyed)() = nullptr;  // tells the program that the window is gone
  bool actionRunning = false;     // an action works on the list: no commands, no closing
};
extern ResultsState results;

// Makes the window hidden and disabled, owned by `owner`, for a run with
// heading `titleId`; the procedure instance is made the first time. 0 when
// the window cannot be made.
HWND createResultsWindow(HINSTANCE instance, HWND owner, HWND mainDialog, std::uint16_t titleId);

// Closes the window: the main dialog enabled again if it is disabled, the
// window destroyed.
void closeResultsWindow(HWND window);

// Posts the selection refresh (the list's LBN_SELCHANGE) to the window.
void postSelectionRefresh(HWND window);

// Makes the window the active one with the focus on its list (after every
// action and every Info), unless it is disabled or gone.
void activateResultsList(HWND window);

// Frees the procedure instance (program end), and puts the state back to
// program start (tests run the program more than once in one process).
void releaseResultsWindow();
void resetResultsState();

// The exported dialog procedure of FILEFOUND ("file found": the results
// window).
BOOL FILEFOUNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
