// The program's code on the Qt display (offscreen platform) in a fresh
// prefix: the main dialog in both modes with its menus, a message box
// answered through the Qt widgets, printing to a PDF file, the end of the
// run; and the real binary refusing a second start. Pictures of the dialogs
// go to the build tree's screenshots folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "dos_test_prefix.h"
#include "instance_lock.h"
#include "intl_settings.h"
#include "message_box.h"
#include "program.h"
#include "qt_display.h"
#include "qt_driver.h"
#include "qt_test_display.h"
#include "resources.h"
#include "settings.h"
#include "shell_state.h"
#include "win.h"
#include "windrv.h"
#include "zekwin_ids.h"
#include "zekwin_spawn.h"

namespace {

std::string screenshotPath(const char* name) {
  QDir().mkpath(QStringLiteral(ZEK_SCREENSHOT_DIR));
  return std::string(ZEK_SCREENSHOT_DIR) + "/" + name;
}

void savePicture(const QImage& image, const char* name) {
  ASSERT_FALSE(image.isNull()) << name;
  ASSERT_TRUE(image.save(QString::fromStdString(screenshotPath(name)))) << name;
}

// What the program's loop does, without waiting: Qt's events, then every
// queued message through the dialog managers.
bool pumpProgram() {
  bool quit = false;
  for (int round = 0; round < 10; ++round) {
    QCoreApplication::processEvents();
    MSG message;
    while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        break;
      }
      routeMessage(message);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
  }
  return quit;
}

// A left click as the user makes it, delivered to a widget.
void clickWidget(QWidget* widget, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &release);
}

QAction* findAction(QMenuBar* bar, const QString& text) {
  for (QAction* top : bar->actions()) {
    if (top->text() == text) return top;
    if (QMenu* popup = top->menu())
      for (QAction* item : popup->actions())
        if (item->text() == text) return item;
  }
  return nullptr;
}

// The program waits for input: the driver shows the menus as they stand.
void idle(QtDriver& driver) {
  driver.pumpInput();
  QTimer::singleShot(0, [] {});
  driver.waitForInput(0);
}

QStringList popupTexts(QMenuBar* bar, int position) {
  QStringList texts;
  for (QAction* item : bar->actions()[position]->menu()->actions()) texts << (item->isSeparator() ? "-" : item->text());
  return texts;
}

class QtEndToEnd : public ::testing::Test {
 protected:
  QtEndToEnd() {
    prefix_.makeDir("WINDOWS");
    prefix_.makeDir("ZEKWIN");
    resetShell();
  }
  ~QtEndToEnd() override {
    winReset();
    resetShell();
  }

  QtDriver& driver() { return QtTestDisplay::display().driver(); }
  DosTestPrefix prefix_;
};

