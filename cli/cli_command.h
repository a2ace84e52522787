// A command of zekwin-cli: its name, its usage line, one line on what it
// does, one line per option (which are also the options it takes), and the
// function that runs it with the parsed arguments after the command name.
// The function answers the exit status.
#pragma once

#include <span>

struct CliArguments;

struct CliOptionHelp {
  const char* name;  // as typed, with its value: "--control FILE"
  const char* text;  // what it does, one line
};

struct CliCommand {
  const char* name;
  const char* usage;    // after "zekwin-cli [OPTIONS] "
  const char* summary;  // what the command does, one line
  std::span<const CliOptionHelp> options;
  int (*run)(const CliArguments& args);
};

// Exit status of every command.
enum : int {
  kExitClean = 0,    // ran to its end, nothing reported
  kExitFound = 1,    // at least one results line
  kExitStopped = 2,  // a run stopped (an error, Ctrl-C), wrote nothing it was asked to, or the command line was wrong
};
