// zekwin-cli exclude, include and ignore: the flags word of the records of
// one path: excluded (reported as such by every check), checked again, or
// passed over silently.
#include <string>

#include "ansi.h"
#include "change_engine.h"
#include "change_options.h"
#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_option_help.h"
#include "cli_session.h"
#include "control_file_format.h"
#include "engine_protocol.h"

namespace {

// Shared by the three commands, which differ only in the flags word and in the name given to the
// parser. The parser is asked for exactly one path, so paths[0] can be used below.
int runFlag(const CliArguments& args, const char* name, std::uint16_t flags) {
  ChangeCommandLine line;
  if (!parseChangeCommandLine(args, 1, 1, name, line)) return kExitStopped;
  if (!controlFileExists(line.controlFile)) {
    CliSession::showError("control file " + ansiToUtf8(line.controlFile) + " does not exist");
    return kExitStopped;
  }
  if (!controlFileWritable(line.controlFile)) return kExitStopped;
  // The lambda is called on the spot, so that the session ends as soon as the engine has answered
  // and before any error below is shown.
  const std::uint16_t result = [&] {
    CliSession session(line.settings.display);
    // --tree: every record at and below the path, in one pass of the engine.
    const std::uint16_t command = args.has("--tree") ? kChangeTreeFlagUpdate : kChangeFlagUpdate;
    // The flags word travels in the argument that carries the mask table in a check, so it must be
    // wrapped by changeEngineFlagsArgument.
    return changeEngineEntry(command, line.controlFile.c_str(), line.paths[0].c_str(),
                             changeEngineFlagsArgument(flags));
  }();
  if (result != 0) return kExitStopped;
  // A result of 0 does not mean that a record was found. Only the count of the last run shows that
  // the path matched none, which would otherwise pass for success.
  if (changeEngineLastRun().recordsFlagged == 0) {
    CliSession::showError(ansiToUtf8(line.paths[0]) + " has no record in " + ansiToUtf8(line.controlFile));
    return kExitStopped;
  }
  return kExitClean;
}

int runExclude(const CliArguments& args) { return runFlag(args, "exclude", kFlagExcluded); }
// Zero carries neither flag, so one command takes back both exclude and ignore.
int runInclude(const CliArguments& args) { return runFlag(args, "include", 0); }
// Ignoring is excluding plus silence, so both bits go together.
int runIgnore(const CliArguments& args) { return runFlag(args, "ignore", kFlagExcluded | kFlagIgnored); }

// One table serves all three commands, since runFlag reads the same options for each of them.
const CliOptionHelp kFlagOptions[] = {
    kHelpControl, {"--tree", "every record at and below PATH, not only PATH's own (a whole folder)"}};

}  // namespace

extern const CliCommand kChangeExcludeCommand = {"exclude", "exclude [--control FILE] [--tree] PATH",
                                                 "marks PATH excluded: checks report it as excluded, not as changed",
                                                 kFlagOptions, runExclude};
extern const CliCommand kChangeIncludeCommand = {"include", "include [--control FILE] [--tree] PATH",
                                                 "checks PATH again (takes back exclude and ignore)", kFlagOptions,
                                                 runInclude};
extern const CliCommand kChangeIgnoreCommand = {"ignore", "ignore [--control FILE] [--tree] PATH",
                                                "marks PATH excluded and silent: checks pass over it", kFlagOptions,
                                                runIgnore};
