/*
 * Collects what the engine calls of a run left out and words it as one warning. Each call's counts
 * and paths are added to the caller's tally, and the lines are built from that tally afterwards.
 */
#include "left_out_warning.h"

#include <algorithm>

namespace {

std::string counted(std::uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void tallyLeftOut(LeftOutTally& tally, const DosLeftOut& leftOut) {
  tally.directories += leftOut.directories;
  tally.files += leftOut.files;
  // Counts add up over the calls, but a path already kept is not listed twice.
  for (const std::string& path : leftOut.firstPaths) {
    if (tally.firstPaths.size() >= kDosLeftOutPathsKept) break;
    if (std::find(tally.firstPaths.begin(), tally.firstPaths.end(), path) == tally.firstPaths.end())
      tally.firstPaths.push_back(path);
  }
}

std::vector<std::string> leftOutWarning(const LeftOutTally& tally) {
  if (tally.empty()) return {};
  std::vector<std::string> lines;
  // The verbs follow the sum: one directory and one file make 2, hence "are" and "were".
  const bool one = tally.directories + tally.files == 1;
  std::string counts;
  if (tally.directories != 0) counts = counted(tally.directories, "directory", "directories");
  if (tally.directories != 0 && tally.files != 0) counts += " and ";
  if (tally.files != 0) counts += counted(tally.files, "file", "files");
  lines.push_back(counts + (one ? " is" : " are") + " too deep for DOS paths and " + (one ? "was" : "were") +
                  " not searched:");
  for (const std::string& path : tally.firstPaths) lines.push_back("  " + path);
  // With 7 entries counted and 3 paths kept, the dots say that the list is not whole.
  if (tally.directories + tally.files > tally.firstPaths.size()) lines.push_back("  ...");
  lines.push_back("A deeper directory can be mapped as a drive of its own: a link in " + dosPrefixDir() +
                  "/dosdevices/ (for example d: -> the directory).");
  return lines;
}
