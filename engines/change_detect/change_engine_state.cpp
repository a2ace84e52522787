#include "change_engine_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ansi.h"
#include "change_read_ahead.h"
#include "control_file_check_value.h"

ChangeEngine& changeEngine() {
  static ChangeEngine engine;
  return engine;
}

namespace {

DosResult engineRead(std::uint16_t handle, void* buffer, std::uint16_t count) {
  return frameReporting(changeFrame(), dosRead(handle, buffer, count));
}

DosResult engineWrite(std::uint16_t handle, const void* buffer, std::uint16_t count) {
  // A 512-byte write of which 200 bytes were taken succeeds for DOS; it is turned into a failed
  // result below, before the frame sees it.
  DosResult wrote = dosWrite(handle, buffer, count);
  // A write the disk takes only in part is a write error, carry or not.
  if (wrote && wrote.value < count) wrote = {true, kDosErrWriteFault};
  return frameReporting(changeFrame(), wrote);
}

DosResult engineSeek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset, std::uint32_t* position) {
  return frameReporting(changeFrame(), dosSeek(handle, origin, offset, position));
}

}  // namespace

ControlFileIo engineFileIo() {
  ControlFileIo io;
  io.read = &engineRead;
  io.write = &engineWrite;
  io.seek = &engineSeek;
  return io;
}

void failDamaged() { frameFail(changeFrame(), kMsgFalseData); }

void verifyControlFile(std::uint16_t handle) {
  ChangeEngine& e = changeEngine();
  switch (readerVerify(e.reader, engineFileIo(), handle)) {
    case ReaderStep::Damaged: failDamaged();
    case ReaderStep::Mismatch: frameFail(e.frame, kMsgControlFileMismatch);
    case ReaderStep::Failed: frameStop(e.frame);
    default: break;
  }
}

bool controlFileExists() {
  ChangeEngine& e = changeEngine();
  const DosResult attributes = framePlain(e.frame, dosGetAttributes(e.controlPathCopy));
  // A directory or volume label with that name does not count as a control file.
  return attributes && (attributes.value & (kDosAttrDirectory | kDosAttrVolume)) == 0;
}

bool openControlFile(std::optional<FrameFile>& file, std::uint8_t mode) {
  ChangeEngine& e = changeEngine();
  const DosResult opened = dosOpen(e.controlPathCopy, mode);
  if (!opened && (opened.value == kDosErrFileNotFound || opened.value == kDosErrPathNotFound)) {
    framePlain(e.frame, opened);
    return false;
  }
  // Held before the progress point, so that a stop there closes it.
  if (opened) file.emplace(opened.value);
  frameReporting(e.frame, opened);
  // Nothing is checked or changed on the strength of a damaged file.
  verifyControlFile(opened.value);
  return true;
}

// ---- Temporary control file ------------------------------------------------------------

std::string controlDirectory() {
  const char* path = changeEngine().controlPathCopy;
  const char* slash = std::strrchr(path, '\\');
  return slash != nullptr ? std::string(path, static_cast<std::size_t>(slash - path) + 1) : std::string();
}

