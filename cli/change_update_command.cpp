// zekwin-cli update and add: a new control file for the first PATH and the
// others added to it (update), or every PATH added to the control file
// (add), as the window program's list runs make them.
#include <string>

#include "ansi.h"
#include "change_engine.h"
#include "change_options.h"
#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_option_help.h"
#include "cli_session.h"
#include "image_control.h"
#include "run_report.h"
#include "virus_engine.h"

namespace {

// Runs the engine once per path on one control file and turns the outcome into an exit status.
// `firstIsUpdate` is the whole difference between update and add.
int runWriting(const CliArguments& args, bool firstIsUpdate) {
  ChangeCommandLine line;
  const char* name = firstIsUpdate ? "update" : "add";
  if (!parseChangeCommandLine(args, 1, SIZE_MAX, name, line)) return kExitStopped;
  std::uint8_t masks[kMaskTableBytes];
  // Both checks come before the session and the first engine call, so a missing mask or an
  // unwritable place leaves an existing control file alone.
  if (!changeMaskTable(line, masks) || !controlFileWritable(line.controlFile)) return kExitStopped;

  const bool complete = line.settings.completeCheck;
  const std::uint16_t update = complete ? kChangeUpdateWithValues : kChangeUpdate;
  const std::uint16_t add = complete ? kChangeAddWithValues : kChangeAdd;
  CliSession session(line.settings.display);
  bool stopped = false;
  std::uint32_t files = 0;
  for (std::size_t i = 0; i < line.paths.size(); ++i) {
    // For update with A, B and C, A runs as update and B and C as add; a second update would make
    // the file anew and lose what A recorded.
    const std::uint16_t command = i == 0 && firstIsUpdate ? update : add;
    const bool runStopped = changeEngineEntry(command, line.controlFile.c_str(), line.paths[i].c_str(), masks) != 0;
    // The session is told of every call, also of one that stopped, before the loop decides whether
    // to go on.
    session.afterEngineCall();
    if (runStopped || session.cancelled()) {
      stopped = true;
      break;
    }
    // filesRecorded belongs to one call, so it is summed here; a stopped or cancelled call adds
    // nothing.
    files += changeEngineLastRun().filesRecorded;
  }
  session.printLines();
  session.warnAboutLeftOut();
  // Results lines outrank a stop: a run that reported a line and was then cancelled answers 1, not
  // 2.
  if (!session.lines().empty()) return kExitFound;
  if (stopped) return kExitStopped;
  CliSession::showNote("control file " + ansiToUtf8(line.controlFile) + ": " + std::to_string(files) +
                       (files == 1 ? " file" : " files") + " recorded");
  // Even after the note of success, files left out through a failure turn the status into 2.
  return session.leftOutFailed() ? kExitStopped : kExitClean;
}

int updateRun(const CliArguments& args) {
  // With --control-dir the operands are images with a control file each, so none of runWriting
  // applies.
  if (args.has("--control-dir")) return runImageChanges(args, true);
  return runWriting(args, true);
}
int addRun(const CliArguments& args) { return runWriting(args, false); }
int runUpdate(const CliArguments& args) { return runWithReport(args, "update", "recorded", updateRun); }
int runAdd(const CliArguments& args) { return runWithReport(args, "add", "recorded", addRun); }

// This list lacks --control-dir, so the parser refuses that option for add and addRun need not
// look for it.
const CliOptionHelp kWritingOptions[] = {kHelpControl, kHelpRecordComplete, kHelpRecordQuick, kHelpMasks,
                                         kHelpNormal,  kHelpExcluded,       kHelpMetrics};
const CliOptionHelp kUpdateOptions[] = {kHelpControl,        kHelpControlDir,  kHelpRecursive,
                                        kHelpRecordComplete, kHelpRecordQuick, kHelpMasks,
                                        kHelpNormal,         kHelpExcluded,    kHelpMetrics};

}  // namespace

extern const CliCommand kChangeUpdateCommand = {
    "update",
    "update [--control FILE] [--complete|--quick] [--masks LIST] [--normal] [--excluded] [--metrics FILE] PATH... | "
    "update --control-dir DIR [--recursive DIR] IMAGE...",
    "makes the control file anew for the first PATH and adds the others to it; with --control-dir a control file "
    "of its own for each IMAGE",
    kUpdateOptions, runUpdate};
extern const CliCommand kChangeAddCommand = {
    "add", "add [--control FILE] [--complete|--quick] [--masks LIST] [--normal] [--excluded] [--metrics FILE] PATH...",
    "records each PATH anew in the control file, keeping the rest", kWritingOptions, runAdd};
