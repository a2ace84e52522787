// Dialogs from resource templates, the modal loop, the default dialog
// procedure and the dialog manager (IsDialogMessage), and the dialog item
// helpers.
#include <algorithm>

#include "ansi.h"
#include "kernel.h"
#include "resources.h"
#include "win_internal.h"

namespace winimpl {

namespace {

// An unregistered class name gives WinKind::Other instead of an error.
WinKind kindOfClass(std::string_view name) {
  const WindowClass* c = findClass(name);
  return c == nullptr ? WinKind::Other : c->kind;
}

bool isTabStop(const Window* c) { return c != nullptr && c->visible && c->enabled && (c->style & WS_TABSTOP) != 0; }

// Wider than isTabStop: WS_TABSTOP is not required, so controls reached by label or saved focus
// also qualify, while labels and group boxes do not.
bool takesFocus(const Window* c) {
  if (c == nullptr || !c->visible || !c->enabled) return false;
  if (c->kind == WinKind::Static) return false;
  if (c->kind == WinKind::Button && (c->style & BS_TYPEMASK) == BS_GROUPBOX) return false;
  return true;
}

// The Escape key and closing: IDCANCEL, unless its button is disabled.
void sendCancel(HWND dialog) {
  // A dialog without a Cancel button still gets the command, with 0 as the control handle. Sending
  // it does not end the dialog; its procedure decides.
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  if (cancel != 0 && !IsWindowEnabled(cancel)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dialog, WM_COMMAND, IDCANCEL, MAKELONG(cancel, BN_CLICKED));
}

// A focused default button wins. Otherwise the dialog is asked for its default id, so Enter on
// another push button or in an edit control presses the default.
void pressEnter(HWND dialog) {
  HWND focus = GetFocus();
  Window* f = findWindow(focus);
  if (f != nullptr && f->parent == dialog && f->kind == WinKind::Button &&
      (f->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
    SendMessage(dialog, WM_COMMAND, f->id, MAKELONG(focus, BN_CLICKED));
    return;
  }
  LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
  // The answer counts only if its high word is DC_HASDEFID; the id is then in the low word.
  // Without it, IDOK is assumed.
  WORD id = HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID ? LOWORD(static_cast<std::uintptr_t>(def))
                                                                    : static_cast<WORD>(IDOK);
  HWND button = GetDlgItem(dialog, id);
  // Only an existing, disabled button blocks the command. If no control has this id, the command
  // is sent with handle 0.
  if (button != 0 && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dialog, WM_COMMAND, id, MAKELONG(button, BN_CLICKED));
}

// The control whose mnemonic is `ch`, searched from the one after the focus.
bool doMnemonic(HWND dialog, char ch) {
  Window* d = findWindow(dialog);
  if (d == nullptr || ch == 0) return false;
  char want = AnsiUpperChar(ch);
  std::vector<HWND> kids = d->children;
  if (kids.empty()) return false;
  std::size_t start = 0;
  auto at = std::find(kids.begin(), kids.end(), GetFocus());
  // Starting behind the focus lets repeated presses step through controls that share a letter.
  // With 5 controls and the focus on index 3, the order is 4, 0, 1, 2, 3.
  if (at != kids.end()) start = static_cast<std::size_t>(at - kids.begin()) + 1;
  for (std::size_t n = 0; n < kids.size(); ++n) {
    std::size_t i = (start + n) % kids.size();
    Window* c = findWindow(kids[i]);
    if (c == nullptr || !c->visible) continue;
    bool label = c->kind == WinKind::Static || (c->kind == WinKind::Button && (c->style & BS_TYPEMASK) == BS_GROUPBOX);
    // With SS_NOPREFIX an ampersand is plain text and marks no mnemonic.
    if (c->kind == WinKind::Static && (c->style & SS_NOPREFIX) != 0) continue;
    // The contents of edit controls and lists are skipped, so an ampersand typed there cannot
    // become a mnemonic.
    if (!label && c->kind != WinKind::Button) continue;
    if (AnsiUpperChar(mnemonicOf(c->text)) != want || mnemonicOf(c->text) == 0) continue;
    if (label) {
      // A label gives the focus to the control after it.
      for (std::size_t k = 1; k < kids.size(); ++k) {
        Window* next = findWindow(kids[(i + k) % kids.size()]);
        if (takesFocus(next)) {
          dialogSetFocus(dialog, next->hwnd);
          return true;
        }
      }
      // The letter did match, so the key counts as used even though no control can take the focus.
      return true;
    }
    // A disabled button uses up the key without being clicked, and the search does not go on to a
    // later control with the same letter.
    if (!c->enabled) return true;
    DWORD type = c->style & BS_TYPEMASK;
    // Check boxes and radio buttons take the focus when chosen by letter; push buttons are clicked
    // with the focus left where it was.
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) dialogSetFocus(dialog, c->hwnd);
    buttonClick(c->hwnd);
    return true;
  }
  return false;
}

// Two passes: a real tab stop is preferred, and any control that can take the focus is accepted
// only when there is none.
HWND firstTabStop(HWND dialog) {
  Window* d = findWindow(dialog);
  if (d == nullptr) return 0;
  for (HWND k : d->children) {
    if (isTabStop(findWindow(k))) return k;
  }
  for (HWND k : d->children) {
    if (takesFocus(findWindow(k))) return k;
  }
  return 0;
}

HMENU menuFromTemplate(HINSTANCE instance, const std::string& name) {
  if (name.empty()) return 0;
  return LoadMenu(instance, name.c_str());
}

}  // namespace

// A doubled ampersand is a literal one and is skipped as a pair: "Save && E&xit" gives 'x'. A
// single ampersand at the very end marks nothing. The character keeps its case, so callers must
// fold it before comparing.
char mnemonicOf(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1];
  }
  return 0;
}

