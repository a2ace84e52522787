// The busy window on the Qt display (offscreen), as a user sees it during a
// run: the bar at 37 %, the pie with its legend, the small pie window and
// Cancel clicked through Qt. Pictures go to the screenshots folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <fstream>
#include <sstream>
#include <thread>

#include "busy_display.h"
#include "busy_parts.h"
#include "dos_test_prefix.h"
#include "engine_call.h"
#include "engine_callbacks.h"
#include "engine_protocol.h"
#include "program.h"
#include "progress.h"
#include "qt_display.h"
#include "qt_driver.h"
#include "qt_surface_painter.h"
#include "qt_test_display.h"
#include "resources.h"
#include "run_record.h"
#include "shell_state.h"
#include "win.h"
#include "windrv.h"
#include "zekwin_ids.h"

namespace {

std::string screenshotPath(const char* name) {
  QDir().mkpath(QStringLiteral(ZEK_SCREENSHOT_DIR));
  return std::string(ZEK_SCREENSHOT_DIR) + "/" + name;
}

void pumpProgram() {
  for (int round = 0; round < 6; ++round) {
    QCoreApplication::processEvents();
    MSG message;
    while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      routeMessage(message);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
  }
}

class QtBusy : public ::testing::Test {
 protected:
  QtBusy() {
    prefix_.makeDir("WINDOWS");
    prefix_.makeDir("ZEKWIN");
    resetShell();
    const HINSTANCE instance = winRegisterInstance(&zekwinResources());
    started_ = startProgram(instance, 0);
    pumpProgram();
  }
  ~QtBusy() override {
    winReset();
    resetShell();
  }
  QtDriver& driver() { return QtTestDisplay::display().driver(); }
  // A check run's texts, with the pie or the bar.
  static void checkRunDisplay(bool pie) {
    shell.busyTextId = kStringBusyCheck;
    shell.progressDisplay = pie ? 1 : 0;
  }

  // The busy window's picture; the window is settled first (painted, then
  // drawn by an update as a run would).
  QImage settledPicture(const char* path, std::int16_t percent) {
    pumpProgram();
    busyUpdate(path, percent, TRUE);
    pumpProgram();
    busyUpdate(path, percent, TRUE);
    return qtWindowPicture(shell.busyWindow);
  }

  DosTestPrefix prefix_;
  bool started_ = false;
};

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Lets Qt run (timers too) until the widget was painted, for at most a second.
bool paintedSoon(const PaintCounter& counter) {
  for (int round = 0; round < 100 && counter.paints == 0; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return counter.paints > 0;
}

QRgb rgbOf(COLORREF colour) { return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// The share of pixels of `image` inside `area` that have exactly `colour`.
double shareOf(const QImage& image, const QRect& area, QRgb colour) {
  int hits = 0, all = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      if (!image.rect().contains(x, y)) continue;
      ++all;
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++hits;
    }
  return all == 0 ? 0.0 : static_cast<double>(hits) / all;
}

// Where a child's client area lies in the picture of its top-level window
// (the picture's client area is at its bottom, under the title bar).
QRect pictureRectOf(const QImage& image, HWND top, HWND child) {
  RECT client{}, outer{}, childRect{};
  GetClientRect(top, &client);
  GetWindowRect(child, &childRect);
  WinWindowInfo info;
  winGetWindowInfo(top, &info);
  outer = info.client;
  const int originY = image.height() - client.bottom;
  const int originX = (image.width() - client.right) / 2;
  return QRect(originX + childRect.left - outer.left, originY + childRect.top - outer.top,
               childRect.right - childRect.left, childRect.bottom - childRect.top);
}

TEST_F(QtBusy, BarAt37Percent) {
  ASSERT_TRUE(started_);
  checkRunDisplay(false);
  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 37, TRUE), 1);
  const QImage picture = settledPicture("C:\\DOS\\FORMAT.COM", 37);
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(QString::fromStdString(screenshotPath("busy_bar.png"))));
  // The left 37 % of the bar is inverted (dark), the rest is not.
  const QRect bar = pictureRectOf(picture, shell.busyWindow, GetDlgItem(shell.busyWindow, kIdBusyChart));
  const QRect done(bar.left() + 2, bar.top() + 2, bar.width() * 37 / 100 - 4, bar.height() - 4);
  // Right of the text, which sits in the middle.
  const QRect rest(bar.left() + bar.width() * 3 / 4, bar.top() + 2, bar.width() / 4 - 4, bar.height() - 4);
  const QRgb window = rgbOf(GetSysColor(COLOR_WINDOW));
  const QRgb inverted = ~window & 0xFFFFFF;
  EXPECT_GT(shareOf(picture, done, inverted), 0.6);
  EXPECT_GT(shareOf(picture, rest, window), 0.9);
  endOfRun(FALSE);
}

