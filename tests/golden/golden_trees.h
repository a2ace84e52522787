// The trees and runs of the recorded transcripts: each scenario builds its
// trees in a fresh prefix (fixed content from a fixed seed, fixed times, a
// fixed sector image for D:) and makes its engine calls; the transcript holds
// everything the callbacks saw and the control file after each writing run.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

class GoldenRun;

struct GoldenScenario {
  const char* name;
  std::function<void(GoldenRun&)> script;
  bool readAheadExpected = true;  // the pool has files to read in it
};

struct GoldenStats {
  std::uint64_t readAheadUsed = 0;  // results of the pool the engines used
};

const std::vector<GoldenScenario>& goldenScenarios();
inline void PrintTo(const GoldenScenario& scenario, std::ostream* os) { *os << scenario.name; }

// Runs one scenario with `workers` read-ahead workers (1: the one-thread
// path) and answers its transcript; `waitForAll`: the engines wait for the
// workers' answers instead of reading a file themselves.
std::string runGoldenScenario(const GoldenScenario& scenario, unsigned workers, bool waitForAll, GoldenStats& stats);
