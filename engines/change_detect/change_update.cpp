#include "change_update.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ansi.h"
#include "change_engine_state.h"
#include "change_read_ahead.h"
#include "change_system_areas.h"
#include "change_walk.h"

namespace {

std::uint16_t noCheckValuesFlag(bool noCheckValues) { return noCheckValues ? kFlagNoCheckValues : 0; }

// A new drive header for the current directory's drive, `startPath` the
// start path it names; the caller has entered that directory.
void writeDriveHeader(const char* startPath, bool noCheckValues) {
  ChangeEngine& e = changeEngine();
  std::uint8_t partition[kSectorCopySize];
  std::uint8_t boot[kSectorCopySize];
  gatherSectorCopies(partition, boot);
  static std::uint8_t header[kDriveHeaderSize];
  buildDriveHeader(header,
                   {startPath, e.controlPathCopy, e.maskListCopy, noCheckValuesFlag(noCheckValues), partition, boot});
  putRecord(header, sizeof header);
}

void collect(const std::uint8_t* record, std::size_t length) {
  changeEngine().update.treeRecords.append(record, length);
}

void collectFile(const char* path, const ListedEntry& entry) {
  if (isProgramFile(path)) return;
  std::uint8_t record[kMaxPathRecord];
  const std::size_t length = buildFileRecord(record, path, entry.state, CheckValue{});
  if (length == 0) return;
  collect(record, length);
  ++changeEngine().fileCounter;
}

void collectDirectory() {
  std::uint8_t record[kMaxPathRecord];
  ChangeEngine& e = changeEngine();
  ++e.frame.figures.directories;
  const std::size_t length =
      buildDirectoryRecord(record, e.currentDirectory, noCheckValuesFlag(e.update.noCheckValues));
  if (length != 0) collect(record, length);
}

void writeFileRecord(std::uint8_t* record) {
  ChangeEngine& e = changeEngine();
  if (!e.update.noCheckValues) {
    bool vanished = false;
    const CheckValue value = fileCheckValue(recordPath(record), &vanished);
    if (vanished) {
      // Gone since it was listed: not recorded, and named; the update goes
      // on, and a later check finds the file new if it comes back.
      dosCountLeftOutDosPath(DosLeftOutReason::kVanished, false, recordPath(record));
      return;
    }
    putU16(record + kRecSumA, value.sumA);
    putU16(record + kRecSumB, value.sumB);
  }
  putRecord(record, recordLength(record));
  ++e.summary.filesRecorded;
  ++e.frame.figures.files;
}

// The counting walk, then the records of the start directory and all
// below it; the file counter goes on from the total while they are
// written, so the progress runs from the total to twice the total.
void writeTreeRecords(bool noCheckValues) {
  ChangeEngine& e = changeEngine();
  RecordBlocks& treeRecords = e.update.treeRecords;
  e.update.noCheckValues = noCheckValues;
  treeRecords.clear();
  e.fileCounter = 0;
  enterDirectory(e.startPathCopy);
  collectDirectory();
  walkTree(e.maskListCopy, {&collectFile, &collectDirectory});
  e.frame.progressTotal = e.fileCounter;
  CheckValueReadAhead readAhead;
  if (!noCheckValues) {
    treeRecords.forEach([&readAhead](const std::uint8_t* record) {
      if (recordType(record) == kRecordFile) readAhead.add(recordPath(record), recordState(record).size);
    });
    readAhead.start();
  }
  treeRecords.forEach([&e](std::uint8_t* record) {
    if (recordType(record) == kRecordFile) {
      ++e.fileCounter;
      e.frame.progressPosition = e.fileCounter;
      writeFileRecord(record);
      frameProgressText(e.frame, recordPath(record));
    } else {
      putRecord(record, recordLength(record));
      frameReport(e.frame, 0, recordPath(record));
      frameProgress(e.frame, e.frame.progressText);
    }
  });
  treeRecords.clear();
}

bool isDriveRoot(const char* path) { return path[0] != '\0' && path[1] == ':' && path[2] == '\\' && path[3] == '\0'; }

bool hasWildcard(const char* path) { return std::strpbrk(path, "*?") != nullptr; }

// The directory part of a file path ("C:\DOS" of "C:\DOS\X.COM", "C:\" of "C:\X.COM").
std::string directoryOf(const char* path) {
  const char* slash = std::strrchr(path, '\\');
  if (slash == nullptr) return std::string(path, std::min<std::size_t>(2, std::strlen(path))) + "\\";
  if (slash - path <= 2) return std::string(path, 3);
  return std::string(path, slash);
}

// ---- Add -----------------------------------------------------------------------------

struct AddRun {
  bool fileMode = false;
  bool startIsRoot = false;
  char drive = 0;
  bool newDataWritten = false;
};

bool belongsToStartPath(const AddRun& run, const char* path) {
  const char* start = changeEngine().startPathCopy;
  if (run.fileMode) return samePath(path, start);
  if (run.startIsRoot) return true;
  const std::size_t length = std::strlen(start);
  return samePath(path, start) ||
         (std::strlen(path) > length && path[length] == '\\' && samePath(std::string_view(path, length), start));
}

// The new data: in directory mode the records of the tree (after a new
// drive header when the start path is a drive root or its drive has no
// section yet); in file mode the file's record. `section` is the kept
// drive header of the start path's drive, or null.
void writeNewData(AddRun& run, const std::uint8_t* sectionHeader) {
  ChangeEngine& e = changeEngine();
  run.newDataWritten = true;
  const bool newSection = sectionHeader == nullptr;
  // A kept section goes on as its header says it was recorded, so that its
  // records stay alike: records without check values in a section that has
  // them would read as changed content ("Virus!?") at the next Complete Check.
  const bool noCheckValues =
      newSection ? e.commandNoCheckValues : (recordFlags(sectionHeader) & kFlagNoCheckValues) != 0;
  if (!run.fileMode) {
    if (newSection) {
      enterDirectory(e.startPathCopy);
      writeDriveHeader(e.startPathCopy, noCheckValues);
    }
    writeTreeRecords(noCheckValues);
    return;
  }
  if (newSection) {
    // A file alone on a drive the control file does not hold yet gets a
    // section of its own, started from the file's directory.
    const std::string directory = directoryOf(e.startPathCopy);
    enterDirectory(directory.c_str());
    writeDriveHeader(directory.c_str(), noCheckValues);
  }
  FoundEntry entry{};
  if (isProgramFile(e.startPathCopy) || !findFirst(e.startPathCopy, kSearchFiles, entry)) return;
  e.update.noCheckValues = noCheckValues;
  std::uint8_t record[kMaxPathRecord];
  if (buildFileRecord(record, e.startPathCopy, entry.state, CheckValue{}) == 0) return;
  writeFileRecord(record);
  frameReport(e.frame, 0, e.startPathCopy);
  frameProgress(e.frame, e.frame.progressText);
}

// Copies the control file into the temporary one, section by section,
// dropping what the new data replaces and writing the new data at the end
// of the start path's section (or at the end, as a section of its own).
void copyWithNewData(AddRun& run, const ControlFileIo& io, std::uint16_t handle) {
  ChangeEngine& e = changeEngine();
  SectionReader& reader = e.reader;
  readerStart(reader, io, handle);
  bool inStartDrive = false;
  bool headerKept = false;
  // The kept drive header of the start drive, for the new data written
  // when its section is over (the record buffer has moved on by then).
  static std::uint8_t startDriveHeader[kDriveHeaderSize];
  for (ReaderStep step = readerLoad(reader);; step = readerNext(reader)) {
    if (step == ReaderStep::Damaged) failDamaged();
    if (step == ReaderStep::Failed) frameStop(e.frame);
    if (step == ReaderStep::End) break;
    if (step == ReaderStep::NewSection) {
      if (inStartDrive && !run.newDataWritten) writeNewData(run, headerKept ? startDriveHeader : nullptr);
      const std::uint8_t* header = reader.buffer;
      inStartDrive = recordDrive(header).letter == run.drive;
      headerKept = !(inStartDrive && !run.fileMode && run.startIsRoot);
      if (headerKept) putRecord(header, kDriveHeaderSize);
      if (inStartDrive && headerKept) std::memcpy(startDriveHeader, header, kDriveHeaderSize);
    }
    if (!readerAtRecord(reader)) continue;
    const std::uint8_t* record = readerRecord(reader);
    if (inStartDrive && belongsToStartPath(run, recordPath(record))) continue;
    putRecord(record, recordLength(record));
  }
  if (!run.newDataWritten) writeNewData(run, inStartDrive && headerKept ? startDriveHeader : nullptr);
}

// ---- Extension survey ----------------------------------------------------------------

constexpr std::size_t kMaxExtensionGroups = kRecordBufferSize / 3;  // 10922

void surveyFile(const char*, const ListedEntry& entry) {
  ChangeEngine& e = changeEngine();
  ++e.fileCounter;
  const char* dot = std::strchr(entry.name, '.');
  SurveyRun& survey = e.survey;
  if (dot == nullptr || dot[1] == '\0' || survey.groups >= kMaxExtensionGroups) return;
  std::uint8_t group[3] = {};
  for (int i = 0; i < 3 && dot[1 + i] != '\0'; ++i) group[i] = static_cast<std::uint8_t>(dot[1 + i]);
  const std::uint32_t key = group[0] | (group[1] << 8) | (group[2] << 16);
  if (!survey.seen.insert(key).second) return;
  std::memcpy(e.reader.buffer + 3 * survey.groups, group, 3);
  ++survey.groups;
}

void surveyDirectory() {
  ChangeEngine& e = changeEngine();
  frameReport(e.frame, 0, e.currentDirectory);
  frameProgress(e.frame, e.frame.progressText);
}

}  // namespace

