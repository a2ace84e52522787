// The Qt 6 display driver of the window layer: one widget for each window
// and control of the layer, placed from the layer's coordinates, showing the
// layer's state and nothing of its own, and feeding the user's input back
// into the layer as the messages Windows 3.0 would send.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "windrv.h"

class QFileSystemWatcher;
class QMenuBar;
class QPrinter;
class QtSurfaceView;

class QtDriver : public WinDriver {
 public:
  QtDriver();
  ~QtDriver() override;

  WinSize textExtent(const WinFont& font, std::string_view text) override;
  WinSize dialogBaseUnits(const WinFont& font) override;
  int textLinesHeight(const WinFont& font, int lines) override;
  int systemMetric(int index) override;

  void windowCreated(HWND window) override;
  void windowDestroyed(HWND window) override;
  void windowChanged(HWND window, unsigned changes) override;
  void surfaceChanged(HWND window) override;
  void cursorChanged(HCURSOR cursor) override;
  void beep(UINT type) override;

  unsigned pumpIntervalMicroseconds() override { return 5000; }
  void pumpInput() override;
  bool waitForInput(HWND modalWindow) override;
  void modalLoopStarted(HWND window) override;
  void modalLoopEnded(HWND window) override;

  bool openPrinter(const WinPrintJob& request, WinPrinterCaps* caps) override;
  bool startDocument(const WinPrintJob& job) override;
  bool printDocument(const WinPrintJob& job) override;
  void abortDocument(const WinPrintJob& job) override;

  // The widget of a window (the top-level frame for a top-level window),
  // null for none.
  QWidget* widgetOf(HWND window) const;
  QMenuBar* menuBarOf(HWND window) const;
  // Builds the window's widget now if the layer has it but the driver has
  // not seen it yet (windows made before the driver was installed).
  void adopt(HWND window);

 private:
  struct View {
    QPointer<QWidget> widget;        // frame of a top-level window, or the control
    QPointer<QtSurfaceView> client;  // the client area of a top-level or a plain window
    QPointer<QMenuBar> menuBar;
    HMENU menu = 0;
    bool topLevel = false;
    bool shownOnce = false;
    bool plainStatic = false;   // a static control: it paints from the layer's record
    qint64 shownAtMicros = -1;  // when its drawing was last handed to Qt
    bool drawingDue = false;    // a later frame shows what was drawn since
  };

  void createView(HWND window, const WinWindowInfo& info);
  void applyGeometry(HWND window, View& view, const WinWindowInfo& info);
  void applyShow(HWND window, View& view, const WinWindowInfo& info);
  void applyContent(View& view, const WinWindowInfo& info);
  void applyMenu(HWND window, View& view, const WinWindowInfo& info);
  void applyIcon(HWND window, View& view, const WinWindowInfo& info);
  void syncMenuStates(HWND window, View& view);
  void showDrawing(HWND window, View& view);
  QWidget* parentWidgetFor(const WinWindowInfo& info) const;

  void watchWinIni();
  // Watches WIN.INI itself while it exists and is not watched yet (again
  // after it was replaced).
  void watchWinIniFile();

  // Asks Qt to activate the window's widget; Qt reports it later.
  void requestActivation(HWND window, QWidget* widget);
  // Whether Qt's report that `window` became active is news for the layer:
  // false for the late report of an activation the driver asked for before
  // a later one that is still on its way (the layer has moved on since).
  bool activationIsCurrent(HWND window);

  std::map<HWND, View> views_;
  // The modal loops that run, innermost last. Qt blocks every window but a
  // modal one's own: a window made while one runs (the busy window of a
  // dialog's disk search) becomes its transient so that it takes input.
  std::vector<HWND> modalWindows_;
  // WIN.INI changed by the user (an editor, the settings of another
  // program): WM_WININICHANGE, as Windows sends after the Control Panel.
  std::unique_ptr<QFileSystemWatcher> winIniWatcher_;
  std::string watchedWinIni_;
  qint64 winIniStamp_ = -1;
  // The activations asked of Qt and not yet reported, oldest first.
  struct ActivationRequest {
    HWND window;
    qint64 atMicros;
  };
  static constexpr std::size_t kActivationRequestsKept = 8;
  static constexpr qint64 kActivationReportMicros = 1000000;
  std::deque<ActivationRequest> activationRequests_;
  std::unique_ptr<QPrinter> printer_;
  int menuBarHeight_ = 0;
  // A surface drawn into again and again (the busy bar, the pie) is shown at
  // most once a frame of the screen: more often no one could see it.
  QElapsedTimer clock_;
  // Extents of screen texts measured before (a bounded memory).
  static constexpr std::size_t kExtentsKept = 4096;
  std::unordered_map<std::string, WinSize> extents_;
  qint64 frameMicros_ = 16667;
  bool waitCursor_ = false;

  friend class QtFrameWidget;
};
