#include "qt_display.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

#include "qt_driver.h"
#include "qt_fonts.h"
#include "qt_program_icon.h"
#include "qt_surface_painter.h"
#include "qt_text.h"

namespace {
QtDriver* activeDriver = nullptr;
}

QtDisplay::QtDisplay(int& argc, char** argv) {
  if (QApplication::instance() == nullptr) application_ = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zekwin"));
  QApplication::setWindowIcon(programIcon());
  QApplication::setQuitOnLastWindowClosed(false);
  driver_ = std::make_unique<QtDriver>();
  activeDriver = driver_.get();
  winSetDriver(driver_.get());
  // Windows made before the driver came (none in the program) are shown too.
  for (const HWND window : winTopLevelWindows()) driver_->adopt(window);
}

QtDisplay::~QtDisplay() {
  winSetDriver(nullptr);
  activeDriver = nullptr;
  driver_.reset();
  application_.reset();
}

QImage qtWindowPicture(HWND window) {
  if (activeDriver == nullptr) return {};
  QWidget* frame = activeDriver->widgetOf(window);
  if (frame == nullptr) return {};
  const QImage content = frame->grab().toImage();
  WinWindowInfo info;
  winGetWindowInfo(window, &info);
  const bool caption = (info.style & WS_CAPTION) == WS_CAPTION;
  const int border = 4;
  const int captionHeight = caption ? GetSystemMetrics(SM_CYCAPTION) : 0;
  QImage picture(content.width() + 2 * border, content.height() + captionHeight + 2 * border,
                 QImage::Format_ARGB32_Premultiplied);
  picture.fill(qtColor(GetSysColor(COLOR_ACTIVEBORDER)));
  QPainter painter(&picture);
  painter.setPen(Qt::black);
  painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
  if (caption) {
    const QRect bar(border, border, content.width(), captionHeight);
    painter.fillRect(bar, qtColor(GetSysColor(info.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION)));
    drawProgramIcon(painter, QRect(bar.left() + 2, bar.top() + (captionHeight - 16) / 2, 16, 16));
    QFont font = qtFontFor(WinFont{});
    painter.setFont(font);
    painter.setPen(qtColor(GetSysColor(COLOR_CAPTIONTEXT)));
    painter.drawText(bar, Qt::AlignCenter, ansiToQString(info.text));
  }
  painter.drawImage(border, border + captionHeight, content);
  return picture;
}

QImage qtMenuPicture(HWND window, int position) {
  if (activeDriver == nullptr) return {};
  QMenuBar* bar = activeDriver->menuBarOf(window);
  if (bar == nullptr || position < 0 || position >= bar->actions().size()) return {};
  QMenu* popup = bar->actions()[position]->menu();
  if (popup == nullptr) return {};
  // As when the user opens it: the program's WM_INITMENU, then the items.
  emit popup->aboutToShow();
  popup = activeDriver->menuBarOf(window)->actions()[position]->menu();
  popup->ensurePolished();
  popup->adjustSize();
  return popup->grab().toImage();
}
