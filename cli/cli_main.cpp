// zekwin-cli: the engines without windows, for scripted and scheduled use.
//   zekwin-cli [--prefix DIR] [--format tsv|json] COMMAND [ARGS...]
// Results lines go to standard output, messages (and progress, on a
// terminal) to standard error. Exit status: 1 when a line was reported,
// otherwise 2 when a run stopped, did not do what it was asked to, or the
// command line was wrong, otherwise 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli_command.h"
#include "cli_help.h"
#include "cli_output.h"
#include "cli_session.h"
#include "dos.h"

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

namespace {

const CliCommand* const kCommands[] = {
    &kSearchCliCommand,
    &kVirusesCommand,
    &kChangeUpdateCommand,
    &kChangeAddCommand,
    &kChangeCheckCommand,
    &kChangeInfoCommand,
    &kChangeExcludeCommand,
    &kChangeIncludeCommand,
    &kChangeIgnoreCommand,
    &kChangeRestoreCommand,
    &kDrivesCommand,
};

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
    if (c < '0' || c > '9') digits = false;
    else n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  if (digits && n >= 1 && n <= 256) return true;
  CliSession::showError("ZEKWIN_THREADS is '" + std::string(text) +
                        "': it must be a number of read-ahead threads from 1 to 256, or unset");
  return false;
}

bool isHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

bool chooseFormat(std::string_view value) {
  CliFormat format = CliFormat::Tsv;
  if (!parseCliFormat(value, format))
    return CliSession::showError("unknown format '" + std::string(value) + "' (tsv or json)"), false;
  setCliFormat(format);
  return true;
}

// Takes "--format VALUE" or "--format=VALUE" at args[i], if it is there:
// answers how many arguments it took (0: none there), -1 after an error.
int takeFormat(const std::vector<char*>& args, std::size_t i) {
  const std::string_view arg = args[i];
  if (arg.starts_with("--format=")) return chooseFormat(arg.substr(9)) ? 1 : -1;
  if (arg != "--format") return 0;
  if (i + 1 >= args.size()) return CliSession::showError("--format needs tsv or json"), -1;
  return chooseFormat(args[i + 1]) ? 2 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<char*> all(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string prefix;
  std::size_t at = 0;
  while (at < all.size()) {
    const std::string_view arg = all[at];
    if (arg == "--prefix") {
      if (at + 1 >= all.size()) return CliSession::showError("--prefix needs a directory"), kExitStopped;
      prefix = all[at + 1];
      at += 2;
    } else if (arg.starts_with("--prefix=")) {
      prefix = std::string(arg.substr(9));
      ++at;
    } else if (const int taken = takeFormat(all, at); taken != 0) {
      if (taken < 0) return kExitStopped;
      at += static_cast<std::size_t>(taken);
    } else if (isHelp(arg)) {
      printHelp(stdout, kCommands);
      return kExitClean;
    } else if (arg == "--version") {
      printVersion();
      return kExitClean;
    } else if (arg.size() > 1 && arg[0] == '-') {
      CliSession::showError("unknown option " + std::string(arg) + " (zekwin-cli help lists them)");
      return kExitStopped;
    } else {
      break;
    }
  }
  if (at >= all.size()) {
    printHelp(stderr, kCommands);
    return kExitStopped;
  }
  // --format may also follow the command (before a "--").
  std::vector<char*> args;
  for (std::size_t i = at + 1; i < all.size(); ++i) {
    if (std::string_view(all[i]) == "--") {
      args.insert(args.end(), all.begin() + static_cast<std::ptrdiff_t>(i), all.end());
      break;
    }
    const int taken = takeFormat(all, i);
    if (taken < 0) return kExitStopped;
    if (taken == 0) args.push_back(all[i]);
    else i += static_cast<std::size_t>(taken - 1);
  }
  std::span<char*> rest(args);
  const std::string_view name = all[at];
  if (name == "help") {
    if (rest.empty()) {
      printHelp(stdout, kCommands);
      return kExitClean;
    }
    const CliCommand* command = findCommand(rest[0]);
    if (command == nullptr) return CliSession::showError("unknown command " + std::string(rest[0])), kExitStopped;
    printCommandHelp(stdout, *command);
    return kExitClean;
  }
  const CliCommand* command = findCommand(name);
  if (command == nullptr) {
    CliSession::showError("unknown command " + std::string(name) + " (zekwin-cli help lists them)");
    return kExitStopped;
  }
  for (char* arg : rest) {
    if (std::string_view(arg) == "--") break;
    if (isHelp(arg)) {
      printCommandHelp(stdout, *command);
      return kExitClean;
    }
  }

  if (!threadsVariableValid()) return kExitStopped;
  std::string error;
  std::string_view defaultVnl(reinterpret_cast<const char*>(zek_DEFAULT_VNL), zek_DEFAULT_VNL_size);
  if (!dosStartup(prefix.empty() ? dosDefaultPrefix() : prefix, {{"C:\\ZEKWIN\\DEFAULT.VNL", defaultVnl}}, &error)) {
    CliSession::showError(error.empty() ? "the prefix cannot be made or read" : error);
    return kExitStopped;
  }
  for (const std::string& problem : dosDriveMapProblems()) CliSession::showError(problem);
  int status = command->run(rest);
  dosShutdown();
  return status;
}
