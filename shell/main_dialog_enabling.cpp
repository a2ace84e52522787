#include "main_dialog_enabling.h"

#include "shell_state.h"
#include "win.h"

namespace {

struct Enabling {
  bool busyUp = false;       // the busy window lives
  bool heldForBusy = false;  // the busy window disabled the main dialog (and gives it back)
};
Enabling enabling;

}  // namespace

void settleMainDialog() {
  const HWND dialog = shell.mainDialog;
  if (dialog == 0) return;
  if (enabling.busyUp) {
    // Disabled already: by a modal dialog of its own, which gives it back.
    if (IsWindowEnabled(dialog)) {
      EnableWindow(dialog, FALSE);
      enabling.heldForBusy = true;
    }
    return;
  }
  if (shell.resultsWindow != 0) {
    // The results window's closing gives it back.
    enabling.heldForBusy = false;
    EnableWindow(dialog, FALSE);
    return;
  }
  if (enabling.heldForBusy) {
    enabling.heldForBusy = false;
    EnableWindow(dialog, TRUE);
  }
}

void busyWindowUp(bool up) {
  enabling.busyUp = up;
  settleMainDialog();
}

void resetMainDialogEnabling() { enabling = Enabling{}; }