TEST_F(QtEndToEnd, MainDialogInBothModesMenusAndAMessageBox) {
  const HINSTANCE instance = winRegisterInstance(&zekwinResources());
  ASSERT_TRUE(startProgram(instance, 0));
  pumpProgram();

  // Basic mode, as a first start leaves it.
  QWidget* frame = driver().widgetOf(shell.mainDialog);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Torvane Package"));
  QMenuBar* bar = driver().menuBarOf(shell.mainDialog);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 2);
  EXPECT_EQ(bar->actions()[0]->text(), QStringLiteral("&Check"));
  EXPECT_EQ(bar->actions()[1]->text(), QStringLiteral("&Mode"));
  RECT client;
  GetClientRect(shell.mainDialog, &client);
  EXPECT_EQ(frame->width(), client.right);
  EXPECT_EQ(frame->height(), client.bottom + GetSystemMetrics(SM_CYMENU));
  QWidget* list = driver().widgetOf(GetDlgItem(shell.mainDialog, kIdDriveList));
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->isVisible());
  QWidget* mainWindow = driver().widgetOf(shell.mainWindow);
  ASSERT_NE(mainWindow, nullptr);
  EXPECT_EQ(mainWindow->size(), QSize(1, 1));
  savePicture(qtWindowPicture(shell.mainDialog), "main_dialog_basic.png");
  savePicture(qtMenuPicture(shell.mainDialog, 0), "main_dialog_basic_menu_check.png");
  savePicture(qtMenuPicture(shell.mainDialog, 1), "main_dialog_basic_menu_mode.png");
  idle(driver());
  EXPECT_EQ(popupTexts(bar, 0), (QStringList{"&Start...", "-", "E&xit Program"}));
  EXPECT_TRUE(findAction(bar, QStringLiteral("&Basic"))->isChecked());

  // The user chooses Advanced in the Qt menu.
  QAction* advanced = findAction(bar, QStringLiteral("&Advanced"));
  ASSERT_NE(advanced, nullptr);
  advanced->trigger();
  pumpProgram();
  ASSERT_EQ(shell.advancedMode, 1);
  frame = driver().widgetOf(shell.mainDialog);
  bar = driver().menuBarOf(shell.mainDialog);
  GetClientRect(shell.mainDialog, &client);
  EXPECT_EQ(frame->width(), client.right);
  EXPECT_EQ(frame->height(), client.bottom + GetSystemMetrics(SM_CYMENU));
  EXPECT_GT(frame->width(), 400);
  ASSERT_EQ(bar->actions().size(), 3);
  EXPECT_EQ(bar->actions()[0]->text(), QStringLiteral("Ma&nual"));
  EXPECT_EQ(bar->actions()[1]->text(), QStringLiteral("&Options"));
  EXPECT_TRUE(list->isVisible());
  EXPECT_TRUE(driver().widgetOf(GetDlgItem(shell.mainDialog, kIdStartCheck))->isVisible());
  EXPECT_TRUE(driver().widgetOf(GetDlgItem(shell.mainDialog, kIdDriveLabel))->isVisible());
  idle(driver());
  const QStringList options = popupTexts(bar, 1);
  EXPECT_EQ(options[0], QStringLiteral("&Control File: C:\\WINDOWS\\DEFAULT.ZEK"));
  EXPECT_EQ(options[1], QStringLiteral("&Virus ID File: C:\\ZEKWIN\\DEFAULT.VNL"));
  EXPECT_TRUE(findAction(bar, QStringLiteral("Com&plete Check"))->isChecked());
  EXPECT_TRUE(findAction(bar, QStringLiteral("Search for &Virus"))->isEnabled());
  EXPECT_FALSE(findAction(bar, QStringLiteral("&Check for Changes"))->isEnabled());
  savePicture(qtWindowPicture(shell.mainDialog), "main_dialog_advanced.png");
  savePicture(qtMenuPicture(shell.mainDialog, 0), "main_dialog_advanced_menu_manual.png");
  savePicture(qtMenuPicture(shell.mainDialog, 1), "main_dialog_advanced_menu_options.png");
  savePicture(qtMenuPicture(shell.mainDialog, 2), "main_dialog_advanced_menu_mode.png");

  // A click on the drive list's first line unselects drive C: Check for
  // Changes stays gray (no control file), Start Check grays.
  ASSERT_EQ(shell.listHasSelection, 1);
  clickWidget(list, QPoint(10, 5));
  pumpProgram();
  EXPECT_EQ(shell.listHasSelection, 0);
  EXPECT_FALSE(driver().widgetOf(GetDlgItem(shell.mainDialog, kIdStartCheck))->isEnabled());
  clickWidget(list, QPoint(10, 5));
  pumpProgram();
  EXPECT_EQ(shell.listHasSelection, 1);

  // The keyboard: the list has the focus (a click gave it), so the Qt
  // widget takes the keys to the layer; Space toggles the caret line.
  ASSERT_EQ(GetFocus(), GetDlgItem(shell.mainDialog, kIdDriveList));
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QCoreApplication::sendEvent(list, &space);
  pumpProgram();
  EXPECT_EQ(shell.listHasSelection, 0);
  QCoreApplication::sendEvent(list, &space);
  pumpProgram();
  EXPECT_EQ(shell.listHasSelection, 1);

  // Alt and a control's mnemonic go to the dialog manager, not to Qt's
  // shortcuts: Alt+D ("&Drive to be Checked:") puts the focus on the list,
  // Alt+S presses "&Start Check". Alt and a menu title's letter open that
  // menu in Qt.
  SetFocus(GetDlgItem(shell.mainDialog, kIdStartCheck));
  pumpProgram();
  QWidget* startCheck = driver().widgetOf(GetDlgItem(shell.mainDialog, kIdStartCheck));
  ASSERT_TRUE(startCheck->hasFocus());
  QTest::keyClick(startCheck, Qt::Key_D, Qt::AltModifier);
  pumpProgram();
  EXPECT_EQ(GetFocus(), GetDlgItem(shell.mainDialog, kIdDriveList));
  EXPECT_TRUE(list->hasFocus());
  bool menuOpened = false;
  QMenu* modeMenu = bar->actions()[2]->menu();
  QTimer::singleShot(100, [&] {
    menuOpened = modeMenu->isVisible();
    modeMenu->close();
  });
  QTest::keyClick(list, Qt::Key_M, Qt::AltModifier);
  for (int i = 0; i < 30 && !menuOpened; ++i) pumpProgram();
  EXPECT_TRUE(menuOpened);
  pumpProgram();

  // More entries than the list shows: its scroll bar moves the top line.
  for (int i = 0; i < 12; ++i) {
    const std::string entry = "[c:\\dir" + std::to_string(10 + i) + "]";
    SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  pumpProgram();
  QScrollBar* scroll = list->findChild<QScrollBar*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->isVisible());
  ASSERT_TRUE(scroll->isEnabled());
  scroll->setValue(3);  // as the user's drag does
  pumpProgram();
  WinListBoxInfo listInfo;
  ASSERT_TRUE(winGetListBoxInfo(GetDlgItem(shell.mainDialog, kIdDriveList), &listInfo));
  EXPECT_EQ(listInfo.topIndex, 3);
  savePicture(qtWindowPicture(shell.mainDialog), "main_dialog_advanced_scrolled_list.png");
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_RESETCONTENT, 0, 0);
  char drives[16] = {};
  DlgDirList(shell.mainDialog, drives, kIdDriveList, 0, DDL_DRIVES | DDL_EXCLUSIVE);
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, TRUE, 0);
  pumpProgram();
  EXPECT_FALSE(scroll->isEnabled());

  // A question, answered with the Qt widget's Yes button.
  bool boxSeen = false;
  QTimer::singleShot(50, [&] {
    for (const HWND window : winTopLevelWindows()) {
      WinWindowInfo info;
      if (!winGetWindowInfo(window, &info) || info.kind != WinKind::MessageBox) continue;
      boxSeen = true;
      QWidget* box = driver().widgetOf(window);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
      EXPECT_EQ(box->windowTitle(), QStringLiteral("ZEKwin"));
      savePicture(qtWindowPicture(window), "message_box_311.png");
      for (QPushButton* button : box->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("&Yes")) clickWidget(button, button->rect().center());
    }
  });
  EXPECT_EQ(showMessage(311), kAnswerYes);
  EXPECT_TRUE(boxSeen);

  // The same question answered from the keyboard: Alt+N is the dialog
  // manager's mnemonic of "&No", not a Qt shortcut of the button widget.
  // (Should the key go astray, the mouse answers Yes after a while.)
  const auto findBox = [] {
    for (const HWND window : winTopLevelWindows()) {
      WinWindowInfo info;
      if (winGetWindowInfo(window, &info) && info.kind == WinKind::MessageBox) return window;
    }
    return HWND{0};
  };
  QTimer::singleShot(50, [&] {
    QWidget* box = driver().widgetOf(findBox());
    ASSERT_NE(box, nullptr);
    QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : box;
    QTest::keyClick(focus, Qt::Key_N, Qt::AltModifier);
  });
  // The fallback goes with the test (it must not fire into a later one).
  QObject fallbackScope;
  QTimer::singleShot(3000, &fallbackScope, [&] {
    if (QWidget* box = driver().widgetOf(findBox()))
      for (QPushButton* button : box->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("&Yes")) clickWidget(button, button->rect().center());
  });
  EXPECT_EQ(showMessage(311), kAnswerNo);

  // The user minimizes the window (the window manager's button): the
  // layer's window is minimized and shows its icon drawing as the window
  // icon.
  frame->showMinimized();
  pumpProgram();
  EXPECT_TRUE(IsIconic(shell.mainDialog));
  ASSERT_FALSE(frame->windowIcon().isNull());
  const QImage icon = frame->windowIcon().pixmap(32, 32).toImage();
  savePicture(icon.scaled(128, 128), "main_dialog_minimized_icon.png");
  // The program icon drawn at (2, 3): its disk's dark blue body is there,
  // the corner the desktop showed through is transparent.
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  EXPECT_GT(qAlpha(icon.pixel(12, 22)), 0);
  frame->showNormal();
  pumpProgram();
  EXPECT_FALSE(IsIconic(shell.mainDialog));
  EXPECT_FALSE(frame->windowState() & Qt::WindowMinimized);

  // WIN.INI edited while the program runs: the international settings
  // are read again.
  ASSERT_STREQ(intlSettings.sDate, "-");
  prefix_.writeFile("WINDOWS/WIN.INI", "[intl]\r\nsDate=.\r\niDate=1\r\n");
  for (int i = 0; i < 100 && intlSettings.sDate[0] != '.'; ++i) pumpProgram();
  EXPECT_STREQ(intlSettings.sDate, ".");
  EXPECT_EQ(intlSettings.iDate, 1);

  // The close box ends the run and saves the settings.
  frame->close();
  EXPECT_TRUE(pumpProgram());
  endProgram();
  std::ifstream settings(prefix_.driveC() + "/WINDOWS/ZEKWIN.INI");
  std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Flags=7"), std::string::npos) << text;
  EXPECT_NE(text.find("Drive=([-c-])"), std::string::npos) << text;
}

