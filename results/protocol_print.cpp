// Print: the lines of the results list on the printer that WIN.INI's
// "device" names, with a centred title on every page and the right column
// on one tab stop.
#include <cstring>
#include <string>
#include <string_view>

#include "action_scope.h"
#include "kernel.h"
#include "program_services.h"
#include "results_actions.h"
#include "results_entries.h"
#include "results_window.h"
#include "wingdi.h"
#include "winuser.h"

namespace {

constexpr int kDeviceChars = 80;  // at most 79 characters
constexpr const char* kDocumentName = "ZEKwin - Protocol";

std::string_view skipSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// "device,driver,port": the device before the first comma, the driver after
// it to the next comma, the port to the end; leading spaces skipped.
struct PrinterNames {
  std::string device, driver, port;
};
PrinterNames printerNames() {
  char entry[kDeviceChars] = {};
  GetProfileString("windows", "device", "", entry, kDeviceChars);
  std::string_view rest(entry);
  PrinterNames names;
  std::size_t comma = rest.find(',');
  names.device = std::string(rest.substr(0, comma));
  if (comma == std::string_view::npos) return names;
  rest = skipSpaces(rest.substr(comma + 1));
  comma = rest.find(',');
  names.driver = std::string(rest.substr(0, comma));
  if (comma == std::string_view::npos) return names;
  names.port = std::string(skipSpaces(rest.substr(comma + 1)));
  return names;
}

int textWidth(HDC dc, const char* text) { return LOWORD(GetTextExtent(dc, text, static_cast<int>(std::strlen(text)))); }

// The one tab stop of the job: the smallest W - w over the right columns.
int tabStopOf(HDC dc, HWND list, char* line, int count, int pageWidth) {
  int stop = pageWidth;
  for (int i = 0; i < count; ++i) {
    if (!readListLine(list, i, line, kLineBuffer)) continue;
    const char* tab = std::strchr(line, '\t');
    const int candidate = pageWidth - (tab != nullptr ? textWidth(dc, tab + 1) : 0);
    if (candidate >= 0 && candidate < stop) stop = candidate;
  }
  return stop;
}

// One line at (0, y). A left column that reaches the tab stop would push
// the right column a whole stop further, off the page: the right column
// then follows the left one after a space.
int drawLine(HDC dc, char* line, int y, int tabStop) {
  const char* tab = std::strchr(line, '\t');
  if (tab != nullptr) {
    const int left = LOWORD(GetTextExtent(dc, line, static_cast<int>(tab - line)));
    if (left >= tabStop) {
      const int leftHeight = HIWORD(TabbedTextOut(dc, 0, y, line, static_cast<int>(tab - line), 1, &tabStop, 0));
      const int gap = textWidth(dc, " ");
      const LONG right =
          TabbedTextOut(dc, left + gap, y, tab + 1, static_cast<int>(std::strlen(tab + 1)), 1, &tabStop, 0);
      return std::max(leftHeight, static_cast<int>(HIWORD(right)));
    }
  }
  return HIWORD(TabbedTextOut(dc, 0, y, line, static_cast<int>(std::strlen(line)), 1, &tabStop, 0));
}

void printLines(HDC dc, HWND list, char* line, int count) {
  const int width = GetDeviceCaps(dc, HORZRES);
  const int height = GetDeviceCaps(dc, VERTRES);
  const int tabStop = tabStopOf(dc, list, line, count, width);
  const WORD titleId =
      results.titleId == kResultsVirusList ? WORD{kStringPageTitleVirusIdFile} : WORD{kStringPageTitleInfo};
  int y = height + 1;
  int pageBottom = height;
  bool failed = false;
  for (int i = 0; i < count; ++i) {
    if (!readListLine(list, i, line, kLineBuffer)) continue;
    if (y >= pageBottom) {
      LoadString(results.instance, titleId, line, kLineBuffer);
      const DWORD extent = GetTextExtent(dc, line, static_cast<int>(std::strlen(line)));
      const int titleHeight = HIWORD(extent);
      TextOut(dc, (width - LOWORD(extent)) / 2, 0, line, static_cast<int>(std::strlen(line)));
      pageBottom = height - 2 * titleHeight;
      y = 2 * titleHeight;
      readListLine(list, i, line, kLineBuffer);
    }
    y += drawLine(dc, line, y, tabStop);
    if (y >= pageBottom && Escape(dc, NEWFRAME, 0, nullptr, nullptr) == SP_ERROR) failed = true;
    if (progressCallback(nullptr, i, count) == 0) {
      Escape(dc, ABORTDOC, 0, nullptr, nullptr);
      return;
    }
  }
  if (y < pageBottom && Escape(dc, NEWFRAME, 0, nullptr, nullptr) == SP_ERROR) failed = true;
  // A page or a document that the printer refused is lost: say so.
  if (Escape(dc, ENDDOC, 0, nullptr, nullptr) == SP_ERROR) failed = true;
  if (failed) showMessage(kMsgCannotPrint);
}

}  // namespace

void printProtocol(HWND window) {
  ActionScope scope(window);
  char* line = static_cast<char*>(allocWorkBuffer(kLineBuffer));
  if (line == nullptr) return;
  setBusyText(kStringBusyPrinting);
  progressCallback(nullptr, 0, 1);
  const HWND list = GetDlgItem(window, kIdResultsList);
  const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
  if (count >= 0) {
    const PrinterNames names = printerNames();
    const HDC dc = CreateDC(names.driver.c_str(), names.device.c_str(), names.port.c_str(), nullptr);
    if (dc == 0) {
      showMessage(kMsgCannotPrint);
    } else {
      if (Escape(dc, STARTDOC, static_cast<int>(std::strlen(kDocumentName)), kDocumentName, nullptr) < 0)
        showMessage(kMsgCannotPrint);
      else
        printLines(dc, list, line, static_cast<int>(count));
      DeleteDC(dc);
    }
  }
  progressCallback(nullptr, 1, 1);
  closeBusyAfterAction();
  freeWorkBuffer(line);
}
