#include "change_walk.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "ansi.h"

namespace {

bool isDotName(const char* name) { return name[0] == '.'; }

// The files of the current directory, mask by mask.
void walkFiles(const std::uint8_t* masks, const WalkHandlers& handlers) {
  ChangeEngine& e = changeEngine();
  const bool severalMasks = masks[kMaskSlotSize] != 0;
  std::unordered_set<std::string> seen;
  char path[kPathBufferSize];
  for (std::size_t slot = 0; slot < kMaskTableEntries; ++slot) {
    const char* mask = reinterpret_cast<const char*>(masks + slot * kMaskSlotSize);
    if (mask[0] == '\0') break;
    e.frame.progressPosition = e.fileCounter > 0 ? e.fileCounter : 1;
    frameProgress(e.frame);
    char pattern[kMaskSlotSize + 1] = {};
    ansiCopy(pattern, sizeof pattern, std::string_view(mask, strnlen(mask, kMaskSlotSize)));
    FoundEntry entry{};
    for (bool found = findFirst(pattern, kSearchFiles, entry); found; found = findNext(entry)) {
      if ((entry.attribute & (kDosAttrDirectory | kDosAttrVolume)) != 0) continue;
      if (severalMasks && !seen.insert(entry.name).second) continue;
      if (!pathInCurrentDirectory(entry.name, path)) continue;
      handlers.file(path, entry);
    }
  }
}

std::vector<std::string> listSubdirectories() {
  std::vector<std::string> names;
  FoundEntry entry{};
  for (bool found = findFirst("*.*", kSearchAll, entry); found; found = findNext(entry)) {
    if ((entry.attribute & kDosAttrDirectory) == 0 || isDotName(entry.name)) continue;
    names.emplace_back(entry.name);
  }
  return names;
}

struct Level {
  std::vector<std::string> subdirectories;
  std::size_t next = 0;
};

}  // namespace

void walkTree(const std::uint8_t* masks, const WalkHandlers& handlers) {
  ChangeEngine& e = changeEngine();
  std::vector<Level> levels(1);
  walkFiles(masks, handlers);
  levels[0].subdirectories = listSubdirectories();
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next < level.subdirectories.size()) {
      const std::string name = level.subdirectories[level.next++];
      if (levels.size() >= kDepthLevels) continue;
      frameReporting(e.frame, dosChangeDirectory(name.c_str()));
      takeCurrentDirectory();
      if (handlers.directory != nullptr) handlers.directory();
      walkFiles(masks, handlers);
      Level below;
      below.subdirectories = listSubdirectories();
      levels.push_back(std::move(below));
    } else {
      levels.pop_back();
      if (levels.empty()) break;
      frameReporting(e.frame, dosChangeDirectory(".."));
      takeCurrentDirectory();
    }
  }
}
