// The program's entry and its main window: start-up, the one message loop
// that serves every modeless window, and the end of the run.
#pragma once

#include "winuser.h"

// The program entry. Returns 0 when it ends early (a previous instance, or
// the main window cannot be made), 1 after a normal run. The command line and
// the show state are not used.
int zekwinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showState);

// The three stages of the entry: start-up up to the main dialog (false when
// the program is to end at once), the message loop until the quit message,
// and the release of what the run made.
bool startProgram(HINSTANCE instance, HINSTANCE previousInstance);
void runMessageLoop();
void endProgram();

// The window procedure of class "ZEKClassWin" (the main window), exported
// under the name the program's conventions fix (abbreviated, its RV as in
// RVIcon, RVMenuS and RVMenuE: the main window's procedure).
LRESULT RVWNUDWPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// One message of the loop: offered to the dialog managers of the main
// dialog, the results window and the busy window in that order, else
// translated and dispatched.
void routeMessage(MSG& message);

// Puts the whole shell back to its state at program start (the tests run
// the program more than once in one process).
void resetShell();
