// The results window takes no input while one of its actions runs: a second
// action, an Info, a Close or a changed selection would come in through the
// busy display's pump and work on a list the action is changing. The busy
// window's Cancel stays reachable.
#pragma once

#include "results_window.h"
#include "winuser.h"

class ActionScope {
 public:
  explicit ActionScope(HWND window)
      : window_(window),
        wasEnabled_(IsWindowEnabled(window) != FALSE),
        wasActive_(GetActiveWindow() == window),
        focus_(wasActive_ ? GetFocus() : HWND{0}) {
    results.actionRunning = true;
    EnableWindow(window_, FALSE);
  }
  ~ActionScope() {
    results.actionRunning = false;
    if (!wasEnabled_ || !IsWindow(window_)) return;
    EnableWindow(window_, TRUE);
    // A busy window or a dialog that went while the window was disabled
    // handed the activation to another window (the Info panel, or none):
    // the window and the control that had the keys get them back.
    if (wasActive_ && GetActiveWindow() != window_) {
      SetActiveWindow(window_);
      if (focus_ != 0 && IsWindow(focus_)) SetFocus(focus_);
    }
  }
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;

 private:
  HWND window_;
  bool wasEnabled_;
  bool wasActive_;
  HWND focus_;
};
