// The search run: counting pass, start step, system areas, then the walk
// over the start tree with every file searched in quick or complete mode.
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ansi.h"
#include "file_search.h"
#include "read_ahead_pool.h"
#include "virus_id_file.h"
#include "virus_search_state.h"
#include "windef.h"

namespace {

constexpr std::uint16_t kFindFiles = 0xE7;  // no directories, no volume label
constexpr std::uint16_t kFindAll = 0xFF;
// The start directory and every level below it that a DOS directory path
// can hold (the deepest directory of a drive lies 32 levels below its root).
constexpr std::size_t kWalkLevels = kDosMaxDirectoryLevels + 1;

std::string_view findName(const std::uint8_t* record) {
  const char* name = reinterpret_cast<const char*>(record + kDosFindName);
  return std::string_view(name, strnlen(name, 13));
}

// The masks of the mask table, up to the first empty slot.
template <typename Visit>
void forEachMask(const VirusSearchState& state, Visit visit) {
  for (std::size_t slot = 0; slot < kMaskTableSlots; ++slot) {
    const char* mask = reinterpret_cast<const char*>(state.maskListCopy + slot * kMaskSlotBytes);
    if (mask[0] == '\0') return;
    char copy[kMaskSlotBytes + 1] = {};
    std::memcpy(copy, mask, kMaskSlotBytes);  // a mask may fill its slot
    visit(copy);
  }
}

void joinPath(char* out, std::size_t capacity, std::string_view directory, std::string_view name) {
  ansiCopy(out, capacity, directory);
  if (directory.empty() || directory.back() != '\\') ansiAppend(out, capacity, "\\");
  ansiAppend(out, capacity, name);
}

// A search of the walk that ended with an error rather than "no more
// files" (the directory's listing could not be read, an entry's state could
// not be had): what it did not list is not searched, and the run names the
// directory as one it could not read.
void noteSearchEnd(DosResult end, const char* directory) {
  if (end.value != kDosErrNoMoreFiles && end.value != kDosErrFileNotFound)
    dosCountLeftOutDosPath(DosLeftOutReason::kUnreadable, true, directory);
}

// What the walk does with each directory and file.
struct WalkVisitor {
  std::function<void(const char* name, const char* fullPath, std::uint32_t size)> file;
  std::function<void(const char* directory)> directory;  // entered; may be empty
};

std::uint32_t findSize(const std::uint8_t* record) {
  std::uint32_t size = 0;
  for (int i = 3; i >= 0; --i) size = (size << 8) | record[kDosFindSize + i];
  return size;
}

// Walks the tree below the current directory (`start`, as the progress
// text shows it): files before subdirectories, each subtree whole before
// the next, subdirectories in the order DOS lists them. A directory's
// subdirectories are listed once, when it is entered; the level counter
// says how many of them are done.
void walkTree(VirusSearchState& state, const char* start, const WalkVisitor& visit) {
  EngineFrame& frame = state.frame;
  std::uint8_t fileFind[kDosFindRecordSize] = {};
  std::uint8_t dirFind[kDosFindRecordSize] = {};
  std::uint16_t levelCounters[kWalkLevels] = {};
  std::vector<std::string> subdirectories[kWalkLevels];
  std::size_t parentLength[kWalkLevels] = {};
  std::size_t level = 0;
  char directory[kPathBytes];
  ansiCopy(directory, sizeof directory, start);
  char fullPath[kPathBytes];

  bool enter = true;
  while (true) {
    if (enter) {
      frameProgressText(frame, directory);
      if (visit.directory) visit.directory(directory);
      forEachMask(state, [&](const char* mask) {
        framePlain(frame, dosSetDta(fileFind));
        DosResult found = framePlain(frame, dosFindFirst(mask, kFindFiles));
        for (; found; found = framePlain(frame, dosFindNext())) {
          std::string_view name = findName(fileFind);
          char nameCopy[14];
          ansiCopy(nameCopy, sizeof nameCopy, name);
          joinPath(fullPath, sizeof fullPath, directory, name);
          visit.file(nameCopy, fullPath, findSize(fileFind));
        }
        noteSearchEnd(found, directory);
      });
      levelCounters[level] = 0;
      subdirectories[level].clear();
      framePlain(frame, dosSetDta(dirFind));
      DosResult found = framePlain(frame, dosFindFirst("*.*", kFindAll));
      for (; found; found = framePlain(frame, dosFindNext())) {
        std::string_view name = findName(dirFind);
        if ((dirFind[kDosFindAttribute] & kDosAttrDirectory) == 0 || name.empty() || name[0] == '.') continue;
        if (level + 1 < kWalkLevels) {
          subdirectories[level].emplace_back(name);
        } else {
          // DOS's path limit keeps the walk above this; counted all the same.
          joinPath(fullPath, sizeof fullPath, directory, name);
          dosCountLeftOutDosPath(DosLeftOutReason::kTooDeep, true, fullPath);
        }
      }
      noteSearchEnd(found, directory);
    }
    // The next subdirectory of this level that is not done yet.
    if (levelCounters[level] < subdirectories[level].size()) {
      const std::string& name = subdirectories[level][levelCounters[level]++];
      frameReporting(frame, dosChangeDirectory(name.c_str()));
      parentLength[level] = std::strlen(directory);
      if (directory[parentLength[level] - 1] != '\\') ansiAppend(directory, sizeof directory, "\\");
      ansiAppend(directory, sizeof directory, name);
      ++level;
      enter = true;
      continue;
    }
    if (level == 0) return;
    frameReporting(frame, dosChangeDirectory(".."));
    --level;
    directory[parentLength[level]] = '\0';
    enter = false;
  }
}

// The start step: the drive and directory of the start path made current.
// Answers false when the start path names a file.
bool startStep(VirusSearchState& state) {
  EngineFrame& frame = state.frame;
  const char* start = state.startPathCopy;
  std::size_t length = std::strlen(start);
  if (length < 2 || start[1] != ':' || !((start[0] >= 'A' && start[0] <= 'Z') || (start[0] >= 'a' && start[0] <= 'z')))
    frameFail(frame, kDosErrorMessageBase + kDosErrPathNotFound);
  if (length > 3) {
    std::uint8_t startFind[kDosFindRecordSize] = {};
    framePlain(frame, dosSetDta(startFind));
    DosResult found = dosFindFirst(start, kFindAll);
    if (found.carry && found.value == kDosErrNoMoreFiles) found.value = kDosErrFileNotFound;
    frameReporting(frame, found);  // nothing there: "File not found." and stop
    if ((startFind[kDosFindAttribute] & kDosAttrDirectory) == 0) return false;
  }
  framePlain(frame, dosSelectDisk(static_cast<std::uint8_t>(AnsiUpperChar(start[0]) - 'A')));
  frameReporting(frame, dosChangeDirectory(length > 3 ? start + 2 : "\\"));
  return true;
}

// The current directory as the walk shows it: "X:\" or "X:\DIR".
void currentDirectory(VirusSearchState& state, char* out, std::size_t capacity) {
  DosResult disk = framePlain(state.frame, dosGetCurrentDisk());
  char path[64 + 1] = {};
  frameReporting(state.frame, dosGetCurrentDirectory(0, path));
  char root[4] = {static_cast<char>('A' + (disk.value & 0x1F)), ':', '\\', '\0'};
  ansiCopy(out, capacity, root);
  ansiAppend(out, capacity, path);
}

std::uint8_t currentDrive(VirusSearchState& state) {
  return static_cast<std::uint8_t>(framePlain(state.frame, dosGetCurrentDisk()).value & 0x1F);
}

}  // namespace

