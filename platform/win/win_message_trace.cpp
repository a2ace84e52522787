// The developer trace of the message traffic: one line for each message
// posted, sent or dispatched, with the message's name where the layer knows
// it; and one line for each message that DefWindowProc passes over although
// Windows would have done something with it. Nothing here runs unless the
// trace area is switched on.
#include <cinttypes>
#include <cstdio>

#include "trace.h"
#include "win_internal.h"

namespace winimpl {

namespace {

// Turns a message into one readable trace line. traceMessage looks up the receiving window,
// because messageName needs its kind to choose a table for numbers from WM_USER on, and lookUp
// then searches that table. A number without a name is printed in hex instead. The tables are
// constant and nothing is stored between calls.
struct MessageName {
  UINT message;
  const char* name;
};

// Searched only for numbers below WM_USER, where the meaning does not depend on the receiver. A
// message missing here is still traced, by number.
constexpr MessageName kWindowMessages[] = {
    {WM_NULL, "WM_NULL"},
    {WM_CREATE, "WM_CREATE"},
    {WM_DESTROY, "WM_DESTROY"},
    {WM_MOVE, "WM_MOVE"},
    {WM_SIZE, "WM_SIZE"},
    {WM_ACTIVATE, "WM_ACTIVATE"},
    {WM_SETFOCUS, "WM_SETFOCUS"},
    {WM_KILLFOCUS, "WM_KILLFOCUS"},
    {WM_ENABLE, "WM_ENABLE"},
    {WM_SETTEXT, "WM_SETTEXT"},
    {WM_GETTEXT, "WM_GETTEXT"},
    {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
    {WM_PAINT, "WM_PAINT"},
    {WM_CLOSE, "WM_CLOSE"},
    {WM_QUIT, "WM_QUIT"},
    {WM_QUERYOPEN, "WM_QUERYOPEN"},
    {WM_ERASEBKGND, "WM_ERASEBKGND"},
    {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
    {WM_WININICHANGE, "WM_WININICHANGE"},
    {WM_PAINTICON, "WM_PAINTICON"},
    {WM_ICONERASEBKGND, "WM_ICONERASEBKGND"},
    {WM_NEXTDLGCTL, "WM_NEXTDLGCTL"},
    {WM_VKEYTOITEM, "WM_VKEYTOITEM"},
    {WM_CHARTOITEM, "WM_CHARTOITEM"},
    {WM_QUERYDRAGICON, "WM_QUERYDRAGICON"},
    {WM_NCDESTROY, "WM_NCDESTROY"},
    {WM_NCPAINT, "WM_NCPAINT"},
    {WM_NCACTIVATE, "WM_NCACTIVATE"},
    {WM_GETDLGCODE, "WM_GETDLGCODE"},
    {WM_KEYDOWN, "WM_KEYDOWN"},
    {WM_KEYUP, "WM_KEYUP"},
    {WM_CHAR, "WM_CHAR"},
    {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
    {WM_SYSKEYUP, "WM_SYSKEYUP"},
    {WM_SYSCHAR, "WM_SYSCHAR"},
    {WM_INITDIALOG, "WM_INITDIALOG"},
    {WM_COMMAND, "WM_COMMAND"},
    {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
    {WM_VSCROLL, "WM_VSCROLL"},
    {WM_INITMENU, "WM_INITMENU"},
    {WM_INITMENUPOPUP, "WM_INITMENUPOPUP"},
    {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
    {WM_LBUTTONUP, "WM_LBUTTONUP"},
    {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
};

// The controls' messages share numbers from WM_USER on: the receiving
// control's kind tells which one is meant.
constexpr MessageName kButtonMessages[] = {
    {BM_GETCHECK, "BM_GETCHECK"}, {BM_SETCHECK, "BM_SETCHECK"}, {BM_GETSTATE, "BM_GETSTATE"},
    {BM_SETSTATE, "BM_SETSTATE"}, {BM_SETSTYLE, "BM_SETSTYLE"},
};

// Used only when the receiver is an edit control; the same number sent to a list box is looked up
// in the list box table.
constexpr MessageName kEditMessages[] = {
    {EM_GETSEL, "EM_GETSEL"},
    {EM_SETSEL, "EM_SETSEL"},
    {EM_REPLACESEL, "EM_REPLACESEL"},
    {EM_LIMITTEXT, "EM_LIMITTEXT"},
};

constexpr MessageName kListBoxMessages[] = {
    {LB_ADDSTRING, "LB_ADDSTRING"},
    {LB_INSERTSTRING, "LB_INSERTSTRING"},
    {LB_DELETESTRING, "LB_DELETESTRING"},
    {LB_RESETCONTENT, "LB_RESETCONTENT"},
    {LB_SETSEL, "LB_SETSEL"},
    {LB_SETCURSEL, "LB_SETCURSEL"},
    {LB_GETSEL, "LB_GETSEL"},
    {LB_GETCURSEL, "LB_GETCURSEL"},
    {LB_GETTEXT, "LB_GETTEXT"},
    {LB_GETTEXTLEN, "LB_GETTEXTLEN"},
    {LB_GETCOUNT, "LB_GETCOUNT"},
    {LB_SELECTSTRING, "LB_SELECTSTRING"},
    {LB_DIR, "LB_DIR"},
    {LB_GETTOPINDEX, "LB_GETTOPINDEX"},
    {LB_FINDSTRING, "LB_FINDSTRING"},
    {LB_GETSELCOUNT, "LB_GETSELCOUNT"},
    {LB_GETSELITEMS, "LB_GETSELITEMS"},
    {LB_SETTABSTOPS, "LB_SETTABSTOPS"},
    {LB_SETTOPINDEX, "LB_SETTOPINDEX"},
    {LB_GETITEMRECT, "LB_GETITEMRECT"},
    {LB_SELITEMRANGE, "LB_SELITEMRANGE"},
};

// The table's length is deduced from the array itself, so adding an entry needs no count to be
// kept in step.
template <std::size_t N>
const char* lookUp(const MessageName (&table)[N], UINT message) {
  for (const MessageName& entry : table)
    if (entry.message == message) return entry.name;
  return nullptr;
}

// The message's name, or null when the layer has none for it.
const char* messageName(UINT message, const Window* w) {
  // This test comes first, so common messages get their name even when the window is null.
  if (message < WM_USER) return lookUp(kWindowMessages, message);
  // Without a window there is no kind, and a number from WM_USER on can't be told apart.
  if (w == nullptr) return nullptr;
  switch (w->kind) {
    case WinKind::Button: return lookUp(kButtonMessages, message);
    case WinKind::Edit: return lookUp(kEditMessages, message);
    case WinKind::ListBox: return lookUp(kListBoxMessages, message);
    // Other kinds of window, such as the program's own, have no table here; their private messages
    // show as numbers.
    default: return nullptr;
  }
}

// The messages that DefWindowProc rightly answers with 0 and nothing done:
// Windows' default does nothing with them either (notifications, input that
// only a window's own procedure acts on). Every other message that reaches
// the default without being handled is one the layer does not implement.
constexpr UINT kNothingToDo[] = {
    WM_NULL,      WM_CREATE,        WM_DESTROY,    WM_NCDESTROY,    WM_MOVE,       WM_SIZE,          WM_SETFOCUS,
    WM_KILLFOCUS, WM_ENABLE,        WM_SHOWWINDOW, WM_WININICHANGE, WM_NCPAINT,    WM_GETDLGCODE,    WM_NEXTDLGCTL,
    WM_KEYDOWN,   WM_KEYUP,         WM_CHAR,       WM_SYSKEYUP,     WM_INITDIALOG, WM_COMMAND,       WM_VSCROLL,
    WM_INITMENU,  WM_INITMENUPOPUP, WM_MOUSEMOVE,  WM_LBUTTONDOWN,  WM_LBUTTONUP,  WM_LBUTTONDBLCLK, WM_QUIT,
};

bool nothingToDo(UINT message, const Window& w) {
  // From WM_USER on, a window's messages are its own: the default ignores
  // them. A control's are the control's: one its procedure left over is not
  // implemented.
  if (message >= WM_USER) return w.kind != WinKind::Button && w.kind != WinKind::Edit && w.kind != WinKind::ListBox;
  for (UINT known : kNothingToDo)
    if (known == message) return true;
  return false;
}

void traceLineFor(TraceArea area, const char* what, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const Window* w = hwnd != 0 ? findWindow(hwnd) : nullptr;
  char number[16];
  const char* name = messageName(message, w);
  if (name == nullptr) {
    std::snprintf(number, sizeof number, "message 0x%04X", static_cast<unsigned>(message));
    name = number;
  }
  const char* className = w != nullptr ? w->className.c_str() : hwnd == 0 ? "the queue" : "no such window";
  traceLine(area, "%s %s to 0x%04X (%s) wParam=0x%04X lParam=0x%08" PRIXPTR, what, name, static_cast<unsigned>(hwnd),
            className, static_cast<unsigned>(wParam), static_cast<std::uintptr_t>(lParam));
}

}  // namespace

void traceMessage(const char* what, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  traceLineFor(kTraceMsg, what, hwnd, message, wParam, lParam);
}

void tracePassedOver(const Window& w, UINT message, WPARAM wParam, LPARAM lParam, bool caseNotImplemented) {
  if (!caseNotImplemented && nothingToDo(message, w)) return;
  traceLineFor(kTraceUnhandled, "passed over", w.hwnd, message, wParam, lParam);
}

}  // namespace winimpl
