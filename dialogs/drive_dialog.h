// The drive dialog LAUFWERK of Basic mode: which drive to check. Its answer
// starts the drive's check for changes, or (no control file in its root
// yet) the choice of the masks and the drive's first check.
#pragma once

#include "windef.h"

// The answer's flag: the selected drive's root held DEFAULT.ZEK.
inline constexpr int kDriveHasControlFile = 0x100;

// Runs LAUFWERK and the run it leads to.
void runDriveDialog(HWND owner);

// The dialog procedure of LAUFWERK, exported under the name the program's
// conventions fix (German "Laufwerk", drive: the drive dialog).
BOOL LAUFWERKPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
