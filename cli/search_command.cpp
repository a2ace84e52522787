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
#include "message_kind.h"
#include "run_report.h"
#include "virus_engine.h"
#include "zekwin_ids.h"

namespace {

// Once per run: the records of the virus ID file that the searches left out.
void warnAboutVirusIdLeftOut() {
  const std::string leftOut = virusEngineTakeLeftOutText();
  if (leftOut.empty()) return;
  MessageKind message;
  const std::string text = lookupMessage(kMsgVirusIdLeftOut, message) ? ansiToUtf8(message.text) : std::string();
  CliSession::showError("warning: " + text + "\n  " + ansiToUtf8(leftOut));
}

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
  if (!vnlArgument.empty() && !commandLineDosPath(vnlArgument, virusIdFile, error, PathUse::Search)) {
    CliSession::showError(error);
    return kExitStopped;
  }
  // A path that cannot be searched is named; the others are still searched,
  // and the run ends as stopped unless something was found.
  std::vector<std::string> paths;
  bool pathRefused = false;
  for (const std::string& argument : pathArguments) {
    std::string dosPath;
    if (!commandLineDosPath(argument, dosPath, error, PathUse::Search)) {
      CliSession::showError(error);
      pathRefused = true;
      continue;
    }
    paths.push_back(dosPath);
  }
  if (paths.empty()) return kExitStopped;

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
      // After 3333: where in the file, and why.
      if (const std::string fault = virusEngineLoadFaultText(); !fault.empty()) CliSession::showError(ansiToUtf8(fault));
      break;
    }
  }
  session.printLines();
  session.warnAboutLeftOut();
  warnAboutVirusIdLeftOut();
  if (!session.lines().empty()) return kExitFound;
  return stopped || pathRefused || session.leftOutFailed() ? kExitStopped : kExitClean;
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
