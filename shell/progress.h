// The progress callback of the engines and of the shell's own runs: the
// hourglass at the start of a run, the cursor back at its end, and (with the
// busy display) the percentage between.
#pragma once

#include <cstdint>

#include "progress_percent.h"
#include "windef.h"

// Progress of `done` out of `total` with an optional text: the hourglass at
// 0 %, the busy display above. Answers 0 when the run is to stop.
WORD progressCallback(LPCSTR text, std::int32_t done, std::int32_t total);

// Forgets the previous pair and the saved cursor (program start).
void resetProgressState();

// The clock, in milliseconds, that tells how long a run has stood at 0 %
// (null: the steady clock). Tests set a clock of their own.
void setProgressClock(std::int64_t (*now)());
