// The progress callback of the engines and of the shell's own runs: the
// hourglass at the start of a run, the cursor back at its end, and (with the
// busy display) the percentage between.
#pragma once

#include <cstdint>

#include "program_services.h"
#include "progress_percent.h"
#include "windef.h"

// progressCallback (program_services.h): the hourglass at 0 %, the busy
// display above; 0 when the run is to stop.

// Forgets the previous pair and the saved cursor (program start).
void resetProgressState();

// The clock, in milliseconds, that tells how long a run has stood at 0 %
// (null: the steady clock). Tests set a clock of their own.
void setProgressClock(std::int64_t (*now)());
