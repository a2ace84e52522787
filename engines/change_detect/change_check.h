// The commands that compare the control file with the disks: the check
// for changes, the information query and the flag update.
#pragma once

// Commands 7 and 10.
void runCheck();
// Command 15.
void runInformationQuery();
// Command 16.
void runFlagUpdate();
