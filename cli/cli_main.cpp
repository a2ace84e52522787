// zekwin-cli: the engines without windows, for scripted and scheduled use.
//   zekwin-cli [--prefix DIR] [--format tsv|json] [-q] [--no-summary] COMMAND [ARGS...]
// Results lines go to standard output, messages (and progress, on a
// terminal) to standard error. Exit status: 1 when a line was reported,
// otherwise 2 when a run stopped, did not do what it was asked to, or the
// command line was wrong, otherwise 0; 2 whenever standard output could not
// be written.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_help.h"
#include "cli_output.h"
#include "cli_session.h"
#include "dos.h"
#include "read_ahead_pool.h"
#include "run_report.h"

extern const std::uint8_t zek_DEFAULT_VNL[];
extern const std::size_t zek_DEFAULT_VNL_size;

// The commands. Each is a CliCommand defined in a file of its own
// (cli/<name>_command.cpp, cli/change_*.cpp); to add one, declare it here
// and list it in kCommands: one line each, nothing else changes.
extern const CliCommand kSearchCliCommand;
extern const CliCommand kVirusesCommand;
extern const CliCommand kChangeUpdateCommand;
extern const CliCommand kChangeAddCommand;
extern const CliCommand kChangeCheckCommand;
extern const CliCommand kChangeInfoCommand;
extern const CliCommand kChangeExcludeCommand;
extern const CliCommand kChangeIncludeCommand;
extern const CliCommand kChangeIgnoreCommand;
extern const CliCommand kChangeRestoreCommand;
extern const CliCommand kDrivesCommand;
extern const CliCommand kWhereCommand;

