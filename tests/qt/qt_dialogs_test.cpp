// Every dialog template of the program and of Dirpik on the Qt display, as
// a user would see it before its procedure fills it in (pictures in the
// screenshots folder), and typing into an edit control through Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "dos_test_prefix.h"
#include "qt_display.h"
#include "qt_driver.h"
#include "qt_fonts.h"
#include "qt_test_display.h"
#include "resources.h"
#include "win.h"
#include "windrv.h"
#include "zekwin_ids.h"

namespace {

BOOL quietDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class QtDialogs : public ::testing::Test {
 protected:
  QtDialogs() { prefix_.makeDir("WINDOWS"); }
  ~QtDialogs() override { winReset(); }
  QtDriver& driver() { return QtTestDisplay::display().driver(); }
  DosTestPrefix prefix_;
};

TEST_F(QtDialogs, EveryTemplateIsShownWithItsControls) {
  QDir().mkpath(QStringLiteral(ZEK_SCREENSHOT_DIR));
  struct Module {
    const ResourceModule* resources;
    const char* prefix;
  };
  for (const Module& module : {Module{&zekwinResources(), "dialog_"}, Module{&dirpikResources(), "dirpik_"}}) {
    const HINSTANCE instance = winRegisterInstance(module.resources);
    for (const DialogTemplate& dialogTemplate : module.resources->dialogs) {
      SCOPED_TRACE(dialogTemplate.name);
      const HWND dialog = CreateDialog(instance, dialogTemplate.name.c_str(), 0, quietDialog);
      ASSERT_NE(dialog, 0);
      ShowWindow(dialog, SW_SHOW);
      qtPumpLayer();
      QWidget* frame = driver().widgetOf(dialog);
      ASSERT_NE(frame, nullptr);
      EXPECT_TRUE(frame->isVisible());
      // One widget for every control, placed where the layer has it.
      for (const HWND child : winChildWindows(dialog)) {
        QWidget* widget = driver().widgetOf(child);
        ASSERT_NE(widget, nullptr);
        RECT rect;
        GetWindowRect(child, &rect);
        RECT client;
        GetWindowRect(dialog, &client);
        WinWindowInfo info;
        winGetWindowInfo(child, &info);
        EXPECT_EQ(widget->pos(), QPoint(info.window.left, info.window.top)) << info.id;
        EXPECT_EQ(widget->isVisible(), info.visible) << info.id;
      }
      const std::string file = std::string(ZEK_SCREENSHOT_DIR) + "/" + module.prefix + dialogTemplate.name + ".png";
      EXPECT_TRUE(qtWindowPicture(dialog).save(QString::fromStdString(file)));
      DestroyWindow(dialog);
      qtPumpLayer();
      EXPECT_EQ(driver().widgetOf(dialog), nullptr);
    }
  }
}

// The ink of a widget's picture: the columns from its leftmost to its
// rightmost pixel darker than the background (-1, -1 when blank).
std::pair<int, int> inkColumns(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  int left = -1, right = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 160) {
        if (left < 0) left = x;
        right = x;
        break;
      }
  return {left, right};
}

TEST(QtFontFitting, KeepsAFittingTextAndCondensesAWiderOne) {
  QtTestDisplay::display();
  const QFont font = qtFontFor(WinFont{});
  const QString text = QStringLiteral("12:59:59pm");
  const int natural = QFontMetrics(font).horizontalAdvance(text);
  EXPECT_EQ(qtFontFitting(font, text, natural, nullptr).stretch(), font.stretch());
  const QFont narrow = qtFontFitting(font, text, natural * 9 / 10, nullptr);
  EXPECT_LT(narrow.stretch(), 100);
  EXPECT_LE(QFontMetrics(narrow).horizontalAdvance(text), natural * 9 / 10);
  // Condensing stops at the narrowest stretch; the text is then cut as before.
  EXPECT_EQ(qtFontFitting(font, text, natural / 3, nullptr).stretch(), kQtNarrowestStretch);
}

// The information panel's one-line fields were laid out for narrower
// glyphs: a time and the attribute label show whole, not cut at the left
// or wrapped onto a second line that the control does not show.
TEST_F(QtDialogs, OneLineTextsTooWideForTheirControlShowWhole) {
  const HINSTANCE instance = winRegisterInstance(&zekwinResources());
  const HWND dialog = CreateDialog(instance, "INFO", 0, quietDialog);
  ASSERT_NE(dialog, 0);
  SetDlgItemText(dialog, kIdInfoOldTime, "12:59:59pm");
  SetDlgItemText(dialog, kIdInfoOldDate, "12-25-2026");
  ShowWindow(dialog, SW_SHOW);
  qtPumpLayer();
  for (const int id : {kIdInfoOldTime, kIdInfoOldDate, kIdInfoOldAttribute}) {
    SCOPED_TRACE(id);
    QWidget* widget = driver().widgetOf(GetDlgItem(dialog, id));
    ASSERT_NE(widget, nullptr);
    char text[64] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    const QFont font = qtFontFitting(qtFontFor(WinFont{}), QString::fromLatin1(text), widget->width(), widget);
    EXPECT_LE(QFontMetrics(font, widget).horizontalAdvance(QString::fromLatin1(text)), widget->width()) << text;
    const auto [left, right] = inkColumns(widget);
    ASSERT_GE(left, 0) << text;
    // Whole: ink from near one edge to near the other, neither cut off at
    // the left (the right-aligned time) nor ending early (a wrapped label).
    EXPECT_GE(right - left, widget->width() * 3 / 4) << text;
    if (id != kIdInfoOldAttribute) {
      EXPECT_GT(left, 0) << text;  // right-aligned: not cut at the left edge
    }
  }
  const std::string file = std::string(ZEK_SCREENSHOT_DIR) + "/dialog_INFO_filled.png";
  EXPECT_TRUE(qtWindowPicture(dialog).save(QString::fromStdString(file)));
  DestroyWindow(dialog);
  qtPumpLayer();
}

TEST_F(QtDialogs, TypingGoesIntoTheLayersEditControl) {
  const HINSTANCE instance = winRegisterInstance(&zekwinResources());
  const HWND dialog = CreateDialog(instance, "KONTROLLDATEI", 0, quietDialog);
  ASSERT_NE(dialog, 0);
  ShowWindow(dialog, SW_SHOW);
  qtPumpLayer();
  HWND edit = 0;
  for (const HWND child : winChildWindows(dialog)) {
    WinWindowInfo info;
    if (winGetWindowInfo(child, &info) && info.kind == WinKind::Edit) edit = child;
  }
  ASSERT_NE(edit, 0);
  SetFocus(edit);
  qtPumpLayer();
  auto* line = qobject_cast<QLineEdit*>(driver().widgetOf(edit));
  ASSERT_NE(line, nullptr);
  QTest::keyClicks(line, QStringLiteral("c:\\caf"));
  QKeyEvent eAcute(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
  QCoreApplication::sendEvent(line, &eAcute);
  QTest::keyClicks(line, QStringLiteral(".zek"));
  qtPumpLayer();
  char text[64] = {};
  GetWindowText(edit, text, sizeof text);
  // The edit upper-cases (ES_UPPERCASE); the e acute crossed as Windows-1252.
  EXPECT_STREQ(text, "C:\\CAF\xc9.ZEK");
  EXPECT_EQ(line->text(), QStringLiteral("C:\\CAF\u00c9.ZEK"));
  DestroyWindow(dialog);
}

}  // namespace
