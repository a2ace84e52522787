// The keyboard and the window system on the Qt display: the window that the
// layer makes active keeps the keys when Qt reports earlier activations
// late, a disabled window's menu does not open, and Alt+F4 closes a window
// without any window manager's help.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "dos_test_prefix.h"
#include "qt_display.h"
#include "qt_driver.h"
#include "qt_test_display.h"
#include "resources.h"
#include "win.h"
#include "windrv.h"
#include "zekwin_ids.h"

namespace {

int closes = 0;

BOOL countingDialog(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_CLOSE) {
    ++closes;
    DestroyWindow(dialog);
    return TRUE;
  }
  return FALSE;
}

class QtWindowsInput : public ::testing::Test {
 protected:
  QtWindowsInput() {
    prefix_.makeDir("WINDOWS");
    instance_ = winRegisterInstance(&zekwinResources());
    closes = 0;
  }
  ~QtWindowsInput() override { winReset(); }
  QtDriver& driver() { return QtTestDisplay::display().driver(); }
  HWND dialog(const char* resource, HWND owner = 0) {
    const HWND made = CreateDialog(instance_, resource, owner, countingDialog);
    EXPECT_NE(made, 0);
    ShowWindow(made, SW_SHOW);
    return made;
  }
  DosTestPrefix prefix_;
  HINSTANCE instance_ = 0;
};

// The results window with its information panel: the program activates the
// panel (a busy window went while the results window was disabled) and at
// once the results window again. Qt reports the panel's activation after
// the program has moved on; that report is history, not the user's choice.
TEST_F(QtWindowsInput, ALateReportOfAnEarlierActivationDoesNotTakeTheKeys) {
  const HWND results = dialog(kResultsResource);
  const HWND panel = dialog(kInfoResource, results);
  qtPumpLayer(10);
  const HWND list = GetDlgItem(results, kIdResultsList);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    SetActiveWindow(panel);
    SetActiveWindow(results);
    SetFocus(list);
    qtPumpLayer(10);
    EXPECT_EQ(GetActiveWindow(), results);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(QApplication::activeWindow(), driver().widgetOf(results));
  }
}

// The results window during a run, the main dialog while the results window
// is open: a disabled window's menu opens neither by the mouse nor by Alt
// and its title's letter; enabled again, it does.
TEST_F(QtWindowsInput, ADisabledWindowsMenuDoesNotOpen) {
  const HWND results = dialog(kResultsResource);
  SetMenu(results, LoadMenu(instance_, kResultsMenuResource));
  qtPumpLayer(10);
  QMenuBar* bar = driver().menuBarOf(results);
  ASSERT_NE(bar, nullptr);
  ASSERT_FALSE(bar->actions().isEmpty());
  QAction* file = bar->actions().front();
  QMenu* popup = file->menu();
  ASSERT_NE(popup, nullptr);
  int opened = 0;
  QObject::connect(popup, &QMenu::aboutToShow, popup, [&] {
    ++opened;
    QTimer::singleShot(0, popup, [popup] { popup->close(); });
  });
  // Alt and the title's letter first (the focus is in the list), then a
  // click on the title.
  auto tryToOpen = [&] {
    QTest::keyClick(driver().widgetOf(GetDlgItem(results, kIdResultsList)), Qt::Key_F, Qt::AltModifier);
    qtPumpLayer(10);
    popup->close();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file).center());
    qtPumpLayer(10);
    popup->close();
    qtPumpLayer();
  };
  SetFocus(GetDlgItem(results, kIdResultsList));
  EnableWindow(results, FALSE);
  qtPumpLayer();
  tryToOpen();
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(bar->isEnabled());
  QDir().mkpath(QStringLiteral(ZEK_SCREENSHOT_DIR));
  EXPECT_TRUE(qtWindowPicture(results).save(QStringLiteral(ZEK_SCREENSHOT_DIR "/results_window_disabled_menu.png")));
  EnableWindow(results, TRUE);
  SetActiveWindow(results);
  qtPumpLayer();
  tryToOpen();
  EXPECT_EQ(opened, 2);
}

// Alt+F4 reaches the layer as a key, whether or not a window manager would
// have turned it into a close of its own: the panel that has the keys
// closes, its owner stays.
TEST_F(QtWindowsInput, AltF4ClosesThePanelThatHasTheKeys) {
  const HWND results = dialog(kResultsResource);
  const HWND panel = dialog(kInfoResource, results);
  qtPumpLayer(10);
  ASSERT_EQ(GetActiveWindow(), panel);
  QTest::keyClick(driver().widgetOf(panel), Qt::Key_F4, Qt::AltModifier);
  qtPumpLayer(10);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(IsWindow(panel));
  EXPECT_TRUE(IsWindow(results));
}

}  // namespace
