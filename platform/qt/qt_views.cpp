#include "qt_views.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QWheelEvent>
#include <algorithm>

#include "qt_driver.h"
#include "qt_fonts.h"
#include "qt_input.h"
#include "qt_surface_painter.h"
#include "qt_text.h"

namespace {
constexpr const char* kWindowProperty = "zekHwnd";

WinWindowInfo infoOf(HWND window) {
  WinWindowInfo info;
  winGetWindowInfo(window, &info);
  return info;
}

// The offset of the client area inside the window (borders, scroll bars).
QPoint clientOffset(const WinWindowInfo& info) {
  return QPoint(info.client.left - info.window.left, info.client.top - info.window.top);
}

// The nearest widget, from `object` up, that shows a window of the layer.
QWidget* windowWidgetOf(QObject* object) {
  for (QObject* o = object; o != nullptr; o = o->parent()) {
    // The window itself is tested before the loop stops at it, so an event in a dialog is never
    // credited to the window that owns the dialog.
    if (qtWindowOf(o) != 0) return qobject_cast<QWidget*>(o);
    if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) break;
  }
  return nullptr;
}

void forwardMouse(QWidget* owner, HWND window, QWidget* source, const QMouseEvent& event, WinMouse what) {
  if (event.button() != Qt::LeftButton && what != WinMouse::DoubleClick) return;
  // mapFrom needs an owner that is the source or one of its parents, which windowWidgetOf ensures.
  // The owner covers the whole window, so the client offset comes off afterwards: x 5 with a
  // border of 1 is client x 4.
  const QPoint inOwner = owner->mapFrom(source, event.position().toPoint());
  const WinWindowInfo info = infoOf(window);
  qtForwardMouse(window, inOwner - clientOffset(info), what, event.modifiers());
}
}  // namespace

HWND qtWindowOf(const QObject* widget) {
  // A widget without the property yields an invalid variant, which reads as 0; that is why 0 can
  // mean "no window".
  return widget == nullptr ? 0 : static_cast<HWND>(widget->property(kWindowProperty).toUInt());
}

void qtSetWindowOf(QObject* widget, HWND window) {
  widget->setProperty(kWindowProperty, static_cast<unsigned>(window));
}

// ---- Input filter -----------------------------------------------------------------

QtInputFilter* QtInputFilter::instance() {
  // One filter serves all widgets. The application is its parent, so it must exist before the
  // first call.
  static QtInputFilter* filter = new QtInputFilter(QCoreApplication::instance());
  return filter;
}

// Reaches only the children that exist now; a child created later needs another call. Installing
// the same filter on a widget again does not make it run twice.
void QtInputFilter::attach(QWidget* widget, bool children) {
  widget->installEventFilter(instance());
  if (!children) return;
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(instance());
}

bool QtInputFilter::eventFilter(QObject* watched, QEvent* event) {
  QWidget* source = qobject_cast<QWidget*>(watched);
  if (source == nullptr) return false;
  QWidget* owner = windowWidgetOf(source);
  const HWND window = qtWindowOf(owner);
  if (window == 0) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      forwardMouse(owner, window, source, *static_cast<QMouseEvent*>(event), WinMouse::Down);
      return true;
    case QEvent::MouseButtonRelease:
      forwardMouse(owner, window, source, *static_cast<QMouseEvent*>(event), WinMouse::Up);
      return true;
    case QEvent::MouseButtonDblClick:
      forwardMouse(owner, window, source, *static_cast<QMouseEvent*>(event), WinMouse::DoubleClick);
      return true;
    case QEvent::ShortcutOverride: return qtTakeShortcutOverride(source, *static_cast<QKeyEvent*>(event));
    case QEvent::KeyPress: qtForwardKey(*static_cast<QKeyEvent*>(event)); return true;
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::MouseMove: return true;
    default: return false;
  }
}

// ---- Client surface -------------------------------------------------------------------