TEST_F(QtBusy, PieWithItsLegendAndTheSmallWindow) {
  ASSERT_TRUE(started_);
  checkRunDisplay(true);
  ASSERT_EQ(busyUpdate("C:\\COMMAND.COM", 12, TRUE), 1);
  busyUpdate("C:\\DOS\\FORMAT.COM", 40, TRUE);
  busyUpdate("C:\\WINDOWS\\WIN.INI", 41, TRUE);
  busyUpdate("C:\\UTIL\\LIST.COM", 41, TRUE);  // no width yet: not in the legend
  const QImage picture = settledPicture("C:\\UTIL\\LIST.COM", 41);
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(QString::fromStdString(screenshotPath("busy_pie.png"))));
  // The first segment's colour fills part of the pie.
  const QRect chart = pictureRectOf(picture, shell.busyWindow, GetDlgItem(shell.busyWindow, kIdBusyChart));
  EXPECT_GT(shareOf(picture, chart, rgbOf(pieSegmentColour(1))), 0.02);

  // The window made small shows only the pie.
  RECT outer{}, client{};
  GetWindowRect(shell.busyWindow, &outer);
  GetClientRect(shell.busyWindow, &client);
  winUserResize(shell.busyWindow, (outer.right - outer.left) - client.right + 160,
                (outer.bottom - outer.top) - client.bottom + 70);
  const QImage small = settledPicture("C:\\UTIL\\LIST.COM", 60);
  ASSERT_FALSE(small.isNull());
  EXPECT_TRUE(small.save(QString::fromStdString(screenshotPath("busy_pie_small.png"))));
  // The chart fills the client area, the Cancel button lies outside it, no
  // strip is kept for a legend, and the pie's segments are in the picture.
  RECT smallClient{};
  GetClientRect(shell.busyWindow, &smallClient);
  // (The picture's client area is at its bottom, in the middle, as
  // pictureRectOf places it.)
  const QRect clientArea((small.width() - smallClient.right) / 2, small.height() - smallClient.bottom,
                         smallClient.right, smallClient.bottom);
  const QRect smallChart = pictureRectOf(small, shell.busyWindow, GetDlgItem(shell.busyWindow, kIdBusyChart));
  EXPECT_EQ(smallChart.size(), QSize(smallClient.right, smallClient.bottom));
  EXPECT_EQ(smallChart.topLeft(), clientArea.topLeft());
  const QRect cancel = pictureRectOf(small, shell.busyWindow, GetDlgItem(shell.busyWindow, IDCANCEL));
  EXPECT_FALSE(cancel.intersects(clientArea)) << "Cancel is still shown";
  EXPECT_TRUE(IsRectEmpty(&busy.legendRect));
  EXPECT_GT(shareOf(small, smallChart, rgbOf(pieSegmentColour(1))), 0.02);
  EXPECT_GT(shareOf(small, smallChart, rgbOf(pieSegmentColour(2))), 0.02);
  endOfRun(FALSE);
}

TEST_F(QtBusy, TheMinimizedPieWindowShowsItsProgressAsItsIcon) {
  ASSERT_TRUE(started_);
  checkRunDisplay(true);
  ASSERT_EQ(busyUpdate("C:\\COMMAND.COM", 30, TRUE), 1);
  busyUpdate("C:\\DOS\\FORMAT.COM", 55, TRUE);
  pumpProgram();
  winUserMinimize(shell.busyWindow);
  pumpProgram();
  ASSERT_TRUE(IsIconic(shell.busyWindow));
  EXPECT_FALSE(IsWindowVisible(shell.mainDialog));
  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 60, TRUE), 1);
  pumpProgram();
  QWidget* frame = driver().widgetOf(shell.busyWindow);
  ASSERT_NE(frame, nullptr);
  // The main dialog's window went; the busy window stays, as an icon.
  EXPECT_FALSE(driver().widgetOf(shell.mainDialog)->isVisible());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(frame->isMinimized());
  const QImage icon = frame->windowIcon().pixmap(32, 32).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.save(QString::fromStdString(screenshotPath("busy_pie_icon.png"))));
  EXPECT_GT(shareOf(icon, icon.rect(), rgbOf(pieSegmentColour(2))), 0.05);
  closeWithCancel();
  EXPECT_TRUE(IsWindowVisible(shell.mainDialog));
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
}

