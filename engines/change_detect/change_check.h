// The commands that compare the control file with the disks: the check
// for changes, the information query and the flag update.
#pragma once

#include <cstdint>

#include "control_file_io.h"

// Commands 7 and 10.
void runCheck();
// Command 15.
void runInformationQuery();
// Command 16.
void runFlagUpdate();
// The flag update of the start path's records in the control file `handle`
// of `io`, in place, the trailer after them; false when no record matched
// (nothing was written).
bool flagRecords(const ControlFileIo& io, std::uint16_t handle);
