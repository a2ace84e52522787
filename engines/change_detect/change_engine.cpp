/*
 * Takes one change-detection command from the caller's arguments to its answer. The entry gives
 * frameRun two closures over the shared ChangeEngine: one clears what the last run left and copies
 * the arguments in, the other refuses overlong paths and dispatches on the command. The control
 * file's path is made full before the dispatch, so a path that cannot be made full ends the run
 * before any command starts.
 */
#include "change_engine.h"

#include <cstring>

#include "ansi.h"
#include "change_check.h"
#include "change_engine_state.h"
#include "change_operation_list.h"
#include "change_system_areas.h"
#include "change_update.h"

namespace {

// The control file's path as a full path ("C:\DIR\NAME.ZEK"), so that the
// run's changes of directory cannot move it. False when it does not fit.
bool makeControlPathFull() {
  ChangeEngine& e = changeEngine();
  char* path = e.controlPathCopy;
  if (path[0] != '\0' && path[1] == ':' && path[2] == '\\') return true;
  std::uint8_t drive = 0;
  const char* rest = path;
  // "D:NAME.ZEK" gives drive 3 and the rest "NAME.ZEK"; without a drive letter the current disk
  // counts.
  if (path[0] != '\0' && path[1] == ':') {
    drive = static_cast<std::uint8_t>(AnsiUpperChar(path[0]) - 'A');
    rest = path + 2;
  } else {
    const DosResult disk = dosGetCurrentDisk();
    if (!disk) return false;
    drive = static_cast<std::uint8_t>(disk.value);
  }
  char directory[64 + 1] = {};
  // This call numbers drives from 1, with 0 for the current one, hence the + 1. A rest that starts
  // at the root needs no lookup.
  if (rest[0] != '\\' && !dosGetCurrentDirectory(static_cast<std::uint8_t>(drive + 1), directory)) return false;
  directory[64] = '\0';
  std::string full;
  full += static_cast<char>('A' + drive);
  full += ":\\";
  // Drive 2, directory "DOS" and rest "A.ZEK" make "C:\DOS\A.ZEK". In the root the directory is
  // empty, and no second backslash is added.
  if (rest[0] == '\\') {
    full += rest + 1;
  } else {
    full += directory;
    if (directory[0] != '\0') full += '\\';
    full += rest;
  }
  if (!ansiFits(full, sizeof e.controlPathCopy)) return false;
  ansiCopy(e.controlPathCopy, sizeof e.controlPathCopy, full);
  return true;
}

void runCommand() {
  ChangeEngine& e = changeEngine();
  if (!makeControlPathFull()) frameFail(e.frame, kDosErrorMessageBase + kDosErrPathNotFound);
  switch (e.command) {
    case kChangeUpdate:
    case kChangeUpdateWithValues:
      // Command 129 arrives here as kChangeUpdate with addBit set.
      if (e.addBit)
        runAdd();
      else
        runUpdate();
      break;
    case kChangeCheck:
    case kChangeCheckWithValues: runCheck(); break;
    case kChangeInfo: runInformationQuery(); break;
    case kChangeFlagUpdate:
    case kChangeTreeFlagUpdate: runFlagUpdate(); break;
    case kChangeExtensionSurvey: runExtensionSurvey(); break;
    case kChangeRestoreBoot: restoreBootSector(); break;
    case kChangeRestorePartition: restorePartitionSector(); break;
    case kChangeOperationList: runOperationList(); break;
    default: break;  // no such command: nothing to do
  }
}

// Looks at no more than limit + 1 characters: a text of exactly `limit` passes, and null counts as
// short enough.
bool argumentTooLong(const char* text, std::size_t limit) {
  return text != nullptr && strnlen(text, limit + 1) > limit;
}

}  // namespace

std::uint16_t changeEngineEntry(std::uint16_t command, const char* controlPath, const char* startPath,
                                const void* maskList) {
  frameTraceEntry("change detection", command, controlPath, startPath);
  ChangeEngine& e = changeEngine();
  bool tooLong = false;
  auto prepare = [&] {
    const auto byte = static_cast<std::uint8_t>(command & 0xFF);
    e.addBit = (byte & kChangeAddBit) != 0;
    e.command = static_cast<std::uint8_t>(byte & ~kChangeAddBit);
    // sectionNoCheckValues joins this with the flag recorded in a section's header, so either one
    // turns the values off.
    e.commandNoCheckValues = !(e.command == kChangeUpdateWithValues || e.command == kChangeCheckWithValues);
    e.fileCounter = 0;
    e.instanceLockPath.clear();
    // Makes isProgramFile work the lock path out again when this run first needs it.
    e.instanceLockKnown = false;
    // What a stopped run left goes now, not at the next run of its kind.
    e.update = UpdateRun{};
    e.survey = SurveyRun{};
    e.check = CheckRun{};
    e.summary = ChangeRunSummary{};
    e.flagsValue = 0;
    e.operationList = nullptr;
    // A path cut to fit would name another file or directory: such a path
    // is refused instead.
    tooLong = argumentTooLong(controlPath, kControlPathChars) || argumentTooLong(startPath, kChangeStartPathChars);
    frameCopyArgument(e.controlPathCopy, kControlPathChars, controlPath);
    frameCopyArgument(e.startPathCopy, kChangeStartPathChars, startPath);
    std::memset(e.maskListCopy, 0, sizeof e.maskListCopy);
    // For flag updates the pointer is itself the number and is never followed.
    if (e.command == kChangeFlagUpdate || e.command == kChangeTreeFlagUpdate) {
      e.flagsValue = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(maskList) & 0xFFFF);
    } else if (e.command == kChangeOperationList) {
      // Only the pointer is kept, so the caller's list must outlive the run.
      e.operationList = static_cast<const ChangeOperationList*>(maskList);
    } else if (maskList != nullptr) {
      // Reads the whole table, whatever its used slots; with null the zeroed copy stands for no
      // masks.
      std::memcpy(e.maskListCopy, maskList, sizeof e.maskListCopy);
    }
    // Every slot ends inside itself.
    for (std::size_t slot = 0; slot < kMaskTableSlots; ++slot)
      e.maskListCopy[slot * kMaskSlotBytes + kMaskSlotBytes - 1] = 0;
  };
  auto body = [&] {
    if (tooLong) frameFail(e.frame, kDosErrorMessageBase + kDosErrPathNotFound);
    runCommand();
  };
  return frameRun(e.frame, prepare, body);
}

// Refers to the shared state, which the next run resets: copy what must last.
const ChangeRunSummary& changeEngineLastRun() { return changeEngine().summary; }
