// The report of a run of search, update, add or check: its figures (what
// the engines visited and read, the results lines by kind, what was left
// out by reason, the time it took), printed as a summary on standard error
// after the run, unless --quiet or --no-summary, and written with
// --metrics FILE as the Prometheus text format for node_exporter's textfile
// collector.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine_figures.h"
#include "left_out_warning.h"

struct CliArguments;

// What the command under way did; CliSession adds each engine call's
// figures and left-out entries, and its results lines by kind.
struct CliRunRecord {
  const char* command = "";
  const char* filesDone = "searched";  // what was done to the files: "searched", "recorded", "compared"
  EngineRunFigures figures;
  std::map<std::string, std::uint64_t> results;  // by kind (reportKind)
  LeftOutTally leftOut;
  // Disk images the run went through (a hard disk's partitions count as
  // one image) and those it passed over; shown when there were any.
  std::uint32_t imagesDone = 0;
  std::uint32_t imagesPassedOver = 0;
  std::uint32_t engineCalls = 0;
  double seconds = 0;
  double endTime = 0;  // seconds since 1970
  int exitStatus = 0;
};

// The record of the command under way (an empty one outside runWithReport).
CliRunRecord& cliRunRecord();

// Runs `body` as the run of `command` ("search", "update", "add", "check")
// and reports it: the summary, then the metrics file of --metrics. Answers
// the exit status, which a metrics file that cannot be written makes 2.
int runWithReport(const CliArguments& args, const char* command, const char* filesDone,
                  int (*body)(const CliArguments& args));

// One left-out reason: its words in the summary, its label in the metrics,
// how many entries it counts.
struct LeftOutReasonCount {
  const char* words;
  const char* label;
  std::uint64_t count;
};
std::vector<LeftOutReasonCount> leftOutByReason(const LeftOutTally& tally);

// The summary's lines (UTF-8), as printed on standard error.
std::vector<std::string> runSummaryLines(const CliRunRecord& record);

// --no-summary: the run option that leaves the summary out.
bool cliSummary();
void setCliSummary(bool shown);
