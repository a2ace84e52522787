// zekwin-cli check and info: the check for changes over the drives of the
// control file, and the old and new state of one entry.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "ansi.h"
#include "change_engine.h"
#include "change_options.h"
#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_option_help.h"
#include "cli_output.h"
#include "cli_session.h"
#include "control_file_format.h"
#include "dos.h"
#include "engine_callbacks.h"
#include "image_control.h"
#include "run_report.h"
#include "virus_engine.h"
#include "zekwin_ids.h"

namespace {

// Settles everything that can fail early (arguments, control file, drives, masks) before the
// session and the engine start. The exit code then ranks the outcome: report lines first, then a
// stopped run, then entries left out by a failure, and clean last.
int checkRun(const CliArguments& args) {
  if (args.has("--control-dir")) return runImageChanges(args, false);
  ChangeCommandLine line;
  if (!parseChangeCommandLine(args, 0, 1, "check", line)) return kExitStopped;
  // The drives come from the control file; a PATH serves only to make a
  // missing one.
  const bool exists = controlFileExists(line.controlFile);
  // This check is also what makes paths[0] valid further down: without a control file, a PATH is
  // certain to be there.
  if (!exists && line.paths.empty()) {
    CliSession::showError("control file " + ansiToUtf8(line.controlFile) +
                          " does not exist (give a PATH to make it, or see --control)");
    return kExitStopped;
  }
  // Prints nothing here because controlFileDrivesMapped has already named the first recorded drive
  // that is not mapped.
  if (exists && !controlFileDrivesMapped(line.controlFile)) return kExitStopped;
  std::uint8_t masks[kMaskTableBytes] = {};
  // The mask table is built only for a control file about to be made. For an existing one the
  // engine gets the table still all zero, and an empty path, even if the user gave a PATH.
  if (!exists && (!changeMaskTable(line, masks) || !controlFileWritable(line.controlFile))) return kExitStopped;
  const std::string path = exists ? std::string() : line.paths[0];

  CliSession session(line.settings.display);
  const std::uint16_t command = line.settings.completeCheck ? kChangeCheckWithValues : kChangeCheck;
  // The engine has to run first: cancelled() is asked only after it returned 0, so a run the user
  // broke off still counts as stopped.
  const bool stopped =
      changeEngineEntry(command, line.controlFile.c_str(), path.c_str(), masks) != 0 || session.cancelled();
  session.afterEngineCall();
  session.printLines();
  session.warnAboutLeftOut();
  // Lines come before the stopped test, so a run that reported something and was then cancelled
  // still answers kExitFound.
  if (!session.lines().empty()) return kExitFound;
  if (stopped) return kExitStopped;
  // A run that made the control file had no earlier state to compare with, so its report says
  // "recorded" and not the "compared" that runCheck hands over.
  if (changeEngineLastRun().controlFileCreated) cliRunRecord().filesDone = "recorded";
  if (changeEngineLastRun().controlFileCreated)
    CliSession::showNote("control file " + ansiToUtf8(line.controlFile) + " made for " + ansiToUtf8(path));
  else
    CliSession::showMessage(kMsgNoChanges);
  // Even after the message of no changes, the exit code is not clean if entries were left out
  // because of a failure.
  return session.leftOutFailed() ? kExitStopped : kExitClean;
}

int runCheck(const CliArguments& args) { return runWithReport(args, "check", "compared", checkRun); }

// One half of the comparison record: size, date, time and attributes.
struct EntryState {
  std::uint32_t size = 0;
  std::string date, time, attributes;
};

// Reads nine bytes: attribute at 0, packed DOS time at 1, date at 3, size at 5. Date 0x5A21 gives
// year 1980 + 45, month 1, day 1, so 2025-01-01. Time 0x6C30 gives 13:33:32, since seconds are
// stored halved (16 * 2). Fields are not checked, so a zero date prints as 1980-00-00.
EntryState decodeState(const std::uint8_t* half) {
  const std::uint8_t attribute = half[0];
  const std::uint16_t time = getU16(half + 1);
  const std::uint16_t date = getU16(half + 3);
  EntryState state;
  state.size = getU32(half + 5);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", 1980u + (date >> 9), (date >> 5) & 15u, date & 31u);
  state.date = text;
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(time >> 11), (time >> 5) & 63u,
                (time & 31u) * 2);
  state.time = text;
  // Only these four bits get a letter, in this order: 0x21 becomes "RA". The directory bit 0x10
  // adds nothing.
  if (attribute & 0x01) state.attributes += 'R';
  if (attribute & 0x02) state.attributes += 'H';
  if (attribute & 0x04) state.attributes += 'S';
  if (attribute & 0x20) state.attributes += 'A';
  return state;
}

