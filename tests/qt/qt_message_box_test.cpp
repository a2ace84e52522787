// Every message of the program in a message box on the Qt display: Qt lays
// the text out in the box's text control without wrapping a line (a wrapped
// line would push the next one under the buttons), and pictures of a few in
// the screenshots folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "dos_test_prefix.h"
#include "message_box.h"
#include "message_kind.h"
#include "program.h"
#include "qt_display.h"
#include "qt_driver.h"
#include "qt_fonts.h"
#include "qt_test_display.h"
#include "qt_text.h"
#include "resources.h"
#include "shell_state.h"
#include "win.h"
#include "windrv.h"

namespace {

// The string ids whose text is a message: an icon letter and a button digit.
std::vector<std::uint16_t> messageIds() {
  std::vector<std::uint16_t> ids;
  for (const auto& [id, text] : zekwinResources().strings) {
    if (text.size() < 3) continue;
    const bool icon = text[0] == 'S' || text[0] == '!' || text[0] == '?' || text[0] == 'I';
    if (icon && text[1] >= '1' && text[1] <= '3') ids.push_back(id);
  }
  return ids;
}

HWND findMessageBox() {
  for (const HWND window : winTopLevelWindows()) {
    WinWindowInfo info;
    if (winGetWindowInfo(window, &info) && info.kind == WinKind::MessageBox) return window;
  }
  return 0;
}

// The box's controls that show its text.
std::vector<HWND> textControls(HWND box) {
  std::vector<HWND> controls;
  for (const HWND child : winChildWindows(box)) {
    WinWindowInfo info;
    if (winGetWindowInfo(child, &info) && info.kind == WinKind::Static && !info.text.empty()) controls.push_back(child);
  }
  return controls;
}

class QtMessageBoxes : public ::testing::Test {
 protected:
  QtMessageBoxes() {
    prefix_.makeDir("WINDOWS");
    resetShell();
    shell.instance = winRegisterInstance(&zekwinResources());
  }
  ~QtMessageBoxes() override {
    winReset();
    resetShell();
  }
  QtDriver& driver() { return QtTestDisplay::display().driver(); }
  DosTestPrefix prefix_;
};

TEST_F(QtMessageBoxes, EveryMessageShowsAllItsLines) {
  const std::vector<std::uint16_t> ids = messageIds();
  ASSERT_GT(ids.size(), 30u);
  QDir().mkpath(QStringLiteral(ZEK_SCREENSHOT_DIR));
  std::size_t longest = 0;
  for (const std::uint16_t id : ids) longest = std::max(longest, zekwinResources().strings.at(id).size());
  for (const std::uint16_t id : ids) {
    SCOPED_TRACE("string " + std::to_string(id));
    const MessageKind kind = messageKindOf(zekwinResources().strings.at(id));
    bool seen = false;
    QTimer::singleShot(30, [&] {
      const HWND box = findMessageBox();
      ASSERT_NE(box, 0);
      seen = true;
      for (const HWND child : textControls(box)) {
        WinWindowInfo info;
        winGetWindowInfo(child, &info);
        QWidget* widget = driver().widgetOf(child);
        ASSERT_NE(widget, nullptr);
        // Laid out as the static's painting lays it out: word wrap in the
        // control's width.
        const QFontMetrics metrics(qtFontFor(info.font), widget);
        const QRect needed = metrics.boundingRect(widget->rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                                  ansiToQString(info.text));
        // No line wraps: as many lines as the text has, each within the
        // control's width.
        const int lines = 1 + static_cast<int>(std::count(info.text.begin(), info.text.end(), '\n'));
        EXPECT_LE(needed.width(), widget->width()) << info.text;
        const int lineHeight =
            metrics.boundingRect(widget->rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QStringLiteral("X"))
                .height();
        EXPECT_LE(needed.height(), lines * lineHeight) << info.text;
        // Nothing of the text lies under the buttons.
        RECT text, button;
        GetWindowRect(child, &text);
        for (const HWND other : winChildWindows(box)) {
          WinWindowInfo otherInfo;
          if (!winGetWindowInfo(other, &otherInfo) || otherInfo.kind != WinKind::Button) continue;
          GetWindowRect(other, &button);
          EXPECT_LE(text.top + needed.height(), button.top) << info.text;
        }
      }
      const std::size_t size = zekwinResources().strings.at(id).size();
      if (size == longest || id == 201 || id == 305 || id == 318 || id == 338) {
        const std::string file = std::string(ZEK_SCREENSHOT_DIR) + "/message_" + std::to_string(id) + ".png";
        EXPECT_TRUE(qtWindowPicture(box).save(QString::fromStdString(file)));
      }
      const int answer = kind.buttons == MessageButtons::Ok      ? IDOK
                         : kind.buttons == MessageButtons::YesNo ? IDNO
                                                                 : IDCANCEL;
      PostMessage(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
    });
    showMessage(id);  // the program's own message-box routine
    EXPECT_TRUE(seen);
  }
}

// A box of several lines holds its last line whole: the text control is as
// high as the lines need when drawn one under the other, the descenders of
// the last line included, however many lines the text has.
TEST_F(QtMessageBoxes, TheLastLineOfManyIsShownWhole) {
  QDir().mkpath(QStringLiteral(ZEK_SCREENSHOT_DIR));
  struct Case {
    const char* name;
    std::string text;
    UINT type;
  };
  const std::vector<Case> cases = {
      {"one", "Not everything could be searched.", MB_OK | MB_ICONEXCLAMATION},
      {"replace", "The file\nC:\\PROTOCOL.TXT\nexists already. Replace it?", MB_YESNO | MB_ICONQUESTION},
      {"left_out",
       "Not everything could be searched.\nC:\\DEEP\\NESTED: too deep\nC:\\GONE.EXE: vanished\n"
       "C:\\LOCKED.SYS: unreadable (gjpqy)",
       MB_OK | MB_ICONEXCLAMATION},
      {"six", "g\njp\nqy\ngjpqy\nypg\nlong last line gjpqy", MB_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND shown = 0;
    QTimer::singleShot(30, [&] {
      shown = findMessageBox();
      ASSERT_NE(shown, 0);
      const std::vector<HWND> texts = textControls(shown);
      ASSERT_EQ(texts.size(), 1u);
      WinWindowInfo text;
      winGetWindowInfo(texts.front(), &text);
      const QWidget* area = driver().widgetOf(texts.front());
      ASSERT_NE(area, nullptr);
      // Drawn in the control's width, as high as its lines take.
      const QRect needed = QFontMetrics(qtFontFor(text.font), area)
                               .boundingRect(QRect(0, 0, area->width(), 10000),
                                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ansiToQString(text.text));
      EXPECT_LE(needed.height(), area->height()) << text.text;
      EXPECT_LE(needed.width(), area->width()) << text.text;
      const std::string file = std::string(ZEK_SCREENSHOT_DIR) + "/message_lines_" + c.name + ".png";
      EXPECT_TRUE(qtWindowPicture(shown).save(QString::fromStdString(file)));
      PostMessage(shown, WM_COMMAND, static_cast<WPARAM>((c.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK), 0);
    });
    MessageBox(0, c.text.c_str(), "ZEKwin", c.type);
    EXPECT_NE(shown, 0);
  }
}

}  // namespace