void runUpdate() {
  ChangeEngine& e = changeEngine();
  ControlFileLock lock;
  TemporaryControlFile temporary;
  temporary.create();
  enterDirectory(e.startPathCopy);
  writeDriveHeader(e.startPathCopy, e.commandNoCheckValues);
  // A boot sector that could not be read has stopped the run here.
  if (e.frame.runFlag == 0) frameStop(e.frame);
  writeTreeRecords(e.commandNoCheckValues);
  temporary.commit();
}

namespace {

AddRun startAdd() {
  ChangeEngine& e = changeEngine();
  AddRun run;
  run.drive = AnsiUpperChar(e.startPathCopy[0]);
  run.startIsRoot = isDriveRoot(e.startPathCopy);
  FoundEntry entry{};
  run.fileMode = !hasWildcard(e.startPathCopy) && findFirst(e.startPathCopy, kSearchAll, entry) &&
                 (entry.attribute & (kDosAttrDirectory | kDosAttrVolume)) == 0;
  return run;
}

}  // namespace

void runAdd() {
  ChangeEngine& e = changeEngine();
  ControlFileLock lock;
  std::optional<FrameFile> control;
  const bool exists = openControlFile(control, kDosOpenRead);
  TemporaryControlFile temporary;
  temporary.create();

  AddRun run = startAdd();
  if (exists) {
    copyWithNewData(run, engineFileIo(), control->handle());
    control->close(e.frame);
  } else {
    writeNewData(run, nullptr);
  }
  if (e.frame.runFlag == 0) frameStop(e.frame);
  temporary.commit();
}

void addInto(const ControlFileIo& io, bool exists, std::uint16_t source, std::uint16_t target) {
  ChangeEngine& e = changeEngine();
  writerStart(e.writer, io, target);
  AddRun run = startAdd();
  if (exists)
    copyWithNewData(run, io, source);
  else
    writeNewData(run, nullptr);
  if (e.frame.runFlag == 0) frameStop(e.frame);
  if (!writerFinish(e.writer)) frameStop(e.frame);
}

void runExtensionSurvey() {
  ChangeEngine& e = changeEngine();
  std::memset(e.reader.buffer, 0, sizeof e.reader.buffer);
  e.survey = SurveyRun{};
  enterDirectory(e.startPathCopy);
  walkTree(e.maskListCopy, {&surveyFile, &surveyDirectory});
  callFoundExtensions(reinterpret_cast<const char*>(e.reader.buffer));
}
