/*
 * Wraps a command's run: it resets one record for the process, times the command, then turns the
 * record into the summary on standard error and, with --metrics, into a file. The running command
 * reaches the same record through cliRunRecord(), so its figures must be in place before it
 * returns. Both outputs take their counts of left-out entries from leftOutByReason().
 */
#include "run_report.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_output.h"
#include "cli_session.h"
#include "run_metrics.h"

namespace {

CliRunRecord record;
bool summaryShown = true;

// The exact count, then a scaled form from 1024 up: 1536 gives "1536 (1.5 KiB)". TiB is the last
// unit, so larger values just grow in it.
std::string bytesText(std::uint64_t bytes) {
  std::string text = std::to_string(bytes);
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  const char* unit = nullptr;
  for (const char* next : kUnits) {
    if (value < 1024) break;
    value /= 1024;
    unit = next;
  }
  if (unit != nullptr) {
    char scaled[32];
    std::snprintf(scaled, sizeof scaled, " (%.1f %s)", value, unit);
    text += scaled;
  }
  return text;
}

}  // namespace

CliRunRecord& cliRunRecord() { return record; }

bool cliSummary() { return summaryShown && !cliQuiet(); }
void setCliSummary(bool shown) { summaryShown = shown; }

// Gives a row for every reason in the table, zero counts included, so the summary and the metrics
// keep the same rows from run to run. `words` goes to the summary; `label` becomes a metrics label
// value, and changing it starts a new time series.
std::vector<LeftOutReasonCount> leftOutByReason(const LeftOutTally& tally) {
  // In the order of the warning after the run.
  static constexpr struct {
    DosLeftOutReason reason;
    const char* words;
    const char* label;
  } kReasons[] = {
      {DosLeftOutReason::kUnreadable, "unreadable", "unreadable"},
      {DosLeftOutReason::kArchiveBound, "past bounds", "archive_bound"},
      {DosLeftOutReason::kDamagedImage, "damaged image", "damaged_image"},
      {DosLeftOutReason::kNoDosName, "no DOS name", "no_dos_name"},
      {DosLeftOutReason::kVanished, "vanished", "vanished"},
      {DosLeftOutReason::kNotAFile, "not a file", "not_a_file"},
      {DosLeftOutReason::kTooDeep, "too deep", "too_deep"},
  };
  static_assert(std::size(kReasons) == kDosLeftOutReasons, "every reason has its words");
  std::vector<LeftOutReasonCount> counts;
  for (const auto& reason : kReasons)
    counts.push_back({reason.words, reason.label, tally.groups[reason.reason].entries.size()});
  return counts;
}

std::vector<std::string> runSummaryLines(const CliRunRecord& run) {
  std::uint64_t results = 0;
  for (const auto& [kind, count] : run.results) results += count;
  std::vector<std::pair<std::string, std::string>> rows = {
      {std::string("files ") + run.filesDone, std::to_string(run.figures.files)},
      {"directories entered", std::to_string(run.figures.directories)},
      {"bytes read", bytesText(run.figures.bytesRead)},
      {"results", std::to_string(results)},
  };
  // Image rows appear only when the run met images, and then come first.
  if (run.imagesDone != 0 || run.imagesPassedOver != 0) {
    rows.insert(rows.begin(), {{std::string("disk images ") + run.filesDone, std::to_string(run.imagesDone)},
                               {"disk images passed over", std::to_string(run.imagesPassedOver)}});
  }
  for (const LeftOutReasonCount& reason : leftOutByReason(run.leftOut))
    rows.emplace_back(std::string("left out, ") + reason.words, std::to_string(reason.count));
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f s", run.seconds);
  rows.emplace_back("time", seconds);

  // Values line up two spaces after the longest name: at a width of 23, "time" is followed by 21
  // spaces.
  std::size_t width = 0;
  for (const auto& [name, value] : rows) width = std::max(width, name.size());
  std::vector<std::string> lines = {std::string("summary of the ") + run.command + ":"};
  for (const auto& [name, value] : rows)
    lines.push_back("  " + name + std::string(width - name.size() + 2, ' ') + value);
  return lines;
}

// Returns the status of `body`, except that a bad --metrics value or a metrics file that can't be
// written gives kExitStopped. The record keeps the `command` pointer, not a copy, so the text must
// outlive the run.
int runWithReport(const CliArguments& args, const char* command, const char* filesDone,
                  int (*body)(const CliArguments& args)) {
  std::string metricsPath;
  if (const std::string* given = args.value("--metrics")) {
    if (given->empty()) return CliSession::showError("--metrics needs a FILE"), kExitStopped;
    std::error_code failed;
    // Made absolute before `body` runs, so a change of working directory during the run does not
    // move the file.
    metricsPath = std::filesystem::absolute(*given, failed).string();
    if (failed) return CliSession::showError("--metrics " + *given + ": " + failed.message()), kExitStopped;
  }
  // Clears the figures of an earlier run; it must come before `body`, which adds to the record.
  record = CliRunRecord{};
  record.command = command;
  record.filesDone = filesDone;
  const auto start = std::chrono::steady_clock::now();
  int status = body(args);
  // The duration comes from the steady clock, which setting the system time does not disturb; the
  // end time needs the calendar clock.
  record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  record.endTime = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Stored before metricsText() reads it. A failed metrics write changes only the returned status,
  // not the record.
  record.exitStatus = status;

  // A run that never reached an engine (a mistake of the command line) has
  // nothing to sum up; its metrics still tell of the failure.
  if (cliSummary() && record.engineCalls != 0) {
    const std::vector<std::string> lines = runSummaryLines(record);
    writeStandardErrorLines("", lines);
  }
  if (!metricsPath.empty()) {
    std::string error;
    if (!replaceFileWhole(metricsPath, metricsText(record), error)) {
      CliSession::showError("metrics file " + metricsPath + " not written: " + error);
      status = kExitStopped;
    }
  }
  return status;
}
