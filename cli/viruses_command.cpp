// zekwin-cli viruses: the numbered list of every virus of the virus ID file,
// the records that a search does not load marked; with --check, the faults
// of the file instead, one line each.
#include <nlohmann/json.hpp>
#include <string>

#include "ansi.h"
#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_option_help.h"
#include "cli_output.h"
#include "cli_paths.h"
#include "cli_session.h"
#include "cli_settings.h"
#include "dos.h"
#include "resources.h"
#include "virus_id_faults.h"
#include "virus_id_file.h"
#include "virus_id_readers.h"
#include "zekwin_ids.h"

namespace {

// One line of the check: "FILE:LINE: what is wrong", or its JSON object.
void printCheckLine(const std::string& shownPath, std::uint32_t line, const std::string& text,
                    const std::string& reason, const char* kind) {
  if (cliFormat() == CliFormat::Tsv) {
    writeStandardOutput(plainTextField(ansiToUtf8(text)) + "\n");
    return;
  }
  nlohmann::ordered_json object;
  object["path"] = shownPath;
  object["line"] = line == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(line);
  object["text"] = ansiToUtf8(reason);
  object["kind"] = kind;
  printJsonLine(object);
}

// Every fault of the file, and the records a search would leave out: exit
// status 2 when there is any, 0 when the file is sound. `shownPath` (UTF-8)
// names the file in the JSON objects.
int checkFile(const std::string& dosPath, const std::string& shownPath) {
  VirusIdCheck check;
  if (!checkVirusIdFile(dosPath.c_str(), check)) {
    CliSession::showMessage(kMessageVirusIdCannotOpen);
    return kExitStopped;
  }
  for (const VirusIdFault& fault : check.faults)
    printCheckLine(shownPath, fault.line, virusIdFaultText(dosPath, fault), virusIdFaultReason(fault), "fault");
  const bool leftOut = check.leftOut.count > 0 || check.leftOut.atLeast;
  if (leftOut)
    printCheckLine(shownPath, check.leftOut.count > 0 ? check.leftOut.firstLine : 0,
                   virusIdLeftOutText(dosPath, check.leftOut), virusIdLeftOutReason(check.leftOut), "left-out");
  flushStandardOutput();
  return check.faults.empty() && !leftOut ? kExitClean : kExitStopped;
}

int runViruses(const CliArguments& args) {
  CliSettings settings = loadCliSettings();
  std::string virusIdFile = settings.virusIdFile;
  const bool check = args.has("--check");
  // --check takes one FILE; the list none.
  if (args.operands.size() > (check ? 1u : 0u)) {
    CliSession::showError("viruses takes no PATH: unknown argument " + args.operands[check ? 1 : 0]);
    return kExitStopped;
  }
  const std::string* given = check && !args.operands.empty() ? &args.operands[0] : args.value("--vnl");
  std::string shownPath;
  if (given != nullptr) {
    // Read as a search reads it: a file outside the drive map through a
    // drive made for this run, named then as it was given.
    std::string error;
    if (commandLineDosPath(*given, virusIdFile, error)) {
      shownPath = ansiToUtf8(virusIdFile);
    } else if (commandLineDosPath(*given, virusIdFile, error, PathUse::Search)) {
      shownPath = *given;
    } else {
      CliSession::showError(error);
      return kExitStopped;
    }
  } else {
    shownPath = ansiToUtf8(virusIdFile);
  }
  if (check) return checkFile(virusIdFile, shownPath);
  // The lister itself lists nothing for a file it cannot open; say why here.
  DosResult probe = dosOpen(virusIdFile.c_str(), kDosOpenRead);
  if (probe.carry) {
    CliSession::showMessage(kMessageVirusIdCannotOpen);
    return kExitStopped;
  }
  dosClose(probe.value);

  CliSession session(settings.display, kKindSignature);
  const std::string mark = zekwinString(kStringNotSearched);
  listAllViruses(virusIdFile.c_str(), mark.c_str());
  session.printLines();
  // A list is no finding: listing it is what was asked for.
  return session.cancelled() ? kExitStopped : kExitClean;
}

const CliOptionHelp kVirusesOptions[] = {
    kHelpVnl,
    {"--check",
     "check the virus ID file (FILE, else that of --vnl) instead: each fault with its line; exit status 2 when there "
     "is one"},
};

}  // namespace

extern const CliCommand kVirusesCommand = {"viruses", "viruses [--vnl FILE] [--check [FILE]]",
                                           "lists every virus of the virus ID file with its number, or checks the file",
                                           kVirusesOptions, runViruses};
