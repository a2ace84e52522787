// The Qt 6 display of the window layer: makes the QApplication (unless one
// exists) and installs the Qt driver for the object's lifetime.
#pragma once

#include <QImage>
#include <memory>

#include "windef.h"

class QApplication;
class QtDriver;

class QtDisplay {
 public:
  QtDisplay(int& argc, char** argv);
  ~QtDisplay();
  QtDisplay(const QtDisplay&) = delete;
  QtDisplay& operator=(const QtDisplay&) = delete;

  QtDriver& driver() { return *driver_; }

 private:
  std::unique_ptr<QApplication> application_;
  std::unique_ptr<QtDriver> driver_;
};

// A picture of a top-level window as the user sees it: a title bar with the
// caption, the menu bar and the client area (tests write it as a PNG).
QImage qtWindowPicture(HWND window);
// The popup menu of the window's menu bar at `position`, opened as the user
// would open it (WM_INITMENU first).
QImage qtMenuPicture(HWND window, int position);

// A left click in the middle of a control as the window system delivers it:
// through Qt's own input path, which drops it when a modal window blocks the
// control's window (tests of the real program press buttons with this).
// False when the control has no widget.
bool qtPressControl(HWND control);
