#include "dispatcher.h"

#include "check_runs.h"
#include "main_dialog.h"
#include "shell_state.h"
#include "win.h"

namespace {

enum : WORD {
  kCmdExit = 201,
  kCmdBasicMode = 202,
  kCmdAdvancedMode = 203,
  kCmdSearch = 204,
  kCmdUpdate = 205,
  kCmdAdd = 206,
  kCmdCheckChanges = 207,
  kCmdDeleteDirectory = 212,
  kCmdCompleteCheck = 213,
  kCmdNormalChanges = 214,
  kCmdExcludedFiles = 215,
  kCmdListViruses = 219,
  kCmdProgressDisplay = 220,
};

// Replaces the menu by the one of the new mode and lays the dialog out anew.
void switchMode(HWND dialog, std::int16_t advanced) {
  shell.advancedMode = advanced;
  const HMENU menu = LoadMenu(shell.instance, advanced ? "RVMenuE" : "RVMenuS");
  SetMenu(dialog, menu);
  DestroyMenu(shell.mainMenu);
  shell.mainMenu = menu;
  applyModeLayout(dialog);
}

// Flips the option behind a checked menu item; an item the menu does not
// have leaves everything as it is.
bool toggleOption(UINT item, std::int16_t& option) {
  const UINT state = GetMenuState(shell.mainMenu, item, MF_BYCOMMAND);
  if (state == static_cast<UINT>(-1)) return false;
  option = (state & MF_CHECKED) ? 0 : 1;
  CheckMenuItem(shell.mainMenu, item, MF_BYCOMMAND | (option ? MF_CHECKED : MF_UNCHECKED));
  return true;
}

}  // namespace

void dispatchCommand(HWND dialog, WORD command, HWND control, WORD notification) {
  static_cast<void>(control);
  switch (command) {
    case kIdDriveList:
      if (notification == LBN_SELCHANGE) updateSelection(dialog);
      break;
    case kIdStartCheck:
      if (shell.listHasSelection && shell.masksSelected) startCheckRun(dialog);
      break;
    case kCmdExit:
      SendMessage(dialog, WM_CLOSE, 0, 0);
      break;
    case kCmdBasicMode:
      switchMode(dialog, 0);
      break;
    case kCmdAdvancedMode:
      switchMode(dialog, 1);
      break;
    case kCmdSearch:
      searchForVirusCommand(dialog);
      break;
    case kCmdUpdate:
      updateCommandRun(dialog);
      break;
    case kCmdAdd:
      addCommandRun(dialog);
      break;
    case kCmdCheckChanges:
      checkForChangesCommand(dialog);
      break;
    case kCmdDeleteDirectory:
      deleteDirectoryFromList(dialog);
      break;
    case kCmdListViruses:
      listAllVirusesRun();
      break;
    case kCmdCompleteCheck:
      if (toggleOption(kCmdCompleteCheck, shell.completeCheck)) setCommandCodes();
      break;
    case kCmdNormalChanges:
      toggleOption(kCmdNormalChanges, shell.showNormalChanges);
      break;
    case kCmdExcludedFiles:
      toggleOption(kCmdExcludedFiles, shell.showExcludedFiles);
      break;
    case kCmdProgressDisplay:
      toggleOption(kCmdProgressDisplay, shell.progressDisplay);
      break;
    default:
      // The file and mask dialogs and Add Directory join the dispatcher
      // with the dialogs they open; other numbers are ignored.
      break;
  }
}
