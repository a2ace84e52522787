// The window program's settings as zekwin-cli takes them, read through the
// shared reader of the settings file (frontend/settings_file.h): the same
// keys, defaults and completions, and the "Masks" list value, from which a
// run builds its mask table with fillMaskTableFromList.
#pragma once

#include <string>

#include "report_lines.h"
#include "settings_file.h"

struct CliSettings {
  bool completeCheck = true;
  ReportDisplayOptions display;
  std::string controlFile;  // DOS path, Windows-1252
  std::string virusIdFile;  // DOS path, Windows-1252
  std::string masks;        // the "Masks" list value
};

CliSettings loadCliSettings();