// Walks the children once around, ending at the starting control itself: if that is the sole tab
// stop it is returned, and 0 means there is none.
HWND nextTabControl(HWND dialog, HWND from, bool backward) {
  Window* d = findWindow(dialog);
  if (d == nullptr || d->children.empty()) return 0;
  const std::vector<HWND>& kids = d->children;
  auto n = static_cast<std::ptrdiff_t>(kids.size());
  auto at = std::find(kids.begin(), kids.end(), from);
  // When from is not a child, the start is chosen so that the first step lands on index 0 going
  // forward and on the last index going backward.
  std::ptrdiff_t i = at == kids.end() ? (backward ? 0 : -1) : at - kids.begin();
  for (std::ptrdiff_t step = 1; step <= n; ++step) {
    // The remainder of a negative number is negative in C++, hence the added n: with i = 0, one
    // step back and n = 4, -1 becomes 3.
    std::ptrdiff_t j = ((i + (backward ? -step : step)) % n + n) % n;
    if (isTabStop(findWindow(kids[static_cast<std::size_t>(j)]))) return kids[static_cast<std::size_t>(j)];
  }
  return 0;
}

void dialogSetFocus(HWND dialog, HWND control) {
  if (control == 0) return;
  LRESULT code = SendMessage(control, WM_GETDLGCODE, 0, 0);
  SetFocus(control);
  // Controls that report DLGC_HASSETSEL get their whole text selected on entry, so typing replaces
  // it.
  if ((code & DLGC_HASSETSEL) != 0) SendMessage(control, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
  // The dialog is looked up after the messages above, whose handlers may have destroyed it. The
  // saved control is used when the dialog becomes active again.
  if (Window* d = findWindow(dialog); d != nullptr && d->dialog) d->dialog->savedFocus = control;
}

// A destroyed dialog counts as ended, so the modal loop stops even when EndDialog was never
// called.
static bool loopEnded(HWND dialog) {
  Window* w = findWindow(dialog);
  return w == nullptr || !w->dialog || w->dialog->ended;
}

void runModalLoop(HWND dialog) {
  while (!loopEnded(dialog)) {
    MSG msg;
    if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      // A true result only means that it is worth looking again; the loop then rechecks the dialog
      // and the queue.
      if (!drv().waitForInput(dialog)) {
        // No input will come: the dialog ends as if Escape was pressed.
        Window* w = findWindow(dialog);
        if (w != nullptr && w->dialog && w->dialog->isMessageBox) {
          // A message box whose escape answer is 0 falls back to its default answer, so the loop
          // still ends with a result.
          int answer = w->dialog->escapeAnswer != 0 ? w->dialog->escapeAnswer : w->dialog->defaultAnswer;
          EndDialog(dialog, answer);
        } else {
          sendCancel(dialog);
          // The dialog procedure may ignore the cancel command. Without input nothing else could
          // end the loop, so the end is forced.
          if (!loopEnded(dialog)) EndDialog(dialog, IDCANCEL);
        }
      }
      continue;
    }
    if (msg.message == WM_QUIT) {
      // The quit message was taken off the queue, so it is posted again with its exit code for the
      // enclosing loop to see.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Messages for windows outside the dialog are not claimed, so they are dispatched here and
    // those windows keep working.
    if (!IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
}

// Makes the dialog and its controls, runs WM_INITDIALOG and, for a modeless
// dialog with WS_VISIBLE, shows it.
static HWND makeDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  // Must precede the lookup of "#32770" below, whose result is dereferenced without a test.
  registerBuiltinClasses();
  const ResourceModule* module = winInstanceModule(instance);
  if (module == nullptr || templateName == nullptr) return 0;
  const DialogTemplate* tpl = module->findDialog(nameOf(templateName));
  if (tpl == nullptr) return 0;
  WinFont font{tpl->fontName, tpl->fontName.empty() ? 0 : tpl->fontSize, false};
  WinSize bu = drv().dialogBaseUnits(font);
  // A dialog unit is a quarter of the base width and an eighth of the base height. With base units
  // of 8 by 16, 50 units across are 100 pixels and 14 down are 28. Multiplying first keeps the
  // fraction until the division.
  auto px = [&](int du) { return du * bu.cx / 4; };
  auto py = [&](int du) { return du * bu.cy / 8; };

  HWND ownerTop = topLevelOf(owner);
  int originX = 0, originY = 0;
  // Positions are relative to the owner's client area unless DS_ABSALIGN is set or there is no
  // owner; then the origin stays at 0,0.
  if (Window* o = findWindow(ownerTop); o != nullptr && (tpl->style & DS_ABSALIGN) == 0) {
    RECT c = clientRectInWindow(*o);
    originX = o->rect.left + c.left;
    originY = o->rect.top + c.top;
  }
  // A dialog is made as a top-level window, so WS_CHILD is removed. One without a caption becomes
  // a popup.
  DWORD style = tpl->style & ~WS_CHILD;
  if ((style & WS_POPUP) == 0 && (style & WS_CAPTION) == 0) style |= WS_POPUP;
  HMENU menu = menuFromTemplate(instance, tpl->menuName);
  RECT in = nonClientInsets(style, true, menu != 0, (style & DS_MODALFRAME) != 0);
  // The template places the client area, as it sizes it: the caption and
  // the frame lie around it (a panel at 0,0 of its owner's client area
  // covers the owner's top and no more).
  int x = originX + px(tpl->x) - in.left, y = originY + py(tpl->y) - in.top;
  int width = px(tpl->cx) + in.left + in.right;
  int height = py(tpl->cy) + in.top + in.bottom;

  auto data = std::make_unique<DialogData>();
  data->proc = proc;
  data->instance = instance;
  data->baseUnits = bu;
  // The first default push button in the template supplies the id that DM_GETDEFID later reports
  // and Enter presses.
  for (const DialogItemTemplate& item : tpl->items) {
    if (lstrcmpi(item.className, "BUTTON") == 0 && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      data->defId = item.id;
      break;
    }
  }
  WindowClass cls = *findClass("#32770");
  // Created without WS_VISIBLE, so the user does not see it before its controls exist and
  // WM_INITDIALOG has run.
  HWND dlg = createWindowRecord(cls, tpl->caption.c_str(), style & ~WS_VISIBLE, x, y, width, height, 0, ownerTop, 0,
                                instance, nullptr, WinKind::Dialog, std::move(data), font);
  if (dlg == 0) {
    // The menu is not attached to a window yet, so it must be destroyed here.
    if (menu != 0) DestroyMenu(menu);
    return 0;
  }
  if (menu != 0) {
    Window* w = findWindow(dlg);
    w->menu = menu;  // the menu bar takes its height from the template's client size
    RECT r = w->rect;
    r.bottom += drv().systemMetric(SM_CYMENU);
    w->rect = r;
    w->restoreRect = r;
  }
  for (const DialogItemTemplate& item : tpl->items) {
    std::string cname = AnsiUpper(item.className);
    const WindowClass* ccls = findClass(cname);
    // A control of an unknown class is built with the static class instead of failing the dialog,
    // while its kind remains Other.
    if (ccls == nullptr) ccls = findClass("STATIC");
    WindowClass copy = *ccls;
    DWORD cstyle = item.style | WS_CHILD;
    HWND ctl = createWindowRecord(copy, item.text.c_str(), cstyle, px(item.x), py(item.y), px(item.cx), py(item.cy),
                                  dlg, 0, item.id, instance, nullptr, kindOfClass(cname), nullptr, font);
    if (ctl == 0) {
      // Destroying the dialog also takes the controls made so far, so no half-built dialog is
      // left.
      DestroyWindow(dlg);
      return 0;
    }
    Window* c = findWindow(ctl);
    // For an icon control the item text names the icon resource.
    if (c->kind == WinKind::Static && (c->style & SS_TYPEMASK) == SS_ICON) {
      c->staticIcon = LoadIcon(instance, item.text.c_str());
    }
  }
  HWND first = firstTabStop(dlg);
  // Sent once the controls exist, so the procedure can fill them. A nonzero answer asks for the
  // default focus; zero means that the procedure has set the focus itself.
  LRESULT init = SendMessage(dlg, WM_INITDIALOG, first, param);
  Window* w = findWindow(dlg);
  // The procedure may have destroyed the dialog, and likewise the control in first, so both are
  // checked again before use.
  if (w == nullptr) return 0;
  if (init != 0 && first != 0 && findWindow(first) != nullptr) {
    // Saved even for a hidden modeless dialog, which takes no focus now but restores this control
    // when it is activated later.
    w->dialog->savedFocus = first;
    if ((tpl->style & WS_VISIBLE) != 0 || modal) {
      dialogSetFocus(dlg, first);
    }
  }
  w = findWindow(dlg);
  if (w == nullptr) return 0;
  // EndDialog called during WM_INITDIALOG keeps the dialog from appearing.
  if (!modal && (tpl->style & WS_VISIBLE) != 0 && !w->dialog->ended) ShowWindow(dlg, SW_SHOWNORMAL);
  return findWindow(dlg) != nullptr ? dlg : 0;
}

int runModal(HWND dlg, HWND owner) {
  HWND ownerTop = topLevelOf(owner);
  bool disabledOwner = false;
  // An owner that was already disabled is left alone here and at the end, so a nested dialog does
  // not enable a window that an outer one has locked.
  if (ownerTop != 0 && IsWindowEnabled(ownerTop)) {
    EnableWindow(ownerTop, FALSE);
    disabledOwner = true;
  }
  Window* w = findWindow(dlg);
  // A dialog ended in WM_INITDIALOG skips the loop but still delivers its result below.
  if (w != nullptr && !w->dialog->ended) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    if (findWindow(dlg) != nullptr && !loopEnded(dlg)) {
      drv().modalLoopStarted(dlg);
      runModalLoop(dlg);
      if (findWindow(dlg) != nullptr) drv().modalLoopEnded(dlg);
    }
  }
  w = findWindow(dlg);
  // Read before DestroyWindow removes the record. If the window is already gone, the result is
  // IDCANCEL.
  int result = (w != nullptr && w->dialog) ? w->dialog->result : IDCANCEL;
  // The owner first, so that the activation passes back to it.
  if (disabledOwner && findWindow(ownerTop) != nullptr) EnableWindow(ownerTop, TRUE);
  if (findWindow(dlg) != nullptr) DestroyWindow(dlg);
  return result;
}

}  // namespace winimpl

