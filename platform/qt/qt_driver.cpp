#include "qt_driver.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "qt_fonts.h"
#include "qt_program_icon.h"
#include "qt_surface_painter.h"
#include "qt_text.h"
#include "qt_views.h"

namespace {

WinWindowInfo infoOf(HWND window) {
  WinWindowInfo info;
  winGetWindowInfo(window, &info);
  return info;
}

// Raises a top-level window; the offscreen platform has no stacking order.
void bringToFront(QWidget* widget) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) widget->raise();
}

bool isTopLevel(const WinWindowInfo& info) { return info.kind != WinKind::Desktop && (info.style & WS_CHILD) == 0; }

Qt::WindowFlags frameFlags(const WinWindowInfo& info, bool owned) {
  Qt::WindowFlags flags = owned ? Qt::Dialog : Qt::Window;
  if ((info.style & WS_CAPTION) != WS_CAPTION) {
    // A popup without a caption: no frame and no place in the task bar.
    return flags | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus;
  }
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (info.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (info.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (info.style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

QWidget* makeButton(const WinWindowInfo& info, QWidget* parent) {
  switch (info.style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
      auto* box = new QCheckBox(parent);
      box->setTristate((info.style & BS_TYPEMASK) == BS_3STATE || (info.style & BS_TYPEMASK) == BS_AUTO3STATE);
      if (info.style & BS_LEFTTEXT) box->setLayoutDirection(Qt::RightToLeft);
      return box;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
      auto* radio = new QRadioButton(parent);
      radio->setAutoExclusive(false);  // the layer keeps the group's state
      return radio;
    }
    case BS_GROUPBOX: return new QGroupBox(parent);
    default: {
      auto* button = new QPushButton(parent);
      button->setAutoDefault(false);
      return button;
    }
  }
}

// The control state of a widget from the layer's record.
void showControlState(QWidget* widget, const WinWindowInfo& info) {
  const QString text = ansiToQString(info.text);
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(text);
    button->setDefault(info.defaultLook);
    button->setDown(info.pushed);
  } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    box->setText(text);
    box->setCheckState(info.check == BST_INDETERMINATE ? Qt::PartiallyChecked
                       : info.check == BST_CHECKED     ? Qt::Checked
                                                       : Qt::Unchecked);
    box->setDown(info.pushed);
  } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
    radio->setText(text);
    radio->setChecked(info.check == BST_CHECKED);
    radio->setDown(info.pushed);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text);
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    if (line->text() != text) line->setText(text);
    line->setSelection(info.selStart, info.selEnd - info.selStart);
    if (info.selStart == info.selEnd) line->setCursorPosition(info.selEnd);
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (edit->toPlainText() != plain) edit->setPlainText(plain);
  } else if (auto* list = dynamic_cast<QtListView*>(widget)) {
    list->refresh();
  }
  widget->update();
}

}  // namespace

QtDriver::QtDriver() {
  QMenuBar probe;
  probe.addMenu(QStringLiteral("&Mode"));
  probe.setFont(qtFontFor(WinFont{}));
  menuBarHeight_ = std::max(probe.sizeHint().height(), 20);
  clock_.start();
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr && screen->refreshRate() > 0)
    frameMicros_ = static_cast<qint64>(1e6 / std::clamp(screen->refreshRate(), 24.0, 1000.0));
}

QtDriver::~QtDriver() {
  for (auto& [window, view] : views_)
    if (view.topLevel && view.widget) delete view.widget.data();
  views_.clear();
  if (waitCursor_) QApplication::restoreOverrideCursor();
}

// ---- Metrics ------------------------------------------------------------------------