bool isTemporaryName(std::string_view name) {
  if (name.size() != 12 || name.substr(0, 3) != "ZEK" || name.substr(8) != ".TMP") return false;
  return std::all_of(name.begin() + 3, name.begin() + 8,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

namespace {

// Removes the temporary files that killed runs left beside the control
// file: only regular files of this user (dosDeleteLeftover), and only while
// the control file's lock is held, so that no live run's file goes. An
// alias ("ZEK~1A2B.TMP") never has the form, so no other file is taken for one.
void removeLeftovers() {
  ChangeEngine& e = changeEngine();
  const std::string directory = controlDirectory();
  const std::string pattern = directory + "ZEK?????.TMP";
  std::vector<std::string> names;
  FoundEntry entry{};
  for (bool found = findFirst(pattern.c_str(), kSearchFiles, entry); found; found = findNext(entry)) {
    if (isTemporaryName(entry.name) && !samePath(directory + entry.name, e.controlPathCopy))
      names.emplace_back(entry.name);
  }
  for (const std::string& name : names) framePlain(e.frame, dosDeleteLeftover((directory + name).c_str()));
}

// Names of temporary control files: "ZEK", five hexadecimal digits, ".TMP",
// from a random start and then counting, each created new (5Bh), so a name
// that is taken, or any entry put there, is never written.
constexpr int kTemporaryAttempts = 64;

}  // namespace

TemporaryControlFile::~TemporaryControlFile() {
  // False before create() and after a finished commit(), when there is nothing to remove.
  if (!created_) return;
  file_.reset();  // closes it when still open
  // The old control file stays as it was; the half-written one goes.
  dosDelete(changeEngine().temporaryPath);
}

namespace {

// Creates a new temporary control file and names it in e.temporaryPath.
// With `points` each taken name is a progress point and a failure stops
// the run; without, nothing stops it (an image written after a stop) and a
// failure is shown and answered.
DosResult createTemporary(bool points) {
  ChangeEngine& e = changeEngine();
  static std::uint32_t next = [] {
    std::random_device random;
    return static_cast<std::uint32_t>(random());
  }();
  const std::string directory = controlDirectory();
  DosResult made{true, kDosErrFileExists};
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    char name[13];
    std::snprintf(name, sizeof name, "ZEK%05X.TMP", static_cast<unsigned>(next++ & 0xFFFFFu));
    if (!ansiFits(directory + name, sizeof e.temporaryPath)) {
      made = {true, kDosErrPathNotFound};
      break;
    }
    ansiCopy(e.temporaryPath, sizeof e.temporaryPath, directory + name);
    made = dosCreateNew(e.temporaryPath, 0);
    if (made || made.value != kDosErrFileExists) break;
    if (points) framePlain(e.frame, made);
  }
  if (points)
    frameReporting(e.frame, made);
  else
    frameErrorStep(e.frame, made);
  return made;
}

}  // namespace

void removeTemporaryLeftovers() { removeLeftovers(); }

void TemporaryControlFile::create() {
  ChangeEngine& e = changeEngine();
  removeLeftovers();
  const DosResult made = createTemporary(true);
  if (!made) frameStop(e.frame);
  created_ = true;
  file_.emplace(made.value);
  writerStart(e.writer, engineFileIo(), made.value);
}

bool replaceControlFile(const std::vector<std::uint8_t>& image) {
  ChangeEngine& e = changeEngine();
  const DosResult made = createTemporary(false);
  if (!made) return false;
  const std::uint16_t handle = made.value;
  DosResult result{false, 0};
  for (std::size_t at = 0; at < image.size() && !result.carry;) {
    const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(image.size() - at, 0x8000));
    result = dosWrite(handle, image.data() + at, count);
    if (!result.carry && result.value < count) result = {true, kDosErrWriteFault};
    at += count;
  }
  if (!result.carry) result = dosCommit(handle);
  const DosResult closed = dosClose(handle);
  if (!result.carry) result = closed;
  if (!result.carry) result = dosSyncReplace(e.temporaryPath, e.controlPathCopy);
  if (!result.carry) return true;
  frameErrorStep(e.frame, result);
  // The old control file stays as it was; the half-written one goes.
  dosDelete(e.temporaryPath);
  return false;
}

void TemporaryControlFile::commit() {
  ChangeEngine& e = changeEngine();
  if (!writerFinish(e.writer)) frameStop(e.frame);
  frameReporting(e.frame, dosCommit(file_->handle()));
  file_->close(e.frame);
  frameReporting(e.frame, dosSyncReplace(e.temporaryPath, e.controlPathCopy));
  created_ = false;
}

ControlFileLock::ControlFileLock() {
  ChangeEngine& e = changeEngine();
  const DosResult locked = dosLockPath(e.controlPathCopy);
  held_ = !locked.carry;
  token_ = locked.value;
  // A stop at this progress point leaves the constructor, where no
  // destructor gives the lock back: given back here, or the process keeps
  // the control file locked for every later run.
  try {
    frameReporting(e.frame, locked);
  } catch (...) {
    if (held_) dosUnlockPath(token_);
    throw;
  }
}

ControlFileLock::~ControlFileLock() {
  if (held_) dosUnlockPath(token_);
}

namespace {

std::string_view nameOf(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "C:\DOS" of "C:\DOS\X.COM" and of "C:\DOS\", "C:\" of "C:\X.COM".
std::string parentDirectory(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  if (slash == std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, slash <= 2 ? 3 : slash));
}

}  // namespace

