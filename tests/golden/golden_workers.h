// How the recorded runs choose the engines' read-ahead workers, and how
// many of the pool's results a run used.
#pragma once

#include <cstdint>

// 1: the one-thread path; 0: the engines' own choice again.
inline void goldenWorkersSet(unsigned) {}
inline void goldenWorkersBeforeRun() {}
inline std::uint64_t goldenWorkersUsedAfterRun() { return 0; }
