// The headless display driver of the tests: fixed metrics (a fixed-pitch
// font of 8 x 16 pixels, dialog base units 8 x 16, a printer of 2400 x 3200
// device units with characters of 20 x 40), scripted input (a handler for
// each modal loop in the order the loops start, steps run from the message
// pump), a record of what was shown (message boxes with their answers,
// beeps, cursors, printed documents), and pictures of windows and printed
// pages as PNG files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "windrv.h"

class WinTestDriver : public WinDriver {
 public:
  static constexpr int kCharWidth = 8;
  static constexpr int kCharHeight = 16;
  static constexpr int kPrinterCharWidth = 20;
  static constexpr int kPrinterCharHeight = 40;

  WinTestDriver();

  WinSize textExtent(const WinFont& font, std::string_view text) override;
  WinSize dialogBaseUnits(const WinFont& font) override;
  void windowChanged(HWND, unsigned changes) override;
  void surfaceChanged(HWND) override { ++surfaceChanges_; }
  void cursorChanged(HCURSOR cursor) override;
  void beep(UINT type) override;
  unsigned pumpIntervalMicroseconds() override { return 0; }
  void pumpInput() override;
  bool waitForInput(HWND modalWindow) override;
  void modalLoopStarted(HWND window) override;
  void modalLoopEnded(HWND window) override;
  bool openPrinter(const WinPrintJob& request, WinPrinterCaps* caps) override;
  bool startDocument(const WinPrintJob& job) override;
  bool printDocument(const WinPrintJob& job) override;
  void abortDocument(const WinPrintJob& job) override;

  // ---- Scripts ----
  // Each modal loop (DialogBox, MessageBox) takes the next handler when it
  // starts; the handler may click, type, post, read controls and end the
  // dialog. A loop that then runs out of input counts as a stall and ends
  // as if Escape was pressed.
  using ModalHandler = std::function<void(HWND)>;
  void onModal(ModalHandler handler);
  // The next modal loop is a message box answered with button `id` (IDYES,
  // IDNO, IDCANCEL, IDOK ...).
  void answerMessageBox(int id);
  int pendingModalHandlers() const { return static_cast<int>(modalHandlers_.size()); }
  // A step run from the message pump (every GetMessage / PeekMessage) until
  // it answers true; steps run one after the other.
  void onPump(std::function<bool()> step);
  int pendingPumpSteps() const { return static_cast<int>(pumpSteps_.size()); }

  // ---- What was shown ----
  struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT style = 0;
    int answer = 0;
  };
  const std::vector<MessageBoxRecord>& messageBoxes() const { return messageBoxes_; }
  // Captions of the modal dialogs (not message boxes) in the order they ran.
  const std::vector<std::string>& modalDialogs() const { return modalDialogs_; }
  int stalls() const { return static_cast<int>(stallLog_.size()); }
  const std::vector<std::string>& stallLog() const { return stallLog_; }
  // A test that provokes stalls on purpose forgets them afterwards.
  void clearStallLog() { stallLog_.clear(); }
  const std::vector<UINT>& beeps() const { return beeps_; }
  const std::vector<HCURSOR>& cursors() const { return cursors_; }
  int windowChanges() const { return windowChanges_; }
  // Device contexts given back and paintings ended (each one a drawing).
  int surfaceChanges() const { return surfaceChanges_; }

  // ---- The printer ----
  // Whether CreateDC finds a printer, and its page in device units.
  void setPrinter(bool available, int horzRes = 2400, int vertRes = 3200);
  void failStartDocument(bool fail) { failStartDocument_ = fail; }
  // ENDDOC fails (the document cannot be written) while set.
  void failPrintDocument(bool fail) { failPrintDocument_ = fail; }
  const std::vector<WinPrintJob>& printerRequests() const { return printerRequests_; }
  const std::vector<WinPrintJob>& printedDocuments() const { return printed_; }
  const std::vector<WinPrintJob>& abortedDocuments() const { return aborted_; }

  // ---- Pictures ----
  // The window with its frame, menu bar, controls and recorded drawing.
  bool writeWindowPng(HWND window, const std::string& path) const;
  // A printed page, scaled down by `divisor`.
  bool writePagePng(const WinPrintJob& job, std::size_t page, const std::string& path, int divisor = 4) const;

 private:
  std::vector<ModalHandler> modalHandlers_;
  std::vector<std::function<bool()>> pumpSteps_;
  std::vector<MessageBoxRecord> messageBoxes_;
  std::vector<std::string> modalDialogs_;
  std::vector<std::string> stallLog_;
  std::vector<UINT> beeps_;
  std::vector<HCURSOR> cursors_;
  int windowChanges_ = 0;
  int surfaceChanges_ = 0;
  bool printerAvailable_ = true;
  WinPrinterCaps printerCaps_;
  bool failStartDocument_ = false;
  bool failPrintDocument_ = false;
  std::vector<WinPrintJob> printerRequests_;
  std::vector<WinPrintJob> printed_;
  std::vector<WinPrintJob> aborted_;
  bool inPump_ = false;
  int idleWaits_ = 0;
};

// Installs a fresh test driver for the lifetime of the object; at its end
// the layer is reset (windows, menus, queue, classes) and the driver removed.
class WinTestSession {
 public:
  WinTestSession();
  ~WinTestSession();
  WinTestSession(const WinTestSession&) = delete;
  WinTestSession& operator=(const WinTestSession&) = delete;
  WinTestDriver& driver() { return driver_; }

 private:
  WinTestDriver driver_;
};

// Runs the queue until nothing waits: each message goes to the dialog
// manager of the dialog it belongs to (if any), else it is translated and
// dispatched. Answers the number of messages handled. WM_QUIT stays queued.
int winTestPump();
