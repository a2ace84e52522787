// The window program's side of the settings file (frontend/settings_file.h):
// the options and paths of the shell state, and the list values "Drive" and
// "Masks" moved into and out of list boxes.
#pragma once

#include "program_services.h"
#include "settings_file.h"
#include "windef.h"

// Reads every key, completes the two paths and fills the drive list
// (control kIdDriveList of the main dialog) from "Drive".
void loadSettings(HWND dialog);
// Writes every key, and "Drive" from the drive list; false when the file
// could not be written (reportSettingsNotSaved tells the user).
bool saveSettings(HWND dialog);

// The list boxes' loadList and saveList, and reportSettingsNotSaved:
// program_services.h. The message goes to a message box, or to the standard
// error stream while reportSettingsOnStderr is on (the program ends on a
// signal).
void reportSettingsOnStderr(bool on);

// Builds the mask table from "Masks" into `table` (at least kMaskTableBytes
// zero bytes); failures show their message boxes.
void fillMaskTable(char* table);
// True when "Masks" holds at least one selected entry.
BOOL anyMaskSelected();