WinSize QtDriver::textExtent(const WinFont& font, std::string_view text) {
  if (font.printer && printer_) {
    const QFont printerFont(qtFontFor(font), printer_.get());
    const QFontMetrics metrics(printerFont, printer_.get());
    return {metrics.horizontalAdvance(ansiToQString(text)), metrics.height()};
  }
  // Screen fonts have fixed pixel sizes, so a text's extent never changes;
  // the same few are measured again and again (the bar's percentage, the
  // pie's legend).
  std::string key = font.face;
  key += '\0';
  key += std::to_string(font.pointSize);
  key += font.printer ? "\0p\0" : "\0s\0";
  key.append(text);
  if (const auto known = extents_.find(key); known != extents_.end()) return known->second;
  const QFontMetrics metrics(qtFontFor(font));
  const WinSize size{metrics.horizontalAdvance(ansiToQString(text)), metrics.height()};
  if (extents_.size() >= kExtentsKept) extents_.clear();
  extents_.emplace(std::move(key), size);
  return size;
}

int QtDriver::textLinesHeight(const WinFont& font, int lines) {
  if (lines <= 0) return 0;
  // Laid out as a static control lays out its text: Qt puts the font's
  // leading between the lines, and the last line ends below its descent.
  QString text(QStringLiteral("Xg"));
  for (int i = 1; i < lines; ++i) text += QStringLiteral("\nXg");
  const QFontMetrics metrics(qtFontFor(font));
  return metrics.boundingRect(QRect(0, 0, 1 << 16, 1 << 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text)
      .height();
}

WinSize QtDriver::dialogBaseUnits(const WinFont& font) {
  // Windows' own rule: the average width of the 52 letters, rounded.
  const QFontMetrics metrics(qtFontFor(font));
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, metrics.height()};
}

int QtDriver::systemMetric(int index) {
  switch (index) {
    case SM_CYMENU: return menuBarHeight_;
    case SM_CXSCREEN: return QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry().width() : 640;
    case SM_CYSCREEN: return QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry().height() : 480;
    default: return WinDriver::systemMetric(index);
  }
}

// ---- Windows --------------------------------------------------------------------------

QWidget* QtDriver::widgetOf(HWND window) const {
  const auto it = views_.find(window);
  return it == views_.end() ? nullptr : it->second.widget.data();
}

QMenuBar* QtDriver::menuBarOf(HWND window) const {
  const auto it = views_.find(window);
  return it == views_.end() ? nullptr : it->second.menuBar.data();
}

QWidget* QtDriver::parentWidgetFor(const WinWindowInfo& info) const {
  if (isTopLevel(info)) {
    // A window made while a modal dialog runs stays above the dialog and
    // is not blocked by it.
    if (!modalWindows_.empty() && modalWindows_.back() != info.hwnd) {
      if (QWidget* modal = widgetOf(modalWindows_.back())) return modal;
    }
    // A window owned by a dialog stays above it; one owned by a plain
    // window (the program's main window) is a window of its own.
    if (info.owner == 0) return nullptr;
    WinWindowInfo owner;
    if (!winGetWindowInfo(info.owner, &owner)) return nullptr;
    if (owner.kind != WinKind::Dialog && owner.kind != WinKind::MessageBox) return nullptr;
    return widgetOf(info.owner);
  }
  const auto it = views_.find(info.parent);
  if (it == views_.end()) return nullptr;
  if (it->second.client) return it->second.client.data();
  return it->second.widget.data();
}

void QtDriver::adopt(HWND window) {
  if (views_.count(window) != 0) return;
  WinWindowInfo info;
  if (!winGetWindowInfo(window, &info) || info.kind == WinKind::Desktop) return;
  if (!isTopLevel(info) && info.parent != 0) adopt(info.parent);
  if (isTopLevel(info) && info.owner != 0) adopt(info.owner);
  createView(window, info);
  for (const HWND child : winChildWindows(window)) adopt(child);
}

