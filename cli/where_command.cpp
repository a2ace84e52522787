// zekwin-cli where: a DOS path to the host name of its file, or a host path
// to its DOS path, so that an 8.3 alias of a results line can be found on
// the host and a host file in a results list.
#include <cstdio>
#include <string>

#include "ansi.h"
#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_output.h"
#include "cli_paths.h"
#include "cli_session.h"
#include "dos.h"

namespace {

int runWhere(const CliArguments& args) {
  if (args.operands.empty()) return CliSession::showError("where needs at least one PATH"), kExitStopped;
  int status = kExitClean;
  for (const std::string& argument : args.operands) {
    std::string dosPath, hostPath, error;
    if (looksLikeDosPath(argument)) {
      if (!commandLineDosPath(argument, dosPath, error)) {
        CliSession::showError(error);
        status = kExitStopped;
        continue;
      }
      if (!dosHostNameOf(dosPath, hostPath)) {
        CliSession::showError("'" + argument + "' names no file of the drive map");
        status = kExitStopped;
        continue;
      }
    } else {
      hostPath = argument;
      if (!dosHostToDosPath(argument, dosPath)) {
        CliSession::showError("'" + argument + "' is not inside any drive of the drive map, or its DOS path " +
                              "would be longer than DOS allows (see zekwin-cli drives)");
        status = kExitStopped;
        continue;
      }
      // The host name as the layer gives it back (absolute, links of the
      // directories above resolved).
      dosHostNameOf(dosPath, hostPath);
    }
    const std::string dosText = ansiToUtf8(dosPath);
    if (cliFormat() == CliFormat::Tsv) {
      writeStandardOutput(plainTextField(dosText) + "\t" + plainTextField(hostPath) + "\n");
    } else {
      nlohmann::ordered_json object;
      object["dos_path"] = dosText;
      printJsonLineWithHostPath(object, hostPath);
    }
  }
  flushStandardOutput();
  return status;
}

const CliOptionHelp kWhereOptions[] = {
    {"PATH", "a DOS path (H:\\DOW~61UU\\REP~74FO.PDF) or a host path (~/Downloads/report.pdf)"},
};

}  // namespace

extern const CliCommand kWhereCommand = {
    "where", "where PATH...",
    "shows each PATH's DOS path and the host name of its file, a tab between them: a DOS path's host file, or a "
    "host path's DOS name",
    kWhereOptions, runWhere};
