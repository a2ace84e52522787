// The extension-mask dialogs: MASKEN, the full editor of the settings'
// "Masks", and MASKENS, Basic mode's short form that opens with a search of
// the drive to be checked.
#pragma once

#include "windef.h"

// Runs MASKEN: 1 when confirmed with at least one mask selected, else -1
// (a failed dialog also beeps).
int runMaskDialog(HWND owner);
// Runs MASKENS with a search of `path` (a drive root): answers as above.
int runMaskStartDialog(HWND owner, const char* path);

// Searches `path` for the extensions of its files and adds them as masks to
// list `listId` of `dialog`, under the busy display.
void diskSearch(HWND dialog, int listId, const char* path);
// Adds `mask` (upper-cased) to the mask list unless a line is equal to it.
void addMask(HWND dialog, const char* mask);
// A mask the user may type: DOS name characters, "*" and "?", at most one
// dot, at most 11 characters, not beginning with "(".
bool isPlainFileMask(const char* mask);

// The dialog procedure of both, exported under the name the program's
// conventions fix (German "Masken", masks: the extension-mask dialogs).
BOOL MASKENPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Program start: the search block starts empty.
void resetMaskDialogs();