void QtDriver::createView(HWND window, const WinWindowInfo& info) {
  View view;
  QWidget* parent = parentWidgetFor(info);
  if (isTopLevel(info)) {
    auto* frame = new QtFrameWidget(window, *this, parent, frameFlags(info, parent != nullptr));
    frame->setWindowIcon(programIcon());
    frame->setAttribute(Qt::WA_ShowWithoutActivating, (info.style & WS_CAPTION) != WS_CAPTION);
    view.client = new QtSurfaceView(window, frame);
    view.widget = frame;
    view.topLevel = true;
  } else if (parent != nullptr) {
    QWidget* widget = nullptr;
    switch (info.kind) {
      case WinKind::Button: widget = makeButton(info, parent); break;
      case WinKind::Static:
        widget = new QtStaticView(window, parent);
        view.plainStatic = true;
        break;
      case WinKind::ListBox: widget = new QtListView(window, parent); break;
      case WinKind::Edit:
        if (info.style & ES_MULTILINE) {
          auto* edit = new QPlainTextEdit(parent);
          edit->setReadOnly(true);
          edit->setFrameShape((info.style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
          widget = edit;
        } else {
          auto* line = new QLineEdit(parent);
          line->setReadOnly(true);  // typing goes through the layer
          line->setFrame((info.style & WS_BORDER) != 0);
          if (info.style & ES_PASSWORD) line->setEchoMode(QLineEdit::Password);
          line->setAlignment((info.style & ES_RIGHT)    ? Qt::AlignRight
                             : (info.style & ES_CENTER) ? Qt::AlignHCenter
                                                        : Qt::AlignLeft);
          widget = line;
        }
        break;
      case WinKind::Window: {
        auto* surface = new QtSurfaceView(window, parent);
        view.client = surface;
        widget = surface;
        break;
      }
      default: {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Box);
        widget = frame;
        break;
      }
    }
    qtSetWindowOf(widget, window);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setFont(qtFontFor(info.font));
    if (info.kind != WinKind::Window && info.kind != WinKind::Static)
      QtInputFilter::attach(widget, info.kind != WinKind::ListBox);
    view.widget = widget;
  } else {
    return;
  }
  View& stored = views_[window] = view;
  applyGeometry(window, stored, info);
  applyMenu(window, stored, info);
  applyContent(stored, info);
  applyShow(window, stored, info);
}

void QtDriver::windowCreated(HWND window) {
  WinWindowInfo info;
  if (!winGetWindowInfo(window, &info) || info.kind == WinKind::Desktop) return;
  if (views_.count(window) != 0) return;
  createView(window, info);
}

void QtDriver::windowDestroyed(HWND window) {
  const auto it = views_.find(window);
  if (it == views_.end()) return;
  QPointer<QWidget> widget = it->second.widget;
  views_.erase(it);
  // Windows that became a modal dialog's transients outlive it.
  for (auto& [other, view] : views_) {
    if (!view.topLevel || !view.widget || view.widget->parentWidget() != widget.data()) continue;
    WinWindowInfo info;
    if (!winGetWindowInfo(other, &info)) continue;
    const bool visible = view.widget->isVisible();
    view.widget->setParent(parentWidgetFor(info), view.widget->windowFlags());
    if (visible) view.widget->show();
  }
  if (widget) {
    widget->hide();
    delete widget.data();
  }
}

void QtDriver::applyGeometry(HWND window, View& view, const WinWindowInfo& info) {
  static_cast<void>(window);
  if (!view.widget) return;
  if (!view.topLevel) {
    QRect area = qtRect(info.window);
    // An icon control takes the size of its icon, as in Windows.
    if (info.kind == WinKind::Static && (info.style & SS_TYPEMASK) == SS_ICON)
      area.setSize(area.size().expandedTo(QSize(32, 32)));
    view.widget->setGeometry(area);
    return;
  }
  if (info.minimized) return;
  auto* frame = static_cast<QtFrameWidget*>(view.widget.data());
  const int barHeight = info.menu != 0 ? menuBarHeight_ : 0;
  const QRect content(info.client.left, info.client.top - barHeight, info.client.right - info.client.left,
                      info.client.bottom - info.client.top + barHeight);
  frame->applying = true;
  if (info.style & WS_THICKFRAME) {
    frame->setMinimumSize(0, 0);
    frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    frame->setGeometry(content);
  } else {
    // setGeometry places the client area (move() would place the window
    // manager's frame), as the layer's coordinates do.
    frame->setFixedSize(content.size());
    frame->setGeometry(content);
  }
  frame->applying = false;
}

void QtDriver::applyShow(HWND window, View& view, const WinWindowInfo& info) {
  if (!view.widget) return;
  if (!view.topLevel) {
    view.widget->setVisible(info.visible);
    return;
  }
  auto* frame = static_cast<QtFrameWidget*>(view.widget.data());
  frame->applying = true;
  if (!info.visible) {
    frame->hide();
  } else if (info.minimized) {
    applyIcon(window, view, info);
    if (!(frame->windowState() & Qt::WindowMinimized)) frame->showMinimized();
  } else if (info.maximized) {
    if (!(frame->windowState() & Qt::WindowMaximized)) frame->showMaximized();
  } else {
    const bool wasHidden = !frame->isVisible() || (frame->windowState() & Qt::WindowMinimized);
    if (frame->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
      frame->showNormal();
    else
      frame->show();
    frame->setWindowIcon(programIcon());
    if (wasHidden && view.shownOnce) winUserExposed(window, nullptr);
    view.shownOnce = true;
  }
  frame->applying = false;
}

void QtDriver::applyContent(View& view, const WinWindowInfo& info) {
  if (!view.widget) return;
  if (view.topLevel) {
    view.widget->setWindowTitle(ansiToQString(info.text));
    // A disabled window takes no input, its menu included (Qt opens the
    // menu bar's popups without asking the layer).
    if (view.menuBar) view.menuBar->setEnabled(info.enabled);
    if (view.client) view.client->update();
    return;
  }
  view.widget->setEnabled(info.enabled);
  showControlState(view.widget.data(), info);
}

void QtDriver::applyIcon(HWND window, View& view, const WinWindowInfo& info) {
  // A minimized window shows its icon drawing (WM_PAINT or WM_PAINTICON
  // while minimized) as its window icon; without one, the program icon.
  if (!view.widget || !info.minimized) return;
  const std::vector<WinDrawOp>& ops = winSurface(window);
  if (ops.empty()) {
    view.widget->setWindowIcon(programIcon());
    return;
  }
  const int size = std::max(GetSystemMetrics(SM_CXICON), 32);
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // A fill in the desktop's colour is the desktop showing through the
  // icon: in a task bar it stays transparent.
  // A fill of the whole icon erased what came before it.
  const COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
  std::size_t first = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const RECT& r = ops[i].rect;
    if (ops[i].kind == WinDrawOp::Kind::Fill && r.left <= 0 && r.top <= 0 && r.right >= size && r.bottom >= size)
      first = i;
  }
  std::vector<WinDrawOp> drawing;
  for (std::size_t i = first; i < ops.size(); ++i)
    if (ops[i].kind != WinDrawOp::Kind::Fill || ops[i].color != desktop) drawing.push_back(ops[i]);
  QPainter painter(&image);
  paintDrawOps(painter, drawing);
  painter.end();
  view.widget->setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

void QtDriver::windowChanged(HWND window, unsigned changes) {
  auto it = views_.find(window);
  if (it == views_.end()) {
    adopt(window);
    return;
  }
  View& view = it->second;
  // A static's text or look (the path of a run changes with every file):
  // the static paints itself from the layer's record, and its enabled state
  // follows kWinChangeEnable, so a repaint (at the next frame) is all there
  // is to do.
  if (view.plainStatic && (changes & ~(kWinChangeText | kWinChangeContent | kWinChangeRepaint)) == 0) {
    showDrawing(window, view);
    return;
  }
  const WinWindowInfo info = infoOf(window);
  if (changes & kWinChangeMenu) applyMenu(window, view, info);
  if (changes & (kWinChangeRect | kWinChangeMenu)) applyGeometry(window, view, info);
  if (changes &
      (kWinChangeText | kWinChangeEnable | kWinChangeContent | kWinChangeRepaint | kWinChangeStyle | kWinChangeFocus))
    applyContent(view, info);
  if (changes & kWinChangeShow) applyShow(window, view, info);
  if ((changes & kWinChangeFocus) && info.focused && view.widget) {
    QWidget* target = view.topLevel && view.client ? view.client.data() : view.widget.data();
    target->setFocus(Qt::OtherFocusReason);
  }
  // A window that the layer made active while it was still hidden (a
  // dialog activated before it is shown) takes the keyboard when it shows.
  if ((changes & (kWinChangeActive | kWinChangeShow)) && info.active && view.topLevel && view.widget && info.visible &&
      !info.minimized && !(view.widget->windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
    bringToFront(view.widget.data());
    requestActivation(window, view.widget.data());
    // Owned windows stay above their owner, as in Windows (a window
    // manager keeps transient windows there; a bare X server does not).
    for (auto& [other, otherView] : views_) {
      if (other == window || !otherView.topLevel || !otherView.widget) continue;
      const WinWindowInfo otherInfo = infoOf(other);
      if (otherInfo.owner == window && otherInfo.visible) bringToFront(otherView.widget.data());
    }
  }
  if ((changes & kWinChangeZOrder) && view.widget && view.topLevel) bringToFront(view.widget.data());
}

void QtDriver::surfaceChanged(HWND window) {
  const auto it = views_.find(window);
  if (it == views_.end()) return;
  showDrawing(window, it->second);
  const WinWindowInfo info = infoOf(window);
  if (info.minimized) applyIcon(window, it->second, info);
}

// The surface (or a static control, drawn into by the program or given a
// new text) is repainted now, or, when it was repainted less than a frame
// ago, at the next frame; the last state always shows.
void QtDriver::showDrawing(HWND window, View& view) {
  QWidget* target = view.client ? view.client.data() : view.widget.data();
  if (target == nullptr || view.drawingDue) return;
  const qint64 now = clock_.nsecsElapsed() / 1000;
  const qint64 wait = view.shownAtMicros < 0 ? 0 : view.shownAtMicros + frameMicros_ - now;
  if (wait <= 0) {
    view.shownAtMicros = now;
    target->update();
    return;
  }
  view.drawingDue = true;
  QTimer::singleShot(std::chrono::milliseconds((wait + 999) / 1000), Qt::PreciseTimer, target, [this, window] {
    const auto due = views_.find(window);
    if (due == views_.end()) return;
    due->second.drawingDue = false;
    showDrawing(window, due->second);
  });
}

// ---- Cursor, beep, input ------------------------------------------------------------------

void QtDriver::cursorChanged(HCURSOR cursor) {
  WinIconInfo info;
  const bool wait = cursor != 0 && winGetIconInfo(cursor, &info) && info.name == "IDC_WAIT";
  if (wait && !waitCursor_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursor_ = true;
  } else if (!wait && waitCursor_) {
    QApplication::restoreOverrideCursor();
    waitCursor_ = false;
  }
  // The hourglass must show before a long run takes the thread.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtDriver::beep(UINT) { QApplication::beep(); }

void QtDriver::pumpInput() {
  watchWinIni();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtDriver::watchWinIni() {
  const std::string& host = winWinIniHostPath();
  if (host.empty() || host == watchedWinIni_) return;  // none, or watched already
  watchedWinIni_ = host;
  winIniWatcher_ = std::make_unique<QFileSystemWatcher>();
  // The file itself, for an editor that saves in place; its directory, for
  // the profile functions and the editors that replace the file whole (a
  // watch on the file goes with the file it was on, so the replacement is
  // watched anew). The file's time tells whether a change in the directory
  // was WIN.INI's.
  const QFileInfo file(QString::fromStdString(host));
  winIniWatcher_->addPath(file.absolutePath());
  watchWinIniFile();
  winIniStamp_ = file.exists() ? file.lastModified().toMSecsSinceEpoch() : -1;
  QObject::connect(winIniWatcher_.get(), &QFileSystemWatcher::directoryChanged, [this] {
    watchWinIniFile();
    const QFileInfo now(QString::fromStdString(watchedWinIni_));
    const qint64 stamp = now.exists() ? now.lastModified().toMSecsSinceEpoch() : -1;
    if (stamp == winIniStamp_) return;
    winIniStamp_ = stamp;
    winUserWinIniChanged(nullptr);
  });
  QObject::connect(winIniWatcher_.get(), &QFileSystemWatcher::fileChanged, [this] {
    // Written in place (within the same millisecond, too), or gone: the
    // settings are read again either way.
    watchWinIniFile();
    const QFileInfo now(QString::fromStdString(watchedWinIni_));
    winIniStamp_ = now.exists() ? now.lastModified().toMSecsSinceEpoch() : -1;
    winUserWinIniChanged(nullptr);
  });
}

void QtDriver::watchWinIniFile() {
  const QString file = QString::fromStdString(watchedWinIni_);
  if (winIniWatcher_ && QFileInfo::exists(file) && !winIniWatcher_->files().contains(file))
    winIniWatcher_->addPath(file);
}

bool QtDriver::waitForInput(HWND) {
  watchWinIni();
  // The program has done its work for now: its menus show their items as
  // they now stand (checks and grays do not announce themselves).
  for (auto& [window, view] : views_)
    if (view.menuBar) syncMenuStates(window, view);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return true;
}

void QtDriver::modalLoopStarted(HWND window) {
  modalWindows_.push_back(window);
  QWidget* widget = widgetOf(window);
  if (widget == nullptr || widget->windowModality() == Qt::ApplicationModal) return;
  // Modality takes effect when a window is shown.
  auto* frame = static_cast<QtFrameWidget*>(widget);
  const bool visible = frame->isVisible();
  frame->applying = true;
  if (visible) frame->hide();
  frame->setWindowModality(Qt::ApplicationModal);
  if (visible) frame->show();
  frame->applying = false;
  bringToFront(frame);
  requestActivation(window, frame);
}

// ---- Activation -------------------------------------------------------------------------

void QtDriver::requestActivation(HWND window, QWidget* widget) {
  // Qt reports no change for the window it has active already, unless an
  // earlier request moves it away first.
  if (activationRequests_.empty() && QApplication::activeWindow() == widget) return;
  if (activationRequests_.size() >= kActivationRequestsKept) activationRequests_.pop_front();
  activationRequests_.push_back({window, clock_.nsecsElapsed() / 1000});
  widget->activateWindow();
}

bool QtDriver::activationIsCurrent(HWND window) {
  // A request the window system never honoured (a window manager that
  // refuses to hand the focus over) is forgotten after a while.
  const qint64 now = clock_.nsecsElapsed() / 1000;
  while (!activationRequests_.empty() && now - activationRequests_.front().atMicros > kActivationReportMicros)
    activationRequests_.pop_front();
  const auto asked = std::find_if(activationRequests_.begin(), activationRequests_.end(),
                                  [window](const ActivationRequest& request) { return request.window == window; });
  if (asked == activationRequests_.end()) return true;  // the user's (or the window manager's) choice
  activationRequests_.erase(activationRequests_.begin(), asked + 1);
  return activationRequests_.empty();
}

void QtDriver::modalLoopEnded(HWND window) {
  const auto it = std::find(modalWindows_.begin(), modalWindows_.end(), window);
  if (it != modalWindows_.end()) modalWindows_.erase(it);
}
