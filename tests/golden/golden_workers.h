// How the recorded runs choose the engines' read-ahead workers, and how
// many of the pool's answers a run used.
#pragma once

#include <cstdint>

#include "read_ahead_pool.h"

inline std::uint64_t& goldenAnswersBefore() {
  static std::uint64_t before = 0;
  return before;
}
// 1: the one-thread path; 0: the engines' own choice again. `waitForAll`:
// the engines take every answer the workers can give.
inline void goldenWorkersSet(unsigned workers, bool waitForAll) {
  readAheadSetWorkers(workers);
  ReadAheadPool::setWaitForWorkers(waitForAll);
}
inline void goldenWorkersBeforeRun() { goldenAnswersBefore() = ReadAheadPool::answersUsed(); }
inline std::uint64_t goldenWorkersUsedAfterRun() { return ReadAheadPool::answersUsed() - goldenAnswersBefore(); }
