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
      for (const HWND child : winChildWindows(box)) {
        WinWindowInfo info;
        if (!winGetWindowInfo(child, &info) || info.kind != WinKind::Static || info.text.empty()) continue;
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
      const int answer = kind.buttons == MessageButtons::Ok ? IDOK : kind.buttons == MessageButtons::YesNo ? IDNO
                                                                                                         : IDCANCEL;
      PostMessage(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
    });
    showMessage(id);  // the program's own message-box routine
    EXPECT_TRUE(seen);
  }
}

}  // namespace