using namespace winimpl;

HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
  return makeDialog(instance, templateName, owner, proc, 0, false);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  return makeDialog(instance, templateName, owner, proc, param, false);
}

int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
  return DialogBoxParam(instance, templateName, owner, proc, 0);
}

int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  HWND dlg = makeDialog(instance, templateName, owner, proc, param, true);
  // -1 reports that the dialog could not be created.
  if (dlg == 0) return -1;
  return runModal(dlg, owner);
}

void EndDialog(HWND dialog, int result) {
  Window* w = findWindow(dialog);
  if (w == nullptr || !w->dialog) return;
  // Only marks the dialog. The modal loop notices the flag and runModal destroys the window; a
  // modeless dialog stays until DestroyWindow is called for it.
  w->dialog->ended = true;
  w->dialog->result = result;
}

LRESULT winimpl::dialogWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || !w->dialog) return 0;
  DLGPROC proc = w->dialog->proc;
  if (proc != nullptr) {
    BOOL r = proc(hwnd, message, wParam, lParam);
    // For these messages the procedure's return value is itself the answer, so zero must not lead
    // on to the default handling. For the two list key messages, zero becomes -1, the request for
    // the default key action.
    switch (message) {
      case WM_INITDIALOG:
      case WM_QUERYDRAGICON: return r;
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM: return r == 0 ? -1 : r;
      default:
        if (r != 0) return r;
        break;
    }
    // The dialog procedure may have destroyed the window, in which case the default handling has
    // nothing to work on.
    if (findWindow(hwnd) == nullptr) return 0;
  }
  return DefDlgProc(hwnd, message, wParam, lParam);
}

