// The window program's settings as zekwin-cli takes them: ZEKWIN.INI in the
// prefix's Windows directory, section ZEKWIN, with the same defaults and
// completions, and the mask table built from a "Masks" value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "report_lines.h"

struct CliSettings {
  bool completeCheck = true;
  ReportDisplayOptions display;
  std::string controlFile;   // DOS path, Windows-1252
  std::string virusIdFile;   // DOS path, Windows-1252
  std::string masks;         // the "Masks" list value
};

CliSettings loadCliSettings();

// Fills `table` (kMaskTableBytes) from a list value: entries separated by
// spaces; with `allSelected` every entry counts, otherwise only entries in
// parentheses. Entries of 12 or more characters are passed over; at most 50.
// Answers the number of masks in the table.
std::size_t fillMaskTableFromList(std::string_view value, bool allSelected, std::uint8_t* table);
