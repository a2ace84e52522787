// The progress callback of the engines and of the shell's own runs: the
// hourglass at the start of a run, the cursor back at its end, and (with the
// busy display) the percentage between.
#pragma once

#include <cstdint>

#include "windef.h"

// Progress of `done` out of `total` with an optional text: the hourglass at
// 0 %, the busy display above. Answers 0 when the run is to stop.
WORD progressCallback(LPCSTR text, std::int32_t done, std::int32_t total);

// The percentage that a (done, total) pair shows, worked out in 64 bits: 0
// for a total of 0, and 101 to 200 folded back to 1 to 100 (an update
// counts from the total up to twice the total).
std::int16_t progressPercent(std::int32_t done, std::int32_t total);

// Forgets the previous pair and the saved cursor (program start).
void resetProgressState();

// The clock, in milliseconds, that tells how long a run has stood at 0 %
// (null: the steady clock). Tests set a clock of their own.
void setProgressClock(std::int64_t (*now)());