LRESULT DefDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = findWindow(hwnd);
  if (w == nullptr) return 0;
  if (!w->dialog) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case DM_GETDEFID: return MAKELONG(static_cast<WORD>(w->dialog->defId), DC_HASDEFID);
    case DM_SETDEFID: w->dialog->defId = wParam; return TRUE;
    case WM_CLOSE: sendCancel(hwnd); return 0;
    case WM_ACTIVATE:
      // Deactivation remembers the focused control and activation restores it. If that control is
      // gone, hidden or disabled, the first tab stop takes its place.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (f != 0 && isDescendant(hwnd, f)) w->dialog->savedFocus = f;
      } else if (!w->minimized) {
        HWND saved = w->dialog->savedFocus;
        Window* s = findWindow(saved);
        if (s == nullptr || !isDescendant(hwnd, saved) || !takesFocus(s)) saved = firstTabStop(hwnd);
        if (saved != 0) {
          dialogSetFocus(hwnd, saved);
        } else {
          SetFocus(hwnd);
        }
      }
      return 0;
    // Focus given to the dialog window itself is passed on to the remembered control.
    case WM_SETFOCUS: {
      HWND saved = w->dialog->savedFocus;
      Window* s = findWindow(saved);
      if (s != nullptr && isDescendant(hwnd, saved) && takesFocus(s)) SetFocus(saved);
      return 0;
    }
    case WM_NEXTDLGCTL: {
      // lParam decides how wParam is read: nonzero makes it a control handle, zero makes it a
      // direction, where nonzero means backward.
      HWND target = lParam != 0 ? static_cast<HWND>(wParam) : nextTabControl(hwnd, GetFocus(), wParam != 0);
      if (target != 0) dialogSetFocus(hwnd, target);
      return 0;
    }
    case WM_COMMAND:
      // In a message box a button's id is the result. Escape without a Cancel button gives the
      // escape answer if there is one and is ignored otherwise. Other dialogs must handle their
      // commands themselves.
      if (w->dialog->isMessageBox) {
        int id = static_cast<int>(wParam);
        if (id == IDCANCEL && GetDlgItem(hwnd, IDCANCEL) == 0) {
          if (w->dialog->escapeAnswer != 0) EndDialog(hwnd, w->dialog->escapeAnswer);
        } else if (GetDlgItem(hwnd, id) != 0) {
          EndDialog(hwnd, id);
        }
      }
      return 0;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM: return -1;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// TRUE means that the message was fully dealt with, including dispatch, so the caller must not
