/*
 * Merges the entries that engine calls left out and turns them into warning lines. Each call's
 * groups go into a LeftOutTally, where a set of paths per reason keeps an entry from being added
 * twice. Both leftOutWarning and failed walk kReasonTexts, so a reason counts for them only
 * through its row there, and the order of the rows is the order of the warning. The tally must be
 * filled before either is asked.
 */
#include "left_out_warning.h"

#include <algorithm>

namespace {

std::string counted(std::uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What each reason says after the counts (one entry, more entries).
struct ReasonText {
  DosLeftOutReason reason;
  const char* one;
  const char* many;
};
// In the order the warning names them: what might hold a virus first.
constexpr ReasonText kReasonTexts[] = {
    {DosLeftOutReason::kUnreadable,
     "could not be read and was not searched:", "could not be read and were not searched:"},
    {DosLeftOutReason::kArchiveBound,
     "lies inside an archive past the bounds against archive bombs and was not searched:",
     "lie inside archives past the bounds against archive bombs and were not searched:"},
    {DosLeftOutReason::kDamagedImage, "could not be read as a disk image and was passed over:",
     "could not be read as disk images and were passed over:"},
    {DosLeftOutReason::kNoDosName, "has no DOS name (too many names alike in its directory) and was not searched:",
     "have no DOS name (too many names alike in their directory) and were not searched:"},
    {DosLeftOutReason::kVanished,
     "vanished during the run and was left out:", "vanished during the run and were left out:"},
    {DosLeftOutReason::kNotAFile,
     "is no file DOS can read (a pipe, a socket, a device, a link, a partition of another file system) and was not "
     "searched:",
     "are no files DOS can read (pipes, sockets, devices, links, partitions of other file systems) and were not "
     "searched:"},
    {DosLeftOutReason::kTooDeep,
     "is too deep for DOS paths and was not searched:", "are too deep for DOS paths and were not searched:"},
};

}  // namespace

bool LeftOutTally::empty() const {
  return std::all_of(groups.groups.begin(), groups.groups.end(), [](const DosLeftOutGroup& g) { return g.empty(); });
}

bool LeftOutTally::failed() const {
  for (const ReasonText& text : kReasonTexts)
    if (dosLeftOutIsFailure(text.reason) && !groups[text.reason].empty()) return true;
  return false;
}

void tallyLeftOutEntry(LeftOutTally& tally, DosLeftOutReason reason, const DosLeftOutEntry& entry) {
  const auto r = static_cast<std::size_t>(reason);
  // The insert answers true in second only for a path new to the set, so the first entry given for
  // a path is the one kept. Each reason has its own set: a path left out for two reasons is listed
  // under both.
  if (tally.seen[r].insert(entry.path).second) tally.groups.groups[r].entries.push_back(entry);
}

void tallyLeftOut(LeftOutTally& tally, const DosLeftOut& leftOut) {
  // A group's index is its reason's number, which is why r can be cast back to the reason.
  for (std::size_t r = 0; r < kDosLeftOutReasons; ++r) {
    for (const DosLeftOutEntry& entry : leftOut.groups[r].entries)
      tallyLeftOutEntry(tally, static_cast<DosLeftOutReason>(r), entry);
  }
}

std::vector<std::string> leftOutWarning(const LeftOutTally& tally) {
  std::vector<std::string> lines;
  for (const ReasonText& text : kReasonTexts) {
    const DosLeftOutGroup& group = tally.groups[text.reason];
    if (group.empty()) continue;
    const std::uint32_t directories = group.directories();
    const std::uint32_t files = group.files();
    std::string counts;
    if (text.reason == DosLeftOutReason::kNotAFile) {
      counts = counted(files, "entry", "entries");  // none of them a file
    } else if (text.reason == DosLeftOutReason::kDamagedImage) {
      counts = counted(files, "disk image", "disk images");
    } else {
      // A count of zero is not mentioned: 2 directories and 1 file give "2 directories and 1
      // file", 3 files alone give "3 files".
      if (directories != 0) counts = counted(directories, "directory", "directories");
      if (directories != 0 && files != 0) counts += " and ";
      if (files != 0) counts += counted(files, "file", "files");
    }
    // The verb follows the whole group, not either count: one directory and one file are two
    // entries and take the plural text.
    lines.push_back(counts + " " + (group.entries.size() == 1 ? text.one : text.many));
    // Of 7 entries the first 5 paths are shown, followed by the dots; exactly 5 entries are shown
    // without dots.
    const std::size_t shown = std::min(group.entries.size(), kLeftOutPathsShown);
    for (std::size_t i = 0; i < shown; ++i) lines.push_back("  " + group.entries[i].path);
    if (group.entries.size() > shown) lines.push_back("  ...");
    if (text.reason == DosLeftOutReason::kTooDeep)
      lines.push_back("A deeper directory can be mapped as a drive of its own: a link in " + dosPrefixDir() +
                      "/dosdevices/ (for example d: -> the directory).");
  }
  return lines;
}