namespace {

const CliCommand* const kCommands[] = {
    &kSearchCliCommand,    &kVirusesCommand,       &kChangeUpdateCommand,  &kChangeAddCommand,
    &kChangeCheckCommand,  &kChangeInfoCommand,    &kChangeExcludeCommand, &kChangeIncludeCommand,
    &kChangeIgnoreCommand, &kChangeRestoreCommand, &kDrivesCommand,        &kWhereCommand,
};

// "help" is no command of the table: it runs before the prefix is made.
const CliCommand kHelpCommand = {
    "help", "help [COMMAND]", "shows the commands, or with a COMMAND its options", {}, nullptr};

const CliCommand* findCommand(std::string_view name) {
  for (const CliCommand* command : kCommands)
    if (name == command->name) return command;
  return nullptr;
}

// ZEKWIN_THREADS, when set, is the number of read-ahead threads: 1 to 256
// (the pool takes at most 16 of them). Anything else is a mistake the user
// should hear of, not a silent default.
bool threadsVariableValid() {
  const char* value = std::getenv("ZEKWIN_THREADS");
  if (value == nullptr) return true;
  const std::string_view text(value);
  unsigned long n = 0;
  bool digits = !text.empty() && text.size() <= 3;
  for (const char c : text) {
    if (c < '0' || c > '9')
      digits = false;
    else
      n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  if (digits && n >= 1 && n <= 256) return true;
  CliSession::showError("ZEKWIN_THREADS is '" + std::string(text) +
                        "': it must be a number of read-ahead threads from 1 to 256, or unset");
  return false;
}

// The options before the command, getopt_long's way; the command's name
// ends them ("+"). Answers the index of the command in `args`, -1 after an
// error, -2 when the program is done (help or version shown).
int parseLeadingOptions(std::vector<char*>& argv, std::string& prefix) {
  static const option kLeading[] = {
      {"prefix", required_argument, nullptr, 'p'}, {"format", required_argument, nullptr, 'f'},
      {"quiet", no_argument, nullptr, 'q'},        {"host-paths", no_argument, nullptr, 'H'},
      {"no-summary", no_argument, nullptr, 's'},   {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0},
  };
  const int argc = static_cast<int>(argv.size() - 1);
  optind = 0;
  opterr = 0;
  for (;;) {
    const int got = getopt_long(argc, argv.data(), "+:qhV", kLeading, nullptr);
    switch (got) {
      case -1: return optind;
      case 'p': prefix = optarg; break;
      case 'f': {
        CliFormat format = CliFormat::Tsv;
        if (!parseCliFormat(optarg, format))
          return CliSession::showError("unknown format '" + std::string(optarg) + "' (tsv or json)"), -1;
        setCliFormat(format);
        break;
      }
      case 'q': setCliQuiet(true); break;
      case 'H': setCliHostPaths(true); break;
      case 's': setCliSummary(false); break;
      case 'h': printHelp(stdout, kCommands); return -2;
      case 'V': printVersion(); return -2;
      case ':':
        CliSession::showError(std::string(argv[static_cast<std::size_t>(optind - 1)]) +
                              " needs a value (zekwin-cli --help lists the options)");
        return -1;
      default:
        CliSession::showError("unknown option " + std::string(argv[static_cast<std::size_t>(optind - 1)]) +
                              " (zekwin-cli --help lists the options)");
        return -1;
    }
  }
}

int runProgram(int argc, char** argv) {
  std::string program = "zekwin-cli";
  std::vector<char*> leading = {program.data()};
  leading.insert(leading.end(), argv + (argc > 0 ? 1 : 0), argv + argc);
  leading.push_back(nullptr);
  std::string prefix;
  const int at = parseLeadingOptions(leading, prefix);
  if (at == -2) return kExitClean;
  if (at < 0) return kExitStopped;
  const std::span<char* const> all(leading.data() + at, leading.size() - 1 - static_cast<std::size_t>(at));
  if (all.empty()) {
    printHelp(stderr, kCommands);
    return kExitStopped;
  }
  const std::string_view name = all[0];
  const std::span<char* const> rest = all.subspan(1);
  if (name == "help") {
    CliArguments helpArguments;
    if (!parseCliArguments(rest, kHelpCommand, helpArguments)) return kExitStopped;
    if (helpArguments.help) {
      printCommandHelp(stdout, kHelpCommand);
      return kExitClean;
    }
    if (helpArguments.operands.empty()) {
      printHelp(stdout, kCommands);
      return kExitClean;
    }
    if (helpArguments.operands.size() > 1) return CliSession::showError("help takes one COMMAND"), kExitStopped;
    const std::string& topic = helpArguments.operands[0];
    const CliCommand* command = topic == "help" ? &kHelpCommand : findCommand(topic);
    if (command == nullptr) return CliSession::showError("unknown command " + topic), kExitStopped;
    printCommandHelp(stdout, *command);
    return kExitClean;
  }
  const CliCommand* command = findCommand(name);
  if (command == nullptr) {
    CliSession::showError("unknown command " + std::string(name) + " (zekwin-cli help lists them)");
    return kExitStopped;
  }
  CliArguments arguments;
  if (!parseCliArguments(rest, *command, arguments)) return kExitStopped;
  if (arguments.help) {
    printCommandHelp(stdout, *command);
    return kExitClean;
  }

  if (!threadsVariableValid()) return kExitStopped;
  // One engine call per path, then the process ends: no watch of the host
  // directories is needed, and none is waited for at the end.
  dosWatchHostDirectories(false);
  // Without watches every call reads its listings: a worker reads them
  // ahead of the walk where the run may use more than one thread.
  dosStatAheadSetWorkers(readAheadWorkers() > 1 ? readAheadWorkers() - 1 : 0);
  std::string error;
  std::string_view defaultVnl(reinterpret_cast<const char*>(zek_DEFAULT_VNL), zek_DEFAULT_VNL_size);
  if (!dosStartup(prefix.empty() ? dosDefaultPrefix() : prefix, {{"C:\\ZEKWIN\\DEFAULT.VNL", defaultVnl}}, &error)) {
    CliSession::showError(error.empty() ? "the prefix cannot be made or read" : error);
    return kExitStopped;
  }
  for (const std::string& problem : dosDriveMapProblems()) CliSession::showError(problem);
  int status = command->run(arguments);
  dosShutdown();
  return status;
}

}  // namespace

// Whatever the command, what it wrote to standard output is checked last.
int main(int argc, char** argv) { return finishStandardOutput(runProgram(argc, argv)); }
