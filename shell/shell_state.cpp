/*
 * Holds the single shell instance and derives its engine command codes from completeCheck;
 * setCommandCodes must run again whenever that flag changes.
 */
#include "shell_state.h"

ShellState shell;

void resetShellState() { shell = ShellState{}; }

void setCommandCodes() {
  const bool complete = shell.completeCheck != 0;
  shell.searchCommand = complete ? kVirusCommandCompleteSearch : kVirusCommandQuickSearch;
  shell.updateCommand = complete ? kChangeUpdateWithValues : kChangeUpdate;
  shell.addCommand = complete ? kChangeAddWithValues : kChangeAdd;
  shell.checkCommand = complete ? kChangeCheckWithValues : kChangeCheck;
}
