// Entries a run left out (DosLeftOut, by reason): the tally over a front
// end's engine calls, the warning both front ends show after such a run
// (zekwin-cli on standard error, the window program in message 355), and
// whether it changes the outcome. The rule: entries the run could not read
// or could not name, and disk images that could not be read, might hold a
// virus, so they make a zekwin-cli exit
// status 2 unless something was found (1); entries too deep for DOS paths
// (left out by design) and entries that vanished during the run are named
// the same way and leave the exit status as it is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "dos.h"

// Paths counted by several engine calls (a search and then an update of
// the same drive) count once.
constexpr std::size_t kLeftOutPathsShown = 5;
struct LeftOutTally {
  DosLeftOut groups;
  std::array<std::unordered_set<std::string>, kDosLeftOutReasons> seen;
  bool empty() const;
  // True when an entry of a failing reason (dosLeftOutIsFailure) was left out.
  bool failed() const;
};

// Adds one entry a front end left out itself (a disk image it could not
// make a drive of), once per path.
void tallyLeftOutEntry(LeftOutTally& tally, DosLeftOutReason reason, const DosLeftOutEntry& entry);
// Adds what the engine call just made left out (call it after each one).
void tallyLeftOut(LeftOutTally& tally, const DosLeftOut& leftOut = dosLeftOut());

// The warning's lines (UTF-8), empty when nothing was left out: for each
// reason its counts, its first kLeftOutPathsShown paths, and for entries
// too deep how to reach them.
std::vector<std::string> leftOutWarning(const LeftOutTally& tally);
