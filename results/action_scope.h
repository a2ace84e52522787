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
    if (wasEnabled_ && IsWindow(window_)) EnableWindow(window_, TRUE);
  }
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;

 private:
  HWND window_;
  bool wasEnabled_;
};
