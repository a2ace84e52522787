#include "change_check.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ansi.h"
#include "change_engine_state.h"
#include "change_system_areas.h"
#include "change_update.h"
#include "control_file_check_value.h"

namespace {

// The recorded paths of the whole control file, upper-cased, collected
// while the records are read; the search for new entries of the recorded
// directories runs once they are all known, so a check reads the control
// file once.
struct CheckRun {
  std::unordered_set<std::string> recorded;
  struct Directory {
    std::string path;
    std::size_t masks;  // index into sectionMasks
  };
  std::vector<Directory> directories;
  std::vector<std::array<std::uint8_t, kMaskTableSize>> sectionMasks;
  bool noCheckValues = true;
};

std::string upperPath(const char* path) { return AnsiUpper(std::string_view(path)); }

void reportBracketed(std::uint16_t code, std::string_view path) {
  const std::string text = "[" + std::string(path) + "]";
  frameReport(changeFrame(), code, text.c_str());
}

std::uint16_t changeBits(const FileState& now, const FileState& recorded) {
  std::uint16_t bits = 0;
  if (now.size != recorded.size) bits |= kChangeSize;
  if (now.date != recorded.date) bits |= kChangeDate;
  if (now.time != recorded.time) bits |= kChangeTime;
  if (now.attribute != recorded.attribute) bits |= kChangeAttribute;
  return bits;
}

void checkFileRecord(CheckRun& run, const std::uint8_t* record) {
  ChangeEngine& e = changeEngine();
  const char* path = recordPath(record);
  e.frame.progressPosition = readerRecordPosition(e.reader);
  e.frame.progressTotal = e.reader.fileSize;
  frameReport(e.frame, 0, path);
  frameProgress(e.frame, e.frame.progressText);
  const std::uint16_t flags = recordFlags(record);
  if (flags & kFlagIgnored) return;
  if (flags & kFlagExcluded) {
    frameReport(e.frame, kCheckExcluded, path);
    return;
  }
  FoundEntry entry{};
  const bool found = findFirst(path, kSearchAll, entry) &&
                     (entry.attribute & (kDosAttrDirectory | kDosAttrVolume)) == 0;
  if (!found) {
    frameReport(e.frame, kCheckFileMissing, path);
    return;
  }
  // The record is copied: reading the file for its check value keeps the
  // record buffer, but the found entry lives in the find record.
  const FileState now = entry.state;
  std::uint16_t bits = changeBits(now, recordState(record));
  if (!run.noCheckValues && fileCheckValue(path) != recordCheckValue(record)) bits |= kChangeCheckValue;
  if (bits != 0) frameReport(e.frame, static_cast<std::uint16_t>(kCheckChanged + bits), path);
}

void checkDirectoryRecord(CheckRun& run, const std::uint8_t* record) {
  ChangeEngine& e = changeEngine();
  const char* path = recordPath(record);
  if (framePlain(e.frame, dosChangeDirectory(path))) {
    run.directories.push_back({path, run.sectionMasks.size() - 1});
    return;
  }
  const std::uint16_t flags = recordFlags(record);
  if (flags & kFlagIgnored) return;
  if (flags & kFlagExcluded) frameReport(e.frame, kCheckExcluded, path);
  else reportBracketed(kCheckDirectoryMissing, path);
}

// New subdirectories and new files (by the masks of the directory's
// section) of one recorded directory.
void searchNewEntries(const CheckRun& run, const CheckRun::Directory& directory) {
  ChangeEngine& e = changeEngine();
  std::string prefix = directory.path;
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  frameProgressText(e.frame, directory.path);

  FoundEntry entry{};
  std::string full;
  const std::string allPattern = prefix + "*.*";
  for (bool found = findFirst(allPattern.c_str(), kSearchAll, entry); found; found = findNext(entry)) {
    if ((entry.attribute & kDosAttrDirectory) == 0 || entry.name[0] == '.') continue;
    full = prefix + entry.name;
    if (full.size() < kMaxRecordPath && run.recorded.count(upperPath(full.c_str())) == 0)
      reportBracketed(kCheckNewDirectory, full);
  }

  std::unordered_set<std::string> reported;
  const std::uint8_t* masks = run.sectionMasks[directory.masks].data();
  for (std::size_t slot = 0; slot < kMaskTableEntries; ++slot) {
    const char* mask = reinterpret_cast<const char*>(masks + slot * kMaskSlotSize);
    if (mask[0] == '\0') break;
    const std::string pattern = prefix + std::string(mask, strnlen(mask, kMaskSlotSize));
    for (bool found = findFirst(pattern.c_str(), kSearchAll, entry); found; found = findNext(entry)) {
      if (entry.name[0] == '.' || (entry.attribute & (kDosAttrDirectory | kDosAttrVolume)) != 0) continue;
      full = prefix + entry.name;
      if (full.size() >= kMaxRecordPath) continue;
      const std::string key = upperPath(full.c_str());
      if (run.recorded.count(key) != 0 || !reported.insert(key).second) continue;
      // The program's own files are no new files of the user's.
      if (samePath(full, e.controlPathCopy) || samePath(full, e.temporaryPath)) continue;
      frameReport(e.frame, kCheckNewFile, full.c_str());
    }
  }
}

// Walks every record of the control file; `visit` gets each one with the
// drive header of its section. Stops at the end of the data.
template <typename Visit>
void walkRecords(std::uint16_t handle, Visit visit) {
  ChangeEngine& e = changeEngine();
  readerStart(e.reader, engineFileIo(), handle);
  for (ReaderStep step = readerLoad(e.reader);; step = readerNext(e.reader)) {
    if (step == ReaderStep::Damaged) failDamaged();
    if (step == ReaderStep::Failed) frameStop(e.frame);
    if (step == ReaderStep::End) return;
    if (!visit(step)) return;
  }
}

void openExisting(std::optional<FrameFile>& file, std::uint8_t mode) {
  if (!openControlFile(file, mode)) frameFail(changeFrame(), kDosErrorMessageBase + kDosErrFileNotFound);
}

}  // namespace

