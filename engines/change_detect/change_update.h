// The commands that write the control file (update, add) and the extension
// survey. Both writers build the new control file in the temporary control
// file and put it in the control file's place, synced, only when the run
// has completed: a stopped or failed run leaves the old control file as it
// was.
#pragma once

// Commands 1 and 4 (and the check's creation of a missing control file).
void runUpdate();
// Commands 129 and 132.
void runAdd();
// Command 18.
void runExtensionSurvey();
