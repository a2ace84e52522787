// What the results window's actions take from the program around them: the
// change-detection engine with the program's callbacks, the progress
// callback with its busy display, the message-box routine, the end of an
// action's busy display, the program's state that the actions read, and the
// file selection library's three routines. The program fills the table at
// start-up; an empty entry makes the action that needs it do nothing.
#pragma once

#include <cstdint>

#include "windef.h"

struct ResultsServices {
  // The change-detection engine: command, control file, path, fourth
  // argument (a mask table, or a pointer to a 32-bit flags value). 0 to go on.
  std::uint16_t (*callChangeEngine)(std::uint16_t command, const char* controlPath, const char* path,
                                    const void* fourth) = nullptr;
  // The progress callback; 0: stop.
  WORD (*progress)(LPCSTR text, std::int32_t done, std::int32_t total) = nullptr;
  // The message-box routine: 1 Yes, 2 No, 3 Cancel, 0 nothing shown.
  WORD (*showMessage)(WORD number) = nullptr;
  // The end of an action's display: the pie reset, the owner enabled, the
  // busy window closed with IDOK.
  void (*closeBusyWindow)() = nullptr;
  // The busy text of the next busy window (`busyTextId`).
  void (*setBusyText)(std::uint16_t id) = nullptr;
  // The control file of the last engine run, the named control file, the
  // virus ID file, and the add command that Complete Check chooses.
  const char* (*currentControlFile)() = nullptr;
  const char* (*controlFilePath)() = nullptr;
  const char* (*virusIdFilePath)() = nullptr;
  std::uint16_t (*addCommand)() = nullptr;
};

extern ResultsServices resultsServices;