bool isProgramFile(std::string_view path) {
  ChangeEngine& e = changeEngine();
  const std::string_view name = nameOf(path);
  if (name.empty()) return false;
  const std::string_view control = e.controlPathCopy;
  if (lstrcmpi(name, nameOf(control)) == 0 && dosSameFile(std::string(path).c_str(), e.controlPathCopy)) return true;
  if (isTemporaryName(name) &&  // DOS names are upper case
      dosSameFile(parentDirectory(path).c_str(), parentDirectory(control).c_str()))
    return true;
  if (!e.instanceLockKnown) {
    e.instanceLockKnown = true;
    std::string lock;
    if (!dosPrefixDir().empty() && dosHostToDosPath(dosPrefixDir() + "/" + kDosInstanceLockName, lock))
      e.instanceLockPath = lock;
  }
  return !e.instanceLockPath.empty() && lstrcmpi(name, nameOf(e.instanceLockPath)) == 0 &&
         dosSameFile(std::string(path).c_str(), e.instanceLockPath.c_str());
}

void putRecord(const std::uint8_t* record, std::size_t length) {
  ChangeEngine& e = changeEngine();
  if (writerPut(e.writer, record, length)) return;
  // A control file past 4 GiB - 1 is one DOS cannot write.
  if (e.writer.overLimit) frameFail(e.frame, kDosErrorMessageBase + kDosErrWriteFault);
  frameStop(e.frame);
}

// ---- Directories ---------------------------------------------------------------------

void takeCurrentDirectory() {
  ChangeEngine& e = changeEngine();
  const DosResult disk = framePlain(e.frame, dosGetCurrentDisk());
  char path[64 + 1] = {};
  frameReporting(e.frame, dosGetCurrentDirectory(0, path));
  path[64] = '\0';
  // Disk 2 gives "C:\". DOS returns the path without drive and leading backslash, so "DOS\UTIL"
  // yields "C:\DOS\UTIL" and, with the slash, "C:\DOS\UTIL\". In the root both forms are "C:\".
  const char root[4] = {static_cast<char>('A' + (disk.value & 0x1F)), ':', '\\', '\0'};
  ansiCopy(e.currentDirectory, sizeof e.currentDirectory, root);
  ansiAppend(e.currentDirectory, sizeof e.currentDirectory, path);
  ansiCopy(e.currentDirectorySlash, sizeof e.currentDirectorySlash, e.currentDirectory);
  if (path[0] != '\0') ansiAppend(e.currentDirectorySlash, sizeof e.currentDirectorySlash, "\\");
}

void enterDirectory(const char* path) {
  ChangeEngine& e = changeEngine();
  const char letter = AnsiUpperChar(path[0]);
  if (letter < 'A' || letter > 'Z' || path[1] != ':') frameFail(e.frame, kDosErrorMessageBase + kDosErrPathNotFound);
  // The drive is selected first because the directory below is passed without its letter and so
  // applies to the current drive.
  framePlain(e.frame, dosSelectDisk(static_cast<std::uint8_t>(letter - 'A')));
  // A bare "D:" means the root here, not the directory that is current on D.
  const char* directory = path[2] != '\0' ? path + 2 : "\\";
  frameReporting(e.frame, dosChangeDirectory(directory));
  // pathInCurrentDirectory builds on these stored paths, so they must follow each change.
  takeCurrentDirectory();
}

bool pathInCurrentDirectory(const char* name, char* out) {
  const ChangeEngine& e = changeEngine();
  const std::size_t dirLength = std::strlen(e.currentDirectorySlash);
  const std::size_t nameLength = std::strlen(name);
  if (dirLength + nameLength >= kPathBytes) return false;
  std::memcpy(out, e.currentDirectorySlash, dirLength);
  std::memcpy(out + dirLength, name, nameLength + 1);
  return true;
}

bool samePath(std::string_view a, std::string_view b) { return a.size() == b.size() && lstrcmpi(a, b) == 0; }

namespace {

void takeFound(FoundEntry& entry) {
  const std::uint8_t* dta = changeEngine().findRecord;
  // The name points into the shared search record and is overwritten by the next search step; a
  // caller that needs it longer must copy it.
  entry.name = reinterpret_cast<const char*>(dta + kDosFindName);
  entry.attribute = dta[kDosFindAttribute];
  entry.state.attribute = dta[kDosFindAttribute];
  entry.state.time = getU16(dta + kDosFindTime);
  entry.state.date = getU16(dta + kDosFindDate);
  entry.state.size = getU32(dta + kDosFindSize);
}

// A search that the disk could not answer (a read error while it read an
// entry's state) stops the run as a failed call does, rather than end as if
// the entries after it were not there. Its other answers (not found, no
// more files, a missing path or drive) are the caller's to judge.
DosResult searchStep(DosResult found) {
  EngineFrame& frame = changeEngine().frame;
  if (!found && found.value == kDosErrReadFault) return frameReporting(frame, found);
  return framePlain(frame, found);
}

}  // namespace

