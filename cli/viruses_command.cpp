// zekwin-cli viruses: the numbered list of every virus of the virus ID file.
#include <string>

#include "cli_command.h"
#include "cli_option_help.h"
#include "cli_paths.h"
#include "cli_session.h"
#include "cli_settings.h"
#include "dos.h"
#include "virus_id_file.h"
#include "virus_id_readers.h"

namespace {

int runViruses(std::span<char*> args) {
  CliSettings settings = loadCliSettings();
  std::string virusIdFile = settings.virusIdFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string error;
    if (arg == "--vnl" && i + 1 < args.size()) {
      if (!commandLineDosPath(args[++i], virusIdFile, error)) {
        CliSession::showError(error);
        return kExitStopped;
      }
    } else {
      CliSession::showError("unknown argument " + arg);
      return kExitStopped;
    }
  }
  // The lister itself lists nothing for a file it cannot open; say why here.
  DosResult probe = dosOpen(virusIdFile.c_str(), kDosOpenRead);
  if (probe.carry) {
    CliSession::showMessage(kMessageVirusIdCannotOpen);
    return kExitStopped;
  }
  dosClose(probe.value);

  CliSession session(settings.display, "virus");
  listAllViruses(virusIdFile.c_str());
  session.printLines();
  if (!session.lines().empty()) return kExitFound;
  return session.cancelled() ? kExitStopped : kExitClean;
}

const CliOptionHelp kVirusesOptions[] = {kHelpVnl};

}  // namespace

extern const CliCommand kVirusesCommand = {
    "viruses", "viruses [--vnl FILE]", "lists every virus of the virus ID file with its number", kVirusesOptions,
    runViruses};
