/*
 * Links the engines' callbacks to the terminal for one run. The constructor takes over SIGINT and
 * registers callbacks; while an engine works, these gather results lines, redraw the progress bar,
 * show messages and lend memory. The caller then uses afterEngineCall to add up figures and
 * printLines to write the gathered lines. The interrupt flag and the bar's state belong to the
 * file, not to a session, so sessions must not overlap.
 */
#include "cli_session.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "ansi.h"
#include "cli_arguments.h"
#include "cli_output.h"
#include "engine_callbacks.h"
#include "kernel.h"
#include "lent_block.h"
#include "message_kind.h"
#include "progress_bar.h"
#include "progress_percent.h"
#include "run_report.h"
#include "zekwin_ids.h"

namespace {

// A signal handler gets no object and may safely write only such a type, so the flag stands
// outside the class.
volatile std::sig_atomic_t interrupted = 0;
// The progress bar is on the terminal: a message goes over it.
bool progressShown = false;
bool escapes = true;           // the terminal clears a line by its escape code
std::size_t shownColumns = 0;  // the widest progress line drawn since the last clear

extern "C" void onInterrupt(int) { interrupted = 1; }

// A few redraws a second at most: the engines call back after every DOS call.
constexpr long long kRedrawMilliseconds = 250;

// The steady clock keeps the redraw interval right when the system time is set.
long long nowMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CliSession::CliSession(const ReportDisplayOptions& display, const char* kind) : display_(display), kind_(kind) {
  terminal_ = isatty(STDERR_FILENO) != 0;
  escapes = terminalTakesEscapes();
  // Cleared before the handler is installed; afterwards, it could wipe out a Ctrl-C that had just
  // come.
  interrupted = 0;
  struct sigaction action = {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the program at once
  sigaction(SIGINT, &action, nullptr);

  // The callbacks hold `this`, so the session must stay in place until the destructor replaces
  // them.
  EngineCallbacks callbacks;
  callbacks.report = [this](const char* text, std::uint16_t code) { return report(text, code); };
  callbacks.progress = [this](const char* text, std::int32_t done, std::int32_t total) {
    return progress(text, done, total);
  };
  callbacks.message = [](std::uint16_t id) -> std::uint16_t {
    showMessage(id);
    return 1;
  };
  callbacks.lendMemory = [this] { return lend(); };
  callbacks.takeBackMemory = [this](void* block) { takeBack(block); };
  setEngineCallbacks(callbacks);
}

CliSession::~CliSession() {
  endProgressLine();
  setEngineCallbacks(EngineCallbacks{});
  // Released only after the callbacks are gone, so no engine can ask this session for the block
  // again.
  releaseBlock(lent_);
  signal(SIGINT, SIG_DFL);
}

bool CliSession::cancelled() const { return interrupted != 0; }

void CliSession::showMessage(unsigned id) {
  MessageKind kind;
  std::string text;
  if (lookupMessage(static_cast<std::uint16_t>(id), kind)) {
    // --quiet keeps the errors and warnings, and drops what only informs
    // ("No changes found ..."), so that a clean run prints nothing.
    if (cliQuiet() && kind.icon == MessageIcon::Information) return;
    text = ansiToUtf8(kind.text);
  } else {
    text = "Error " + std::to_string(id) + ".";
  }
  // A line break left in would be written as '?' by plainTextField.
  std::replace(text.begin(), text.end(), '\n', ' ');
  showError(text);
}

void CliSession::showNote(const std::string& utf8Text) {
  if (!cliQuiet()) showError(utf8Text);
}

void CliSession::showError(const std::string& utf8Text) { showErrorLines({utf8Text}); }

void CliSession::showErrorLines(const std::vector<std::string>& utf8Lines) {
  // Clears the bar first, or the message would start on its line.
  endProgressLine();
  writeStandardErrorLines("", utf8Lines);
}

void CliSession::addLine(const char* line, std::uint16_t code, std::size_t leftLength) {
  addResultLine(lines_, CliResultLine{line, code, leftLength});
}

std::uint16_t CliSession::report(const char* text, std::uint16_t code) {
  char line[kResultsLineChars + 1];
  std::size_t leftLength = 0;
  if (buildReportLine(reportState_, text, code, display_, line, &leftLength) == ReportOutcome::Line)
    addLine(line, code, leftLength);
  return 1;
}

std::uint16_t CliSession::progress(const char* text, std::int32_t done, std::int32_t total) {
  // Asked before the terminal check, so Ctrl-C also works with standard error redirected.
  // Answering 0 is how the interrupt reaches the engine.
  if (interrupted) return 0;
  if (!terminal_) return 1;
  // Kept even when the redraw is skipped, so the next one shows the latest path; a null text
  // leaves the previous path standing.
  if (text != nullptr) progressPath_ = text;
  const long long now = nowMilliseconds();
  if (progressShown && now - lastDraw_ < kRedrawMilliseconds) return 1;
  lastDraw_ = now;
  int percent = progressPercent(done, total);
  std::string path = progressPath_;
  if (progressImages_ != 0) {
    // With index 1 of 4 images and 50 percent of that image done, (100 + 50) / 4 gives 37.
    percent = static_cast<int>((progressImage_ * 100 + static_cast<std::size_t>(percent)) / progressImages_);
    // A run-only drive's letter means nothing to the user: the image does.
    const std::size_t colon = path.find(':');
    path = progressImageName_ + "::" + (colon == std::string::npos ? path : path.substr(colon + 1));
  }
  const std::string line = progressBarLine(percent, path, terminalColumns());
  std::fputs(progressRedraw(line, shownColumns, escapes).c_str(), stderr);
  std::fflush(stderr);
  shownColumns = std::max(shownColumns, utf8Columns(line));
  progressShown = true;
  return 1;
}

void CliSession::endProgressLine() {
  if (!progressShown) return;
  std::fputs(progressClear(shownColumns, escapes).c_str(), stderr);
  std::fflush(stderr);
  shownColumns = 0;
  progressShown = false;
}

void* CliSession::lend() {
  const LentBlockResult result = lendBlock(lent_);
  if (result.message != 0) showMessage(result.message);
  return result.data;
}

void CliSession::takeBack(void* block) {
  const LentBlockResult result = takeBackBlock(lent_, block);
  if (result.message != 0) showMessage(result.message);
}

// Call once after each engine call: a second time would count the call twice. The session's tally
// serves its own warning, the run record gathers over all sessions.
void CliSession::afterEngineCall() {
  tallyLeftOut(leftOut_);
  CliRunRecord& run = cliRunRecord();
  tallyLeftOut(run.leftOut);
  run.figures += engineLastRunFigures();
  ++run.engineCalls;
}

void CliSession::setProgressImage(std::size_t index, std::size_t count, const std::string& utf8Name) {
  progressImage_ = index;
  progressImages_ = count;
  // Converted because it is joined to the engine's path, which is in Windows-1252.
  progressImageName_ = utf8ToAnsiLossy(utf8Name);
}

void CliSession::leaveOutImage(const std::string& name) {
  tallyLeftOutEntry(leftOut_, DosLeftOutReason::kDamagedImage, {name, false});
  tallyLeftOutEntry(cliRunRecord().leftOut, DosLeftOutReason::kDamagedImage, {name, false});
}

void CliSession::leaveOutUnreadable(const DosLeftOutEntry& entry) {
  tallyLeftOutEntry(leftOut_, DosLeftOutReason::kUnreadable, entry);
  tallyLeftOutEntry(cliRunRecord().leftOut, DosLeftOutReason::kUnreadable, entry);
}

void CliSession::warnAboutLeftOut() const {
  const std::vector<std::string> lines = leftOutWarning(leftOut_);
  if (lines.empty()) return;
  if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\r\033[K");  // over a progress line
  writeStandardErrorLines("warning: ", lines);
}

// The lines stay in the list, so a caller that prints as it goes must call forgetLines before the
// next round.
void CliSession::printLines() {
  endProgressLine();
  for (const CliResultLine& line : lines_) {
    const char* kind = kind_ != nullptr ? kind_ : reportKind(line.code);
    printResultLine(line.text, line.leftLength, line.code, kind);
    ++cliRunRecord().results[kind];
  }
  flushStandardOutput();
}
