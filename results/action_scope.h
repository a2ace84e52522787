// The results window takes no input while one of its actions runs: a second
// action, an Info, a Close or a changed selection would come in through the
// busy display's pump and work on a list the action is changing. The busy
// window's Cancel stays reachable.
#pragma once

#include "results_window.h"
#include "winuser.h"

class ActionScope {
 public:
  explicit ActionScope(HWND window) : window_(window), wasEnabled_(IsWindowEnabled(window) != FALSE) {
    results.actionRunning = true;
    EnableWindow(window_, FALSE);
  }
  ~ActionScope() {
    results.actionRunning = false;
    if (!wasEnabled_ || !IsWindow(window_)) return;
    EnableWindow(window_, TRUE);
    // A busy window or a dialog that went while the window was disabled
    // handed the activation to another window (the Info panel, or none):
    // the window gets it back after every action, with the keys in its
    // list, wherever they were before.
    activateResultsList(window_);
  }
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;

 private:
  HWND window_;
  bool wasEnabled_;
};