QtSurfaceView::QtSurfaceView(HWND window, QWidget* parent) : QWidget(parent), window_(window) {
  qtSetWindowOf(this, window);
  // This promises Qt that each pixel gets painted, so paintEvent has to go on filling the whole
  // rectangle before it replays the record.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  // A click must not move Qt's focus to the client area: which window gets the keys is for the
  // layer to decide.
  setFocusPolicy(Qt::NoFocus);
}

bool QtSurfaceView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && qtTakeShortcutOverride(this, *static_cast<QKeyEvent*>(event)))
    return true;
  return QWidget::event(event);
}

void QtSurfaceView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  // The view covers just the client area, so the record's coordinates, and those of the mouse
  // below, need no offset.
  paintDrawOps(painter, winSurface(window_));
}

void QtSurfaceView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    qtForwardMouse(window_, event->position().toPoint(), WinMouse::Down, event->modifiers());
}

void QtSurfaceView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    qtForwardMouse(window_, event->position().toPoint(), WinMouse::Up, event->modifiers());
}

void QtSurfaceView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    qtForwardMouse(window_, event->position().toPoint(), WinMouse::DoubleClick, event->modifiers());
}

void QtSurfaceView::keyPressEvent(QKeyEvent* event) {
  // A key the layer has no code for takes Qt's default path, which passes it on to the parent
  // widget.
  if (!qtForwardKey(*event)) QWidget::keyPressEvent(event);
}

// ---- Frame ---------------------------------------------------------------------------------

QtFrameWidget::QtFrameWidget(HWND window, QtDriver& driver, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), window_(window), driver_(driver) {
  qtSetWindowOf(this, window);
  setFocusPolicy(Qt::StrongFocus);
}

bool QtFrameWidget::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && qtTakeShortcutOverride(this, *static_cast<QKeyEvent*>(event)))
    return true;
  return QWidget::event(event);
}

void QtFrameWidget::closeEvent(QCloseEvent* event) {
  // The layer decides: WM_SYSCOMMAND SC_CLOSE, then whatever the program does.
  event->ignore();
  winUserClose(window_);
}

void QtFrameWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (applying) return;
  const WinWindowInfo info = infoOf(window_);
  if (event->type() == QEvent::WindowStateChange) {
    const Qt::WindowStates state = windowState();
    if ((state & Qt::WindowMinimized) && !info.minimized)
      winUserMinimize(window_);
    else if ((state & Qt::WindowMaximized) && !(state & Qt::WindowMinimized) && !info.maximized)
      winUserMaximize(window_);
    else if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized)) && (info.minimized || info.maximized))
      winUserRestore(window_);
  } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    // Every report is matched with the driver's requests, also the ones
    // that the layer is in step with.
    const bool current = driver_.activationIsCurrent(window_);
    if (current && !info.active && info.enabled) winUserActivate(window_);
  }
}

void QtFrameWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  QWidget* bar = driver_.menuBarOf(window_);
  const int barHeight = bar != nullptr ? bar->height() : 0;
  // The bar and the client view are laid out before the tests below, so they follow the new size
  // even when the layer caused it.
  if (bar != nullptr) bar->setGeometry(0, 0, width(), barHeight);
  if (QWidget* client = findChild<QtSurfaceView*>(QString(), Qt::FindDirectChildrenOnly))
    client->setGeometry(0, barHeight, width(), height() - barHeight);
  if (applying || !isVisible() || (windowState() & Qt::WindowMinimized)) return;
  const WinWindowInfo info = infoOf(window_);
  // The layer counts whole windows including the frame, Qt only the inside. With a layer window
  // 410 wide and a client 400, frameX is 10, so a widget 500 wide is reported as 510. The menu bar
  // is taken off the height first, as it is not client area.
  const int frameX = (info.window.right - info.window.left) - (info.client.right - info.client.left);
  const int frameY = (info.window.bottom - info.window.top) - (info.client.bottom - info.client.top);
  const int wholeWidth = width() + frameX;
  const int wholeHeight = height() - barHeight + frameY;
  // An unchanged size is not reported, which ends the exchange once both sides agree.
  if (wholeWidth != info.window.right - info.window.left || wholeHeight != info.window.bottom - info.window.top)
    winUserResize(window_, wholeWidth, wholeHeight);
}

void QtFrameWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (applying || !isVisible() || (windowState() & Qt::WindowMinimized)) return;
  const WinWindowInfo info = infoOf(window_);
  QWidget* bar = driver_.menuBarOf(window_);
  const int barHeight = bar != nullptr ? bar->height() : 0;
  // geometry() leaves out the desktop's own frame, so its corner plus the menu bar is the client's
  // corner. The window is then moved by as much as the client: with window left 100 and client
  // left 104, a client now at 154 gives 150.
  const QPoint clientTopLeft = geometry().topLeft() + QPoint(0, barHeight);
  if (clientTopLeft != QPoint(info.client.left, info.client.top))
    winUserMove(window_, info.window.left + clientTopLeft.x() - info.client.left,
                info.window.top + clientTopLeft.y() - info.client.top);
}

void QtFrameWidget::keyPressEvent(QKeyEvent* event) {
  if (!qtForwardKey(*event)) QWidget::keyPressEvent(event);
}

void QtFrameWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a show that does not come from the layer's side is reported.
  if (!applying) winUserExposed(window_, nullptr);
}

// ---- Static controls -------------------------------------------------------------------------

QtStaticView::QtStaticView(HWND window, QWidget* parent) : QWidget(parent), window_(window) {
  qtSetWindowOf(this, window);
  setFocusPolicy(Qt::NoFocus);
}

void QtStaticView::paintEvent(QPaintEvent*) {
  const WinWindowInfo info = infoOf(window_);
  QPainter painter(this);
  const QRect area = rect();
  const DWORD type = info.style & SS_TYPEMASK;
  switch (type) {
    case SS_ICON: {
      WinIconInfo icon;
      winGetIconInfo(info.icon, &icon);
      paintLayerIcon(painter, QRect(0, 0, 32, 32), info.icon, icon.name);
      return;
    }
    case SS_BLACKRECT: painter.fillRect(area, Qt::black); return;
    case SS_GRAYRECT: painter.fillRect(area, palette().mid()); return;
    case SS_WHITERECT: painter.fillRect(area, Qt::white); return;
    case SS_BLACKFRAME:
      painter.setPen(Qt::black);
      painter.drawRect(area.adjusted(0, 0, -1, -1));
      return;
    case SS_GRAYFRAME:
      painter.setPen(palette().mid().color());
      painter.drawRect(area.adjusted(0, 0, -1, -1));
      return;
    case SS_WHITEFRAME:
      painter.setPen(Qt::white);
      painter.drawRect(area.adjusted(0, 0, -1, -1));
      return;
    default: break;
  }
  int flags = Qt::AlignTop;
  switch (type) {
    case SS_CENTER: flags |= Qt::AlignHCenter | Qt::TextWordWrap; break;
    case SS_RIGHT: flags |= Qt::AlignRight | Qt::TextWordWrap; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: flags |= Qt::AlignLeft | Qt::TextSingleLine; break;
    default: flags |= Qt::AlignLeft | Qt::TextWordWrap; break;
  }
  flags |= (info.style & SS_NOPREFIX) ? Qt::TextDontClip : Qt::TextShowMnemonic;
  const QString text = ansiToQString(info.text);
  QFont font = qtFontFor(info.font);
  // A control one line high shows its one line whole, condensed if need be,
  // with a space's room left so that it does not run into its neighbour.
  const QFontMetrics natural(font, this);
  if (!text.contains(QLatin1Char('\n')) && area.height() < 2 * natural.lineSpacing()) {
    QString shown = text;
    static const QRegularExpression mnemonicMark(QStringLiteral("&(?!&)"));  // made once: paints are frequent
    if (!(info.style & SS_NOPREFIX)) shown.remove(mnemonicMark);
    if (natural.horizontalAdvance(shown) > area.width())
      font = qtFontFitting(font, shown, area.width() - natural.horizontalAdvance(QLatin1Char(' ')), this);
  }
  painter.setFont(font);
  painter.setPen(info.enabled ? palette().color(QPalette::WindowText)
                              : palette().color(QPalette::Disabled, QPalette::WindowText));
  painter.drawText(area, flags, text);
  if (info.style & WS_BORDER) {
    painter.setPen(Qt::black);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
  }
  // What the program drew into the control (a progress bar, a chart), in
  // the control's client coordinates.
  const std::vector<WinDrawOp>& drawn = winSurface(window_);
  if (!drawn.empty()) {
    const QPoint origin(info.client.left - info.window.left, info.client.top - info.window.top);
    const QSize client(info.client.right - info.client.left, info.client.bottom - info.client.top);
    painter.setClipRect(QRect(origin, client));
    painter.translate(origin);
    if (!paintRecordedFromImage(painter, drawn, client)) paintDrawOps(painter, drawn);
  }
}