// Whatever the device is called (a name the system does not know
// included): FILE: writes C:\ZEKWIN\PRINT.PDF.
TEST_F(QtEndToEnd, PrintingToAPortThatNamesAFileWritesAPdf) {
  struct Case {
    const char* device;
    const char* port;
    const char* file;
  };
  for (const Case& c :
       {Case{"PDF", "C:\\ZEKWIN\\OUT.PDF", "/ZEKWIN/OUT.PDF"}, Case{"Protocol", "FILE:", "/ZEKWIN/PRINT.PDF"}}) {
    SCOPED_TRACE(c.port);
    const HDC printer = CreateDC("HPPCL", c.device, c.port, nullptr);
    ASSERT_NE(printer, 0);
    EXPECT_GT(GetDeviceCaps(printer, HORZRES), 1000);
    const char name[] = "ZEKwin - Protocol";
    ASSERT_GT(Escape(printer, STARTDOC, sizeof name - 1, name, nullptr), 0);
    TextOut(printer, 100, 100, "C:\\COMMAND.COM\tVirus!?", 22);
    ASSERT_GT(Escape(printer, NEWFRAME, 0, nullptr, nullptr), 0);
    ASSERT_GT(Escape(printer, ENDDOC, 0, nullptr, nullptr), 0);
    DeleteDC(printer);
    std::ifstream pdf(prefix_.driveC() + c.file, std::ios::binary);
    ASSERT_TRUE(pdf.good());
    char head[5] = {};
    pdf.read(head, 4);
    EXPECT_STREQ(head, "%PDF");
  }
}