bool findFirst(const char* pattern, std::uint16_t attributes, FoundEntry& entry) {
  ChangeEngine& e = changeEngine();
  dosSetDta(e.findRecord);
  // An 8.3 name has at most 12 characters, so index 12 is the last byte of its field.
  e.findRecord[kDosFindName + 12] = 0;
  const DosResult found = searchStep(dosFindFirst(pattern, attributes));
  // Tells the caller why nothing was found. findNext leaves it unchanged.
  e.lastFindError = found ? 0 : found.value;
  if (!found) return false;
  e.findRecord[kDosFindName + 12] = 0;  // the name always ends inside its field
  takeFound(entry);
  return true;
}

bool findNext(FoundEntry& entry) {
  ChangeEngine& e = changeEngine();
  // DOS keeps the position of the search in this record, so the call goes on from the latest
  // findFirst. A search started in between, as for a subdirectory, would take its place.
  dosSetDta(e.findRecord);
  if (!searchStep(dosFindNext())) return false;
  e.findRecord[kDosFindName + 12] = 0;
  takeFound(entry);
  return true;
}

bool sectionNoCheckValues(const std::uint8_t* header) {
  // Either side is enough to leave check values out: the command, or the section's header. A null
  // header adds no objection.
  const bool recordedWithout = header != nullptr && (recordFlags(header) & kFlagNoCheckValues) != 0;
  return changeEngine().commandNoCheckValues || recordedWithout;
}

namespace {

// The DOS calls' progress points of fileCheckValue over a file of `size`
// bytes whose value a read-ahead worker has worked out.
CheckValue replayFileCheckValue(CheckValue value, std::uint64_t size) {
  EngineFrame& frame = changeFrame();
  frameReporting(frame, DosResult{false, 0});  // the open
  constexpr std::uint64_t kPiece = 32 * kCheckValueBlock;
  for (std::uint64_t at = 0;;) {
    const std::uint64_t got = std::min<std::uint64_t>(kPiece, size - at);
    frameReporting(frame, DosResult{false, static_cast<std::uint16_t>(got)});
    frame.figures.bytesRead += got;  // what the worker's value stands for
    at += got;
    if (got == 0 || got < kPiece) break;
  }
  frameErrorStep(frame, framePlain(frame, DosResult{false, 0}));  // the close
  return value;
}

}  // namespace

CheckValue fileCheckValue(const char* path, bool* vanished) {
  ChangeEngine& e = changeEngine();
  CheckValue ahead;
  std::uint64_t aheadSize = 0;
  if (CheckValueReadAhead* readAhead = changeReadAhead();
      readAhead != nullptr && readAhead->take(path, ahead, aheadSize))
    return replayFileCheckValue(ahead, aheadSize);
  const DosResult opened = dosOpen(path, kDosOpenRead);
  if (vanished != nullptr && !opened && (opened.value == kDosErrFileNotFound || opened.value == kDosErrPathNotFound)) {
    framePlain(e.frame, opened);
    *vanished = true;
    return CheckValue{};
  }
  // Held before the progress point, so that a stop there closes it.
  std::optional<FrameFile> file;
  if (opened) file.emplace(opened.value);
  frameReporting(e.frame, opened);
  static CheckValueState state;
  checkValueStart(state);
  // Read in large pieces and fed in the 1000-byte blocks of the value: the
  // same blocks as 1000-byte reads give, in fewer calls.
  static std::uint8_t piece[32 * kCheckValueBlock];
  for (;;) {
    const DosResult got = frameReporting(e.frame, dosRead(opened.value, piece, sizeof piece));
    if (got.value == 0) break;
    e.frame.figures.bytesRead += got.value;
    for (std::size_t at = 0; at < got.value; at += kCheckValueBlock)
      checkValueAddBlock(state, piece + at, std::min<std::size_t>(kCheckValueBlock, got.value - at));
    if (got.value < sizeof piece) break;
  }
  file->close(e.frame);
  return checkValueResult(state);
}