// A virus search over a drive of the prefix, as a run makes it, with the
// busy window's picture taken halfway through.
TEST_F(QtBusy, PicturesDuringARealSearchInBarAndPieMode) {
  ASSERT_TRUE(started_);
  std::ifstream vnl(ZEK_DEFAULT_VNL_FILE, std::ios::binary);
  std::stringstream ids;
  ids << vnl.rdbuf();
  ASSERT_FALSE(ids.str().empty());
  prefix_.writeFile("ZEKWIN/DEFAULT.VNL", ids.str());
  const std::string filler(3000, 'x');
  for (const char* dir : {"DOS", "GAMES", "TOOLS", "UTIL", "WORK"})
    for (int file = 0; file < 40; ++file)
      prefix_.writeFile(std::string(dir) + "/F" + std::to_string(file) + ".COM", filler);
  ASSERT_EQ(callVirusEngine(kVirusCommandSetIdFile, "C:\\ZEKWIN\\DEFAULT.VNL", "", ""), kEngineDone);
  char masks[kMaskTableBytes] = "*.*";

  for (const bool pieMode : {false, true}) {
    SCOPED_TRACE(pieMode ? "pie" : "bar");
    shell.busyTextId = kStringBusySearch;
    shell.progressDisplay = pieMode ? 1 : 0;
    EngineCallbacks callbacks = engineCallbacks();
    const auto progress = callbacks.progress;
    QImage halfway;
    int calls = 0;
    callbacks.progress = [&](const char* text, std::int32_t done, std::int32_t total) {
      const std::uint16_t answer = progress(text, done, total);
      ++calls;
      if (halfway.isNull() && shell.busyWindow != 0 && busy.lastPercent >= 50) {
        QCoreApplication::processEvents();
        halfway = qtWindowPicture(shell.busyWindow);
      }
      return answer;
    };
    setEngineCallbacks(callbacks);
    const int objects = winLiveGdiObjects();
    startRunDisplay("C:\\");
    EXPECT_EQ(callVirusEngine(kVirusCommandQuickSearch, "", "C:\\", masks), kEngineDone);
    progressCallback(nullptr, 1, 1);
    endOfRun(TRUE);
    callbacks.progress = progress;
    setEngineCallbacks(callbacks);
    EXPECT_GT(calls, 200);
    ASSERT_FALSE(halfway.isNull());
    EXPECT_TRUE(
        halfway.save(QString::fromStdString(screenshotPath(pieMode ? "busy_run_pie.png" : "busy_run_bar.png"))));
    EXPECT_EQ(shell.busyWindow, 0);
    EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
    EXPECT_EQ(winLiveGdiObjects(), objects);
    EXPECT_EQ(winLiveDeviceContexts(), 0);
    EXPECT_EQ(pie.count, 0);
  }
}

TEST_F(QtBusy, CancelClickedThroughQtStopsTheRun) {
  ASSERT_TRUE(started_);
  shell.busyTextId = kStringBusySearch;
  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 5, TRUE), 1);
  pumpProgram();
  QWidget* cancel = driver().widgetOf(GetDlgItem(shell.busyWindow, IDCANCEL));
  ASSERT_NE(cancel, nullptr);
  const QPoint middle(cancel->width() / 2, cancel->height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, middle, cancel->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(cancel, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, middle, cancel->mapToGlobal(middle), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(cancel, &release);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 6, TRUE), 0);
  EXPECT_EQ(run.cancelled, 1);
  EXPECT_EQ(shell.busyWindow, 0);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
}

// The bar drawn again within one frame of the screen is shown at the next
// frame: the last drawing always reaches the screen.
TEST_F(QtBusy, TheLastDrawingOfTheBarIsShownEvenWhenItCameWithinAFrame) {
  ASSERT_TRUE(started_);
  checkRunDisplay(false);
  const QImage settled = settledPicture("C:\\DOS\\FORMAT.COM", 37);
  ASSERT_FALSE(settled.isNull());
  QWidget* bar = driver().widgetOf(GetDlgItem(shell.busyWindow, kIdBusyChart));
  ASSERT_NE(bar, nullptr);
  PaintCounter counter(bar);
  for (std::int16_t percent = 38; percent <= 41; ++percent) ASSERT_EQ(busyUpdate(nullptr, percent, TRUE), 1);
  counter.paints = 0;
  ASSERT_EQ(busyUpdate(nullptr, 42, TRUE), 1);
  EXPECT_TRUE(paintedSoon(counter));
  endOfRun(FALSE);
}