// The real program run by a shell command line without any display: its
// exit status (-1 when it did not end normally) and what it wrote to stdout.
struct ProgramRun {
  int status = -1;
  std::string output;
};
ProgramRun runWithoutDisplay(const std::string& settings, const std::string& arguments) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + settings +
                              " timeout 10 '" ZEKWIN_BINARY "' " + arguments;
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// Without any display the program says so and ends, instead of aborting in
// the toolkit.
TEST(ZekwinBinary, WithoutADisplayItSaysWhatToDo) {
  DosTestPrefix prefix;
  const auto [status, output] = runWithoutDisplay("ZEKWIN_PREFIX='" + prefix.dir() + "'", "2>&1");
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("no display found"), std::string::npos) << output;
  EXPECT_NE(output.find("xvfb-run"), std::string::npos) << output;
}

// --version and --help print and end at once: no display is needed, no
// window opens, and the prefix is not even made. With a display at hand
// (offscreen here) it is the same.
TEST(ZekwinBinary, VersionAndHelpPrintAndEndWithoutAWindow) {
  struct Case {
    const char* arguments;
    const char* display;
    const char* begins;
  };
  for (const Case& c :
       {Case{"--version", "", "zekwin " ZEK_VERSION "\n"},
        Case{"--help", "", "usage: zekwin [--help] [--version] [Qt options]\n"}, Case{"-h", "", "usage: zekwin "},
        Case{"--version", "QT_QPA_PLATFORM=offscreen", "zekwin " ZEK_VERSION "\n"},
        Case{"-platform offscreen --help", "QT_QPA_PLATFORM=offscreen", "usage: zekwin "}}) {
    SCOPED_TRACE(std::string(c.arguments) + " " + c.display);
    DosTestPrefix parent;
    const std::string prefix = parent.dir() + "/never";
    const std::string errors = parent.dir() + "/stderr.txt";
    const auto [status, output] = runWithoutDisplay(std::string(c.display) + " ZEKWIN_PREFIX='" + prefix + "'",
                                                    std::string(c.arguments) + " 2>'" + errors + "'");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output.rfind(c.begins, 0), 0u) << output;
    EXPECT_EQ(std::filesystem::file_size(errors), 0u);
    EXPECT_FALSE(std::filesystem::exists(prefix));
    if (std::string_view(c.begins).starts_with("usage")) {
      EXPECT_NE(output.find("--version"), std::string::npos) << output;
      EXPECT_NE(output.find("zekwin(1)"), std::string::npos) << output;
    }
  }
}

