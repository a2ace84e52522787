// zekwin-cli viruses: the numbered list of every virus of the virus ID file,
// the records that a search does not load marked; with --check, the faults
// of the file instead, one line each.
#include <string>

#include "ansi.h"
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
void printCheckLine(const std::string& dosPath, std::uint32_t line, const std::string& place, const std::string& reason,
                    const char* kind) {
  if (cliFormat() == CliFormat::Tsv) {
    writeStandardOutput(plainTextField(ansiToUtf8(place + reason)) + "\n");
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
  for (const VirusIdFault& fault : check.faults) {
    const std::string text = virusIdFaultText(dosPath, fault);
    const std::string reason = virusIdFaultReason(fault);
    printCheckLine(dosPath, fault.line, text.substr(0, text.size() - reason.size()), reason, "fault");
  }
  const bool leftOut = check.leftOut.count > 0 || check.leftOut.atLeast;
  if (leftOut) {
    const std::string text = virusIdLeftOutText(dosPath, check.leftOut);
    const std::string reason = virusIdLeftOutReason(check.leftOut);
    printCheckLine(dosPath, check.leftOut.count > 0 ? check.leftOut.firstLine : 0,
                   text.substr(0, text.size() - reason.size()), reason, "left-out");
  }
  flushStandardOutput();
  return check.faults.empty() && !leftOut ? kExitClean : kExitStopped;
}

int runViruses(std::span<char*> args) {
  CliSettings settings = loadCliSettings();
  std::string virusIdFile = settings.virusIdFile;
  bool check = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string error;
    const bool vnl = arg == "--vnl" && i + 1 < args.size();
    // --check takes the file that follows it, if one does.
    const bool checkFileGiven = arg == "--check" && i + 1 < args.size() && args[i + 1][0] != '-';
    if (arg == "--check") check = true;
    if (vnl || checkFileGiven) {
      if (!commandLineDosPath(args[++i], virusIdFile, error)) {
        CliSession::showError(error);
        return kExitStopped;
      }
    } else if (arg != "--check") {
      CliSession::showError("unknown argument " + arg);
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

  CliSession session(settings.display, "virus");
  const std::string mark = zekwinString(kStringNotSearched);
  listAllViruses(virusIdFile.c_str(), mark.c_str());
  session.printLines();
  if (!session.lines().empty()) return kExitFound;
  return session.cancelled() ? kExitStopped : kExitClean;
}

const CliOptionHelp kVirusesOptions[] = {
    kHelpVnl,
    {"--check [FILE]", "check the virus ID file instead: each fault with its line; exit status 2 when there is one"},
};

}  // namespace

extern const CliCommand kVirusesCommand = {
    "viruses", "viruses [--vnl FILE] [--check [FILE]]",
    "lists every virus of the virus ID file with its number, or checks the file", kVirusesOptions, runViruses};
