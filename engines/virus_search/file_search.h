// Searching one file: the chunk loop of quick and complete mode, run over
// the DOS file as the engine opens it, over a worker's pread of the host
// file (read-ahead), and over a worker's answer replayed at the visit with
// the very DOS calls' progress points and reports the engine would make.
#pragma once

#include <cstdint>

#include "read_ahead_pool.h"
#include "virus_search_state.h"

// Searches one file through DOS: `openPath` as DOS opens it, `fullPath` as
// reported.
void searchFile(VirusSearchState& state, const char* openPath, const char* fullPath);

// The worker's part: the same loop over the host file; the answer is the
// first matching entry (first, -1 for none) and the chunk it is in (second).
// Reads only the read-only parts of the state (mode, index).
bool searchFileAhead(const VirusSearchState& state, const ReadAheadReader& reader, ReadAheadAnswer& answer);

// The visit of a file that a worker has searched: every progress point and
// report of searchFile, the file left unopened.
void replayFileSearch(VirusSearchState& state, const char* fullPath, std::uint64_t size, const ReadAheadAnswer& answer);