// The real program: a second start while one runs ends at once.
TEST(ZekwinBinary, SecondStartEndsAtOnce) {
  DosTestPrefix prefix;
  const pid_t first = spawnZekwin(prefix.dir());
  ASSERT_NE(first, 0);
  // Wait until the first copy holds the lock.
  const std::string lockPath = instanceLockPath(prefix.dir());
  bool held = false;
  for (int i = 0; i < 200 && !held; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const InstanceLock probe(lockPath);
    held = !probe.held() && access(lockPath.c_str(), F_OK) == 0;
  }
  ASSERT_TRUE(held);

  const auto started = std::chrono::steady_clock::now();
  const pid_t second = spawnZekwin(prefix.dir());
  ASSERT_NE(second, 0);
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(second, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(done, second);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  if (done == 0) kill(second, SIGKILL), waitpid(second, &status, 0);

  // The first copy still runs. SIGTERM closes it as the close box would:
  // the settings are saved and it ends normally.
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0);
  kill(first, SIGTERM);
  const auto terminated = std::chrono::steady_clock::now();
  while ((done = waitpid(first, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - terminated < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) kill(first, SIGKILL), waitpid(first, &status, 0);
  EXPECT_EQ(done, first);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream settings(prefix.driveC() + "/WINDOWS/ZEKWIN.INI");
  std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Flags=5"), std::string::npos) << text;
}

}  // namespace
