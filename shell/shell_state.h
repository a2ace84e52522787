// The process-wide state of the window program: its windows, the current
// mode and options, the two file paths with their masks, the engine command
// codes, and the enabling state of the main dialog. One instance for the
// whole run; every procedure of the shell reads and writes it directly.
#pragma once

#include <cstdint>

#include "engine_protocol.h"
#include "program_services.h"
#include "windef.h"
#include "zekwin_ids.h"

// Marks an enabling flag as not yet evaluated, so that the first evaluation
// always counts as a change; the value 4711 is the program's convention.
constexpr std::int16_t kNotEvaluated = 4711;

struct ShellState {
  HINSTANCE instance = 0;
  HWND mainWindow = 0;
  HWND mainDialog = 0;
  HWND resultsWindow = 0;
  HWND busyWindow = 0;
  HMENU mainMenu = 0;
  HICON mainIcon = 0;

  std::int16_t advancedMode = 1;
  std::int16_t completeCheck = 0;
  std::int16_t showNormalChanges = 0;
  std::int16_t showExcludedFiles = 0;
  std::int16_t progressDisplay = 1;

  char controlFilePath[kPathBytes] = {};
  char controlFileMask[13] = {};
  char virusIdFilePath[kPathBytes] = {};
  char virusIdFileMask[13] = {};

  // The engine command codes of the runs, chosen by Complete Check.
  std::uint16_t searchCommand = kVirusCommandQuickSearch;
  std::uint16_t updateCommand = kChangeUpdate;
  std::uint16_t addCommand = kChangeAdd;
  std::uint16_t checkCommand = kChangeCheck;
  std::uint16_t busyTextId = kStringBusySearch;
  std::uint16_t resultsTitleId = 0;

  std::int16_t masksSelected = kNotEvaluated;
  std::int16_t listHasSelection = kNotEvaluated;
  std::int16_t controlFileNamed = kNotEvaluated;
  std::int16_t virusIdFileNamed = kNotEvaluated;
  std::int16_t controlFileExists = kNotEvaluated;
};

extern ShellState shell;

// Puts the state back to its values at program start (tests run the program
// more than once in one process).
void resetShellState();

// Sets the four command codes from `completeCheck`.
void setCommandCodes();