namespace {

// Whether the fills among `ops` together cover the whole area of `size`:
// then every pixel is the program's drawing, whatever lay beneath.
bool fillsCover(const std::vector<WinDrawOp>& ops, QSize size) {
  const QRect whole(QPoint(0, 0), size);
  QRegion left(whole);
  for (const WinDrawOp& op : ops) {
    if (op.kind != WinDrawOp::Kind::Fill) continue;
    // Each fill is cut out of what is still uncovered, so two fills of one half each are enough.
    // Parts of a fill outside the area do not count.
    left -= qtRect(op.rect) & whole;
    if (left.isEmpty()) return true;
  }
  return false;
}

// Everywhere an operation can have put a pixel: a fill or an inversion its
// rectangle; clipped text its clip; a wedge, a line or an icon a little
// beyond its bounds (the pen and the smoothing of its edge); text without a
// clip a line's height beyond its box on every side.
QRect reachOf(const WinDrawOp& op) {
  switch (op.kind) {
    case WinDrawOp::Kind::Fill:
    case WinDrawOp::Kind::Invert: return qtRect(op.rect);
    case WinDrawOp::Kind::Text: {
      if (op.clipped) return qtRect(op.clip);
      const int margin = std::max(op.rect.bottom - op.rect.top, 16);
      return qtRect(op.rect).adjusted(-margin, -margin, margin, margin);
    }
    case WinDrawOp::Kind::Line:
      return QRect(QPoint(std::min(op.from.x, op.to.x), std::min(op.from.y, op.to.y)),
                   QPoint(std::max(op.from.x, op.to.x), std::max(op.from.y, op.to.y)))
          .adjusted(-2, -2, 2, 2);
    case WinDrawOp::Kind::Icon:
      return (op.rect.right > op.rect.left ? qtRect(op.rect) : QRect(op.x, op.y, 32, 32)).adjusted(-2, -2, 2, 2);
    case WinDrawOp::Kind::Pie:
    default: return qtRect(op.rect).adjusted(-2, -2, 2, 2);
  }
}

}  // namespace

