// The commands that write the control file (update, add) and the extension
// survey. Both writers build the new control file in the temporary control
// file and put it in the control file's place, synced, only when the run
// has completed: a stopped or failed run leaves the old control file as it
// was.
#pragma once

#include <cstdint>

#include "control_file_io.h"

// Commands 1 and 4 (and the check's creation of a missing control file).
void runUpdate();
// Commands 129 and 132.
void runAdd();
// The add of the start path as an operation of command 23: copies the
// control file `source` of `io` (when it `exists`) with the new data into
// `target`, trailer included. A stop leaves `target` half written.
void addInto(const ControlFileIo& io, bool exists, std::uint16_t source, std::uint16_t target);
// Command 18.
void runExtensionSurvey();
