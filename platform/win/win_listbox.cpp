// The list box: sorted or in insertion order; single, multiple or extended
// selection; tab stops; the user's mouse and keys, with the key messages to
// the parent for LBS_WANTKEYBOARDINPUT; the notifications.
#include <algorithm>

#include "ansi.h"
#include "kernel.h"
#include "win_internal.h"

namespace winimpl {

namespace {

constexpr int kMaxLines = 32767;  // indices are 16-bit and -1 means none

// Null both for a handle without a window and for a window that is no list box. The record stays
// owned by its window, so the pointer must not outlive it.
ListBoxData* listOf(HWND hwnd) {
  Window* w = findWindow(hwnd);
  return w == nullptr ? nullptr : w->list.get();
}

// True for extended selection too, so code meant for plain multiple selection also has to test
// !isExtended.
bool isMulti(const Window& w) { return (w.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool isExtended(const Window& w) { return (w.style & LBS_EXTENDEDSEL) != 0; }

// At least 1, because visibleLines and mouse divide by it.
int itemHeight(const Window& w) { return std::max(1, charHeight(w.font)); }

// Counts whole lines only: a client area 100 high with lines of 16 gives 6, and the strip left
// over is not counted.
int visibleLines(const Window& w) {
  RECT c = clientRectInWindow(w);
  return std::max(1, (c.bottom - c.top) / itemHeight(w));
}

int count(const ListBoxData& l) { return static_cast<int>(l.lines.size()); }

// The one place that changes a flag of an existing line, which keeps selectedCount in step. A line
// already in the wanted state is left alone, or it would be counted twice. The index must be in
// range.
void setSelected(ListBoxData& l, int i, bool on) {
  ListLine& line = l.lines[static_cast<std::size_t>(i)];
  if (line.selected == on) return;
  line.selected = on;
  l.selectedCount += on ? 1 : -1;
}

void clearSelection(ListBoxData& l) {
  for (int i = 0; i < count(l); ++i) setSelected(l, i, false);
}

// With 20 lines and 6 visible, top stays within 0 to 14. A list that fits its window gets 0.
void clampTop(const Window& w, ListBoxData& l) {
  l.top = std::clamp(l.top, 0, std::max(0, count(l) - visibleLines(w)));
}

void ensureVisible(const Window& w, ListBoxData& l, int i) {
  if (i < l.top) l.top = i;
  int vis = visibleLines(w);
  if (i >= l.top + vis) l.top = i - vis + 1;
  clampTop(w, l);
}

// Only the low 16 bits count, and they are signed: 0xFFFF reads as -1, which callers take as
// "none", "all" or "at the end".
int indexArg(WPARAM v) { return static_cast<std::int16_t>(v); }
int indexArg(LPARAM v) { return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(v))); }

// Where a line goes in a sorted list: after the lines that sort before it
// or equal to it.
int sortedPosition(const ListBoxData& l, std::string_view text) {
  // The comparison takes the new text first, as upper_bound requires. Adding "b" to "a", "b", "c"
  // answers 2, behind the equal line.
  auto it = std::upper_bound(l.lines.begin(), l.lines.end(), text,
                             [](std::string_view t, const ListLine& line) { return lstrcmpi(t, line.text) < 0; });
  return static_cast<int>(it - l.lines.begin());
}

// The window must exist and have list data; the callers check that. sortedInsert says that `at`
// came from sortedPosition, so the order needs no check. Answers the new index, or LB_ERRSPACE
// with the lines unchanged.
int insertLine(HWND hwnd, int at, std::string_view text, bool sortedInsert) {
  Window* w = findWindow(hwnd);
  ListBoxData& l = *w->list;
  State& s = st();
  // Each add made to fail uses up one of the count. The parent hears LBN_ERRSPACE whether or not
  // the list has LBS_NOTIFY.
  if (s.failListAdds > 0) {
    --s.failListAdds;
    notifyParent(hwnd, LBN_ERRSPACE);
    return LB_ERRSPACE;
  }
  if (count(l) >= kMaxLines) {
    notifyParent(hwnd, LBN_ERRSPACE);
    return LB_ERRSPACE;
  }
  // -1 from LB_INSERTSTRING or listBoxAdd lands here and appends.
  if (at < 0 || at > count(l)) at = count(l);
  if (!sortedInsert && (w->style & LBS_SORT) != 0) {
    // Only the two neighbours need comparing: "b" put between "a" and "c" keeps the order, while
    // "b" put before "a" breaks it. Once false, sortedValid stays so until the list is emptied,
    // and findPrefix scans line by line.
    bool inOrder = (at == 0 || lstrcmpi(l.lines[static_cast<std::size_t>(at - 1)].text, text) <= 0) &&
                   (at == count(l) || lstrcmpi(text, l.lines[static_cast<std::size_t>(at)].text) <= 0);
    if (!inOrder) l.sortedValid = false;
  }
  l.lines.insert(l.lines.begin() + at, ListLine{std::string(text), false});
  // Caret and anchor stay on their lines when a line goes in at or before them: a caret on 2
  // becomes 3 after an insert at 2. The first line of an empty list is left out, so that both
  // remain 0 instead of pointing past it.
  if (count(l) > 1) {
    if (l.caret >= at) ++l.caret;
    if (l.anchor >= at) ++l.anchor;
  }
  notify(hwnd, kWinChangeContent);
  return at;
}

// The first line from `start` + 1 on (wrapping) that begins with `prefix`.
int findPrefix(const Window& w, const ListBoxData& l, int start, std::string_view prefix) {
  int n = count(l);
  if (n == 0) return LB_ERR;
  if (start < -1 || start >= n) start = -1;
  auto has = [&](int i) { return ansiHasPrefix(l.lines[static_cast<std::size_t>(i)].text, prefix); };
  if ((w.style & LBS_SORT) != 0 && l.sortedValid && !prefix.empty()) {
    // The lines that begin with the prefix stand together in lstrcmpi order.
    auto lb = std::lower_bound(l.lines.begin(), l.lines.end(), prefix,
                               [](const ListLine& line, std::string_view p) { return lstrcmpi(line.text, p) < 0; });
    // The first line not sorting before the prefix. If it lacks the prefix, no line has it.
    int first = static_cast<int>(lb - l.lines.begin());
    if (first >= n || !has(first)) return LB_ERR;
    int from = start + 1;
    if (from > first && from < n && has(from)) return from;
    return first;
  }
  // Tries every line once, the start line last: with 5 lines and start 3 the order is 4, 0, 1, 2,
  // 3.
  for (int k = 0; k < n; ++k) {
    int i = (start + 1 + k) % n;
    if (has(i)) return i;
  }
  return LB_ERR;
}

// Callers run this after userSelect, which changes the data but tells neither driver nor parent.
void selChanged(HWND hwnd) {
  notify(hwnd, kWinChangeContent);
  Window* w = findWindow(hwnd);
  if (w != nullptr && (w->style & LBS_NOTIFY) != 0) notifyParent(hwnd, LBN_SELCHANGE);
}

// The user puts the caret on line i (by mouse or key) with these keys.
void userSelect(HWND hwnd, int i, WORD keys, bool toggleKey) {
  Window* w = findWindow(hwnd);
  ListBoxData& l = *w->list;
  if (i < 0 || i >= count(l)) return;
  bool shift = (keys & kWinKeyShift) != 0, ctrl = (keys & kWinKeyControl) != 0;
  l.caret = i;
  if (isExtended(*w) && shift) {
    // A range from the anchor, added to the selection with Control.
    if (!ctrl) clearSelection(l);
    int a = std::min(l.anchor, i), b = std::max(l.anchor, i);
    for (int k = a; k <= b; ++k) setSelected(l, k, true);
  } else {
    // Multiple selection, and extended with Control, toggle the line;
    // otherwise the line alone is selected.
    bool toggles = isExtended(*w) ? ctrl : isMulti(*w);
    if (!toggles) {
      clearSelection(l);
      setSelected(l, i, true);
    } else if (toggleKey) {
      setSelected(l, i, !l.lines[static_cast<std::size_t>(i)].selected);
    }
    // Moves even when toggleKey is false and no selection flag changed, so a later Shift range
    // starts from this line.
    l.anchor = i;
  }
  ensureVisible(*w, l, i);
}

LRESULT keyDown(HWND hwnd, WPARAM vk) {
  Window* w = findWindow(hwnd);
  if ((w->style & LBS_WANTKEYBOARDINPUT) != 0 && w->parent != 0) {
    LRESULT r =
        SendMessage(w->parent, WM_VKEYTOITEM, vk, MAKELONG(hwnd, static_cast<WORD>(w->list ? w->list->caret : 0)));
    w = findWindow(hwnd);
    if (w == nullptr || r == -2) return 0;
    if (r >= 0 && r < count(*w->list)) w->list->caret = static_cast<int>(r);
  }
  ListBoxData& l = *w->list;
  int n = count(l);
  if (n == 0) return 0;
  WORD keys = st().keyState;
  int to = l.caret;
  switch (vk) {
    case VK_UP: to = l.caret - 1; break;
    case VK_DOWN: to = l.caret + 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    // Paging keeps one line of overlap: with 6 lines visible and the caret on 10, Page Up goes to
    // 5 and Page Down to 15.
    case VK_PRIOR: to = l.caret - visibleLines(*w) + 1; break;
    case VK_NEXT: to = l.caret + visibleLines(*w) - 1; break;
    case VK_SPACE:
      if (isMulti(*w)) {
        // Extended lists toggle only with Control, so the bit is added for Space; without it
        // userSelect would drop the other selected lines.
        userSelect(hwnd, l.caret, isExtended(*w) ? static_cast<WORD>(keys | kWinKeyControl) : keys, true);
        selChanged(hwnd);
      }
      return 0;
    default: return 0;
  }
  to = std::clamp(to, 0, n - 1);
  if (isMulti(*w) && !isExtended(*w)) {
    l.caret = to;  // multiple selection: the caret moves, Space selects
    ensureVisible(*w, l, to);
    notify(hwnd, kWinChangeContent);
    return 0;
  }
  // Control with a movement key moves the caret through an extended list without touching the
  // selection, so that Space can then toggle a distant line.
  if (isExtended(*w) && (keys & kWinKeyControl) != 0 && (keys & kWinKeyShift) == 0) {
    l.caret = to;
    ensureVisible(*w, l, to);
    notify(hwnd, kWinChangeContent);
    return 0;
  }
  userSelect(hwnd, to, keys, false);
  selChanged(hwnd);
  return 0;
}

// Unlike in keyDown, an index answered by the parent selects that line and ends the handling.
LRESULT charInput(HWND hwnd, WPARAM ch) {
  Window* w = findWindow(hwnd);
  if ((w->style & LBS_WANTKEYBOARDINPUT) != 0 && w->parent != 0) {
    LRESULT r = SendMessage(w->parent, WM_CHARTOITEM, ch, MAKELONG(hwnd, static_cast<WORD>(w->list->caret)));
    w = findWindow(hwnd);
    if (w == nullptr || r == -2) return 0;
    if (r >= 0 && r < count(*w->list)) {
      userSelect(hwnd, static_cast<int>(r), 0, false);
      selChanged(hwnd);
      return 0;
    }
  }
  if (ch < 0x20) return 0;
  char one = static_cast<char>(ch);
  // The search starts behind the caret, so typing the same letter again walks through the lines
  // that begin with it and wraps round.
  int i = findPrefix(*w, *w->list, w->list->caret, std::string_view(&one, 1));
  if (i == LB_ERR) return 0;
  if (isMulti(*w) && !isExtended(*w)) {
    w->list->caret = i;
    ensureVisible(*w, *w->list, i);
    notify(hwnd, kWinChangeContent);
    return 0;
  }
  userSelect(hwnd, i, 0, false);
  selChanged(hwnd);
  return 0;
}

// Selection happens on the press, so the release has nothing to do. SetFocus comes before the
// lookup because it sends messages that may destroy the window.
LRESULT mouse(HWND hwnd, UINT message, WPARAM keys, LPARAM lParam) {
  if (message == WM_LBUTTONUP) return 0;
  SetFocus(hwnd);
  Window* w = findWindow(hwnd);
  if (w == nullptr) return 0;
  ListBoxData& l = *w->list;
  int y = static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lParam)));
  int i = l.top + y / itemHeight(*w);
  // The sign of y needs its own test: -1 divided by a height of 16 is 0, which would hit the top
  // line.
  if (y < 0 || i >= count(l)) return 0;
  WORD k = static_cast<WORD>(keys & (MK_SHIFT | MK_CONTROL));
  if (message == WM_LBUTTONDBLCLK) {
    // The first click of the pair has selected the line already.
    if (!isMulti(*w)) userSelect(hwnd, i, 0, false);
    notify(hwnd, kWinChangeContent);
    if ((w->style & LBS_NOTIFY) != 0) notifyParent(hwnd, LBN_DBLCLK);
    return 0;
  }
  userSelect(hwnd, i, k, true);
  selChanged(hwnd);
  return 0;
}

}  // namespace

