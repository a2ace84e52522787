// zekwin-cli: the engines without windows, for scripted and scheduled use.
//   zekwin-cli [--prefix DIR] COMMAND [ARGS...]
// Results lines go to standard output, messages (and progress, on a
// terminal) to standard error. Exit status: 1 when a line was reported,
// otherwise 2 when a run stopped or the command line was wrong, otherwise 0.
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "cli_command.h"
#include "cli_session.h"
#include "dos.h"

extern const std::uint8_t zek_DEFAULT_VNL[];
extern const std::size_t zek_DEFAULT_VNL_size;

// The commands. Each is a CliCommand defined in a file of its own
// (cli/<name>_command.cpp, cli/change_*.cpp); to add one, declare it here
// and list it in kCommands: one line each, nothing else changes.
extern const CliCommand kSearchCommand;
extern const CliCommand kVirusesCommand;
extern const CliCommand kChangeUpdateCommand;
extern const CliCommand kChangeAddCommand;
extern const CliCommand kChangeCheckCommand;
extern const CliCommand kChangeInfoCommand;
extern const CliCommand kChangeExcludeCommand;
extern const CliCommand kChangeIncludeCommand;
extern const CliCommand kChangeIgnoreCommand;
extern const CliCommand kChangeRestoreCommand;

namespace {

const CliCommand* const kCommands[] = {
    &kSearchCommand,
    &kVirusesCommand,
    &kChangeUpdateCommand,
    &kChangeAddCommand,
    &kChangeCheckCommand,
    &kChangeInfoCommand,
    &kChangeExcludeCommand,
    &kChangeIncludeCommand,
    &kChangeIgnoreCommand,
    &kChangeRestoreCommand,
};

void printUsage(std::FILE* out) {
  std::fprintf(out, "usage:\n");
  for (const CliCommand* command : kCommands)
    std::fprintf(out, "  zekwin-cli [--prefix DIR] %s\n", command->usage);
}

}  // namespace

int main(int argc, char** argv) {
  std::span<char*> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  std::string prefix;
  while (!args.empty()) {
    std::string_view arg = args[0];
    if (arg == "--prefix" && args.size() >= 2) {
      prefix = args[1];
      args = args.subspan(2);
    } else if (arg.starts_with("--prefix=")) {
      prefix = std::string(arg.substr(9));
      args = args.subspan(1);
    } else if (arg == "--help" || arg == "-h") {
      printUsage(stdout);
      return kExitClean;
    } else {
      break;
    }
  }
  if (args.empty()) {
    printUsage(stderr);
    return kExitStopped;
  }
  const CliCommand* command = nullptr;
  for (const CliCommand* candidate : kCommands)
    if (std::strcmp(candidate->name, args[0]) == 0) command = candidate;
  if (command == nullptr) {
    CliSession::showError(std::string("unknown command ") + args[0]);
    printUsage(stderr);
    return kExitStopped;
  }

  std::string error;
  std::string_view defaultVnl(reinterpret_cast<const char*>(zek_DEFAULT_VNL), zek_DEFAULT_VNL_size);
  if (!dosStartup(prefix.empty() ? dosDefaultPrefix() : prefix, {{"C:\\ZEKWIN\\DEFAULT.VNL", defaultVnl}}, &error)) {
    CliSession::showError(error.empty() ? "the prefix cannot be made or read" : error);
    return kExitStopped;
  }
  for (const std::string& problem : dosDriveMapProblems()) CliSession::showError(problem);
  int status = command->run(args.subspan(1));
  dosShutdown();
  return status;
}
