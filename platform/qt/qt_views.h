// The widgets that show the layer's windows: the frame of a top-level
// window, the client surface with its recorded drawing, static texts and
// list boxes drawn from the layer's state, and the filter that turns the
// input of any control widget into the layer's input.
#pragma once

#include <QImage>
#include <QObject>
#include <QScrollBar>
#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

#include "windrv.h"

class QtDriver;

// The window a widget shows (stored on the widget).
HWND qtWindowOf(const QObject* widget);
void qtSetWindowOf(QObject* widget, HWND window);

// Takes mouse buttons and keys from a control widget (and its inner
// widgets) to the layer, so the widget changes only when the layer says.
class QtInputFilter : public QObject {
 public:
  using QObject::QObject;
  static QtInputFilter* instance();
  // Installs the filter on the widget and, with `children`, on the inner
  // widgets Qt made for it (a list's own scroll bar keeps its input).
  static void attach(QWidget* widget, bool children);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The client area of a window: its background and the recorded drawing.
class QtSurfaceView : public QWidget {
 public:
  QtSurfaceView(HWND window, QWidget* parent);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  HWND window_;
};

// The frame of a top-level window: menu bar above, client surface below.
// The frame's close box, minimize, maximize, size, move and activation go
// to the layer.
class QtFrameWidget : public QWidget {
 public:
  QtFrameWidget(HWND window, QtDriver& driver, QWidget* parent, Qt::WindowFlags flags);
  // Set while the driver applies the layer's state, so that the resulting
  // Qt events are not taken for the user's.
  bool applying = false;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  HWND window_;
  QtDriver& driver_;
};

// A static control: text (left, centred, right, with or without wrapping),
// an icon, or a rectangle or frame.
class QtStaticView : public QWidget {
 public:
  QtStaticView(HWND window, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool paintRecordedFromImage(QPainter& painter, const std::vector<WinDrawOp>& ops, QSize size);

  HWND window_;
  // What the program drew, once its fills cover the client area (so that
  // nothing beneath shows through): drawn into an image of its own, to which
  // a later paint adds only what changed since.
  QImage recorded_;
  std::uint32_t recordedSerial_ = 0;  // the last operation in the image
  std::uint32_t recordedRewrites_ = 0;
  // The operations in the image (fills and inversions aside) and where each
  // could have put pixels, by serial.
  std::vector<std::pair<std::uint32_t, QRect>> shownReach_;
};

// A list box: its lines from the layer, with the layer's line height, top
// line, selection, caret and tab stops.
class QtListView : public QWidget {
 public:
  QtListView(HWND window, QWidget* parent);
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void placeScrollBar();
  HWND window_;
  QScrollBar* scrollBar_ = nullptr;
  bool syncing_ = false;
};
