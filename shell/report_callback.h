// The report callback of the engines: each report becomes one line of the
// results window (made on the first shown line of a run), or with code 1600
// a record for the information panel. Also the progress callback as the
// engines get it, which stops a run that lost a line.
#pragma once

#include <cstdint>

#include "windef.h"

// 1 accepted, 0 failed: no memory (the allocation beeps), the window cannot
// be made (message 206), the list refuses the line (message 207); each
// message the first time in a run. After a failure the run stops at its
// next progress call, so a lost line never ends as a clean run.
std::uint16_t reportCallback(const char* text, std::uint16_t code);

// The progress callback of the engines: 0 at the first call after the
// results list has refused a line (which stops that engine run), else the
// shell's progress callback.
WORD engineProgressCallback(LPCSTR text, std::int32_t done, std::int32_t total);

// A new run: no virus name waits, and lines may be refused again (one
// message 206 or 207 per run).
void startReportRun();

// Forgets the pending virus name (program start).
void resetReportState();
