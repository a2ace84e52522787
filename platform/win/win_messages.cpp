// The message queue: posting and sending, reading with and without removing,
// key translation and dispatch; and the user's input, queued by the drivers
// and turned into messages when the program reads its queue.
#include <time.h>

#include <algorithm>

#include "ansi.h"
#include "kernel.h"
#include "trace.h"
#include "win_internal.h"

namespace winimpl {

namespace {

// The coarse monotonic clock: a few nanoseconds to read, and fine enough for
// a pump that runs every few milliseconds.
std::int64_t nowMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  // The seconds are widened before the multiplication so that it can't overflow a narrower type. 3
  // s and 4,500,000 ns give 3,004,500.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Lets the driver look at its toolkit's input, at most every pumpInterval.
void pumpDriver() {
  State& s = st();
  // An interval of 0 turns the limit off and the driver is pumped on every call.
  if (s.pumpInterval != 0) {
    std::int64_t now = nowMicros();
    // A negative last time means no pump yet, so the first call goes through. With an interval of
    // 5000 and a last pump at 100000, a call at 104000 returns and one at 105000 pumps.
    if (s.lastPumpMicros >= 0 && now - s.lastPumpMicros < static_cast<std::int64_t>(s.pumpInterval)) {
      return;
    }
    s.lastPumpMicros = now;
  }
  drv().pumpInput();
}

bool matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  // A filter window also takes the messages of its descendants; 0 takes those of every window.
  if (hwnd != 0 && m.hwnd != hwnd && !isDescendant(hwnd, m.hwnd)) return false;
  // Two zeros mean no limit on the number; otherwise both ends of the range are included.
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

MSG makeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  return m;
}

// The deepest visible child of `hwnd` under (x, y) of its client area;
// statics and group boxes let clicks through, as in Windows.
HWND hitTest(HWND hwnd, int& x, int& y) {
  for (;;) {
    Window* w = findWindow(hwnd);
    if (w == nullptr) return 0;
    HWND found = 0;
    // Children are tried from the last to the first, so the later one wins where two overlap.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
      Window* c = findWindow(*it);
      if (c == nullptr || !c->visible) continue;
      if (c->kind == WinKind::Static) continue;
      if (c->kind == WinKind::Button && (c->style & BS_TYPEMASK) == BS_GROUPBOX) continue;
      // The right and bottom edges lie outside: a child from 10 to 20 holds 19 but not 20.
      if (x >= c->rect.left && x < c->rect.right && y >= c->rect.top && y < c->rect.bottom) {
        found = *it;
        RECT cl = clientRectInWindow(*c);
        // The point moves into the child's client area for the next round. With the child at left
        // 30 and its client area 2 further in, x = 50 becomes 18.
        x -= c->rect.left + cl.left;
        y -= c->rect.top + cl.top;
        break;
      }
    }
    // No child was hit, so this window is the target and x and y are already in its client
    // coordinates.
    if (found == 0) return hwnd;
    hwnd = found;
  }
}

// The popup a disabled window waits for (the one that disabled it).
HWND enabledPopupOf(HWND top) {
  for (HWND h : st().zorder) {
    // The first match in the z-order list wins; a hidden or disabled popup is passed over.
    Window* w = findWindow(h);
    if (w != nullptr && w->owner == top && w->visible && w->enabled) return h;
  }
  return 0;
}

// Input to a disabled window: the window it waits for comes forward.
void refuseInput(HWND top) {
  HWND popup = enabledPopupOf(top);
  if (popup != 0) SetActiveWindow(popup);
  // The beep sounds whether or not a popup was found.
  MessageBeep(0);
}

