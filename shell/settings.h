// The window program's side of the settings file (frontend/settings_file.h):
// the options and paths of the shell state, and the list values "Drive" and
// "Masks" moved into and out of list boxes.
#pragma once

#include "settings_file.h"
#include "windef.h"

// Reads every key, completes the two paths and fills the drive list
// (control kIdDriveList of the main dialog) from "Drive".
void loadSettings(HWND dialog);
// Writes every key, and "Drive" from the drive list; false when the file
// could not be written (reportSettingsNotSaved tells the user).
bool saveSettings(HWND dialog);

// Fills the list box `listId` of `dialog` from the list key. With
// `isMaskList` off, drive entries ("[-c-]") select the drive already in the
// list instead of being added.
void loadList(HWND dialog, int listId, LPCSTR key, LPCSTR defaultValue, BOOL isMaskList);
// Writes the list box into the key; an empty list leaves the key as it is.
// False when the file could not be written; a list that cannot be put
// together has shown its internal error and answers true.
bool saveList(HWND dialog, int listId, LPCSTR key);

// Says that ZEKWIN.INI could not be written and the settings are not saved:
// in a message box, or on the standard error stream while
// reportSettingsOnStderr is on (the program ends on a signal).
void reportSettingsNotSaved();
void reportSettingsOnStderr(bool on);

// Builds the mask table from "Masks" into `table` (at least kMaskTableBytes
// zero bytes); failures show their message boxes.
void fillMaskTable(char* table);
// True when "Masks" holds at least one selected entry.
BOOL anyMaskSelected();
