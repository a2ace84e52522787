// zekwin-cli search: a virus search of each PATH, as a list run of the
// window program makes it: the virus ID file handed over with command 19,
// then one engine call per path, stopping at the first run that stops.
#include <cstring>
#include <string>
#include <vector>

#include "ansi.h"
#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_option_help.h"
#include "cli_paths.h"
#include "cli_session.h"
#include "cli_settings.h"
#include "run_report.h"
#include "virus_engine.h"

namespace {

int searchRun(const CliArguments& args) {
  CliSettings settings = loadCliSettings();
  bool complete = settings.completeCheck;
  std::string vnlArgument, masksArgument;
  bool masksGiven = false;
  for (const auto& [option, value] : args.options) {
    if (option == "--complete") complete = true;
    else if (option == "--quick") complete = false;
    else if (option == "--vnl") vnlArgument = value;
    else if (option == "--masks") masksArgument = value, masksGiven = true;
  }
  const std::vector<std::string>& pathArguments = args.operands;
  if (pathArguments.empty()) {
    CliSession::showError("search needs at least one PATH");
    return kExitStopped;
  }

  std::string error;
  std::string virusIdFile = settings.virusIdFile;
  if (!vnlArgument.empty() && !commandLineDosPath(vnlArgument, virusIdFile, error)) {
    CliSession::showError(error);
    return kExitStopped;
  }
  std::vector<std::string> paths;
  for (const std::string& argument : pathArguments) {
    std::string dosPath;
    if (!commandLineDosPath(argument, dosPath, error)) {
      CliSession::showError(error);
      return kExitStopped;
    }
    paths.push_back(dosPath);
  }

  std::uint8_t masks[kMaskTableBytes];
  std::size_t maskCount = 0;
  if (masksGiven) {
    std::string list = AnsiUpper(utf8ToAnsiLossy(masksArgument));
    // Parentheses mean the "Masks" syntax: only those masks are selected.
    maskCount = fillMaskTableFromList(list, !listHasSelection(list), masks);
  } else {
    maskCount = fillMaskTableFromList(settings.masks, false, masks);
  }
  if (maskCount == 0) {
    CliSession::showError("no extension mask is selected: nothing to search (see --masks)");
    return kExitStopped;
  }

  CliSession session(settings.display);
  const std::uint8_t noMasks[kMaskTableBytes] = {};
  virusEngineEntry(kVirusCommandSetIdFile, virusIdFile.c_str(), "", noMasks);
  const std::uint16_t command = complete ? kVirusCommandCompleteSearch : kVirusCommandQuickSearch;
  bool stopped = false;
  for (const std::string& path : paths) {
    const bool runStopped = virusEngineEntry(command, settings.controlFile.c_str(), path.c_str(), masks) != 0;
    session.afterEngineCall();
    if (runStopped || session.cancelled()) {
      stopped = true;
      break;
    }
  }
  session.printLines();
  session.warnAboutLeftOut();
  if (!session.lines().empty()) return kExitFound;
  return stopped ? kExitStopped : kExitClean;
}

int runSearch(const CliArguments& args) { return runWithReport(args, "search", "searched", searchRun); }

const CliOptionHelp kSearchOptions[] = {
    {"--complete", "read every file whole (default: Complete Check of the settings)"},
    {"--quick", "read only where a virus sits in a program: its start and its entry point"},
    kHelpVnl,
    kHelpMasks,
    kHelpMetrics,
};

}  // namespace

extern const CliCommand kSearchCliCommand = {
    "search", "search [--complete|--quick] [--vnl FILE] [--masks LIST] [--metrics FILE] PATH...",
    "searches the files of each PATH, and a drive's partition and boot sectors, for the known viruses",
    kSearchOptions, runSearch};