// dispatch it again.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (msg == nullptr || findWindow(dialog) == nullptr) return FALSE;
  if (msg->hwnd != dialog && !isDescendant(dialog, msg->hwnd)) return FALSE;
  LRESULT code = 0;
  if (msg->hwnd != dialog) {
    // Asks the control which keys it wants for itself. A message to the dialog window itself
    // leaves code at 0, so the dialog handles its keys.
    code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
  }
  switch (msg->message) {
    case WM_KEYDOWN:
      switch (msg->wParam) {
        case VK_TAB:
          if ((code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) == 0) {
            bool back = (st().keyState & kWinKeyShift) != 0;
            HWND next = nextTabControl(dialog, GetFocus(), back);
            if (next != 0) dialogSetFocus(dialog, next);
            return TRUE;
          }
          break;
        case VK_RETURN:
          if ((code & DLGC_WANTALLKEYS) == 0) {
            pressEnter(dialog);
            return TRUE;
          }
          break;
        case VK_ESCAPE:
          if ((code & DLGC_WANTALLKEYS) == 0) {
            sendCancel(dialog);
            return TRUE;
          }
          break;
        default: break;
      }
      break;
    case WM_CHAR: {
      auto ch = static_cast<char>(msg->wParam);
      // These keys already acted on WM_KEYDOWN; their character messages are swallowed so that the
      // control does not receive them as text.
      if (ch == '\t' || ch == '\r' || ch == 0x1B) {
        if ((code & DLGC_WANTALLKEYS) == 0) return TRUE;
        break;
      }
      // A plain letter works as a mnemonic only where the control does not take characters, for
      // instance on a button but not in an edit control.
      if ((code & DLGC_WANTCHARS) == 0 && doMnemonic(dialog, ch)) return TRUE;
      break;
    }
    case WM_SYSCHAR:
      // With Alt held the mnemonic is tried whatever the control wants. An unmatched letter beeps
      // and goes no further.
      if (doMnemonic(dialog, static_cast<char>(msg->wParam))) return TRUE;
      MessageBeep(0);
      return TRUE;
    default: break;
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  WinSize bu = drv().dialogBaseUnits(WinFont{});
  // Width in the low word and height in the high word: 8 by 16 packs to 0x00100008.
  return static_cast<LONG>(MAKELONG(static_cast<WORD>(bu.cx), static_cast<WORD>(bu.cy)));
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* d = findWindow(dialog);
  if (d == nullptr) return 0;
  for (HWND k : d->children) {
    Window* c = findWindow(k);
    // Ids compare as 16-bit values, so an id of -1 finds a control stored with 0xFFFF. Among
    // duplicates the first child wins, and deeper descendants are not searched.
    if (c != nullptr && c->id == static_cast<WORD>(id)) return k;
  }
  return 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND ctl = GetDlgItem(dialog, id);
  // A missing control gives 0, which the caller cannot tell from a control that answered 0.
  return ctl == 0 ? 0 : SendMessage(ctl, message, wParam, lParam);
}

void SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  HWND ctl = GetDlgItem(dialog, id);
  if (ctl != 0) SetWindowText(ctl, text);
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
  HWND ctl = GetDlgItem(dialog, id);
  if (ctl == 0) {
    // The buffer is emptied even when the control is missing, so the caller does not read old
    // contents.
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
  return GetWindowText(ctl, buffer, size);
}

void CheckDlgButton(HWND dialog, int id, UINT check) {
  // The button limits the value to its own states, and a push button ignores it.
  SendDlgItemMessage(dialog, id, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND ctl = GetDlgItem(dialog, id);
  if (ctl == 0) return 0;
  return static_cast<UINT>(SendMessage(ctl, BM_GETCHECK, 0, 0));
}