void runVirusSearch(VirusSearchState& state) {
  EngineFrame& frame = state.frame;
  state.systemAreasDone = false;
  state.fileCounter = 0;
  std::memcpy(state.loadFaultPath, state.idFilePathCopy, sizeof state.loadFaultPath);
  VirusIdLeftOut leftOut;
  loadVirusIdFile(frame, state.idFilePathCopy, state.signatureTable, state.loadFault, leftOut);
  if (leftOut.count > 0 || leftOut.atLeast) {
    state.leftOut = leftOut;
    std::memcpy(state.leftOutPath, state.idFilePathCopy, sizeof state.leftOutPath);
  }
  dosSetLeftOutMasks(state.maskListCopy);
  state.index.build(state.signatureTable);

  if (!startStep(state)) {
    // A single file: the system areas of its drive, then the file.
    framePlain(frame, dosSelectDisk(static_cast<std::uint8_t>(AnsiUpperChar(state.startPathCopy[0]) - 'A')));
    frame.progressTotal = 1;
    searchSystemAreas(state, currentDrive(state));
    ++state.fileCounter;
    searchFile(state, state.startPathCopy, state.startPathCopy);
    frame.progressPosition = state.fileCounter;
    return;
  }

  char start[kPathBytes];
  currentDirectory(state, start, sizeof start);
  std::uint32_t total = 0;
  // The counting pass also lists the files the walk will visit, in its
  // order, for the read-ahead workers: each file once, though a file that
  // two masks match is visited twice.
  ReadAheadPool pool;
  std::unordered_map<std::string, std::size_t> aheadIndex;
  // Quick mode reads two chunks of a file: too little to pass to a worker.
  const unsigned workers = state.completeMode ? readAheadWorkers() : 1;
  walkTree(state, start,
           WalkVisitor{[&](const char*, const char* fullPath, std::uint32_t size) {
                         ++total;
                         if (workers < 2 || size < kReadAheadSmallestFile) return;
                         auto [it, added] = aheadIndex.try_emplace(fullPath, pool.size());
                         if (!added) return;
                         std::string host;
                         if (!dosReadAheadPath(fullPath, host)) host.clear();
                         pool.add(std::move(host), size);
                       },
                       nullptr});
  frame.progressTotal = total;
  pool.start([&state](const ReadAheadReader& reader,
                      ReadAheadAnswer& answer) { return searchFileAhead(state, reader, answer); },
             workers);

  state.fileCounter = 0;
  startStep(state);
  searchSystemAreas(state, currentDrive(state));
  walkTree(state, start,
           WalkVisitor{[&](const char* name, const char* fullPath, std::uint32_t) {
                         ++state.fileCounter;
                         const ReadAheadAnswer* answer = nullptr;
                         if (pool.running()) {
                           auto it = aheadIndex.find(fullPath);
                           if (it != aheadIndex.end()) answer = pool.take(it->second);
                         }
                         if (answer != nullptr)
                           replayFileSearch(state, fullPath, answer->size, *answer);
                         else
                           searchFile(state, name, fullPath);
                         frame.progressPosition = state.fileCounter;
                       },
                       [&](const char* directory) {
                         ++frame.figures.directories;
                         searchNestedSystemSector(state, directory);
                       }});
  pool.stop();
}
