#include "change_walk.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The files of the listed directory, mask by mask; the subdirectories'
// names into `subdirectories`.
void handleListing(const std::vector<ListedEntry>& listing, const std::uint8_t* masks, const WalkHandlers& handlers,
                   std::vector<std::string>& subdirectories) {
  ChangeEngine& e = changeEngine();
  std::vector<bool> taken(listing.size(), false);
  char path[kPathBytes];
  for (std::size_t slot = 0; slot < kMaskTableSlots; ++slot) {
    const char* mask = reinterpret_cast<const char*>(masks + slot * kMaskSlotBytes);
    if (mask[0] == '\0') break;
    e.frame.progressPosition = e.fileCounter > 0 ? e.fileCounter : 1;
    frameProgress(e.frame);
    const std::string_view maskText(mask, strnlen(mask, kMaskSlotBytes));
    for (std::size_t i = 0; i < listing.size(); ++i) {
      const ListedEntry& entry = listing[i];
      if (taken[i] || !entry.isFile() || !maskMatches(maskText, entry.name)) continue;
      taken[i] = true;
      if (pathInCurrentDirectory(entry.name, path)) handlers.file(path, entry);
    }
  }
  subdirectories.clear();
  for (const ListedEntry& entry : listing)
    if (entry.isSubdirectory()) subdirectories.push_back(entry.name);
}

// True when the current directory no longer holds `name`: a directory
// that could not be entered because it vanished since the listing, not a
// damaged one (which still stops the run with its DOS error).
bool vanished(const char* name) {
  FoundEntry entry{};
  if (findFirst(name, kSearchAll, entry)) return false;
  const std::uint16_t error = changeEngine().lastFindError;
  return error == kDosErrFileNotFound || error == kDosErrNoMoreFiles;
}

// Lists the current directory; one whose listing cannot be read is walked
// as empty, and the run names it as a directory it could not read.
void listCurrentDirectory(std::vector<ListedEntry>& listing) {
  if (!listDirectory("", listing))
    dosCountLeftOutDosPath(DosLeftOutReason::kUnreadable, true, changeEngine().currentDirectory);
}

struct Level {
  std::vector<std::string> subdirectories;
  std::size_t next = 0;
};

}  // namespace

void walkTree(const std::uint8_t* masks, const WalkHandlers& handlers) {
  ChangeEngine& e = changeEngine();
  dosSetLeftOutMasks(masks);
  std::vector<ListedEntry> listing;
  std::vector<Level> levels(1);
  listCurrentDirectory(listing);
  handleListing(listing, masks, handlers, levels[0].subdirectories);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next < level.subdirectories.size()) {
      const std::string name = level.subdirectories[level.next++];
      if (levels.size() >= kDepthLevels) {
        // DOS's path limit keeps the walk above this; counted all the same.
        char path[kPathBytes];
        if (pathInCurrentDirectory(name.c_str(), path)) dosCountLeftOutDosPath(DosLeftOutReason::kTooDeep, true, path);
        continue;
      }
      const DosResult entered = dosChangeDirectory(name.c_str());
      if (!entered && vanished(name.c_str())) {
        // Gone since it was listed: left out of the records, and named.
        framePlain(e.frame, entered);
        char path[kPathBytes];
        if (pathInCurrentDirectory(name.c_str(), path)) dosCountLeftOutDosPath(DosLeftOutReason::kVanished, true, path);
        continue;
      }
      frameReporting(e.frame, entered);
      takeCurrentDirectory();
      if (handlers.directory != nullptr) handlers.directory();
      Level below;
      listCurrentDirectory(listing);
      handleListing(listing, masks, handlers, below.subdirectories);
      levels.push_back(std::move(below));
    } else {
      levels.pop_back();
      if (levels.empty()) break;
      frameReporting(e.frame, dosChangeDirectory(".."));
      takeCurrentDirectory();
    }
  }
}
