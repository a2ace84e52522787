#include "shell_state.h"

ShellState shell;

void resetShellState() { shell = ShellState{}; }

void setCommandCodes() {
  const bool complete = shell.completeCheck != 0;
  shell.searchCommand = complete ? kSearchCommandComplete : kSearchCommand;
  shell.updateCommand = complete ? kUpdateCommandComplete : kUpdateCommand;
  shell.addCommand = complete ? kAddCommandComplete : kAddCommand;
  shell.checkCommand = complete ? kCheckCommandComplete : kCheckCommand;
}
