// One run of zekwin-cli as the engines see it: the callbacks registered for
// the engines, the results list they fill (sorted, a line not added when
// one already there begins with it), messages and a progress bar on
// standard error (the bar only on a terminal), Ctrl-C as Cancel, and the
// one lent block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "left_out_warning.h"
#include "lent_block.h"
#include "report_lines.h"
#include "result_lines.h"

class CliSession {
 public:
  // `kind` names the lines in JSON output; null takes it from each code.
  explicit CliSession(const ReportDisplayOptions& display, const char* kind = nullptr);
  ~CliSession();
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  // The results lines in list order.
  const CliResultLines& lines() const { return lines_; }
  // Clears the progress bar and prints the lines, in the chosen format, to
  // standard output.
  void printLines();
  // Forgets the lines printed (a run that prints as it goes).
  void forgetLines() { lines_.clear(); }
  // Shows message `id` on standard error as its text.
  static void showMessage(unsigned id);
  // Prints an error of the front end itself on standard error.
  static void showError(const std::string& utf8Text);
  // The same over several lines, the later ones without the program's name.
  static void showErrorLines(const std::vector<std::string>& utf8Lines);
  // Prints a note of the front end on standard error (what a run did:
  // "control file ...: 150 files recorded"), which --quiet drops.
  static void showNote(const std::string& utf8Text);
  bool cancelled() const;
  // Takes in what the engine call just made left out, and its figures for
  // the run's report.
  void afterEngineCall();
  // Images of a collection: the progress line shows image `index` (from 0)
  // of `count` as "NAME::\PATH" and its percentage over all of them;
  // `count` 0 shows the engine's progress as it is.
  void setProgressImage(std::size_t index, std::size_t count, const std::string& utf8Name);
  // Counts a disk image (or partition, as named) that could not be made a
  // drive as left out, in the warning and in the run's report.
  void leaveOutImage(const std::string& name);
  // Counts a file or folder of a collection that could not be read as
  // left out, in the warning and in the run's report.
  void leaveOutUnreadable(const DosLeftOutEntry& entry);
  // The warning about the entries left out, when there were any.
  void warnAboutLeftOut() const;
  // True when entries were left out that make the exit status 2 unless
  // something was found (left_out_warning.h).
  bool leftOutFailed() const { return leftOut_.failed(); }

 private:
  void addLine(const char* line, std::uint16_t code, std::size_t leftLength);
  std::uint16_t report(const char* text, std::uint16_t code);
  std::uint16_t progress(const char* text, std::int32_t done, std::int32_t total);
  void* lend();
  void takeBack(void* block);
  static void endProgressLine();

  LeftOutTally leftOut_;
  ReportDisplayOptions display_;
  ReportLineState reportState_;
  const char* kind_;
  CliResultLines lines_;
  bool terminal_ = false;
  std::string progressPath_;
  std::size_t progressImage_ = 0, progressImages_ = 0;
  std::string progressImageName_;  // Windows-1252
  long long lastDraw_ = 0;
  LentBlock lent_;
};
