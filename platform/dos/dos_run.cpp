// What lives for one engine call.
#include <string>
#include <unordered_set>

#include "dos.h"

namespace {

struct RunState {
  std::uint64_t generation = 0;  // 0: no engine call under way
  DosLeftOut leftOut;
  std::unordered_set<std::string> counted;  // every path counted, once
};

RunState& runState() {
  static RunState state;
  return state;
}

// Kept outside RunState so that dosBeginRun(), which replaces the whole state, does not restart
// the numbering; the first call gets generation 1.
std::uint64_t gLastGeneration = 0;

}  // namespace

void dosBeginRun() {
  // The generation is set after this assignment, which resets it to 0.
  runState() = RunState{};
  runState().generation = ++gLastGeneration;
}

// The counts and paths stay, so dosLeftOut() still answers for the finished call until the next
// dosBeginRun().
void dosEndRun() { runState().generation = 0; }

std::uint64_t dosRunGeneration() { return runState().generation; }

void dosCountLeftOut(bool directory, std::string_view path) {
  RunState& run = runState();
  if (!run.counted.emplace(path).second) return;
  ++(directory ? run.leftOut.directories : run.leftOut.files);
  if (run.leftOut.firstPaths.size() < kDosLeftOutPathsKept) run.leftOut.firstPaths.emplace_back(path);
}

const DosLeftOut& dosLeftOut() { return runState().leftOut; }