// Answers the index of the new line, LB_ERR for a window without list data, or LB_ERRSPACE.
int listBoxAdd(HWND hwnd, std::string_view text) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || !w->list) return LB_ERR;
  bool sorted = (w->style & LBS_SORT) != 0;
  return insertLine(hwnd, sorted ? sortedPosition(*w->list, text) : -1, text, sorted);
}

LRESULT listBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || !w->list) return 0;
  ListBoxData& l = *w->list;
  // Taken before the message acts; cases that remove lines must call count(l) again for the new
  // number.
  int n = count(l);
  const char* text = reinterpret_cast<const char*>(lParam);
  switch (message) {
    case LB_ADDSTRING: return listBoxAdd(hwnd, text != nullptr ? text : "");
    case LB_INSERTSTRING: return insertLine(hwnd, indexArg(wParam), text != nullptr ? text : "", false);
    case LB_DELETESTRING: {
      int i = indexArg(wParam);
      if (i < 0 || i >= n) return LB_ERR;
      // Deselecting before the erase lets selectedCount drop along with the line.
      setSelected(l, i, false);
      l.lines.erase(l.lines.begin() + i);
      // A caret on the deleted line keeps its index and so falls on the next line; the clamp below
      // moves it up if the last line went.
      if (l.caret > i) --l.caret;
      if (l.anchor > i) --l.anchor;
      l.caret = std::clamp(l.caret, 0, std::max(0, count(l) - 1));
      if (count(l) == 0) l.sortedValid = true;
      clampTop(*w, l);
      notify(hwnd, kWinChangeContent);
      return count(l);
    }
    case LB_RESETCONTENT:
      l.lines.clear();
      l.selectedCount = 0;
      l.caret = l.anchor = l.top = 0;
      l.sortedValid = true;
      notify(hwnd, kWinChangeContent);
      return 0;
    case LB_SETSEL: {
      if (!isMulti(*w)) return LB_ERR;
      int i = indexArg(lParam);
      // Index -1 sets or clears all lines and leaves caret and anchor where they are.
      if (i == -1) {
        for (int k = 0; k < n; ++k) setSelected(l, k, wParam != 0);
      } else {
        if (i < 0 || i >= n) return LB_ERR;
        setSelected(l, i, wParam != 0);
        if (wParam != 0) l.caret = l.anchor = i;  // a line selected becomes the caret line
      }
      notify(hwnd, kWinChangeContent);
      return LB_OKAY;
    }
    case LB_SELITEMRANGE: {
      if (!isMulti(*w)) return LB_ERR;
      int a = LOWORD(static_cast<std::uintptr_t>(lParam)), b = HIWORD(static_cast<std::uintptr_t>(lParam));
      if (a > b) std::swap(a, b);
      if (a >= n) return LB_ERR;
      b = std::min(b, n - 1);
      for (int k = a; k <= b; ++k) setSelected(l, k, wParam != 0);
      notify(hwnd, kWinChangeContent);
      return LB_OKAY;
    }
    case LB_GETSEL: {
      int i = indexArg(wParam);
      if (i < 0 || i >= n) return LB_ERR;
      return l.lines[static_cast<std::size_t>(i)].selected ? 1 : 0;
    }
    case LB_SETCURSEL: {
      if (isMulti(*w)) return LB_ERR;
      int i = indexArg(wParam);
      // Cleared before the index is checked, so -1 removes the selection although the answer is
      // LB_ERR.
      clearSelection(l);
      notify(hwnd, kWinChangeContent);
      if (i < 0 || i >= n) return LB_ERR;
      setSelected(l, i, true);
      l.caret = l.anchor = i;
      ensureVisible(*w, l, i);
      return i;
    }
    case LB_GETCURSEL:
      if (n == 0) return LB_ERR;
      // With multiple selection this is the caret line, whether selected or not.
      if (isMulti(*w)) return l.caret;
      for (int k = 0; k < n; ++k) {
        if (l.lines[static_cast<std::size_t>(k)].selected) return k;
      }
      return LB_ERR;
    case LB_GETTEXT: {
      int i = indexArg(wParam);
      char* out = reinterpret_cast<char*>(lParam);
      if (i < 0 || i >= n || out == nullptr) return LB_ERR;
      const std::string& t = l.lines[static_cast<std::size_t>(i)].text;
      // The caller's buffer must hold the text and its terminator, one byte more than
      // LB_GETTEXTLEN answers.
      ansiCopy(out, t.size() + 1, t);
      return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN: {
      int i = indexArg(wParam);
      if (i < 0 || i >= n) return LB_ERR;
      return static_cast<LRESULT>(l.lines[static_cast<std::size_t>(i)].text.size());
    }
    case LB_GETCOUNT: return n;
    case LB_FINDSTRING: return findPrefix(*w, l, indexArg(wParam), text != nullptr ? text : "");
    case LB_SELECTSTRING: {
      if (isMulti(*w)) return LB_ERR;
      int i = findPrefix(*w, l, indexArg(wParam), text != nullptr ? text : "");
      if (i == LB_ERR) return LB_ERR;
      return SendMessage(hwnd, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
    case LB_GETSELCOUNT: return isMulti(*w) ? l.selectedCount : LB_ERR;
    case LB_GETSELITEMS: {
      if (!isMulti(*w)) return LB_ERR;
      int* out = reinterpret_cast<int*>(lParam);
      // Writes at most wParam indices, in ascending order, and answers how many it wrote.
      int max = wParam, got = 0;
      if (out == nullptr) return LB_ERR;
      for (int k = 0; k < n && got < max; ++k) {
        if (l.lines[static_cast<std::size_t>(k)].selected) out[got++] = k;
      }
      return got;
    }
    case LB_SETTABSTOPS: {
      if ((w->style & LBS_USETABSTOPS) == 0) return FALSE;
      const int* stops = reinterpret_cast<const int*>(lParam);
      l.tabStopsDu.clear();
      if (wParam != 0 && stops == nullptr) return FALSE;
      // With wParam 0 the stops stay empty, which brings back the default spacing.
      for (int k = 0; k < wParam; ++k) l.tabStopsDu.push_back(stops[k]);
      notify(hwnd, kWinChangeContent);
      return TRUE;
    }
    case LB_GETTOPINDEX: return l.top;
    case LB_SETTOPINDEX: {
      int i = indexArg(wParam);
      // An empty list accepts any index that is not negative; clampTop then makes it 0.
      if (i < 0 || (i >= n && n > 0)) return LB_ERR;
      l.top = i;
      clampTop(*w, l);
      notify(hwnd, kWinChangeContent);
      return LB_OKAY;
    }
    case LB_GETITEMRECT: {
      int i = indexArg(wParam);
      RECT* out = reinterpret_cast<RECT*>(lParam);
      if (i < 0 || i >= n || out == nullptr) return LB_ERR;
      RECT c;
      GetClientRect(hwnd, &c);
      int h = itemHeight(*w);
      *out = {0, (i - l.top) * h, c.right, (i - l.top + 1) * h};
      return LB_OKAY;
    }
    case LB_DIR: return listBoxAddDir(hwnd, text, wParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      notify(hwnd, kWinChangeContent);
      if ((w->style & LBS_NOTIFY) != 0) notifyParent(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      notify(hwnd, kWinChangeContent);
      if ((w->style & LBS_NOTIFY) != 0) notifyParent(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: return mouse(hwnd, message, wParam, lParam);
    case WM_KEYDOWN: return keyDown(hwnd, wParam);
    case WM_CHAR: return charInput(hwnd, wParam);
    case WM_VSCROLL: {
      int top = l.top;
      switch (wParam) {
        case SB_LINEUP: top -= 1; break;
        case SB_LINEDOWN: top += 1; break;
        case SB_PAGEUP: top -= visibleLines(*w); break;
        case SB_PAGEDOWN: top += visibleLines(*w); break;
        case SB_THUMBPOSITION: top = LOWORD(static_cast<std::uintptr_t>(lParam)); break;
        case SB_TOP: top = 0; break;
        // One past the last line on purpose: clampTop brings it back to the last full page, 14 for
        // 20 lines with 6 visible.
        case SB_BOTTOM: top = n; break;
        default: break;
      }
      l.top = top;
      clampTop(*w, l);
      notify(hwnd, kWinChangeContent);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is drawn between the two calls; the pair settles the pending paint, and the driver
      // is then told to repaint.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      notify(hwnd, kWinChangeRepaint);
      return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace winimpl

using namespace winimpl;

// Builds the answer in a local first, so *info is untouched when the result is false.
bool winGetListBoxInfo(HWND hwnd, WinListBoxInfo* info) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || !w->list || info == nullptr) return false;
  const ListBoxData& l = *w->list;
  WinListBoxInfo out;
  out.count = count(l);
  out.topIndex = l.top;
  out.caret = l.caret;
  out.itemHeight = itemHeight(*w);
  out.visibleLines = visibleLines(*w);
  if ((w->style & LBS_USETABSTOPS) != 0) {
    Window* parent = findWindow(w->parent);
    WinSize bu = parent != nullptr && parent->dialog ? parent->dialog->baseUnits : drv().dialogBaseUnits(WinFont{});
    // A horizontal dialog unit is a quarter of the base width: 32 units at a base width of 8 make
    // 64 pixels.
    auto px = [&](int du) { return du * bu.cx / 4; };
    if (l.tabStopsDu.size() > 1) {
      for (int du : l.tabStopsDu) out.tabStops.push_back(px(du));
    } else {
      // One stop (or none: every 32 units) repeats across the line.
      int every = l.tabStopsDu.empty() ? 32 : std::max(1, l.tabStopsDu[0]);
      // Stops run to four times the client width, leaving room for lines wider than the box:
      // 64-pixel steps in a width of 200 give 12 stops, the last at 768. A step that rounds to 0
      // pixels gives none, as x > 0 fails at once.
      RECT c = clientRectInWindow(*w);
      for (int x = px(every); x > 0 && x < std::max(c.right - c.left, px(every)) * 4; x += px(every)) {
        out.tabStops.push_back(x);
        if (out.tabStops.size() >= 64) break;
      }
    }
  }
  *info = std::move(out);
  return true;
}

// Answers a copy. An index out of range gives an empty string, just as an empty line does.
std::string winListBoxLine(HWND hwnd, int index) {
  ListBoxData* l = listOf(hwnd);
  if (l == nullptr || index < 0 || index >= count(*l)) return {};
  return l->lines[static_cast<std::size_t>(index)].text;
}

bool winListBoxSelected(HWND hwnd, int index) {
  ListBoxData* l = listOf(hwnd);
  if (l == nullptr || index < 0 || index >= count(*l)) return false;
  return l->lines[static_cast<std::size_t>(index)].selected;
}
