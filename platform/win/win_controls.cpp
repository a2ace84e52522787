// The button, static and edit controls.
#include <algorithm>

#include "ansi.h"
#include "kernel.h"
#include "win_internal.h"

namespace winimpl {

namespace {

// Gates BM_GETCHECK and BM_SETCHECK in buttonProc: push buttons and group boxes fail this test, so
// they report 0 and ignore attempts to check them.
bool isCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
         type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Nothing is drawn between BeginPaint and EndPaint. The pair completes the paint request, and the
// repaint notification is sent afterwards.
LRESULT paintControl(HWND hwnd) {
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  EndPaint(hwnd, &ps);
  notify(hwnd, kWinChangeRepaint);
  return 0;
}

}  // namespace

// Shared by the mouse, the space bar and dialog mnemonics. The check state changes before
// BN_CLICKED goes out, so a parent that queries the button in its handler reads the new state.
void buttonClick(HWND button) {
  Window* w = findWindow(button);
  if (w == nullptr) return;
  switch (w->style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX:
      // An indeterminate box counts as not checked here, so a click makes it checked.
      SendMessage(button, BM_SETCHECK, w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    // Cycles 0, 1, 2 and back to 0: from state 2, (2 + 1) % 3 gives 0.
    case BS_AUTO3STATE: SendMessage(button, BM_SETCHECK, (w->check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON: SendMessage(button, BM_SETCHECK, BST_CHECKED, 0); break;
    default: break;
  }
  notifyParent(button, BN_CLICKED);
}

LRESULT buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = findWindow(hwnd);
  if (w == nullptr) return 0;
  DWORD type = w->style & BS_TYPEMASK;
  switch (message) {
    case BM_GETCHECK: return isCheckType(type) ? w->check : 0;
    case BM_SETCHECK:
      if (isCheckType(type)) {
        UINT limit = (type == BS_3STATE || type == BS_AUTO3STATE) ? 2 : 1;
        // Clamps instead of rejecting: a wParam of 5 becomes 2 on a three-state box and 1 on the
        // other check types.
        UINT check = std::min<UINT>(wParam, limit);
        if (check != w->check) {
          w->check = check;
          notify(hwnd, kWinChangeContent);
        }
      }
      return 0;
    case BM_GETSTATE: return w->check | (w->pushed ? BST_PUSHED : 0) | (st().focus == hwnd ? BST_FOCUS : 0);
    case BM_SETSTATE:
      if (w->pushed != (wParam != 0)) {
        w->pushed = wParam != 0;
        notify(hwnd, kWinChangeContent);
      }
      return 0;
    case BM_SETSTYLE: {
      // Replaces the type bits alone; the remaining window style bits keep their values whatever
      // wParam holds.
      DWORD style = (w->style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK);
      if (style != w->style) {
        w->style = style;
        notify(hwnd, kWinChangeStyle | kWinChangeContent);
      }
      if (lParam != 0) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_GETDLGCODE:
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    case WM_LBUTTONDOWN:
    // The second press of a fast double click counts as an ordinary press, so its release clicks
    // again.
    case WM_LBUTTONDBLCLK:
      if (type == BS_GROUPBOX) return 0;
      SetFocus(hwnd);
      // SetFocus sends messages whose handlers may destroy the button, so the record is looked up
      // again instead of reusing w.
      if (Window* again = findWindow(hwnd)) {
        again->pushed = true;
        notify(hwnd, kWinChangeContent);
      }
      return 0;
    case WM_LBUTTONUP:
      if (w->pushed) {
        // The pressed look is cleared before the click is reported, because the parent's handler
        // may destroy the button and w would then be stale.
        w->pushed = false;
        notify(hwnd, kWinChangeContent);
        buttonClick(hwnd);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && type != BS_GROUPBOX) {
        w->pushed = true;
        notify(hwnd, kWinChangeContent);
      }
      return 0;
    case WM_KEYUP:
      // The space bar clicks on release, and only if the button still counts as pushed; a focus
      // change in between has cleared that flag.
      if (wParam == VK_SPACE && w->pushed) {
        w->pushed = false;
        notify(hwnd, kWinChangeContent);
        buttonClick(hwnd);
      }
      return 0;
    // Losing the focus abandons the press without a click.
    case WM_KILLFOCUS:
      if (w->pushed) {
        w->pushed = false;
        notify(hwnd, kWinChangeContent);
      }
      return 0;
    case WM_PAINT: return paintControl(hwnd);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_PAINT: return paintControl(hwnd);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// ---- Edit -----------------------------------------------------------------------

namespace {

// Call this after the text and the selection are both stored: the parent may read them back from
// either notification. EN_UPDATE precedes EN_CHANGE.
void editChanged(HWND hwnd) {
  notify(hwnd, kWinChangeText | kWinChangeContent);
  notifyParent(hwnd, EN_UPDATE);
  notifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection by `text` within the limit; false (and a beep)
// when it does not fit.
bool editReplace(HWND hwnd, std::string_view text, bool userInput) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || !w->edit) return false;
  EditData& e = *w->edit;
  std::string insert(text);
  // Case conversion comes before the length check, so the limit is tested against the text that is
  // really inserted.
  if ((w->style & ES_UPPERCASE) != 0) insert = AnsiUpper(insert);
  if ((w->style & ES_LOWERCASE) != 0) insert = AnsiLower(insert);
  // A selection extended to the left has selStart above selEnd. With selStart 5 and selEnd 2, the
  // range replaced is 2 to 5.
  int start = std::min(e.selStart, e.selEnd), end = std::max(e.selStart, e.selEnd);
  // Length of what survives the replacement. With 10 characters, 3 of them selected and a limit of
  // 8, kept is 7 and one more character fits.
  int kept = static_cast<int>(w->text.size()) - (end - start);
  if (kept + static_cast<int>(insert.size()) > e.limit) {
    if (userInput) {
      MessageBeep(0);
      notifyParent(hwnd, EN_MAXTEXT);
      return false;
    }
    // A program's insertion is cut to the room left, unlike typed input, which is refused whole.
    // The max keeps the size from going negative when the kept text already exceeds the limit, as
    // it can after WM_SETTEXT.
    insert.resize(static_cast<std::size_t>(std::max(0, e.limit - kept)));
  }
  w->text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), insert);
  // The selection collapses to a caret behind the inserted text before the parent is told, since
  // its handlers may destroy the control.
  e.selStart = e.selEnd = start + static_cast<int>(insert.size());
  editChanged(hwnd);
  return true;
}

// A negative end means the end of the text. With 5 characters, (2, -1) selects 2 to 5 and (9, 9)
// puts the caret at 5. An unchanged selection sends no notification.
void editSetSel(Window& w, int start, int end) {
  int len = static_cast<int>(w.text.size());
  start = std::clamp(start, 0, len);
  end = (end < 0) ? len : std::clamp(end, 0, len);
  if (w.edit->selStart != start || w.edit->selEnd != end) {
    w.edit->selStart = start;
    w.edit->selEnd = end;
    notify(w.hwnd, kWinChangeContent);
  }
}

// Finds the caret position nearest to x by comparing it with the middle of each character. With
// characters 8 wide, x = 3 gives 0 and x = 4 gives 1; beyond the last middle it returns the text
// length. The caller must have checked that the window exists.
int editCharAt(HWND hwnd, int x) {
  Window* w = findWindow(hwnd);
  WinFont f = w->font;
  int len = static_cast<int>(w->text.size());
  for (int i = 0; i < len; ++i) {
    int right = textSize(f, std::string_view(w->text).substr(0, static_cast<std::size_t>(i) + 1)).cx;
    int left = textSize(f, std::string_view(w->text).substr(0, static_cast<std::size_t>(i))).cx;
    if (x < (left + right) / 2) return i;
  }
  return len;
}

}  // namespace

LRESULT editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || !w->edit) return 0;
  EditData& e = *w->edit;
  switch (message) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      std::string t = text != nullptr ? text : "";
      if ((w->style & ES_UPPERCASE) != 0) t = AnsiUpper(t);
      if ((w->style & ES_LOWERCASE) != 0) t = AnsiLower(t);
      // The limit is not applied to text set this way. The selection is reset before the
      // notification, so old offsets cannot point past a shorter text.
      w->text = t;
      e.selStart = e.selEnd = 0;
      editChanged(hwnd);
      return TRUE;
    }
    case EM_GETSEL: return MAKELONG(static_cast<WORD>(e.selStart), static_cast<WORD>(e.selEnd));
    case EM_SETSEL: {
      // 0xFFFF stands for -1 in either half, so MAKELONG(0, 0xFFFF), which dialogSetFocus sends,
      // selects the whole text.
      WORD lo = LOWORD(static_cast<std::uintptr_t>(lParam));
      WORD hi = HIWORD(static_cast<std::uintptr_t>(lParam));
      editSetSel(*w, lo == 0xFFFF ? -1 : lo, hi == 0xFFFF ? -1 : hi);
      return TRUE;
    }
    case EM_REPLACESEL: {
      const char* text = reinterpret_cast<const char*>(lParam);
      editReplace(hwnd, text != nullptr ? text : "", false);
      return 0;
    }
    case EM_LIMITTEXT: e.limit = wParam == 0 ? 0xFFFE : wParam; return 0;
    // DLGC_WANTCHARS keeps typed letters from acting as mnemonics. Tab, Enter and Escape are not
    // claimed, so IsDialogMessage still handles them.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS: notifyParent(hwnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notifyParent(hwnd, EN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      Window* again = findWindow(hwnd);
      if (again == nullptr || !again->edit) return 0;
      // The cast keeps the sign: a pointer left of the control has a negative x and lands on
      // position 0 instead of far right.
      int at = editCharAt(hwnd, static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))));
      if (message == WM_LBUTTONDBLCLK) {
        editSetSel(*again, 0, -1);
      } else {
        editSetSel(*again, at, at);
      }
      return 0;
    }
    case WM_CHAR: {
      auto ch = static_cast<unsigned char>(wParam);
      if (ch == '\b') {
        // Backspace without a selection first selects the character before the caret, so one
        // replacement path serves both cases. At position 0 there is nothing to delete.
        if (e.selStart == e.selEnd) {
          if (e.selStart == 0) return 0;
          e.selStart -= 1;
        }
        editReplace(hwnd, "", true);
        return 0;
      }
      // Control characters are dropped. The test is on an unsigned value, so ANSI characters from
      // 0x80 up are not mistaken for negative ones.
      if (ch < 0x20) return 0;
      char one = static_cast<char>(ch);
      editReplace(hwnd, std::string_view(&one, 1), true);
      return 0;
    }
    case WM_KEYDOWN: {
      bool shift = (st().keyState & kWinKeyShift) != 0;
      int len = static_cast<int>(w->text.size());
      // selEnd is the moving end and selStart the anchor. From a caret at 3, Shift+Left twice
      // leaves selStart at 3 and selEnd at 1.
      int caret = e.selEnd;
      int to = caret;
      switch (wParam) {
        case VK_LEFT: to = std::max(0, caret - 1); break;
        case VK_RIGHT: to = std::min(len, caret + 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = len; break;
        case VK_DELETE:
          // Mirrors Backspace: the character after the caret is selected and then replaced by
          // nothing.
          if (e.selStart == e.selEnd) {
            if (e.selEnd >= len) return 0;
            e.selEnd += 1;
          }
          editReplace(hwnd, "", true);
          return 0;
        default: return 0;
      }
      editSetSel(*w, shift ? e.selStart : to, to);
      return 0;
    }
    case WM_PAINT: return paintControl(hwnd);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace winimpl
