#include "change_operation_list.h"

#include <cstring>
#include <exception>
#include <optional>

#include "change_check.h"
#include "change_engine_state.h"
#include "change_update.h"
#include "control_file_memory.h"

namespace {

// The state the single call of `operation` would start from, as the
// engine's entry sets it (the control file's path stays the list's).
void prepareOperation(const ChangeOperation& operation, std::uint16_t addCommand) {
  ChangeEngine& e = changeEngine();
  const auto byte = static_cast<std::uint8_t>((operation.add ? addCommand : std::uint16_t{kChangeFlagUpdate}) & 0xFF);
  e.addBit = (byte & kChangeAddBit) != 0;
  e.command = static_cast<std::uint8_t>(byte & ~kChangeAddBit);
  e.commandNoCheckValues = e.command != kChangeUpdateWithValues;
  e.fileCounter = 0;
  e.update = UpdateRun{};
  e.survey = SurveyRun{};
  e.check = CheckRun{};
  e.summary = ChangeRunSummary{};
  e.flagsValue = operation.add ? 0 : operation.flags;
  std::memset(e.maskListCopy, 0, sizeof e.maskListCopy);  // an add's empty mask table
  e.frame.progressPosition = 0;
  e.frame.progressTotal = 0;
  // A path cut to fit would name another file or directory: refused, as
  // the single call refuses it.
  if (strnlen(operation.path.c_str(), kChangeStartPathChars + 1) > kChangeStartPathChars)
    frameFail(e.frame, kDosErrorMessageBase + kDosErrPathNotFound);
  frameCopyArgument(e.startPathCopy, kChangeStartPathChars, operation.path.c_str());
}

// Reads the control file (verified) whole, as stored, into `files`.
void loadControlFile(MemoryControlFiles& files) {
  ChangeEngine& e = changeEngine();
  std::optional<FrameFile> control;
  files.exists = openControlFile(control, kDosOpenRead);
  if (!files.exists) return;
  std::uint32_t size = 0;
  frameReporting(e.frame, dosSeek(control->handle(), kDosSeekEnd, 0, &size));
  frameReporting(e.frame, dosSeek(control->handle(), kDosSeekSet, 0, nullptr));
  files.state.bytes.resize(size);
  for (std::size_t at = 0; at < size;) {
    const auto want = static_cast<std::uint16_t>(std::min<std::size_t>(size - at, 0x8000));
    const DosResult got = frameReporting(e.frame, dosRead(control->handle(), files.state.bytes.data() + at, want));
    // Shorter than its size a moment ago: changed under the lock's back.
    if (got.value != want) frameFail(e.frame, kMsgFalseData);
    at += want;
  }
  control->close(e.frame);
}

// Runs one operation on the state in memory; true when it changed it.
bool runOperation(MemoryControlFiles& files, const ChangeOperation& operation) {
  ChangeEngine& e = changeEngine();
  const ControlFileIo io = memoryControlIo();
  memoryControlBegin(files);
  if (operation.add) {
    addInto(io, files.exists, kMemoryStateHandle, kMemoryNextHandle);
    memoryControlFinish(files, true);
    return true;
  }
  if (!files.exists) frameFail(e.frame, kDosErrorMessageBase + kDosErrFileNotFound);
  const bool flagged = flagRecords(io, kMemoryStateHandle);
  memoryControlFinish(files, false);
  return flagged;
}

struct MemoryInUse {
  explicit MemoryInUse(MemoryControlFiles& files) { memoryControlUse(&files); }
  ~MemoryInUse() { memoryControlUse(nullptr); }
  MemoryInUse(const MemoryInUse&) = delete;
  MemoryInUse& operator=(const MemoryInUse&) = delete;
};

}  // namespace

void runOperationList() {
  ChangeEngine& e = changeEngine();
  const ChangeOperationList* list = e.operationList;
  if (list == nullptr || list->count == 0) return;
  const std::uint16_t addCommand = list->addCommand;
  if (addCommand != (kChangeAddBit | kChangeUpdate) && addCommand != (kChangeAddBit | kChangeUpdateWithValues))
    frameFail(e.frame, kDosErrorMessageBase + kDosErrInvalidFunction);
  ControlFileLock lock;
  MemoryControlFiles files;
  loadControlFile(files);
  removeTemporaryLeftovers();
  MemoryInUse inUse(files);
  bool changed = false;
  ChangeRunSummary total;
  // What the operations before a stop made is written, as their single
  // calls would have written it; the stopped one leaves no trace.
  auto keepFinished = [&] {
    memoryControlUndo(files);
    if (changed) replaceControlFile(files.state.bytes);
    e.summary = total;
  };
  for (std::size_t i = 0; i < list->count; ++i) {
    try {
      prepareOperation(list->operations[i], addCommand);
      if (runOperation(files, list->operations[i])) changed = true;
    } catch (const EngineStop&) {
      keepFinished();
      throw;
    } catch (const std::exception&) {
      keepFinished();
      throw;
    }
    total.filesRecorded += e.summary.filesRecorded;
    total.recordsFlagged += e.summary.recordsFlagged;
  }
  e.summary = total;
  if (changed && !replaceControlFile(files.state.bytes)) frameStop(e.frame);
}
