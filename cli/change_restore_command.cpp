// zekwin-cli restore: writes the recorded partition sector and then the
// recorded boot sector of a drive back to it, after the user has said yes.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "ansi.h"
#include "change_engine.h"
#include "change_options.h"
#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_output.h"
#include "cli_session.h"
#include "resources.h"
#include "zekwin_ids.h"

namespace {

// Asks on standard error, which keeps the question out of redirected results, and takes anything
// but a clear yes as a no.
bool userConfirms(const std::string& root) {
  // A piped "y" is not accepted: without a terminal on standard input, --yes is the way to agree.
  if (isatty(STDIN_FILENO) == 0) {
    CliSession::showError("restore asks before it writes: answer on a terminal, or pass --yes");
    return false;
  }
  char question[256];
  wsprintf(question, sizeof question, zekwinString(kStringRestoreQuestion).c_str(), root.c_str());
  std::string text = ansiToUtf8(question);
  // Line breaks in the resource string become spaces, so the question and its [y/N] stay on one
  // line.
  for (char& c : text)
    if (c == '\n') c = ' ';
  std::fprintf(stderr, "%s [y/N] ", plainTextField(text).c_str());
  std::fflush(stderr);
  std::string answer;
  // End of input, such as Ctrl-D, counts as no.
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

// Every check and the question come before the first engine call, so a refusal up to there leaves
// the drive as it was.
int runRestore(const CliArguments& args) {
  ChangeCommandLine line;
  if (!parseChangeCommandLine(args, 1, 1, "restore", line)) return kExitStopped;
  const std::string& drive = line.paths[0];
  if (drive.size() != 3) {
    CliSession::showError("restore needs a DRIVE, such as C:");
    return kExitStopped;
  }
  if (!controlFileExists(line.controlFile)) {
    CliSession::showError("control file " + ansiToUtf8(line.controlFile) + " does not exist");
    return kExitStopped;
  }
  if (!line.yes && !userConfirms(drive)) return kExitStopped;

  CliSession session(line.settings.display);
  bool written = false;
  for (std::uint16_t command : {kChangeRestorePartition, kChangeRestoreBoot}) {
    // A failure at the boot sector returns at once, but a partition sector written in the first
    // round stays written.
    if (changeEngineEntry(command, line.controlFile.c_str(), drive.c_str(), nullptr) != 0) return kExitStopped;
    // changeEngineLastRun tells of the latest call, so it must be read before the next round
    // replaces it.
    if (changeEngineLastRun().sectorWritten) {
      written = true;
      CliSession::showError(std::string(command == kChangeRestoreBoot ? "boot" : "partition") + " sector of " +
                            drive.substr(0, 2) + " written back");
    }
  }
  if (!written) {
    // Asked to write and wrote nothing: a script must not take it for done.
    CliSession::showError("nothing written: " + ansiToUtf8(line.controlFile) + " holds no sector of " +
                          drive.substr(0, 2) + " that can be written");
    return kExitStopped;
  }
  // One sector written is enough for this status; the messages above say which one it was.
  return kExitClean;
}

const CliOptionHelp kRestoreOptions[] = {
    {"--control FILE", "the control file that holds the recorded sectors (default: the settings' control file)"},
    {"--yes", "write without asking (needed when standard input is not a terminal)"},
};

}  // namespace

// A const object at namespace scope has internal linkage in C++; without `extern` here the
// declaration in cli_main.cpp would find nothing to link to.
extern const CliCommand kChangeRestoreCommand = {"restore", "restore [--control FILE] [--yes] DRIVE",
                                                 "writes the recorded partition and boot sector of DRIVE back to it",
                                                 kRestoreOptions, runRestore};
