// A window made while a modal dialog runs takes input on the Qt display:
// the busy window of the extension-mask dialog's disk search, whose Cancel
// must be reachable while the dialog is modal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "dos_test_prefix.h"
#include "qt_display.h"
#include "qt_driver.h"
#include "qt_test_display.h"
#include "resources.h"
#include "win.h"
#include "windrv.h"
#include "zekwin_ids.h"

namespace {

HINSTANCE instance = 0;
HWND mainDialog = 0;
HWND busyWindow = 0;
bool cancelled = false;

BOOL busyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && wParam == IDCANCEL) {
    cancelled = true;
    DestroyWindow(dialog);
    return TRUE;
  }
  return FALSE;
}

// The modal dialog makes a modeless window owned by the main dialog, as the
// disk search does, and runs until that window is gone.
BOOL modalProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: PostMessage(dialog, WM_USER + 7, 0, 0); return TRUE;
    case WM_USER + 7:
      busyWindow = CreateDialog(instance, kBusyResource, mainDialog, busyProc);
      ShowWindow(busyWindow, SW_SHOW);
      PostMessage(dialog, WM_USER + 8, 0, 0);
      return TRUE;
    case WM_USER + 8:
      if (!IsWindow(busyWindow)) {
        EndDialog(dialog, 1);
      } else {
        PostMessage(dialog, WM_USER + 8, 0, 0);
      }
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDCANCEL) EndDialog(dialog, 2);
      return TRUE;
    default: return FALSE;
  }
}

BOOL quietDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(QtModal, AWindowMadeDuringAModalDialogTakesTheUsersClick) {
  DosTestPrefix prefix;
  prefix.makeDir("WINDOWS");
  QtDriver& driver = QtTestDisplay::display().driver();
  instance = winRegisterInstance(&zekwinResources());
  mainDialog = CreateDialog(instance, kMainDialogResource, 0, quietDialog);
  ShowWindow(mainDialog, SW_SHOW);
  cancelled = false;
  bool underTheModal = false;
  // Once the busy window is up, the user clicks its Cancel through Qt's own
  // input path, which honours modality.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (busyWindow == 0 || !IsWindow(busyWindow)) return;
    QWidget* frame = driver.widgetOf(busyWindow);
    QWidget* cancel = driver.widgetOf(GetDlgItem(busyWindow, IDCANCEL));
    if (frame == nullptr || cancel == nullptr || !cancel->isVisible()) return;
    QWidget* modal = QApplication::activeModalWidget();
    underTheModal = modal != nullptr && frame->parentWidget() == modal;
    poll.stop();
    // The window's own path (as the window system delivers input), where
    // Qt drops clicks on windows that a modal one blocks.
    QWindow* window = frame->window()->windowHandle();
    const QPoint at = cancel->mapTo(frame->window(), cancel->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    QTimer::singleShot(300, [] {
      // Blocked: nothing came; end the dialog so that the test can tell.
      if (busyWindow != 0 && IsWindow(busyWindow)) DestroyWindow(busyWindow);
    });
  });
  poll.start(20);
  const int answer = DialogBox(instance, kMasksResource, mainDialog, modalProc);
  poll.stop();
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(underTheModal);
  DestroyWindow(mainDialog);
  winReset();
  busyWindow = 0;
}

}  // namespace
