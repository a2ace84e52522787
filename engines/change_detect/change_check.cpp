#include "change_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "ansi.h"
#include "change_engine_state.h"
#include "change_listing.h"
#include "change_read_ahead.h"
#include "change_system_areas.h"
#include "change_update.h"
#include "control_file_check_value.h"

namespace {

std::string upperPath(std::string_view path) { return AnsiUpper(path); }

void reportBracketed(std::uint16_t code, std::string_view path) {
  std::string text = "[";
  text += path;
  text += ']';
  frameReport(changeFrame(), code, text.c_str());
}

// The directory part of a recorded path: "C:\" for "C:\X.COM".
std::string_view parentOf(std::string_view path) {
  // A backslash at index 2 belongs to the root and is kept. In "C:\DOS\X.COM" the last one is at 6
  // and is cut off, which gives "C:\DOS". A path without a backslash comes back whole.
  const std::size_t slash = path.rfind('\\');
  if (slash == std::string_view::npos) return path;
  return path.substr(0, slash <= 2 ? 3 : slash);
}

// Byte order of the names upper-cased, as the index of a listing keeps them.
int compareUpper(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(AnsiUpperChar(a[i]));
    const auto y = static_cast<unsigned char>(AnsiUpperChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// True when the directory `path` is still listed in its parent: one that
// cannot be entered or listed is then unreadable (a directory the user may
// not read, a damaged directory of an image), not missing.
bool directoryStillListed(std::string_view path) {
  if (path.size() <= 3) return true;  // the root of a drive that is there
  const std::string dosPath(path);
  // A look of its own, past the frame: it makes no progress point, and the
  // engine's find record is not in use between two listings.
  std::uint8_t record[kDosFindRecordSize] = {};
  dosSetDta(record);
  if (dosFindFirst(dosPath.c_str(), kSearchAll)) return (record[kDosFindAttribute] & kDosAttrDirectory) != 0;
  return dosIsUnreadableEntry(dosPath.c_str());  // left out of its parent's listing
}

// Names a directory that is there but cannot be read; one its parent's
// listing leaves out was named by the search that looked for it.
void nameUnreadableDirectory(const char* path) {
  if (!dosIsUnreadableEntry(path)) dosCountLeftOutDosPath(DosLeftOutReason::kUnreadable, true, path);
}

// Makes `directory` the listed one; false when it is there but its listing
// cannot be read (named once as a directory the run could not read). A
// directory that is gone lists as empty: its records are missing.
bool listOnce(CheckRun& run, std::string_view directory) {
  const std::string key = upperPath(directory);
  if (key == run.listedDirectory) return !run.listingUnreadable;
  run.listedDirectory = key;
  run.byName.clear();
  const bool listed = listDirectory(directory, run.listing);
  const std::uint16_t error = changeEngine().lastFindError;
  run.listingUnreadable =
      !listed && ((error != kDosErrPathNotFound && error != kDosErrFileNotFound) || directoryStillListed(directory));
  if (run.listingUnreadable) nameUnreadableDirectory(key.c_str());
  run.byName.resize(run.listing.size());
  for (std::uint32_t i = 0; i < run.byName.size(); ++i) run.byName[i] = i;
  // A search gives the names in order already on most drives.
  const auto byUpperName = [&run](std::uint32_t a, std::uint32_t b) {
    return compareUpper(run.listing[a].name, run.listing[b].name) < 0;
  };
  if (!std::is_sorted(run.byName.begin(), run.byName.end(), byUpperName))
    std::stable_sort(run.byName.begin(), run.byName.end(), byUpperName);
  return !run.listingUnreadable;
}

// The listed entry of `name` (the letters' case ignored), or null; of two
// names alike, the first the search gave.
const ListedEntry* listedEntry(const CheckRun& run, std::string_view name) {
  const auto it = std::lower_bound(
      run.byName.begin(), run.byName.end(), name,
      [&run](std::uint32_t i, std::string_view n) { return compareUpper(run.listing[i].name, n) < 0; });
  if (it == run.byName.end() || compareUpper(run.listing[*it].name, name) != 0) return nullptr;
  return &run.listing[*it];
}

std::uint16_t changeBits(const FileState& now, const FileState& recorded) {
  std::uint16_t bits = 0;
  if (now.size != recorded.size) bits |= kChangeSize;
  if (now.date != recorded.date) bits |= kChangeDate;
  if (now.time != recorded.time) bits |= kChangeTime;
  if (now.attribute != recorded.attribute) bits |= kChangeAttribute;
  return bits;
}

void checkFileRecord(CheckRun& run, const std::uint8_t* record, bool noCheckValues) {
  ChangeEngine& e = changeEngine();
  const char* path = recordPath(record);
  frameReport(e.frame, 0, path);
  frameProgress(e.frame, e.frame.progressText);
  // A record of the program's own file (an older control file may hold
  // one) is never compared: the file changes with every run.
  if (isProgramFile(path)) return;
  const std::uint16_t flags = recordFlags(record);
  const bool gone = (flags & kFlagGone) != 0;
  if (!gone && (flags & kFlagIgnored)) return;
  if (!gone && (flags & kFlagExcluded)) {
    frameReport(e.frame, kReportExcluded, path);
    return;
  }
  const std::string_view full(path);
  const std::string_view parent = parentOf(full);
  const std::string_view name = full.substr(std::min(full.size(), parent.size() + (parent.size() == 3 ? 0 : 1)));
  if (!listOnce(run, parent)) return;  // not known to be missing, nor unchanged: the directory is named
  const ListedEntry* listed = listedEntry(run, name);
  const bool found = listed != nullptr && listed->isFile();
  if (gone) {
    // Deleted or accepted as missing: silent while it stays away, a new
    // file when one of its name comes back.
    if (found) frameReport(e.frame, kReportNewFile, path);
    return;
  }
  if (!found) {
    frameReport(e.frame, kReportFileMissing, path);
    return;
  }
  ++e.frame.figures.files;
  std::uint16_t bits = changeBits(listed->state, recordState(record));
  if (!noCheckValues && fileCheckValue(path) != recordCheckValue(record)) bits |= kChangeCheckValue;
  if (bits != 0) frameReport(e.frame, static_cast<std::uint16_t>(kReportChanged + bits), path);
}

// New subdirectories and new files (by the masks of the directory's
// section) of the listed directory.
void reportNewEntries(const CheckRun& run, std::string_view directory, const std::uint8_t* masks) {
  ChangeEngine& e = changeEngine();
  std::string prefix(directory);
  if (prefix.back() != '\\') prefix += '\\';
  std::string full;
  for (const ListedEntry& entry : run.listing) {
    if (!entry.isSubdirectory()) continue;
    full = prefix + entry.name;
    if (full.size() < kMaxRecordPath && !run.recorded.contains(run.records, full))
      reportBracketed(kReportNewDirectory, full);
  }
  std::vector<bool> reported(run.listing.size(), false);
  for (std::size_t slot = 0; slot < kMaskTableSlots; ++slot) {
    const char* mask = reinterpret_cast<const char*>(masks + slot * kMaskSlotBytes);
    if (mask[0] == '\0') break;
    const std::string_view maskText(mask, strnlen(mask, kMaskSlotBytes));
    for (std::size_t i = 0; i < run.listing.size(); ++i) {
      const ListedEntry& entry = run.listing[i];
      if (reported[i] || !entry.isFile() || !maskMatches(maskText, entry.name)) continue;
      full = prefix + entry.name;
      if (full.size() >= kMaxRecordPath || run.recorded.contains(run.records, full)) continue;
      reported[i] = true;
      // The program's own files are no new files of the user's.
      if (isProgramFile(full)) continue;
      frameReport(e.frame, kReportNewFile, full.c_str());
    }
  }
}

void checkDirectoryRecord(CheckRun& run, const std::uint8_t* record, const std::uint8_t* masks) {
  ChangeEngine& e = changeEngine();
  const char* path = recordPath(record);
  const std::uint16_t flags = recordFlags(record);
  if (framePlain(e.frame, dosChangeDirectory(path))) {
    ++e.frame.figures.directories;
    frameProgressText(e.frame, path);
    // A directory accepted as missing that is there again is new.
    if (flags & kFlagGone) reportBracketed(kReportNewDirectory, path);
    if (listOnce(run, path)) reportNewEntries(run, path, masks);
    return;
  }
  if (flags & kFlagIgnored) return;
  if (flags & kFlagExcluded)
    frameReport(e.frame, kReportExcluded, path);
  else if (directoryStillListed(path))
    nameUnreadableDirectory(path);
  else
    reportBracketed(kReportDirectoryMissing, path);
}

// Walks every record of the control file; `visit` gets each one with the
// drive header of its section. Stops at the end of the data.
template <typename Visit>
void walkRecords(std::uint16_t handle, Visit visit, const ControlFileIo& io = engineFileIo()) {
  ChangeEngine& e = changeEngine();
  readerStart(e.reader, io, handle);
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
  CheckRun& run = e.check;
  run = CheckRun{};
  walkRecords(control->handle(), [&](ReaderStep step) {
    if (step == ReaderStep::NewSection) {
      const std::uint8_t* header = e.reader.buffer;
      run.sectionNoCheckValues.push_back(sectionNoCheckValues(header));
      run.sectionMasks.emplace_back();
      driveHeaderMasks(header, run.sectionMasks.back().data());
      CheckRun::Section& section = run.sections.emplace_back();
      std::memcpy(section.header.data(), header, kDriveHeaderSize);
      section.firstPath = readerAtRecord(e.reader) ? recordPath(readerRecord(e.reader)) : recordPath(header);
    }
    if (!readerAtRecord(e.reader)) return true;
    const std::uint8_t* record = readerRecord(e.reader);
    if (recordType(record) != kRecordFile && recordType(record) != kRecordDirectory) return true;
    // The records stay within the control file's 32-bit size, and so do
    // their offsets here.
    if (run.records.size() + recordLength(record) >= UINT32_MAX) failDamaged();
    if (run.records.empty()) {
      // Reserved, not touched: the pages that no record fills cost nothing.
      run.records.reserve(e.reader.fileSize);
      run.entries.reserve(e.reader.fileSize / kRecPath);
    }
    const auto offset = static_cast<std::uint32_t>(run.records.size());
    run.entries.push_back(
        {offset, readerRecordPosition(e.reader), static_cast<std::uint32_t>(run.sectionMasks.size() - 1)});
    run.records.insert(run.records.end(), record, record + recordLength(record));
    run.recorded.insert(run.records, offset);
    return true;
  });
  run.fileSize = e.reader.fileSize;
  control->close(e.frame);

  e.frame.progressTotal = run.fileSize;
  // The files whose check values the run will compare, in its order.
  CheckValueReadAhead readAhead;
  for (const CheckRun::Entry& entry : run.entries) {
    const std::uint8_t* record = run.records.data() + entry.offset;
    if (recordType(record) != kRecordFile || run.sectionNoCheckValues[entry.section]) continue;
    if ((recordFlags(record) & (kFlagIgnored | kFlagExcluded)) != 0) continue;
    readAhead.add(recordPath(record), recordState(record).size);
  }
  readAhead.start();
  // Each section's sectors are compared where its records begin, so that a
  // drive whose sectors cannot be read stops the run only after the records
  // of the drives before it.
  std::size_t sectorsCompared = 0;
  const auto compareSectionsUpTo = [&](std::size_t section) {
    for (; sectorsCompared <= section && sectorsCompared < run.sections.size(); ++sectorsCompared) {
      const CheckRun::Section& compared = run.sections[sectorsCompared];
      compareSystemAreas(compared.header.data(), compared.firstPath.c_str());
    }
  };
  std::size_t maskedSection = SIZE_MAX;
  for (const CheckRun::Entry& entry : run.entries) {
    const std::uint8_t* record = run.records.data() + entry.offset;
    e.frame.progressPosition = entry.filePosition;
    compareSectionsUpTo(entry.section);
    // Files not listed count as left out by the masks they were recorded with.
    if (entry.section != maskedSection) {
      maskedSection = entry.section;
      dosSetLeftOutMasks(run.sectionMasks[entry.section].data());
    }
    if (recordType(record) == kRecordDirectory)
      checkDirectoryRecord(run, record, run.sectionMasks[entry.section].data());
    else
      checkFileRecord(run, record, run.sectionNoCheckValues[entry.section]);
  }
  compareSectionsUpTo(run.sections.size());  // sections of a drive header alone
  run = CheckRun{};
}

void runInformationQuery() {
  ChangeEngine& e = changeEngine();
  std::optional<FrameFile> control;
  openExisting(control, kDosOpenRead);
  static std::uint8_t block[kComparisonBlockSize];
  // The block is static, so bytes of an earlier query would remain. A half whose side is not found
  // stays zero.
  std::memset(block, 0, sizeof block);
  FoundEntry entry{};
  // With a wildcard the search would answer with some matching file, so the disk half is filled
  // only for a plain path.
  if (std::strpbrk(e.startPathCopy, "*?") == nullptr && findFirst(e.startPathCopy, kSearchFiles, entry))
    putComparisonHalf(block, 0, entry.state);
  walkRecords(control->handle(), [&](ReaderStep) {
    if (!readerAtRecord(e.reader)) return true;
    const std::uint8_t* record = readerRecord(e.reader);
    if (!samePath(recordPath(record), e.startPathCopy)) return true;
    putComparisonHalf(block, 9, recordState(record));
    // The first matching record settles the query.
    return false;
  });
  frameReport(e.frame, kReportComparisonRecord, reinterpret_cast<const char*>(block));
  control->close(e.frame);
}

namespace {

// True when `path` is `start` or lies below it (every path of the drive
// below its root "D:\").
bool atOrBelow(const char* path, const char* start) {
  const std::size_t length = std::strlen(start);
  if (std::strncmp(path, start, length) != 0) return false;
  if (path[length] == '\0') return true;
  return (length > 0 && start[length - 1] == '\\') || path[length] == '\\';
}

}  // namespace

void runFlagUpdate() {
  ChangeEngine& e = changeEngine();
  ControlFileLock lock;
  std::optional<FrameFile> control;
  openExisting(control, kDosOpenReadWrite);
  if (flagRecords(engineFileIo(), control->handle())) {
    // The trailer follows the new flags, and both reach the disk before the
    // run says it is done.
    frameReporting(e.frame, dosCommit(control->handle()));
  }
  control->close(e.frame);
}

bool flagRecords(const ControlFileIo& io, std::uint16_t handle) {
  ChangeEngine& e = changeEngine();
  const bool tree = e.command == kChangeTreeFlagUpdate;
  walkRecords(
      handle,
      [&](ReaderStep) {
        if (!readerAtRecord(e.reader)) return true;
        std::uint8_t* record = readerRecord(e.reader);
        const bool chosen = tree ? atOrBelow(recordPath(record), e.startPathCopy)
                                 : std::strcmp(recordPath(record), e.startPathCopy) == 0;
        if (!chosen) return true;
        putU16(record + kRecFlags, e.flagsValue);
        if (!readerRewrite(e.reader)) frameStop(e.frame);
        ++e.summary.recordsFlagged;
        return true;
      },
      io);
  if (e.summary.recordsFlagged == 0) return false;
  if (!readerRewriteTrailer(e.reader)) frameStop(e.frame);
  return true;
}