// Turns one queued input into the message it stands for (in *out), or into
// nothing. Answers whether there is a message.
bool convertInput(const QueueEntry& e, MSG* out) {
  State& s = st();
  HWND hwnd = e.msg.hwnd;
  switch (e.input) {
    case Input::Mouse: {
      if (findWindow(hwnd) == nullptr || !effectivelyVisible(hwnd)) return false;
      int x = e.point.x, y = e.point.y;
      HWND target = hitTest(hwnd, x, y);
      HWND top = topLevelOf(target);
      const WinMouse what = e.mouse;
      if (!effectivelyEnabled(target)) {
        if (what != WinMouse::Up && !effectivelyEnabled(top)) refuseInput(top);
        return false;
      }
      if (what != WinMouse::Up && s.active != top) {
        SetActiveWindow(top);
        if (findWindow(target) == nullptr) return false;
      }
      UINT message = what == WinMouse::Down ? WM_LBUTTONDOWN : what == WinMouse::Up ? WM_LBUTTONUP : WM_LBUTTONDBLCLK;
      WORD keys = static_cast<WORD>((e.keys & (MK_SHIFT | MK_CONTROL)) | (what == WinMouse::Up ? 0 : MK_LBUTTON));
      s.keyState = e.keys;
      *out = makeMsg(target, message, keys, MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
      return true;
    }
    case Input::KeyDown:
    case Input::KeyUp: {
      HWND target = s.focus != 0 ? s.focus : s.active;
      if (target == 0 || findWindow(target) == nullptr) return false;
      if (!effectivelyEnabled(target)) return false;
      s.keyState = e.keys;
      bool alt = (e.keys & kWinKeyAlt) != 0;
      UINT message = e.input == Input::KeyDown ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
      // The character the key types rides in the scan-code byte, where
      // TranslateMessage finds it.
      LPARAM lp = 1 | (static_cast<LPARAM>(e.character) << 16);
      if (e.input == Input::KeyUp) lp |= static_cast<LPARAM>(0xC0000000u);
      *out = makeMsg(target, message, static_cast<WPARAM>(e.virtualKey), lp);
      return true;
    }
    case Input::Menu: {
      Window* w = findWindow(hwnd);
      if (w == nullptr || w->menu == 0 || !effectivelyEnabled(hwnd)) return false;
      UINT state = GetMenuState(w->menu, e.command, MF_BYCOMMAND);
      if (state == 0xFFFF || (state & (MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR)) != 0) {
        return false;
      }
      *out = makeMsg(hwnd, WM_COMMAND, static_cast<WPARAM>(e.command), 0);
      return true;
    }
    case Input::SysCommand: {
      Window* w = findWindow(hwnd);
      if (w == nullptr) return false;
      if (!effectivelyEnabled(hwnd)) {
        refuseInput(topLevelOf(hwnd));
        return false;
      }
      *out = makeMsg(hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(e.command), 0);
      return true;
    }
    case Input::Resize:
    case Input::Move: {
      Window* w = findWindow(hwnd);
      if (w == nullptr || !effectivelyEnabled(hwnd) || w->minimized) return false;
      if (e.input == Input::Resize) {
        SetWindowPos(hwnd, 0, 0, 0, e.width, e.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      } else {
        SetWindowPos(hwnd, 0, e.point.x, e.point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return false;
    }
    case Input::Activate: {
      HWND top = topLevelOf(hwnd);
      if (findWindow(top) == nullptr) return false;
      if (!effectivelyEnabled(top)) {
        refuseInput(top);
      } else {
        SetActiveWindow(top);
      }
      return false;
    }
    case Input::ScrollList:
      if (findWindow(hwnd) != nullptr) SendMessage(hwnd, LB_SETTOPINDEX, static_cast<WPARAM>(e.topIndex), 0);
      return false;
    case Input::Expose: {
      if (findWindow(hwnd) == nullptr) return false;
      SendMessage(hwnd, WM_NCPAINT, 0, 0);
      if (e.hasRect) {
        InvalidateRect(hwnd, &e.rect, TRUE);
      } else {
        invalidateTree(hwnd);
      }
      return false;
    }
    case Input::WinIni: {
      std::vector<HWND> tops = s.zorder;
      for (HWND h : tops) {
        if (findWindow(h) != nullptr) {
          SendMessage(h, WM_WININICHANGE, 0, e.hasSection ? reinterpret_cast<LPARAM>(e.section.c_str()) : 0);
        }
      }
      return false;
    }
    case Input::None: break;
  }
  return false;
}

// The first waiting message that matches; converts the user's input on the
// way. WM_QUIT comes after the queue, WM_PAINT last.
bool fetch(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
  State& s = st();
  for (std::size_t i = 0; i < s.queue.size();) {
    if (s.queue[i].input != Input::None) {
      if (s.converting) {
        ++i;
        continue;
      }
      QueueEntry e = std::move(s.queue[i]);
      s.queue.erase(s.queue.begin() + static_cast<std::ptrdiff_t>(i));
      s.converting = true;
      MSG made;
      bool have = convertInput(e, &made);
      s.converting = false;
      if (have) {
        QueueEntry m;
        m.msg = made;
        s.queue.insert(s.queue.begin() + static_cast<std::ptrdiff_t>(std::min(i, s.queue.size())), m);
      }
      continue;
    }
    if (matches(s.queue[i].msg, hwnd, lo, hi)) {
      *msg = s.queue[i].msg;
      if (remove) s.queue.erase(s.queue.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
    ++i;
  }
  if (s.quitPending && hwnd == 0 && (lo == 0 || (WM_QUIT >= lo && WM_QUIT <= hi))) {
    *msg = makeMsg(0, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
    if (remove) s.quitPending = false;
    return true;
  }
  if (s.paintPending > 0 && s.paintScanNeeded && (lo == 0 || (WM_PAINT >= lo && WM_PAINT <= hi))) {
    for (auto& [h, w] : s.windows) {
      if (w->needsPaint && effectivelyVisible(h) && (hwnd == 0 || h == hwnd || isDescendant(hwnd, h))) {
        // A minimized window of a class with an icon paints its icon.
        *msg = makeMsg(h, w->minimized && w->classIcon != 0 ? WM_PAINTICON : WM_PAINT, 0, 0);
        return true;
      }
    }
    if (hwnd == 0) s.paintScanNeeded = false;  // only hidden windows wait: no scan until a change
  }
  return false;
}

}  // namespace

void pushInput(QueueEntry entry) { st().queue.push_back(std::move(entry)); }

namespace {

// The window's procedure with the message, untraced (the caller traces).
LRESULT callProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || w->proc == nullptr) return 0;
  // The pointer is copied out so that the record is not touched again once the procedure runs,
  // which may destroy the window.
  WNDPROC proc = w->proc;
  return proc(hwnd, message, wParam, lParam);
}

}  // namespace

void removeMessagesFor(HWND hwnd) {
  auto& q = st().queue;
  q.erase(std::remove_if(q.begin(), q.end(), [hwnd](const QueueEntry& e) { return e.msg.hwnd == hwnd; }), q.end());
}

}  // namespace winimpl

using namespace winimpl;

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The trace comes before the check, so a post to a missing window shows up too.
  if (traceOn(kTraceMsg)) traceMessage("post", hwnd, message, wParam, lParam);
  // Handle 0 is allowed: such a message reaches the reading loop, but DispatchMessage passes it to
  // no procedure.
  if (hwnd != 0 && findWindow(hwnd) == nullptr) return FALSE;
  QueueEntry e;
  e.msg = makeMsg(hwnd, message, wParam, lParam);
  st().queue.push_back(std::move(e));
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (traceOn(kTraceMsg)) traceMessage("send", hwnd, message, wParam, lParam);
  // The procedure runs before this returns, ahead of anything in the queue. Without a window or a
  // procedure the answer is 0.
  return callProcedure(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  // A flag instead of a queue entry, so messages already waiting are read first. A second call
  // before the quit is read only replaces the code.
  st().quitPending = true;
  st().quitCode = exitCode;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
  State& s = st();
  pumpDriver();
  // A short way out when nothing can be found, which spares the scan of all windows. Two paints
  // pending on hidden windows, for example, stop here once a full scan has found nothing to show.
  if (s.queue.empty() && !s.quitPending && (s.paintPending == 0 || !s.paintScanNeeded)) return FALSE;
  MSG m;
  if (!fetch(&m, hwnd, lo, hi, (remove & PM_REMOVE) != 0)) return FALSE;
  if (msg != nullptr) *msg = m;
  return TRUE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
  MSG m;
  for (;;) {
    if (PeekMessage(&m, hwnd, lo, hi, PM_REMOVE)) break;
    // When the driver reports that no input will come, a quit with code 0 is made up, so the
    // program's loop ends instead of waiting forever.
    if (!drv().waitForInput(0)) {
      m = makeMsg(0, WM_QUIT, 0, 0);
      break;
    }
  }
  if (msg != nullptr) *msg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  // The byte convertInput put in bits 16 to 23: 0x00610001 gives 0x61, an 'a'. Zero means the key
  // types nothing.
  auto ch = static_cast<unsigned char>((msg->lParam >> 16) & 0xFF);
  if (ch == 0) return FALSE;
  // The character comes before anything else that waits, as in Windows.
  QueueEntry e;
  e.msg = makeMsg(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, msg->lParam);
  st().queue.push_front(std::move(e));
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == 0) return 0;
  // The window may have been destroyed between reading and dispatching; the message is then
  // dropped.
  Window* w = findWindow(msg->hwnd);
  if (w == nullptr) return 0;
  if (traceOn(kTraceMsg)) traceMessage("dispatch", msg->hwnd, msg->message, msg->wParam, msg->lParam);
  LRESULT r = callProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT || msg->message == WM_PAINTICON) {
    // A procedure that did not validate its window is not asked again and again.
    Window* again = findWindow(msg->hwnd);
    if (again != nullptr && again->needsPaint) markPainted(*again);
  }
  return r;
}

// ---- The user's input ----------------------------------------------------------

static QueueEntry inputEntry(Input kind, HWND hwnd) {
  QueueEntry e;
  e.input = kind;
  e.msg.hwnd = hwnd;
  return e;
}

void winUserMouse(HWND hwnd, int x, int y, WinMouse what, WORD keys) {
  QueueEntry e = inputEntry(Input::Mouse, hwnd);
  e.point = POINT{x, y};
  e.mouse = what;
  e.keys = keys;
  pushInput(std::move(e));
}

// The middle of `hwnd` in its parent's client coordinates (or its own for a
// top-level window).
static bool centreOf(HWND hwnd, HWND* target, int* x, int* y) {
  Window* w = findWindow(hwnd);
  if (w == nullptr) return false;
  // A child is clicked through its parent, so the hit test runs as for a real click. A child from
  // 10 to 50 across and 20 to 40 down is clicked at (30, 30).
  if ((w->style & WS_CHILD) != 0 && w->parent != 0) {
    *target = w->parent;
    *x = (w->rect.left + w->rect.right) / 2;
    *y = (w->rect.top + w->rect.bottom) / 2;
  } else {
    RECT c;
    GetClientRect(hwnd, &c);
    *target = hwnd;
    *x = c.right / 2;
    *y = c.bottom / 2;
  }
  return true;
}

// A click (or a double click: down, up, double click, up) at (x, y) of
// `target`'s client area.
static void clickAt(HWND target, int x, int y, WORD keys, bool twice) {
  // Each press is followed by its release, and the queue keeps them in this order.
  winUserMouse(target, x, y, WinMouse::Down, keys);
  winUserMouse(target, x, y, WinMouse::Up, keys);
  if (!twice) return;
  winUserMouse(target, x, y, WinMouse::DoubleClick, keys);
  winUserMouse(target, x, y, WinMouse::Up, keys);
}

void winUserClick(HWND hwnd, WORD keys) {
  HWND target = 0;
  int x = 0, y = 0;
  if (centreOf(hwnd, &target, &x, &y)) clickAt(target, x, y, keys, false);
}

// Scrolls line `index` into view and clicks it.
static void clickListLine(HWND list, int index, WORD keys, bool twice) {
  Window* w = findWindow(list);
  if (w == nullptr || !w->list || w->parent == 0) return;
  winUserScrollList(list, index);  // the line comes into view first
  WinListBoxInfo info;
  // The scroll above is still only queued, so this shows the list before it; the top line after it
  // has to be worked out below.
  winGetListBoxInfo(list, &info);
  RECT c = clientRectInWindow(*w);
  // The scroll is queued before the click: the line is then at the top
  // unless the list is too short to scroll that far.
  int top = std::min(index, std::max(0, info.count - std::max(1, info.visibleLines)));
  int x = w->rect.left + c.left + 2;
  // With 20 lines, 8 visible and index 15, the top becomes min(15, 12) = 12. The line is then 3
  // rows down, and at a height of 16 the click lands 48 + 8 = 56 below the client area's top.
  int y = w->rect.top + c.top + (index - top) * info.itemHeight + info.itemHeight / 2;
  clickAt(w->parent, x, y, keys, twice);
}

void winUserClickListLine(HWND list, int index, WORD keys) { clickListLine(list, index, keys, false); }
void winUserDoubleClickListLine(HWND list, int index) { clickListLine(list, index, 0, true); }

void winUserKey(WORD virtualKey, WORD keys, char character) {
  if (character == 0) {
    switch (virtualKey) {
      case VK_RETURN: character = '\r'; break;
      case VK_ESCAPE: character = 0x1B; break;
      case VK_TAB: character = '\t'; break;
      case VK_BACK: character = '\b'; break;
      case VK_SPACE: character = ' '; break;
      default: break;
    }
  }
  QueueEntry down = inputEntry(Input::KeyDown, 0);
  down.virtualKey = virtualKey;
  down.character = static_cast<unsigned char>(character);
  down.keys = keys;
  pushInput(down);
  QueueEntry up = down;
  up.input = Input::KeyUp;
  pushInput(std::move(up));
}

void winUserType(std::string_view text) {
  for (char ch : text) {
    char upper = AnsiUpperChar(ch);
    WORD vk = (upper >= 'A' && upper <= 'Z') || (ch >= '0' && ch <= '9')
                  ? static_cast<WORD>(static_cast<unsigned char>(upper))
              : ch == ' ' ? VK_SPACE
                          : 0xBA;  // a punctuation key
    WORD keys = (upper == ch && upper >= 'A' && upper <= 'Z') ? kWinKeyShift : 0;
    winUserKey(vk, keys, ch);
  }
}

void winUserInitMenu(HWND hwnd) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || w->menu == 0 || !effectivelyEnabled(hwnd)) return;
  // Sent at once instead of queued, so the program has updated its items by the time this returns.
  SendMessage(hwnd, WM_INITMENU, w->menu, 0);
}