std::string stateRow(const std::uint8_t* half) {
  const EntryState state = decodeState(half);
  return "size " + std::to_string(state.size) + "  date " + state.date + "  time " + state.time + "  attributes " +
         (state.attributes.empty() ? std::string("-") : state.attributes);
}

// Nine zero bytes are how a half of the record says it holds no state. One nonzero byte is enough
// to make it a state, such as attribute 0x20 on an empty file.
bool allZero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

int runInfo(const CliArguments& args) {
  ChangeCommandLine line;
  if (!parseChangeCommandLine(args, 1, 1, "info", line)) return kExitStopped;
  if (!controlFileExists(line.controlFile)) {
    CliSession::showError("control file " + ansiToUtf8(line.controlFile) + " does not exist");
    return kExitStopped;
  }
  std::uint8_t block[kComparisonBlockSize] = {};
  // Tells a record that arrived from none at all: the block starts zeroed, and zeros alone would
  // read as "not on the disk" and "no record".
  bool answered = false;
  std::uint16_t result = 0;
  {
    // The session lives only in this scope, so it is gone before the result is written. The block
    // and the flag are declared outside because the callback fills them by reference and they are
    // read afterwards.
    CliSession session(line.settings.display);
    // The comparison record comes to the report callback.
    EngineCallbacks callbacks = engineCallbacks();
    // Replaces only the report callback in a copy of the current set, so the others stay as they
    // were. Reports with another code are dropped, but still answered with 1.
    callbacks.report = [&](const char* text, std::uint16_t code) -> std::uint16_t {
      if (code == kReportComparisonRecord) {
        // Here text points to binary data, not a string: zero bytes are normal in it, so the whole
        // block is copied by its fixed size.
        std::memcpy(block, text, sizeof block);
        answered = true;
      }
      return 1;
    };
    setEngineCallbacks(callbacks);
    result = changeEngineEntry(kChangeInfo, line.controlFile.c_str(), line.paths[0].c_str(), nullptr);
  }
  if (result != 0 || !answered) return kExitStopped;
  // Stays empty when the DOS path has no host name; the text output then leaves out the host line.
  std::optional<std::string> hostPath;
  if (std::string host; dosHostNameOf(line.paths[0], host)) hostPath = host;
  if (cliFormat() == CliFormat::Json) {
    // null where the text says there is no such state.
    const auto half = [&](const std::uint8_t* at) {
      if (allZero(at, 9)) return nlohmann::ordered_json();
      const EntryState state = decodeState(at);
      nlohmann::ordered_json object;
      object["size"] = state.size;
      object["date"] = state.date;
      object["time"] = state.time;
      object["attributes"] = state.attributes;
      return object;
    };
    nlohmann::ordered_json object;
    object["path"] = ansiToUtf8(line.paths[0]);
    object["now"] = half(block);
    // The block holds two halves of nine bytes: the present state at 0 and the recorded one at 9.
    object["recorded"] = half(block + 9);
    printJsonLineWithHostPath(object, hostPath);
    flushStandardOutput();
    return kExitClean;
  }
  writeStandardOutput(plainTextField(ansiToUtf8(line.paths[0])) + "\n");
  if (hostPath) writeStandardOutput("  host:     " + plainTextField(*hostPath) + "\n");
  writeStandardOutput(std::string("  now:      ") +
                      (allZero(block, 9) ? "not on the disk (or a directory)" : stateRow(block)) + "\n");
  writeStandardOutput(std::string("  recorded: ") +
                      (allZero(block + 9, 9) ? "no record, or a directory" : stateRow(block + 9)) + "\n");
  flushStandardOutput();
  return kExitClean;
}

const CliOptionHelp kCheckOptions[] = {kHelpControl,        kHelpControlDir,  kHelpRecursive,
                                       kHelpRecordComplete, kHelpRecordQuick, kHelpMasks,
                                       kHelpNormal,         kHelpExcluded,    kHelpMetrics};
const CliOptionHelp kInfoOptions[] = {kHelpControl};

}  // namespace

// The extern is needed because a const at namespace scope is otherwise private to its file.
extern const CliCommand kChangeCheckCommand = {
    "check",
    "check [--control FILE] [--complete|--quick] [--masks LIST] [--normal] [--excluded] [--metrics FILE] [PATH] | "
    "check --control-dir DIR [--recursive DIR] IMAGE...",
    "checks the drives of the control file for changes (without one, makes it for PATH); with --control-dir each "
    "IMAGE against its own control file",
    kCheckOptions, runCheck};
extern const CliCommand kChangeInfoCommand = {
    "info", "info [--control FILE] PATH", "shows the present and the recorded state of PATH", kInfoOptions, runInfo};