// A chart drawn again and again (the busy pie) is kept in an image that gets
// only what changed: the operations added since it was drawn, and, where an
// operation was dropped under a fill, the record drawn again inside what the
// dropped one could have reached. The image has the format of the opaque
// device painted on, so every pixel comes out as the replay of the whole
// record on that device would make it.
bool QtStaticView::paintRecordedFromImage(QPainter& painter, const std::vector<WinDrawOp>& ops, QSize size) {
  // While a widget is painted, the engine's device is the buffer behind it, not the widget, and
  // its format is what decides here.
  QPaintDevice* device = painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
  // The device type is tested before the cast, because only an image may be treated as a QImage.
  const bool opaqueImage = device != nullptr && device->devType() == QInternal::Image &&
                           static_cast<QImage*>(device)->format() == QImage::Format_RGB32;
  // The fills must cover the area: then nothing beneath shows through.
  if (!opaqueImage || devicePixelRatioF() != 1.0 || size.isEmpty() || !fillsCover(ops, size)) {
    // The image is dropped as it would miss the changes painted directly; the next paint that
    // qualifies starts afresh.
    recorded_ = QImage();
    return false;
  }
  const std::uint32_t rewrites = winSurfaceRewrites(window_);
  // The image is of use only while the size and the rewrite count are unchanged and the serials
  // have not gone back. ops.back() exists, because fills covering an area that is not empty need
  // at least one operation.
  const bool kept = !recorded_.isNull() && recorded_.size() == size && rewrites == recordedRewrites_ &&
                    ops.back().serial >= recordedSerial_;
  QPainter image;
  if (!kept) {
    recorded_ = QImage(size, QImage::Format_RGB32);
    recorded_.fill(Qt::white);  // every pixel is covered by a fill
    // With 0 as the last serial, the whole record counts as new and is drawn by the step for added
    // operations below.
    recordedSerial_ = 0;
    recordedRewrites_ = rewrites;
    shownReach_.clear();
  } else {
    // What the dropped operations could have reached is drawn again from
    // the record (a fill or an inversion is always dropped under a later
    // fill, which covers all it painted).
    QRegion again;
    // Both lists run in rising serial order, so one pass is enough. If 3, 5 and 8 were shown and
    // the record now holds 3, 8 and 9, then 5 was dropped and its reach is drawn again.
    std::size_t at = 0;
    for (const auto& [serial, reach] : shownReach_) {
      while (at < ops.size() && ops[at].serial < serial) ++at;
      if (at < ops.size() && ops[at].serial == serial) continue;
      again += reach;
    }
    if (!again.isEmpty()) {
      image.begin(&recorded_);
      // The clip keeps the replay off the rest of the image, where an inversion drawn a second
      // time would undo itself.
      image.setClipRegion(again);
      const QRect bounds = again.boundingRect();
      for (const WinDrawOp& op : ops) {
        // Newer operations are left to the step below; drawn in both places, an inversion would
        // cancel out.
        if (op.serial > recordedSerial_) break;
        // A quick test against the bounding box only; the clip does the exact cutting.
        if (reachOf(op).intersects(bounds)) paintDrawOps(image, std::span<const WinDrawOp>(&op, 1));
      }
      image.end();
    }
  }
  // The operations added since: the last ones of the record.
  std::size_t first = ops.size();
  while (first > 0 && ops[first - 1].serial > recordedSerial_) --first;
  // With 8 as the last serial drawn and 3, 8 and 9 in the record, only 9 is drawn.
  if (first < ops.size()) {
    image.begin(&recorded_);
    paintDrawOps(image, std::span<const WinDrawOp>(ops).subspan(first));
    image.end();
    recordedSerial_ = ops.back().serial;
  }
  // Rebuilt from the present record, so a dropped operation is repaired once and then forgotten.
  // Fills and inversions are left out because the fill that replaces them covers all they painted.
  shownReach_.clear();
  for (const WinDrawOp& op : ops)
    if (op.kind != WinDrawOp::Kind::Fill && op.kind != WinDrawOp::Kind::Invert)
      shownReach_.emplace_back(op.serial, reachOf(op));
  painter.drawImage(QPoint(0, 0), recorded_);
  return true;
}

// ---- List boxes --------------------------------------------------------------------------------

QtListView::QtListView(HWND window, QWidget* parent) : QWidget(parent), window_(window) {
  qtSetWindowOf(this, window);
  setFocusPolicy(Qt::NoFocus);
  scrollBar_ = new QScrollBar(Qt::Vertical, this);
  scrollBar_->setFocusPolicy(Qt::NoFocus);
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
    // Only the user's scrolling is reported; refresh sets syncing_ while it moves the bar itself.
    if (!syncing_) winUserScrollList(window_, value);
  });
  scrollBar_->hide();
}

void QtListView::placeScrollBar() {
  const WinWindowInfo info = infoOf(window_);
  const QPoint offset = clientOffset(info);
  const int clientRight = offset.x() + (info.client.right - info.client.left);
  const int border = (info.style & WS_BORDER) ? 1 : 0;
  // The bar fills the gap between the client area and the border: a width of 120, a border of 1
  // and a client ending at 103 leave 16. Without a gap its width is 0.
  int barWidth = width() - border - clientRight;
  if (barWidth <= 0) barWidth = 0;
  scrollBar_->setGeometry(clientRight, border, barWidth, height() - 2 * border);
}

void QtListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeScrollBar();
}

void QtListView::refresh() {
  WinListBoxInfo list;
  if (!winGetListBoxInfo(window_, &list)) return;
  const WinWindowInfo info = infoOf(window_);
  // Set before the range, because a new range can already shift the value and emit valueChanged.
  syncing_ = true;
  // The last line that can stand at the top: 100 lines with 10 visible give 90, and a list that
  // fits gives 0.
  const int maxTop = std::max(0, list.count - list.visibleLines);
  scrollBar_->setRange(0, maxTop);
  scrollBar_->setPageStep(std::max(1, list.visibleLines));
  scrollBar_->setValue(list.topIndex);
  // The bar stays in its place and is grayed while every line fits.
  scrollBar_->setEnabled(info.enabled && maxTop > 0);
  placeScrollBar();
  scrollBar_->setVisible((info.style & WS_VSCROLL) != 0);
  syncing_ = false;
  update();
}

void QtListView::wheelEvent(QWheelEvent* event) {
  WinListBoxInfo list;
  if (!winGetListBoxInfo(window_, &list)) return;
  // One notch of a usual wheel is 120 units. The division drops the rest, so a smaller movement
  // does not scroll.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  const int maxTop = std::max(0, list.count - list.visibleLines);
  winUserScrollList(window_, std::clamp(list.topIndex - 3 * steps, 0, maxTop));
}

void QtListView::paintEvent(QPaintEvent*) {
  const WinWindowInfo info = infoOf(window_);
  WinListBoxInfo list;
  winGetListBoxInfo(window_, &list);
  QPainter painter(this);
  const QPoint offset = clientOffset(info);
  const QRect client(offset, QSize(info.client.right - info.client.left, info.client.bottom - info.client.top));
  painter.fillRect(rect(), palette().base());
  if (info.style & WS_BORDER) {
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  painter.setClipRect(client);
  const QFont font = qtFontFor(info.font);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int lineHeight = std::max(1, list.itemHeight);
  const int defaultTab = 8 * std::max(1, metrics.averageCharWidth());
  // A list of integral height shows whole lines only, as many as the layer
  // counts visible.
  const int lastShown = (info.style & LBS_NOINTEGRALHEIGHT)
                            ? list.count
                            : std::min(list.count, list.topIndex + std::max(1, list.visibleLines));
  for (int index = list.topIndex, y = client.top(); index < lastShown && y < client.bottom();
       ++index, y += lineHeight) {
    const QRect line(client.left(), y, client.width(), lineHeight);
    const bool selected = winListBoxSelected(window_, index);
    if (selected) painter.fillRect(line, palette().highlight());
    painter.setPen(!info.enabled ? palette().color(QPalette::Disabled, QPalette::Text)
                   : selected    ? palette().color(QPalette::HighlightedText)
                                 : palette().color(QPalette::Text));
    // A tab goes to the list's next tab stop past the text before it, else
    // to the next multiple of eight characters.
    const QStringList columns = ansiToQString(winListBoxLine(window_, index)).split(QLatin1Char('\t'));
    int x = 0;
    for (int column = 0; column < columns.size(); ++column) {
      if (column > 0) {
        const auto stop = std::find_if(list.tabStops.begin(), list.tabStops.end(), [&](int at) { return at > x; });
        x = stop != list.tabStops.end() ? *stop : (x / defaultTab + 1) * defaultTab;
      }
      painter.drawText(QPoint(line.left() + 2 + x, y + metrics.ascent() + (lineHeight - metrics.height()) / 2),
                       columns[column]);
      x += metrics.horizontalAdvance(columns[column]);
    }
    if (info.focused && index == list.caret) {
      QPen dotted(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
      dotted.setStyle(Qt::DotLine);
      painter.setPen(dotted);
      painter.drawRect(line.adjusted(0, 0, -1, -1));
    }
  }
}