void winUserChooseMenuItem(HWND hwnd, WORD id) {
  QueueEntry e = inputEntry(Input::Menu, hwnd);
  e.command = id;
  pushInput(std::move(e));
}

static void sysCommand(HWND hwnd, WORD command) {
  QueueEntry e = inputEntry(Input::SysCommand, hwnd);
  e.command = command;
  pushInput(std::move(e));
}

void winUserClose(HWND hwnd) { sysCommand(hwnd, SC_CLOSE); }
void winUserMinimize(HWND hwnd) { sysCommand(hwnd, SC_MINIMIZE); }
void winUserMaximize(HWND hwnd) { sysCommand(hwnd, SC_MAXIMIZE); }
void winUserRestore(HWND hwnd) { sysCommand(hwnd, SC_RESTORE); }

void winUserResize(HWND hwnd, int width, int height) {
  QueueEntry e = inputEntry(Input::Resize, hwnd);
  e.width = width;
  e.height = height;
  pushInput(std::move(e));
}

void winUserMove(HWND hwnd, int x, int y) {
  QueueEntry e = inputEntry(Input::Move, hwnd);
  e.point = POINT{x, y};
  pushInput(std::move(e));
}

bool winQueueEmpty() { return st().queue.empty(); }

void winUserActivate(HWND hwnd) { pushInput(inputEntry(Input::Activate, hwnd)); }

void winUserScrollList(HWND list, int topIndex) {
  QueueEntry e = inputEntry(Input::ScrollList, list);
  e.topIndex = topIndex;
  pushInput(std::move(e));
}

void winUserExposed(HWND hwnd, const RECT* rect) {
  QueueEntry e = inputEntry(Input::Expose, hwnd);
  if (rect != nullptr) {
    // The rectangle is stored in the entry, so the caller's need not outlive the call; without one
    // the whole window is repainted.
    e.hasRect = true;
    e.rect = *rect;
  }
  pushInput(std::move(e));
}

void winUserWinIniChanged(const char* section) {
  QueueEntry e = inputEntry(Input::WinIni, 0);
  if (section != nullptr) {
    e.hasSection = true;
    e.section = section;
  }
  pushInput(std::move(e));
}
