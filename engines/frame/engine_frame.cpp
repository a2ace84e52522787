#include "engine_frame.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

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

// A text of the trace in quotes: at most 60 characters, the unprintable ones
// and the quote as \xNN (a comparison record's text is a block of binary
// fields).
std::string traceText(const char* text) {
  if (text == nullptr) return "(none)";
  std::string out = "\"";
  std::size_t shown = 0;
  for (const char* p = text; *p != '\0' && shown < 60; ++p, ++shown) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x7F && c != '"') {
      out += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  if (text[shown] != '\0') out += "...";
  return out + "\"";
}

// Clears the running mark however the run ends.
// A run under way; the DOS layer's state of one engine call lives as long.
// The run's figures are published however it ends.
struct RunningMark {
  explicit RunningMark(EngineFrame& f) : frame(f) {
    frame.running = true;
    frame.figures = EngineRunFigures{};
    dosBeginRun();
  }
  ~RunningMark() {
    dosEndRun();
    framePublishFigures(frame.figures);
    frame.running = false;
  }
  EngineFrame& frame;
};

}  // namespace

void frameTraceEntryLine(const char* engine, std::uint16_t command, const char* first, const char* second) {
  traceLine(kTraceEngine, "%s: command 0x%04X, %s, %s", engine, static_cast<unsigned>(command),
            traceText(first).c_str(), traceText(second).c_str());
}

std::uint16_t frameRun(EngineFrame& frame, const std::function<void()>& prepare, const std::function<void()>& body) {
  if (frame.running) {
    if (traceOn(kTraceEngine)) traceLine(kTraceEngine, "refused: a run is under way");
    framePublishFigures(EngineRunFigures{});  // this call visited nothing
    return kEngineStopped;
  }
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
    if (traceOn(kTraceEngine))
      traceLine(kTraceEngine, "stopped (%s)", frame.runFlag != 0 ? "by the caller" : "after an error");
    return kEngineStopped;
  } catch (const std::exception& fault) {
    // Out of memory or a fault of a callback: the run cannot go on.
    frame.runFlag = 0;
    if (traceOn(kTraceEngine)) traceLine(kTraceEngine, "stopped by a fault: %s", fault.what());
    return kEngineStopped;
  }
  restoreDirectory(frame);
  if (traceOn(kTraceEngine)) traceLine(kTraceEngine, "done");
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
  ansiCopy(frame.progressText, sizeof frame.progressText, std::string_view(text, count < length ? count : length));
  if (frame.reportCode >= kFirstCallerReportCode) {
    if (traceOn(kTraceEngine))
      traceLine(kTraceEngine, "report %u %s", static_cast<unsigned>(frame.reportCode), traceText(text).c_str());
    callReport(text, frame.reportCode);
  }
  frame.reportCode = 0;
}

void frameReport(EngineFrame& frame, std::uint16_t code, const char* text) {
  frame.reportCode = code;
  frame.reportText = text;
  frameReportPending(frame, std::strlen(text != nullptr ? text : ""));
}

void frameMessage(EngineFrame&, std::uint16_t messageId) {
  if (traceOn(kTraceEngine)) traceLine(kTraceEngine, "message %u", static_cast<unsigned>(messageId));
  callMessage(messageId);
}

FrameFile::~FrameFile() { closeQuietly(); }

void FrameFile::closeQuietly() {
  if (!open_) return;
  open_ = false;
  dosClose(handle_);
}

bool FrameFile::openForReading(EngineFrame& frame, const char* path, std::uint16_t* error) {
  if (open_) close(frame);
  DosResult opened = dosOpen(path, kDosOpenRead);
  // Held before the progress point, so that a stop there closes it.
  if (opened) {
    handle_ = opened.value;
    open_ = true;
  } else if (error != nullptr) {
    *error = opened.value;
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
