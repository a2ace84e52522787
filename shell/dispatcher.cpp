#include "dispatcher.h"

#include "check_runs.h"
#include "main_dialog.h"
#include "option_commands.h"
#include "shell_state.h"
#include "win.h"
#include "zekwin_ids.h"

namespace {

// Replaces the menu by the one of the new mode and lays the dialog out anew.
void switchMode(HWND dialog, std::int16_t advanced) {
  shell.advancedMode = advanced;
  const HMENU menu = LoadMenu(shell.instance, advanced ? kAdvancedMenuResource : kBasicMenuResource);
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
      // The button exists in Advanced mode only; the dialog manager sends
      // the default button's id on Enter whether or not it is shown, and its
      // enabling does not look at the mode.
      if (shell.advancedMode && shell.listHasSelection && shell.masksSelected) startCheckRun(dialog);
      break;
    case kMenuStart: startBasicCommand(dialog); break;
    case kMenuExit: SendMessage(dialog, WM_CLOSE, 0, 0); break;
    case kMenuBasicMode: switchMode(dialog, 0); break;
    case kMenuAdvancedMode: switchMode(dialog, 1); break;
    case kMenuSearch: searchForVirusCommand(dialog); break;
    case kMenuUpdate: updateCommandRun(dialog); break;
    case kMenuAdd: addCommandRun(dialog); break;
    case kMenuCheckChanges: checkForChangesCommand(dialog); break;
    case kMenuControlFile: controlFileCommand(dialog); break;
    case kMenuExtensions: extensionsCommand(dialog); break;
    case kMenuAddDirectory: addDirectoryCommand(dialog); break;
    case kMenuVirusIdFile: virusIdFileCommand(dialog); break;
    case kMenuDeleteDirectory: deleteDirectoryFromList(dialog); break;
    case kMenuVirusList: listAllVirusesRun(); break;
    case kMenuCompleteCheck:
      if (toggleOption(kMenuCompleteCheck, shell.completeCheck)) setCommandCodes();
      break;
    case kMenuNormalChanges: toggleOption(kMenuNormalChanges, shell.showNormalChanges); break;
    case kMenuExcludedFiles: toggleOption(kMenuExcludedFiles, shell.showExcludedFiles); break;
    case kMenuProgressDisplay: toggleOption(kMenuProgressDisplay, shell.progressDisplay); break;
    default:
      // Other numbers are ignored.
      break;
  }
}
