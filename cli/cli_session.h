// One run of zekwin-cli as the engines see it: the callbacks registered for
// the engines, the results list they fill (sorted, a line not added when
// one already there begins with it), messages and progress on standard
// error, Ctrl-C as Cancel, and the one lent block.
#pragma once

#include <string>
#include <vector>

#include "left_out_warning.h"
#include "report_lines.h"

class CliSession {
 public:
  explicit CliSession(const ReportDisplayOptions& display);
  ~CliSession();
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  // The results lines in list order (Windows-1252).
  const std::vector<std::string>& lines() const { return lines_; }
  // Prints the lines, UTF-8, one each, to standard output.
  void printLines() const;
  // Shows message `id` on standard error as its text.
  static void showMessage(unsigned id);
  // Prints an error of the front end itself on standard error.
  static void showError(const std::string& utf8Text);
  bool cancelled() const;
  // Takes in what the engine call just made left out for DOS's limits.
  void afterEngineCall() { tallyLeftOut(leftOut_); }
  // The warning about entries too deep for DOS paths, when there were any.
  void warnAboutLeftOut() const;

 private:
  void addLine(const char* line);
  std::uint16_t report(const char* text, std::uint16_t code);
  std::uint16_t progress(const char* text, std::int32_t done, std::int32_t total);
  void* lend();
  void takeBack(void* block);
  void endProgressLine();

  LeftOutTally leftOut_;
  ReportDisplayOptions display_;
  ReportLineState reportState_;
  std::vector<std::string> lines_;
  bool terminal_ = false;
  bool progressShown_ = false;
  std::string progressPath_;
  long long lastDraw_ = 0;
  unsigned short lentBlock_ = 0;
};
