/*
 * Holds the one ShellState, and answers the dialogs' and the results window's questions about it
 * through small functions.
 */
#include "shell_state.h"

ShellState shell;

void resetShellState() { shell = ShellState{}; }

// What the results window and the dialogs read of the state
// (program_services.h).
HINSTANCE programInstance() { return shell.instance; }
// Points into shell itself, so a later change of the path shows through it.
const char* controlFilePath() { return shell.controlFilePath; }
const char* virusIdFilePath() { return shell.virusIdFilePath; }
std::uint16_t addCommand() { return shell.addCommand; }
void setBusyText(std::uint16_t id) { shell.busyTextId = id; }

// The codes do not follow completeCheck by themselves: call this after changing it.
void setCommandCodes() {
  const bool complete = shell.completeCheck != 0;
  shell.searchCommand = complete ? kVirusCommandCompleteSearch : kVirusCommandQuickSearch;
  shell.updateCommand = complete ? kChangeUpdateWithValues : kChangeUpdate;
  shell.addCommand = complete ? kChangeAddWithValues : kChangeAdd;
  shell.checkCommand = complete ? kChangeCheckWithValues : kChangeCheck;
}
