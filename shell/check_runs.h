// The check runs of the main dialog: the list runs of the Manual menu, the
// drive-by-drive runs of Start Check and of Basic mode with their chained
// first check (a virus search, and only for a clean drive a new control
// file), the list of all viruses, and the closing messages 302, 312 and 338.
#pragma once

#include <cstdint>

#include "program_services.h"
#include "windef.h"

// The control files of the runs; what a run has come to is the run record
// (run_record.h).
struct RunState {
  char driveControlFile[kPathBytes] = {};    // the control file of a drive-by-drive run
  const char* currentControlFile = nullptr;  // the control file of the last engine call
};
extern RunState runs;

// A run over the selected entries of the drive list with `command`
// (Search for Virus, Update, Add), or over the control file's drives
// (Check for Changes: no text, an empty path, the selection ignored).
void listRun(HWND dialog, std::uint16_t command, BOOL beep);
// One engine call for one drive or directory with its own control file.
void driveRun(std::uint16_t command, const char* controlPath, const char* path);
// "&Start Check" over the selected entries: a check where the entry's
// DEFAULT.ZEK exists, else a virus search and, for a clean entry, a new
// control file. A file entry uses its directory's DEFAULT.ZEK; without one
// the file is only searched.
void startCheckRun(HWND dialog);
// The runs of Basic mode's drive dialog: basicCheck and basicFirstCheck
// (program_services.h).
// "Display &List of all Viruses...".
void listAllVirusesRun();
// "&Delete Directory from List...".
void deleteDirectoryFromList(HWND dialog);

// The menu commands of the runs with their closing message.
void searchForVirusCommand(HWND dialog);
void updateCommandRun(HWND dialog);
void addCommandRun(HWND dialog);
void checkForChangesCommand(HWND dialog);

// A list entry as a path, in place: [-c-] becomes C:\, [c:\dos] C:\DOS
// (a backslash before the closing bracket dropped, unless only the drive is
// left); an entry without an opening bracket stays as it is. The result is
// upper-cased as the system does.
void entryToPath(char* entry);

// Program start (tests run the program more than once in one process).
void resetRunState();
