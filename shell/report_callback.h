// The report callback of the engines: each report becomes one line of the
// results window (made on the first shown line of a run), or with code 1600
// a record for the information panel. Also the progress callback as the
// engines get it, which stops a run whose results list is full.
#pragma once

#include <cstdint>

#include "windef.h"

// 1 accepted, 0 failed (no memory; the window cannot be made, message 206;
// the list refuses the line, message 207 the first time in a run).
std::uint16_t reportCallback(const char* text, std::uint16_t code);

// The progress callback of the engines: 0 once the results list of the run
// has refused a line, else the shell's progress callback.
WORD engineProgressCallback(LPCSTR text, std::int32_t done, std::int32_t total);

// A new run: no virus name waits, and the list may refuse lines again (one
// message 207 per run).
void startReportRun();

// Forgets the pending virus name (program start).
void resetReportState();
