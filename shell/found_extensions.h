// The found-extensions callback of the change-detection engine: the
// extensions of a disk search become masks such as "*.EXE" for the
// extension-mask dialog that started the search.
#pragma once

// The receiver of the masks: setFoundExtensionReceiver (program_services.h).
#include "program_services.h"

// Groups of three characters ended by a zero byte where a group would
// begin. A group with a character of 32 or below, or of 128 and above, is
// skipped whole (so one- and two-character extensions, whose groups hold
// the name's zero byte, are left out); the others become "*." and the three
// characters in upper case.
void foundExtensionsCallback(const char* groups);
