// The command dispatcher of the main dialog: menu commands, the drive list
// and the Start Check button.
#pragma once

#include "windef.h"

void dispatchCommand(HWND dialog, WORD command, HWND control, WORD notification);
