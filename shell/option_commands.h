// The dispatcher's commands that open the option dialogs: "&Start..." of
// Basic mode, the control file and the virus ID file, the extensions to be
// checked, and "&Add Directory to List...".
#pragma once

#include "windef.h"

void startBasicCommand(HWND dialog);
void controlFileCommand(HWND dialog);
void virusIdFileCommand(HWND dialog);
void extensionsCommand(HWND dialog);
void addDirectoryCommand(HWND dialog);

// Program start: the block of "&Add Directory to List..." starts empty.
void resetOptionCommands();