// A new path repaints its line; disabling the line still reaches its widget.
TEST_F(QtBusy, ANewPathRepaintsItsLineAndTheLineFollowsEnabling) {
  ASSERT_TRUE(started_);
  checkRunDisplay(false);
  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 5, TRUE), 1);
  pumpProgram();
  const HWND line = GetDlgItem(shell.busyWindow, kIdBusyPath);
  QWidget* widget = driver().widgetOf(line);
  ASSERT_NE(widget, nullptr);
  PaintCounter counter(widget);
  ASSERT_EQ(busyUpdate("C:\\DOS\\EDIT.COM", 6, TRUE), 1);
  EXPECT_TRUE(paintedSoon(counter));
  EXPECT_TRUE(widget->isEnabled());
  EnableWindow(line, FALSE);
  EXPECT_FALSE(widget->isEnabled());
  SetWindowText(line, "C:\\DOS\\MORE.COM");
  EXPECT_FALSE(widget->isEnabled());
  EnableWindow(line, TRUE);
  EXPECT_TRUE(widget->isEnabled());
  endOfRun(FALSE);
}

// The pie that grows by wedges is painted from an image that gets only the
// new wedges; what it shows is, pixel for pixel, the whole record replayed.
TEST_F(QtBusy, ThePieAddedToWedgeByWedgeShowsWhatTheWholeRecordShows) {
  ASSERT_TRUE(started_);
  checkRunDisplay(true);
  ASSERT_EQ(busyUpdate("C:\\COMMAND.COM", 5, TRUE), 1);
  pumpProgram();
  const HWND chart = GetDlgItem(shell.busyWindow, kIdBusyChart);
  QWidget* widget = driver().widgetOf(chart);
  ASSERT_NE(widget, nullptr);
  // Wedges only (the same segment grows), then a new segment and its legend.
  const char* paths[] = {"C:\\DOS\\FORMAT.COM", "C:\\DOS\\EDIT.COM", "C:\\DOS\\MORE.COM", "C:\\DOS\\SYS.COM",
                         "C:\\UTIL\\LIST.COM",  "C:\\UTIL\\ZIP.EXE", "C:\\UTIL\\ARJ.EXE"};
  std::int16_t percent = 10;
  for (const char* path : paths) {
    for (int step = 0; step < 4; ++step) {
      ASSERT_EQ(busyUpdate(path, percent, TRUE), 1);
      percent = static_cast<std::int16_t>(percent + 3);
      // Shown in between, so that later paints start from what was shown.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(step % 2 == 0 ? 1 : 20));
    }
    const std::vector<WinDrawOp>& ops = winSurface(chart);
    ASSERT_FALSE(ops.empty());
    RECT client{};
    GetClientRect(chart, &client);
    const QSize size(client.right, client.bottom);
    QImage replayed(size, QImage::Format_RGB32);
    replayed.fill(Qt::black);
    {
      QPainter painter(&replayed);
      paintDrawOps(painter, ops);
    }
    QImage shown(widget->size(), QImage::Format_RGB32);
    shown.fill(Qt::black);
    widget->render(&shown);
    WinWindowInfo info;
    ASSERT_TRUE(winGetWindowInfo(chart, &info));
    const QPoint origin(info.client.left - info.window.left, info.client.top - info.window.top);
    EXPECT_EQ(shown.copy(QRect(origin, size)), replayed) << path;
  }
  EXPECT_TRUE(qtWindowPicture(shell.busyWindow).save(QString::fromStdString(screenshotPath("busy_pie_grown.png"))));

  // A wedge dropped under a fill of its bounds takes the smoothed edge of
  // its rim, just outside those bounds, with it.
  RECT client{};
  GetClientRect(chart, &client);
  const RECT wedge{20, 5, 60, 45};
  HDC dc = GetDC(chart);
  const HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &client, white);
  const HGDIOBJ old = SelectObject(dc, red);
  Pie(dc, wedge.left, wedge.top, wedge.right, wedge.bottom, wedge.right, 25, 40, wedge.top);
  SelectObject(dc, old);
  ReleaseDC(chart, dc);
  widget->repaint();
  dc = GetDC(chart);
  FillRect(dc, &wedge, white);
  ReleaseDC(chart, dc);
  DeleteObject(white);
  DeleteObject(red);
  widget->repaint();
  const QSize size(client.right, client.bottom);
  QImage replayed(size, QImage::Format_RGB32);
  replayed.fill(Qt::black);
  {
    QPainter painter(&replayed);
    paintDrawOps(painter, winSurface(chart));
  }
  QImage shown(widget->size(), QImage::Format_RGB32);
  shown.fill(Qt::black);
  widget->render(&shown);
  WinWindowInfo info;
  ASSERT_TRUE(winGetWindowInfo(chart, &info));
  const QPoint origin(info.client.left - info.window.left, info.client.top - info.window.top);
  EXPECT_EQ(shown.copy(QRect(origin, size)), replayed);
  endOfRun(FALSE);
}

}  // namespace
