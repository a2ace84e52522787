// Entries a run could not search because their DOS paths would pass DOS's
// limits: the tally over a front end's engine calls, and the warning both
// front ends show after such a run (zekwin-cli on standard error, the
// window program in a message box).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos.h"

struct LeftOutTally {
  std::uint32_t directories = 0;
  std::uint32_t files = 0;
  std::vector<std::string> firstPaths;  // host paths, at most kDosLeftOutPathsKept
  bool empty() const { return directories == 0 && files == 0; }
};

// Adds what the engine call just made left out (call it after each one).
void tallyLeftOut(LeftOutTally& tally, const DosLeftOut& leftOut = dosLeftOut());

// The warning's lines (UTF-8), empty when nothing was left out: the
// counts, the first host paths, and how to reach a deeper directory.
std::vector<std::string> leftOutWarning(const LeftOutTally& tally);
