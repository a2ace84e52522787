#include "engine_frame.h"

#include <cstring>
#include <exception>

#include "ansi.h"

namespace {

// Saving and restoring the caller's directory are direct DOS calls: they are
// no progress points, and a stop cannot come from them.
void saveDirectory(EngineFrame& frame) {
  frame.savedDirectory[0] = '\0';
  DosResult disk = dosGetCurrentDisk();
  if (!disk) return;
  char path[64 + 1] = {};
  if (!dosGetCurrentDirectory(0, path)) return;
  path[64] = '\0';
  char root[4] = {static_cast<char>('A' + (disk.value & 0x1F)), ':', '\\', '\0'};
  ansiCopy(frame.savedDirectory, sizeof frame.savedDirectory, root);
  ansiAppend(frame.savedDirectory, sizeof frame.savedDirectory, path);
}

void restoreDirectory(const EngineFrame& frame) {
  if (frame.savedDirectory[0] == '\0') return;
  dosSelectDisk(static_cast<std::uint8_t>(AnsiUpperChar(frame.savedDirectory[0]) - 'A'));
  dosChangeDirectory(frame.savedDirectory);
}

// Clears the running mark however the run ends.
struct RunningMark {
  explicit RunningMark(EngineFrame& f) : frame(f) { frame.running = true; }
  ~RunningMark() { frame.running = false; }
  EngineFrame& frame;
};

}  // namespace

std::uint16_t frameRun(EngineFrame& frame, const std::function<void()>& prepare,
                       const std::function<void()>& body) {
  if (frame.running) return kEngineStopped;
  RunningMark mark(frame);
  frame.runFlag = kRunFlagGo;
  frame.progressPosition = 0;
  frame.progressTotal = 0;
  if (prepare) prepare();
  saveDirectory(frame);
  try {
    if (body) body();
  } catch (const EngineStop&) {
    if (frame.runFlag != 0) restoreDirectory(frame);
    return kEngineStopped;
  } catch (const std::exception&) {
    // Out of memory or a fault of a callback: the run cannot go on.
    frame.runFlag = 0;
    return kEngineStopped;
  }
  restoreDirectory(frame);
  return kEngineDone;
}

void frameCopyArgument(char* dest, std::size_t limit, const char* source) {
  std::size_t length = 0;
  if (source != nullptr) {
    while (length < limit && source[length] != '\0') ++length;
    std::memcpy(dest, source, length);
  }
  dest[length] = '\0';
}

void frameProgress(EngineFrame& frame, const char* text) {
  std::uint16_t answer = callProgress(text, static_cast<std::int32_t>(frame.progressPosition),
                                      static_cast<std::int32_t>(frame.progressTotal));
  if ((answer & frame.runFlag) == 0) frameStop(frame);
}

void frameProgressText(EngineFrame& frame, std::string_view text) {
  ansiCopy(frame.progressText, sizeof frame.progressText, text);
  frameProgress(frame, frame.progressText);
}

void frameStop(EngineFrame&) { throw EngineStop{}; }

void frameFail(EngineFrame& frame, std::uint16_t messageId) {
  frameMessage(frame, messageId);
  frame.runFlag = 0;
  frameStop(frame);
}

DosResult framePlain(EngineFrame& frame, DosResult result) {
  frameProgress(frame);
  return result;
}

DosResult frameReporting(EngineFrame& frame, DosResult result) {
  frameErrorStep(frame, result);
  frameProgress(frame);
  return result;
}

void frameErrorStep(EngineFrame& frame, DosResult result, std::uint16_t messageBase) {
  if (!result.carry) return;
  frame.runFlag = 0;
  frameMessage(frame, static_cast<std::uint16_t>(messageBase + (result.value & 0xFF)));
}

void frameReportPending(EngineFrame& frame, std::size_t count) {
  const char* text = frame.reportText != nullptr ? frame.reportText : "";
  std::size_t length = std::strlen(text);
  ansiCopy(frame.progressText, sizeof frame.progressText,
           std::string_view(text, count < length ? count : length));
  if (frame.reportCode >= kFirstCallerReportCode) callReport(text, frame.reportCode);
  frame.reportCode = 0;
}

void frameReport(EngineFrame& frame, std::uint16_t code, const char* text) {
  frame.reportCode = code;
  frame.reportText = text;
  frameReportPending(frame, std::strlen(text != nullptr ? text : ""));
}

void frameMessage(EngineFrame&, std::uint16_t messageId) { callMessage(messageId); }

FrameFile::~FrameFile() { closeQuietly(); }

void FrameFile::closeQuietly() {
  if (!open_) return;
  open_ = false;
  dosClose(handle_);
}

bool FrameFile::openForReading(EngineFrame& frame, const char* path) {
  if (open_) close(frame);
  DosResult opened = dosOpen(path, kDosOpenRead);
  // Held before the progress point, so that a stop there closes it.
  if (opened) {
    handle_ = opened.value;
    open_ = true;
  }
  framePlain(frame, opened);
  return open_;
}

void FrameFile::close(EngineFrame& frame) {
  if (!open_) return;
  open_ = false;
  DosResult closed = dosClose(handle_);
  // The error step comes after the progress call here, as for any plain
  // call: a failed close is shown and stops at the next progress point.
  frameErrorStep(frame, framePlain(frame, closed));
  if (frame.runFlag == 0) frameStop(frame);
}

void FrameLentBlock::giveBack() {
  if (block_ == nullptr) return;
  void* block = block_;
  block_ = nullptr;
  callTakeBackMemory(block);
}