void runCheck() {
  ChangeEngine& e = changeEngine();
  std::optional<FrameFile> control;
  if (!openControlFile(control, kDosOpenRead)) {
    // No control file: with a start path the check makes one (and has
    // nothing to report); without one there is nothing to check.
    if (e.startPathCopy[0] == '\0') frameFail(e.frame, kDosErrorMessageBase + kDosErrFileNotFound);
    e.summary.controlFileCreated = true;
    runUpdate();
    return;
  }
  static CheckRun run;
  run = CheckRun{};
  walkRecords(control->handle(), [&](ReaderStep step) {
    if (step == ReaderStep::NewSection) {
      const std::uint8_t* header = e.reader.buffer;
      run.noCheckValues = sectionNoCheckValues(header);
      run.sectionMasks.emplace_back();
      driveHeaderMasks(header, run.sectionMasks.back().data());
      const char* first = readerAtRecord(e.reader) ? recordPath(readerRecord(e.reader)) : recordPath(header);
      compareSystemAreas(header, std::string(first).c_str());
    }
    if (!readerAtRecord(e.reader)) return true;
    const std::uint8_t* record = readerRecord(e.reader);
    run.recorded.insert(upperPath(recordPath(record)));
    if (recordType(record) == kRecordDirectory) checkDirectoryRecord(run, record);
    else if (recordType(record) == kRecordFile) checkFileRecord(run, record);
    return true;
  });
  for (const CheckRun::Directory& directory : run.directories) searchNewEntries(run, directory);
  control->close(e.frame);
  run = CheckRun{};
}

void runInformationQuery() {
  ChangeEngine& e = changeEngine();
  std::optional<FrameFile> control;
  openExisting(control, kDosOpenRead);
  static std::uint8_t block[kComparisonBlockSize];
  std::memset(block, 0, sizeof block);
  FoundEntry entry{};
  if (std::strpbrk(e.startPathCopy, "*?") == nullptr && findFirst(e.startPathCopy, kSearchFiles, entry))
    putComparisonHalf(block, 0, entry.state);
  walkRecords(control->handle(), [&](ReaderStep) {
    if (!readerAtRecord(e.reader)) return true;
    const std::uint8_t* record = readerRecord(e.reader);
    if (!samePath(recordPath(record), e.startPathCopy)) return true;
    putComparisonHalf(block, 9, recordState(record));
    return false;
  });
  frameReport(e.frame, kCheckComparison, reinterpret_cast<const char*>(block));
  control->close(e.frame);
}

void runFlagUpdate() {
  ChangeEngine& e = changeEngine();
  ControlFileLock lock;
  std::optional<FrameFile> control;
  openExisting(control, kDosOpenReadWrite);
  walkRecords(control->handle(), [&](ReaderStep) {
    if (!readerAtRecord(e.reader)) return true;
    std::uint8_t* record = readerRecord(e.reader);
    if (std::strcmp(recordPath(record), e.startPathCopy) != 0) return true;
    putU16(record + kRecFlags, e.flagsValue);
    if (!readerRewrite(e.reader)) frameStop(e.frame);
    ++e.summary.recordsFlagged;
    return true;
  });
  control->close(e.frame);
}
