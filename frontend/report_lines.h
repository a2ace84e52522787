// Results lines: what one report of an engine (text, report code) becomes
// in the results list, under the two display options. A virus name (code
// 2013) waits as the pending text for the report of its place (the 0x900
// family); system areas are named from strings 500 (boot sector), 501
// (partition sector) and 502 (main memory); the right column of a change
// is the string numbered by its code ("by code"). The window program's
// report callback and the command-line front end both build lines here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine_protocol.h"
#include "zekwin_ids.h"

constexpr std::size_t kResultsLineChars = 255;
constexpr std::size_t kRightColumnChars = 126;

struct ReportDisplayOptions {
  bool showNormalChanges = false;
  bool showExcludedFiles = false;
};

// The text of a 2013 report, kept for the next report.
struct ReportLineState {
  bool hasPending = false;
  char pending[kResultsLineChars + 1] = {};
};

enum class ReportOutcome {
  Record,   // code 1600: a comparison record, no line
  Pending,  // code 2013: the text waits for the next report
  Dropped,  // no line: not shown under the options, or the left column is empty
  Line,     // `line` holds the results line: left column, tab, right column
};

// Builds the line of one report; `line` takes kResultsLineChars + 1 bytes.
// Every report but 2013 uses up or drops the pending text. `leftLength`,
// when given, receives the length of the left column: the place of the
// separating tab (a name may hold tabs of its own).
ReportOutcome buildReportLine(ReportLineState& state, const char* text, std::uint16_t code,
                              const ReportDisplayOptions& options, char* line, std::size_t* leftLength = nullptr);

// The "by code" text: string `code`, or its decimal number when the string
// table has none.
std::string reportCodeText(std::uint16_t code);
// A system-area name with drive: "<<", the drive letter (the text's first
// character), ":\" and the string from its third character on, as
// "<<A:\Boot Sector>>".
std::string systemAreaName(std::uint16_t stringId, const char* text);
