// The command line after a command's name, parsed by one rule for every
// command (getopt_long's): "--name=value" and "--name value", options and
// operands in any order, "--" ends the options. The options a command takes
// are those its help lists (a name that begins with "--"; a value when the
// help shows one, "--control FILE"), so that the help and the parser cannot
// disagree; every command also takes the run options (--format, -q/--quiet,
// --no-summary, --host-paths) and -h/--help.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli_command.h"

struct CliArguments {
  std::vector<std::pair<std::string, std::string>> options;  // "--control", "C:\X.ZEK" in the order given
  std::vector<std::string> operands;
  bool help = false;  // -h or --help: show the command's help and do nothing else

  bool has(std::string_view name) const;
  // The value of the last `name` given, or null.
  const std::string* value(std::string_view name) const;
};

// Parses `args` for `command`. False after naming what is wrong (an option
// the command does not take, with the command; a value missing).
bool parseCliArguments(std::span<char* const> args, const CliCommand& command, CliArguments& out);

// The run options, shared by the commands: what they are set to.
bool cliQuiet();
void setCliQuiet(bool quiet);
