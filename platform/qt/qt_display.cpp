/*
 * Brings up the Qt application and the driver for the program's windows, and lets other code
 * picture a window or a menu and press a control. The constructor registers the driver with the
 * window code, and the destructor takes it back before destroying it. The free functions reach the
 * driver through one shared pointer, so without a live QtDisplay they give an empty picture or
 * false.
 */
#include "qt_display.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QWindow>

#include "qt_driver.h"
#include "qt_fonts.h"
#include "qt_program_icon.h"
#include "qt_surface_painter.h"
#include "qt_text.h"

// Qt's entry for input as the window system hands it over (QtGui exports
// it for its test library).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace {
// Borrowed: the QtDisplay's driver_ owns the object.
QtDriver* activeDriver = nullptr;
}

QtDisplay::QtDisplay(int& argc, char** argv) {
  // An application that already exists is reused, and application_ then stays empty, so the
  // destructor leaves it alone. QApplication keeps references to argc and argv, so both must
  // outlive it.
  if (QApplication::instance() == nullptr) application_ = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zekwin"));
  QApplication::setWindowIcon(programIcon());
  // Qt would otherwise leave its event loop when the last window closes.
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
  // The driver goes before the application, as Qt widgets must not outlive their QApplication.
  driver_.reset();
  application_.reset();
}

// Grabbing a widget leaves out the window system's frame, so a border and caption are painted
// around the content. Content of 200 by 100 with a caption of 20 gives 208 by 128.
QImage qtWindowPicture(HWND window) {
  if (activeDriver == nullptr) return {};
  QWidget* frame = activeDriver->widgetOf(window);
  if (frame == nullptr) return {};
  const QImage content = frame->grab().toImage();
  WinWindowInfo info;
  winGetWindowInfo(window, &info);
  // WS_CAPTION is made of two bits, so a window with only WS_BORDER must not pass.
  const bool caption = (info.style & WS_CAPTION) == WS_CAPTION;
  const int border = 4;
  const int captionHeight = caption ? GetSystemMetrics(SM_CYCAPTION) : 0;
  QImage picture(content.width() + 2 * border, content.height() + captionHeight + 2 * border,
                 QImage::Format_ARGB32_Premultiplied);
  picture.fill(qtColor(GetSysColor(COLOR_ACTIVEBORDER)));
  QPainter painter(&picture);
  painter.setPen(Qt::black);
  // A one-pixel outline falls one pixel outside its rectangle at the right and bottom, hence the
  // -1.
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
  // The program may rebuild its menus while handling that message, so the popup is looked up
  // again.
  popup = activeDriver->menuBarOf(window)->actions()[position]->menu();
  // The popup is never shown, so its style and size must be settled by hand before the grab.
  popup->ensurePolished();
  popup->adjustSize();
  return popup->grab().toImage();
}

// True means that the events were handed to Qt, not that the control reacted. A control whose
// top-level widget has no native window yet gives false.
bool qtPressControl(HWND control) {
  if (activeDriver == nullptr) return false;
  QWidget* widget = activeDriver->widgetOf(control);
  if (widget == nullptr || widget->window() == nullptr || widget->window()->windowHandle() == nullptr) return false;
  QWindow* window = widget->window()->windowHandle();
  const QPointF at = widget->mapTo(widget->window(), widget->rect().center());
  const QPointF global = widget->mapToGlobal(widget->rect().center());
  static int timestamp = 0;
  qt_handleMouseEvent(window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                      ++timestamp);
  // The state names the buttons held after the event, so it is empty on release.
  qt_handleMouseEvent(window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                      ++timestamp);
  return true;
}
