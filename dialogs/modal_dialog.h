// Runs one of the program's modal dialogs: its procedure instance made and
// freed around the run, and the beep of a dialog that could not be made.
// (Closing a dialog from its system menu reaches its procedure as Cancel.)
#pragma once

#include "win.h"

// The dialog's answer; -1 (after a beep) when it could not be made.
int runModalDialog(HWND owner, const char* resource, DLGPROC procedure, LPARAM param);
