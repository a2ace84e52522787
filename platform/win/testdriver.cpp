// The headless test driver: fixed metrics, scripted input and a record of
// what was shown.
#include "testdriver.h"

#include <utility>

WinTestDriver::WinTestDriver() { setPrinter(true); }

// Each byte counts as one character, whatever it is: "abc" measures 24 x 16 on the screen and 60 x
// 40 on the printer.
WinSize WinTestDriver::textExtent(const WinFont& font, std::string_view text) {
  int n = static_cast<int>(text.size());
  if (font.printer) return {n * kPrinterCharWidth, kPrinterCharHeight};
  return {n * kCharWidth, kCharHeight};
}

WinSize WinTestDriver::dialogBaseUnits(const WinFont& font) {
  if (font.printer) return {kPrinterCharWidth, kPrinterCharHeight};
  return {kCharWidth, kCharHeight};
}

void WinTestDriver::windowChanged(HWND, unsigned) { ++windowChanges_; }

void WinTestDriver::cursorChanged(HCURSOR cursor) { cursors_.push_back(cursor); }

void WinTestDriver::beep(UINT type) { beeps_.push_back(type); }

// Runs only the front step, once per call, and drops it when it answers true. The inner call made
// by a step that pumps returns at once.
void WinTestDriver::pumpInput() {
  if (inPump_ || pumpSteps_.empty()) return;
  inPump_ = true;  // a step may pump messages itself
  if (pumpSteps_.front()()) pumpSteps_.erase(pumpSteps_.begin());
  inPump_ = false;
}

// True while steps may still bring input, false for a stall. Within a step no other step can run,
// so that case goes straight to false.
bool WinTestDriver::waitForInput(HWND modalWindow) {
  // Steps may wait for something; a loop that only ever waits on steps
  // that never finish is a stall too.
  constexpr int kIdleLimit = 10000;
  if (!pumpSteps_.empty() && !inPump_ && idleWaits_ < kIdleLimit) {
    std::size_t before = pumpSteps_.size();
    pumpInput();
    // A finished step or a queued message is progress and restarts the count; only 10000 fruitless
    // rounds in a row use up the limit.
    bool moved = pumpSteps_.size() != before || !winQueueEmpty();
    idleWaits_ = moved ? 0 : idleWaits_ + 1;
    return true;
  }
  idleWaits_ = 0;
  if (modalWindow != 0) {
    WinWindowInfo info;
    winGetWindowInfo(modalWindow, &info);
    stallLog_.push_back("modal loop without input: \"" + info.text + "\"");
  }
  return false;
}

void WinTestDriver::modalLoopStarted(HWND window) {
  WinWindowInfo info;
  winGetWindowInfo(window, &info);
  // Message boxes are recorded in modalLoopEnded instead, when their answer is known.
  if (info.kind != WinKind::MessageBox) modalDialogs_.push_back(info.text);
  if (modalHandlers_.empty()) return;
  // Taken out of the list before it runs, so a handler that opens another modal loop leaves that
  // loop the next handler, not itself again.
  ModalHandler handler = std::move(modalHandlers_.front());
  modalHandlers_.erase(modalHandlers_.begin());
  handler(window);
}

void WinTestDriver::modalLoopEnded(HWND window) {
  WinMessageBoxInfo box;
  if (!winGetMessageBoxInfo(window, &box)) return;
  WinWindowInfo info;
  winGetWindowInfo(window, &info);
  messageBoxes_.push_back(MessageBoxRecord{box.text, box.caption, box.style, info.dialogResult});
}

bool WinTestDriver::openPrinter(const WinPrintJob& request, WinPrinterCaps* caps) {
  printerRequests_.push_back(request);
  if (!printerAvailable_) return false;
  *caps = printerCaps_;
  return true;
}

bool WinTestDriver::startDocument(const WinPrintJob&) { return !failStartDocument_; }

bool WinTestDriver::printDocument(const WinPrintJob& job) {
  if (failPrintDocument_) return false;
  printed_.push_back(job);
  return true;
}

void WinTestDriver::abortDocument(const WinPrintJob& job) { aborted_.push_back(job); }

void WinTestDriver::onModal(ModalHandler handler) { modalHandlers_.push_back(std::move(handler)); }

void WinTestDriver::answerMessageBox(int id) {
  // The button is looked up when the box starts, as the box does not exist yet when the answer is
  // scripted.
  onModal([id](HWND box) { winUserClick(GetDlgItem(box, id)); });
}

void WinTestDriver::onPump(std::function<bool()> step) { pumpSteps_.push_back(std::move(step)); }

void WinTestDriver::setPrinter(bool available, int horzRes, int vertRes) {
  printerAvailable_ = available;
  printerCaps_.horzRes = horzRes;
  printerCaps_.vertRes = vertRes;
  printerCaps_.logPixelsX = 300;
  printerCaps_.logPixelsY = 300;
}

WinTestSession::WinTestSession() {
  winReset();
  winSetDriver(&driver_);
}

WinTestSession::~WinTestSession() {
  // Reset while the driver is still installed; it is taken out before driver_ is destroyed, so the
  // layer keeps no pointer to a dead object.
  winReset();
  winSetDriver(nullptr);
}

int winTestPump() {
  int handled = 0;
  MSG msg;
  // Looks first without removing, so that WM_QUIT can be left in the queue.
  while (PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_QUIT) break;
    PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
    ++handled;
    // The dialog the message belongs to takes it first, as a program's
    // message loop offers it to its dialogs.
    HWND top = msg.hwnd;
    WinWindowInfo info;
    // Climbs from a control to the first window that is not a child, stopping below the desktop; a
    // message for a button thus ends at its dialog.
    while (winGetWindowInfo(top, &info) && (info.style & WS_CHILD) != 0 && info.parent != 0) {
      WinWindowInfo parent;
      if (!winGetWindowInfo(info.parent, &parent) || parent.kind == WinKind::Desktop) break;
      top = info.parent;
    }
    const bool dialog =
        winGetWindowInfo(top, &info) && (info.kind == WinKind::Dialog || info.kind == WinKind::MessageBox);
    if (dialog && IsDialogMessage(top, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return handled;
}
