// zekwin-cli viruses: the numbered list of every virus of the virus ID file,
// the records that a search does not load marked; with --check, the faults
// of the file instead, one line each.
#include <string>

#include <nlohmann/json.hpp>

#include "ansi.h"

#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_output.h"
#include "cli_option_help.h"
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
void printCheckLine(const std::string& dosPath, std::uint32_t line, const std::string& text, const std::string& reason,
                    const char* kind) {
  if (cliFormat() == CliFormat::Tsv) {
    writeStandardOutput(plainTextField(ansiToUtf8(text)) + "\n");
    return;
  }
  nlohmann::ordered_json object;
  object["path"] = ansiToUtf8(dosPath);
  object["line"] = line == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(line);
  object["text"] = ansiToUtf8(reason);
  object["kind"] = kind;
  printJsonLine(object);
}

// Every fault of the file, and the records a search would leave out: exit
// status 2 when there is any, 0 when the file is sound.
int checkFile(const std::string& dosPath) {
  VirusIdCheck check;
  if (!checkVirusIdFile(dosPath.c_str(), check)) {
    CliSession::showMessage(kMessageVirusIdCannotOpen);
    return kExitStopped;
  }
  for (const VirusIdFault& fault : check.faults)
    printCheckLine(dosPath, fault.line, virusIdFaultText(dosPath, fault), virusIdFaultReason(fault), "fault");
  const bool leftOut = check.leftOut.count > 0 || check.leftOut.atLeast;
  if (leftOut)
    printCheckLine(dosPath, check.leftOut.count > 0 ? check.leftOut.firstLine : 0, virusIdLeftOutText(dosPath, check.leftOut),
                   virusIdLeftOutReason(check.leftOut), "left-out");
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
  if (given != nullptr) {
    std::string error;
    if (!commandLineDosPath(*given, virusIdFile, error)) {
      CliSession::showError(error);
      return kExitStopped;
    }
  }
  if (check) return checkFile(virusIdFile);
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
    {"--check", "check the virus ID file (FILE, else that of --vnl) instead: each fault with its line; exit status 2 when there is one"},
};

}  // namespace

extern const CliCommand kVirusesCommand = {
    "viruses", "viruses [--vnl FILE] [--check [FILE]]",
    "lists every virus of the virus ID file with its number, or checks the file", kVirusesOptions, runViruses};
