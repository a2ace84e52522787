// The message pump of the busy display: it runs inside the engine's call,
// so that the busy window's Cancel, repainting and the results window stay
// alive while a run goes on.
#include "busy_display.h"
#include "busy_parts.h"
#include "program.h"
#include "shell_state.h"
#include "win.h"

namespace {

// A user could start a second run from an enabled main dialog: the pump
// only runs while the main dialog is disabled (or not there).
bool mayPump() { return shell.mainDialog == 0 || !IsWindowEnabled(shell.mainDialog); }

}  // namespace

bool pumpBusyMessages(bool* dispatched) {
  MSG message{};
  while (shell.busyWindow != 0 && mayPump() && PeekMessage(&message, 0, 0, 0, PM_NOREMOVE)) {
    if (dispatched != nullptr) *dispatched = true;
    if (!GetMessage(&message, 0, 0, 0)) {
      // The quit belongs to the main loop: leave it there and stop the run.
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    // Through the dialog managers, as the main loop does: Escape and Enter
    // reach the busy window's Cancel.
    routeMessage(message);
  }
  return true;
}
