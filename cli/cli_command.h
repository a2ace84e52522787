// A command of zekwin-cli: its name, its usage line and the function that
// runs it with the arguments after the command name. The function answers
// the exit status.
#pragma once

#include <span>

struct CliCommand {
  const char* name;
  const char* usage;  // after "zekwin-cli [--prefix DIR] "
  int (*run)(std::span<char*> args);
};

// Exit status of every command.
enum : int {
  kExitClean = 0,     // ran to its end, nothing reported
  kExitFound = 1,     // at least one results line
  kExitStopped = 2,   // a run stopped (an error, Ctrl-C) or the command line was wrong
};
