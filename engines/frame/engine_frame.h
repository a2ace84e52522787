// The frame that both engines run in: the per-engine state every run keeps,
// the entry that saves and restores the current drive and directory and
// refuses a second entry, the DOS call wrappers that are also progress (and
// so stop) points, the report, message and progress routines, and the stop
// that leaves a run from any depth.
//
// A stop is an EngineStop exception, caught only by frameRun. Whatever a run
// holds (an open file, the lent block) is held by a guard object on the
// stack (FrameFile, FrameLentBlock), so that unwinding gives it back before
// frameRun returns 0xFFFF. Each engine owns one EngineFrame of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "dos.h"
#include "engine_callbacks.h"
#include "engine_figures.h"
#include "engine_protocol.h"
#include "trace.h"

// Run flag at entry; cleared to 0 once the engine has reported an error, so
// that the next progress answer stops the run.
constexpr std::uint16_t kRunFlagGo = 0x00FF;
// DOS errors are shown as this plus the DOS error code, device errors of
// absolute disk reads as kDeviceErrorMessageBase plus the device error code.
constexpr std::uint16_t kDosErrorMessageBase = 3000;
constexpr std::uint16_t kDeviceErrorMessageBase = 3019;

constexpr std::size_t kProgressTextChars = 200;
constexpr std::size_t kSavedDirectoryChars = 3 + 64;  // "C:\" and the 47h path

struct EngineFrame {
  bool running = false;                // a run is under way: entry refused
  std::uint16_t runFlag = kRunFlagGo;  // ANDed with every progress answer
  std::uint16_t reportCode = 0;        // code of the next report, 0 after each
  const char* reportText = nullptr;    // text of the next report
  char progressText[kProgressTextChars + 1] = {};
  std::uint32_t progressPosition = 0;  // items done in this run
  std::uint32_t progressTotal = 0;     // items expected in this run
  char savedDirectory[kSavedDirectoryChars + 1] = {};
  EngineRunFigures figures;  // this run's, published when it ends
};

// Thrown to leave a run; only frameRun catches it.
struct EngineStop {};

// One engine call. Unless a run of this frame is under way (then it answers
// 0xFFFF at once and touches nothing), it resets the per-call state, runs
// `prepare` (decode the command, copy the arguments), saves the current drive
// and directory, runs `body`, and makes the saved directory current again.
// A stop inside `body` answers 0xFFFF; the saved directory is made current
// again only when the run was stopped by the user (run flag still set).
std::uint16_t frameRun(EngineFrame& frame, const std::function<void()>& prepare, const std::function<void()>& body);

// The developer trace of an engine entry (ZEK_TRACE=engine): the engine,
// the command and its two path arguments. Each engine calls it first thing
// in its entry; frameRun traces how the run ended, the report and message
// routines what they pass on.
void frameTraceEntryLine(const char* engine, std::uint16_t command, const char* first, const char* second);
inline void frameTraceEntry(const char* engine, std::uint16_t command, const char* first, const char* second) {
  if (traceOn(kTraceEngine)) frameTraceEntryLine(engine, command, first, second);
}

// Copies a NUL-terminated argument up to and including its first NUL, at
// most `limit` characters; `dest` holds limit + 1 bytes and is always
// terminated. A null argument copies as empty.
void frameCopyArgument(char* dest, std::size_t limit, const char* source);

// ---- Progress, stop -----------------------------------------------------------

// Calls the progress callback with `text` (null: the shown text stays) and
// the frame's position and total; stops the run when the answer ANDed with
// the run flag is 0.
void frameProgress(EngineFrame& frame, const char* text = nullptr);
// Copies `text` into the progress text and makes a progress call with it.
void frameProgressText(EngineFrame& frame, std::string_view text);
// Leaves the run now.
[[noreturn]] void frameStop(EngineFrame& frame);
// Shows `messageId`, clears the run flag and leaves the run.
[[noreturn]] void frameFail(EngineFrame& frame, std::uint16_t messageId);

// ---- DOS wrappers ----------------------------------------------------------------

// The plain wrapper: the call has been made (its result is the argument);
// makes the progress call that follows every DOS call and hands the result
// back untouched.
DosResult framePlain(EngineFrame& frame, DosResult result);
// The reporting wrapper: a failed call shows 3000 + its error code and
// clears the run flag before the progress call, which then stops the run.
DosResult frameReporting(EngineFrame& frame, DosResult result);
// The error step alone: a failed call shows `messageBase` + the low byte of
// its error code and clears the run flag (the next progress point stops).
void frameErrorStep(EngineFrame& frame, DosResult result, std::uint16_t messageBase = kDosErrorMessageBase);

// ---- Report, message ---------------------------------------------------------------

// The report routine on the frame's reportText and reportCode: copies
// `count` characters of the text into the progress text; codes of 1500 and
// more go to the report callback with the text itself; reportCode becomes 0.
void frameReportPending(EngineFrame& frame, std::size_t count);
// Sets text and code and runs the report routine on the whole text.
void frameReport(EngineFrame& frame, std::uint16_t code, const char* text);
void frameMessage(EngineFrame& frame, std::uint16_t messageId);

// ---- Guards ------------------------------------------------------------------------

// An open DOS file of a run. close() is the run's own close: the plain
// wrapper and the error step (a failed close stops the run). A file still
// open when the guard goes (a stop unwinding) is closed without a word.
class FrameFile {
 public:
  FrameFile() = default;
  explicit FrameFile(std::uint16_t handle) : handle_(handle), open_(true) {}
  FrameFile(const FrameFile&) = delete;
  FrameFile& operator=(const FrameFile&) = delete;
  ~FrameFile();

  bool isOpen() const { return open_; }
  std::uint16_t handle() const { return handle_; }
  // Opens `path` for reading through the plain wrapper; false when it fails
  // (the DOS error into `error` when given).
  bool openForReading(EngineFrame& frame, const char* path, std::uint16_t* error = nullptr);
  void close(EngineFrame& frame);
  // A direct close, no progress point and no error step.
  void closeQuietly();

 private:
  std::uint16_t handle_ = 0;
  bool open_ = false;
};

// The block lent by the caller, given back when the guard goes.
class FrameLentBlock {
 public:
  FrameLentBlock() : block_(callLendMemory()) {}
  FrameLentBlock(const FrameLentBlock&) = delete;
  FrameLentBlock& operator=(const FrameLentBlock&) = delete;
  ~FrameLentBlock() { giveBack(); }

  static constexpr std::size_t kSize = 65536;
  std::uint8_t* data() const { return static_cast<std::uint8_t*>(block_); }
  explicit operator bool() const { return block_ != nullptr; }
  void giveBack();

 private:
  void* block_ = nullptr;
};
