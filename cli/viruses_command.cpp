// zekwin-cli viruses: the numbered list of every virus of the virus ID file.
#include <string>

#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_output.h"
#include "cli_option_help.h"
#include "cli_paths.h"
#include "cli_session.h"
#include "cli_settings.h"
#include "dos.h"
#include "virus_id_file.h"
#include "virus_id_readers.h"

namespace {

int runViruses(const CliArguments& args) {
  CliSettings settings = loadCliSettings();
  std::string virusIdFile = settings.virusIdFile;
  if (!args.operands.empty()) {
    CliSession::showError("viruses takes no PATH: unknown argument " + args.operands[0]);
    return kExitStopped;
  }
  if (const std::string* vnl = args.value("--vnl")) {
    std::string error;
    if (!commandLineDosPath(*vnl, virusIdFile, error)) {
      CliSession::showError(error);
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

  CliSession session(settings.display, kKindSignature);
  listAllViruses(virusIdFile.c_str());
  session.printLines();
  // A list is no finding: listing it is what was asked for.
  return session.cancelled() ? kExitStopped : kExitClean;
}

const CliOptionHelp kVirusesOptions[] = {kHelpVnl};

}  // namespace

extern const CliCommand kVirusesCommand = {
    "viruses", "viruses [--vnl FILE]", "lists every virus of the virus ID file with its number", kVirusesOptions,
    runViruses};
