// What lives for one engine call.
#include <cassert>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include "dos_dir_fds.h"
#include "dos_internal.h"
#include "dos_stat_ahead.h"

namespace {

struct RunState {
  std::uint64_t generation = 0;  // 0: no engine call under way
  DosLeftOut leftOut;
  // Every path counted, once per reason.
  std::array<std::unordered_set<std::string>, kDosLeftOutReasons> counted;
  // Entries their backends named (backend, backend path).
  std::set<std::pair<const DosDriveBackend*, std::string>> namedByBackend;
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
  // Engine calls do not nest (the two engines never run at once): an inner
  // call's end would take the outer call's entry states and tally away.
  assert(runState().generation == 0 && "an engine call is under way");
  runState() = RunState{};
  dosSetLeftOutMasks(nullptr);
  runState().generation = ++gLastGeneration;
}

void dosEndRun() {
  dosStatAheadStop();
  runState().generation = 0;
  dosRunDirFdsClose();  // no directory stays open between calls
}

std::uint64_t dosRunGeneration() { return runState().generation; }

bool dosLeftOutIsFailure(DosLeftOutReason reason) {
  return reason == DosLeftOutReason::kUnreadable || reason == DosLeftOutReason::kNoDosName ||
         reason == DosLeftOutReason::kArchiveBound || reason == DosLeftOutReason::kDamagedImage;
}

void dosCountLeftOut(DosLeftOutReason reason, bool directory, std::string_view path) {
  RunState& run = runState();
  if (!run.counted[static_cast<std::size_t>(reason)].emplace(path).second) return;
  run.leftOut[reason].entries.push_back({std::string(path), directory});
}

void dosNoteLeftOutNamed(const DosDriveBackend* backend, const std::string& path) {
  if (runState().generation != 0) runState().namedByBackend.emplace(backend, path);
}

void dosCountLeftOutDosPath(DosLeftOutReason reason, bool directory, const char* dosPath) {
  // The host path of an entry that is still there; a vanished one keeps its
  // DOS path (a host path made up from its DOS name could name another file).
  DosResolved resolved;
  if (dosPath != nullptr && dosResolve(dosPath, false, resolved) == 0 && resolved.entry != nullptr) {
    if (runState().namedByBackend.count({resolved.backend, resolved.path}) != 0) return;
    const std::string host = resolved.backend->hostPath(resolved.path);
    if (!host.empty()) {
      dosCountLeftOut(reason, directory, host);
      return;
    }
  }
  dosCountLeftOut(reason, directory, dosPath != nullptr ? dosPath : "");
}

const DosLeftOut& dosLeftOut() { return runState().leftOut; }

bool dosIsUnreadableEntry(const char* dosPath) {
  DosResolved resolved;
  if (dosPath == nullptr || dosResolve(dosPath, false, resolved) != 0 || resolved.entry != nullptr || !resolved.listing)
    return false;
  for (const DosUnlistedEntry& unlisted : resolved.listing->unlisted) {
    if (unlisted.reason == DosLeftOutReason::kUnreadable && unlisted.matchName == resolved.parsed.name) return true;
  }
  return false;
}
