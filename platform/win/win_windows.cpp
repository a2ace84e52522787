// Window classes and windows: creation and destruction, showing, enabling,
// focus and activation, positions, texts, properties, invalid areas and the
// default window procedure.
#include <algorithm>
#include <optional>

#include "ansi.h"
#include "kernel.h"
#include "trace.h"
#include "win_internal.h"
#include "wingdi.h"

namespace winimpl {

// A small cache indexed by the handle modulo its size stands before the map; two handles that
// share a slot just replace each other, and a miss is not cached. The map owns the record through
// a unique_ptr, so the pointer stays good while other windows come and go, but not past this
// window's destruction. Code that sends a message therefore looks its window up again afterwards.
Window* findWindow(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  State& s = st();
  State::FoundWindow& slot = s.found[hwnd % s.found.size()];
  if (slot.hwnd == hwnd) return slot.window;
  auto it = s.windows.find(hwnd);
  if (it == s.windows.end()) return nullptr;
  slot = {hwnd, it->second.get()};
  return slot.window;
}

// The cache slot is cleared together with the map entry; otherwise findWindow would go on
// answering with a pointer to the freed record.
void forgetWindow(HWND hwnd) {
  State& s = st();
  State::FoundWindow& slot = s.found[hwnd % s.found.size()];
  if (slot.hwnd == hwnd) slot = {};
  s.windows.erase(hwnd);
}

// Climbs through the parents while the window is a child and stops below the desktop. A popup
// answers itself, because its owner is not its parent; an unknown handle gives 0.
HWND topLevelOf(HWND hwnd) {
  Window* w = findWindow(hwnd);
  while (w != nullptr && (w->style & WS_CHILD) != 0 && w->parent != 0) {
    Window* p = findWindow(w->parent);
    if (p == nullptr || p->kind == WinKind::Desktop) break;
    w = p;
  }
  return w == nullptr ? 0 : w->hwnd;
}

// A window does not count as its own descendant, and ownership does not count either. Callers that
// mean "this window or one inside it" test for equality as well.
bool isDescendant(HWND ancestor, HWND hwnd) {
  for (Window* w = findWindow(hwnd); w != nullptr; w = findWindow(w->parent)) {
    if (w->parent == ancestor && ancestor != 0) return true;
    if ((w->style & WS_CHILD) == 0) break;
  }
  return false;
}

// A child is usable only if each window from it up to its top-level window is enabled. The owner
// of a popup has no influence.
bool effectivelyEnabled(HWND hwnd) {
  for (Window* w = findWindow(hwnd); w != nullptr; w = findWindow(w->parent)) {
    if (!w->enabled) return false;
    if ((w->style & WS_CHILD) == 0) break;
  }
  // For an unknown handle the loop does not run at all; this lookup turns that case into false.
  return findWindow(hwnd) != nullptr;
}

// Differs from the window's own visible flag: a child with the flag set inside a hidden parent is
// not visible here. Painting goes by this answer, so such a child keeps its invalid area until the
// parent is shown.
bool effectivelyVisible(HWND hwnd) {
  for (Window* w = findWindow(hwnd); w != nullptr; w = findWindow(w->parent)) {
    if (!w->visible) return false;
    if ((w->style & WS_CHILD) == 0) break;
  }
  return findWindow(hwnd) != nullptr;
}

// The widths of the frame parts on each side. With a frame of 1, a caption of 20 and a menu bar of
// 18, a top-level window has a top inset of 39 and 1 on the other sides; a vertical scroll bar
// adds to the right side.
RECT nonClientInsets(DWORD style, bool topLevel, bool hasMenu, bool dialogFrame) {
  WinDriver& d = drv();
  RECT in;
  int frame = 0;
  if ((style & WS_THICKFRAME) != 0) {
    frame = d.systemMetric(SM_CXFRAME);
  } else if (dialogFrame || (style & WS_CAPTION) == WS_DLGFRAME) {
    frame = d.systemMetric(SM_CXDLGFRAME);
  } else if ((style & WS_BORDER) != 0) {
    frame = d.systemMetric(SM_CXBORDER);
  }
  in.left = in.top = in.right = in.bottom = frame;
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set. A test for
  // non-zero would give a caption to a window that has just a border.
  if ((style & WS_CAPTION) == WS_CAPTION) in.top += d.systemMetric(SM_CYCAPTION);
  if (topLevel && hasMenu) in.top += d.systemMetric(SM_CYMENU);
  if ((style & WS_VSCROLL) != 0) in.right += d.systemMetric(SM_CXVSCROLL);
  return in;
}

// The kind is tested first because the low style bits mean something else for each class: the bit
// of DS_MODALFRAME is ES_AUTOHSCROLL in an edit control.
static bool hasDialogFrame(const Window& w) {
  return (w.kind == WinKind::Dialog || w.kind == WinKind::MessageBox) && (w.style & DS_MODALFRAME) != 0;
}

// The result is relative to the window's own top left corner, not to the screen or the parent.
RECT clientRectInWindow(const Window& w) {
  int width = w.rect.right - w.rect.left;
  int height = w.rect.bottom - w.rect.top;
  // An icon has no frame: its whole rectangle is client area.
  if (w.minimized) return {0, 0, width, height};
  RECT in = nonClientInsets(w.style, (w.style & WS_CHILD) == 0, w.menu != 0, hasDialogFrame(w));
  RECT c{in.left, in.top, width - in.right, height - in.bottom};
  // Keeps the size from going negative: a window 10 wide with insets of 8 has left 8 and right 2,
  // and right is raised to 8, which gives a width of 0.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

// Callers may use this after sending messages: a window that has gone meanwhile is not reported to
// the driver.
void notify(HWND hwnd, unsigned changes) {
  if (findWindow(hwnd) != nullptr) drv().windowChanged(hwnd, changes);
}

// The parent gets the control's handle in the low word of lParam and the code in the high word.
// The message is sent, not posted, so the parent's procedure may have destroyed the control by the
// time this returns.
void notifyParent(HWND control, WORD code) {
  Window* w = findWindow(control);
  if (w == nullptr || w->parent == 0) return;
  SendMessage(w->parent, WM_COMMAND, w->id, MAKELONG(control, code));
}

WinFont fontOf(HWND hwnd) {
  Window* w = findWindow(hwnd);
  return w == nullptr ? WinFont{} : w->font;
}

WinSize textSize(const WinFont& font, std::string_view text) { return drv().textExtent(font, text); }

// Measures an empty text, so the driver has to report the line height even where there is nothing
// to draw.
int charHeight(const WinFont& font) { return drv().textExtent(font, "").cy; }

// Names compare without regard to case. The result points into the class list; take a copy before
// anything that might register another class.
const WindowClass* findClass(std::string_view name) {
  for (const WindowClass& c : st().classes) {
    if (lstrcmpi(c.name, name) == 0) return &c;
  }
  return nullptr;
}

void registerBuiltinClasses() {
  State& s = st();
  // BUTTON is the first one added and stands for the whole set, which makes repeated calls
  // harmless.
  if (findClass("BUTTON") != nullptr) return;
  auto add = [&](const char* name, WNDPROC proc, WinKind kind) {
    WindowClass c;
    c.name = name;
    c.proc = proc;
    c.kind = kind;
    s.classes.push_back(c);
  };
  add("BUTTON", &buttonProc, WinKind::Button);
  add("STATIC", &staticProc, WinKind::Static);
  add("EDIT", &editProc, WinKind::Edit);
  add("LISTBOX", &listBoxProc, WinKind::ListBox);
  add("#32770", &dialogWndProc, WinKind::Dialog);
  // These two can be created, but have just the default behaviour.
  add("COMBOBOX", &DefWindowProc, WinKind::Other);
  add("SCROLLBAR", &DefWindowProc, WinKind::Other);
}

// Made on first need. The desktop gets no WM_CREATE, is not announced to the driver and is not put
// in the z-order, so the search for the next active window does not meet it.
static void ensureDesktop() {
  State& s = st();
  registerBuiltinClasses();
  if (s.desktop != 0) return;
  auto w = std::make_unique<Window>();
  w->hwnd = allocHandle(ObjKind::Window);
  w->kind = WinKind::Desktop;
  w->className = "#32769";
  w->proc = &DefWindowProc;
  w->rect = {0, 0, drv().systemMetric(SM_CXSCREEN), drv().systemMetric(SM_CYSCREEN)};
  w->visible = true;
  s.desktop = w->hwnd;
  s.windows.emplace(w->hwnd, std::move(w));
}

// The record is complete, linked to its parent or the z-order and known to the driver before
// WM_CREATE is sent, so the procedure can already use its handle. Any message from there on may
// destroy the window, hence the repeated lookups by handle.
HWND createWindowRecord(const WindowClass& cls, LPCSTR text, DWORD style, int x, int y, int width, int height,
                        HWND parent, HWND owner, WORD id, HINSTANCE instance, void* param, WinKind kindOverride,
                        std::unique_ptr<DialogData> dialog, WinFont font) {
  State& s = st();
  ensureDesktop();
  bool child = (style & WS_CHILD) != 0;
  // Tested before a handle is allocated, so a refusal leaves nothing to give back.
  if (child && findWindow(parent) == nullptr) return 0;
  HANDLE h = allocHandle(ObjKind::Window);
  if (h == 0) return 0;
  auto w = std::make_unique<Window>();
  w->hwnd = h;
  w->kind = kindOverride;
  w->className = cls.name;
  w->proc = cls.proc;
  w->instance = instance;
  // These bits describe a state that changes, and the record keeps it in fields of its own.
  // Visible and minimized are applied at the end through ShowWindow, so that the usual messages
  // are sent.
  w->style = style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
  w->id = child ? id : 0;
  w->parent = child ? parent : 0;
  // A program may name a control as the owner; its top-level window is recorded instead.
  w->owner = child ? 0 : topLevelOf(owner);
  if (text != nullptr) w->text = text;
  // A default x makes y a default too, whatever was passed for it.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = 320;
    height = 240;
  }
  w->rect = {x, y, x + width, y + height};
  w->restoreRect = w->rect;
  w->enabled = (style & WS_DISABLED) == 0;
  w->classIcon = cls.icon;
  w->classBrush = cls.background;
  w->font = font;
  w->dialog = std::move(dialog);
  if (w->kind == WinKind::ListBox) w->list = std::make_unique<ListBoxData>();
  if (w->kind == WinKind::Edit) {
    w->edit = std::make_unique<EditData>();
    if ((w->style & ES_UPPERCASE) != 0) w->text = AnsiUpper(w->text);
  }
  if (child) {
    // The last child is the topmost one: the hit test for the mouse walks this list from the back.
    findWindow(parent)->children.push_back(h);
  } else {
    // The front of the z-order is the top.
    s.zorder.insert(s.zorder.begin(), h);
  }
  // The map owns the record from here on and `w` is empty; the code below goes by the handle.
  s.windows.emplace(h, std::move(w));
  drv().windowCreated(h);
  // An answer of -1 from WM_CREATE means the procedure refuses the window. It is then destroyed in
  // the regular way, with its WM_DESTROY and WM_NCDESTROY.
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    DestroyWindow(h);
    return 0;
  }
  Window* made = findWindow(h);
  if (made == nullptr) return 0;
  RECT c = clientRectInWindow(*made);
  SendMessage(h, WM_SIZE, SIZE_RESTORED,
              MAKELONG(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
  if (findWindow(h) != nullptr && (style & WS_VISIBLE) != 0) ShowWindow(h, SW_SHOWNORMAL);
  // Minimizing also makes a window visible, so WS_MINIMIZE without WS_VISIBLE still shows the
  // icon.
  if (findWindow(h) != nullptr && (style & WS_MINIMIZE) != 0) ShowWindow(h, SW_SHOWMINNOACTIVE);
  return findWindow(h) != nullptr ? h : 0;
}

// Each window keeps its own invalid area, so marking the parent does not reach its children; they
// are marked one by one.
void invalidateTree(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  Window* w = findWindow(hwnd);
  if (w == nullptr) return;
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) invalidateTree(k);
}

void markPainted(Window& w) {
  // paintPending counts the windows whose needsPaint is set. It must drop only when the flag was
  // set, or the queue would stop looking for windows that still wait.
  if (w.needsPaint) --st().paintPending;
  w.needsPaint = false;
  w.needsErase = false;
  w.update = {};
}

// Stores a new rectangle and reports what really changed: the driver first, then WM_MOVE, then
// WM_SIZE, then a repaint if the outer size differs. A rectangle equal to the old one sends
// nothing.
void setWindowRect(HWND hwnd, RECT rect, bool sendSize) {
  Window* w = findWindow(hwnd);
  if (w == nullptr) return;
  RECT oldClient = clientRectInWindow(*w);
  bool moved = rect.left != w->rect.left || rect.top != w->rect.top;
  bool sized =
      rect.right - rect.left != w->rect.right - w->rect.left || rect.bottom - rect.top != w->rect.bottom - w->rect.top;
  w->rect = rect;
  // The normal position is remembered only in the normal state. ShowWindow therefore sets
  // minimized or maximized before it calls here, so that the icon's or the full-screen rectangle
  // does not replace it.
  if (!w->minimized && !w->maximized) w->restoreRect = rect;
  RECT c = clientRectInWindow(*w);
  bool clientSized =
      c.right - c.left != oldClient.right - oldClient.left || c.bottom - c.top != oldClient.bottom - oldClient.top;
  if (moved || sized) notify(hwnd, kWinChangeRect);
  if (moved) {
    // WM_MOVE carries the origin of the client area, not of the frame: a window at 100 with a left
    // inset of 4 reports 104.
    SendMessage(hwnd, WM_MOVE, 0, MAKELONG(static_cast<WORD>(rect.left + c.left), static_cast<WORD>(rect.top + c.top)));
  }
  if (sendSize && (clientSized || sized)) {
    // The procedure may have destroyed the window during WM_MOVE.
    Window* again = findWindow(hwnd);
    if (again == nullptr) return;
    WORD type = again->minimized ? SIZE_MINIMIZED : again->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessage(hwnd, WM_SIZE, type,
                MAKELONG(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
    if (findWindow(hwnd) != nullptr && sized) {
      SendMessage(hwnd, WM_NCPAINT, 0, 0);
      InvalidateRect(hwnd, nullptr, TRUE);
    }
  }
}

// The window that becomes active when `leaving` is hidden or destroyed: its
// owner if that can take it, else the topmost other visible enabled window.
void activateNextAfter(HWND leaving) {
  State& s = st();
  // Hiding or destroying a window that is not active leaves the activation where it is.
  if (s.active != leaving) return;
  Window* w = findWindow(leaving);
  HWND next = 0;
  if (w != nullptr && w->owner != 0) {
    Window* o = findWindow(w->owner);
    if (o != nullptr && o->visible && o->enabled && !o->destroying && !o->minimized) next = o->hwnd;
  }
  if (next == 0) {
    for (HWND h : s.zorder) {
      Window* c = findWindow(h);
      if (h != leaving && c != nullptr && c->visible && c->enabled && !c->destroying && !c->minimized) {
        next = h;
        break;
      }
    }
  }
  if (next != 0) {
    SetActiveWindow(next);
  } else {
    // Nothing can take the activation: the leaving window gives it up.
    SendMessage(leaving, WM_NCACTIVATE, FALSE, 0);
    SendMessage(leaving, WM_ACTIVATE, WA_INACTIVE, 0);
    // The procedure may have activated another window in reply; then there is nothing left to
    // clear.
    if (s.active == leaving) {
      s.active = 0;
      if (s.focus != 0 && (s.focus == leaving || isDescendant(leaving, s.focus))) SetFocus(0);
      notify(leaving, kWinChangeActive);
    }
  }
}

// The second pass of a destruction, from the innermost children outwards: WM_NCDESTROY is each
// window's last message, after which whatever refers to it is cleared and the record is freed.
static void destroyRecords(HWND hwnd) {
  State& s = st();
  Window* w = findWindow(hwnd);
  if (w == nullptr) return;
  // A copy, because each child removes itself from its parent's list.
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) destroyRecords(k);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  w = findWindow(hwnd);
  if (w == nullptr) return;
  // Comes after WM_NCDESTROY, so that messages the procedure posted to itself there are dropped
  // too.
  removeMessagesFor(hwnd);
  if (w->needsPaint) --s.paintPending;
  // A child has no menu of its own, and the program may have destroyed this one already, so the
  // menu must still be in the table.
  if ((w->style & WS_CHILD) == 0 && w->menu != 0 && s.menus.count(w->menu) != 0) {
    destroyMenuTree(w->menu);
  }
  if (Window* p = findWindow(w->parent)) {
    p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
  }
  s.zorder.erase(std::remove(s.zorder.begin(), s.zorder.end(), hwnd), s.zorder.end());
  // Other windows may still name this one as owner or as the focus to return to; a stale handle
  // could later belong to a new window.
  for (auto& [h, other] : s.windows) {
    if (other->owner == hwnd) other->owner = 0;
    if (other->dialog && other->dialog->savedFocus == hwnd) other->dialog->savedFocus = 0;
  }
  if (s.focus == hwnd) s.focus = 0;
  if (s.active == hwnd) s.active = 0;
  // The driver is told while the record still exists. The handle is released last, so it cannot be
  // given out again while the map holds its old entry.
  drv().windowDestroyed(hwnd);
  forgetWindow(hwnd);
  freeHandle(hwnd);
}

// The first pass of a destruction: WM_DESTROY goes to the parent before its children, while the
// records still exist, so a procedure can still read its controls.
static void sendDestroyTree(HWND hwnd) {
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  Window* w = findWindow(hwnd);
  if (w == nullptr) return;
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) sendDestroyTree(k);
}

// Moves the thick default frame among the push buttons of a dialog. With OK as the default, focus
// on Cancel gives Cancel the frame and takes it from OK; focus on an edit field gives it back to
// OK. The dialog's defId does not change.
void applyDefaultLook(HWND focusWindow) {
  Window* w = findWindow(focusWindow);
  if (w == nullptr || (w->style & WS_CHILD) == 0) return;
  Window* dlg = findWindow(w->parent);
  if (dlg == nullptr || !dlg->dialog) return;
  auto isPush = [](const Window* c) {
    if (c == nullptr || c->kind != WinKind::Button) return false;
    DWORD t = c->style & BS_TYPEMASK;
    return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON;
  };
  HWND lookOn = 0;
  if (isPush(w)) {
    lookOn = focusWindow;
  } else {
    lookOn = GetDlgItem(dlg->hwnd, dlg->dialog->defId);
    // The id may belong to no control, or to one that is not a push button; then no button gets
    // the frame.
    if (!isPush(findWindow(lookOn))) lookOn = 0;
  }
  std::vector<HWND> kids = dlg->children;
  for (HWND k : kids) {
    Window* c = findWindow(k);
    if (!isPush(c)) continue;
    bool wantDefault = k == lookOn;
    bool isDefault = (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    // Buttons that already look right are left alone, which spares them a message.
    if (wantDefault != isDefault) {
      SendMessage(k, BM_SETSTYLE, wantDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
  }
}

}  // namespace winimpl

using namespace winimpl;

ATOM RegisterClass(const WNDCLASS* wc) {
  // The built-in classes go in first, so a program cannot take one of their names: the duplicate
  // test below refuses it.
  registerBuiltinClasses();
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) return 0;
  std::string name = nameOf(wc->lpszClassName);
  if (findClass(name) != nullptr) return 0;
  WindowClass c;
  c.name = name;
  c.style = wc->style;
  c.proc = wc->lpfnWndProc;
  c.instance = wc->hInstance;
  c.icon = wc->hIcon;
  c.cursor = wc->hCursor;
  c.background = wc->hbrBackground;
  st().classes.push_back(c);
  // The atom follows the class's place in the list: with the seven built-in classes, the program's
  // first class is the eighth and gets 0xC008.
  return static_cast<ATOM>(0xC000 + st().classes.size());
}

// The parent and menu parameters have two meanings each: for a child they are its parent and
// control id, otherwise its owner and menu.
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parentOrOwner, HMENU menuOrId, HINSTANCE instance, void* param) {
  registerBuiltinClasses();
  if (className == nullptr) return 0;
  const WindowClass* cls = findClass(nameOf(className));
  if (cls == nullptr) return 0;
  WindowClass copy = *cls;  // the class list may grow during WM_CREATE
  bool child = (style & WS_CHILD) != 0;
  // A child takes the font its parent has at this moment; a later change in the parent does not
  // reach it.
  WinFont font = child ? fontOf(parentOrOwner) : WinFont{};
  HWND h = createWindowRecord(copy, windowName, style, x, y, width, height, child ? parentOrOwner : 0,
                              child ? 0 : parentOrOwner, child ? static_cast<WORD>(menuOrId) : 0, instance, param,
                              copy.kind, nullptr, font);
  // The menu is attached after creation, so the procedure handles WM_CREATE and the first WM_SIZE
  // without one.
  if (h != 0 && !child && menuOrId != 0) SetMenu(h, menuOrId);
  return h;
}

// The desktop has a record too, but does not count as a window here.
BOOL IsWindow(HWND hwnd) {
  Window* w = findWindow(hwnd);
  return w != nullptr && w->kind != WinKind::Desktop ? TRUE : FALSE;
}

HWND GetDesktopWindow() {
  ensureDesktop();
  return st().desktop;
}

// The order matters: owned windows go first, then the window is hidden, activation and focus move
// elsewhere, and last come the two passes that send the messages and free the records.
BOOL DestroyWindow(HWND hwnd) {
  State& s = st();
  Window* w = findWindow(hwnd);
  if (w == nullptr || w->kind == WinKind::Desktop || w->destroying) return FALSE;
  // Set before any message goes out: a procedure that calls DestroyWindow again from WM_DESTROY
  // gets FALSE instead of a second destruction, and the search for the next active window passes
  // over this one.
  w->destroying = true;
  // Owned windows first, each wholly.
  std::vector<HWND> owned;
  // Collected first, because destroying a window changes the map this loop walks.
  for (auto& [h, other] : s.windows) {
    if (other->owner == hwnd && (other->style & WS_CHILD) == 0) owned.push_back(h);
  }
  for (HWND o : owned) DestroyWindow(o);
  w = findWindow(hwnd);
  // Gone already, through what the procedures of the owned windows did: still a success.
  if (w == nullptr) return TRUE;
  if (w->visible) {
    w->visible = false;
    notify(hwnd, kWinChangeShow);
    if ((w->style & WS_CHILD) != 0) {
      // The child's rectangle is in its parent's client coordinates, so it can be passed on as the
      // area that has come free.
      if (Window* p = findWindow(w->parent)) InvalidateRect(p->hwnd, &w->rect, TRUE);
    }
  }
  if ((w->style & WS_CHILD) == 0) activateNextAfter(hwnd);
  if (s.focus != 0 && (s.focus == hwnd || isDescendant(hwnd, s.focus))) {
    Window* self = findWindow(hwnd);
    // A child hands the focus to its parent; with a top-level window nobody keeps it.
    HWND to = (self != nullptr && (self->style & WS_CHILD) != 0) ? self->parent : 0;
    if (to != 0 && (isDescendant(hwnd, to) || to == hwnd)) to = 0;
    SetFocus(to);
  }
  sendDestroyTree(hwnd);
  destroyRecords(hwnd);
  return TRUE;
}

// Answers whether the window was visible before the call, not whether the command worked.
BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = findWindow(hwnd);
  if (w == nullptr) return FALSE;
  bool wasVisible = w->visible;
  bool topLevel = (w->style & WS_CHILD) == 0;
  bool activate = false;
  WinDriver& d = drv();
  // Does nothing if the window is already visible. WM_SHOWWINDOW comes before the flag is set, so
  // the procedure still sees a hidden window.
  auto becomeVisible = [&]() {
    Window* x = findWindow(hwnd);
    if (x == nullptr || x->visible) return;
    SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
    x = findWindow(hwnd);
    if (x == nullptr) return;
    x->visible = true;
    notify(hwnd, kWinChangeShow);
    SendMessage(hwnd, WM_NCPAINT, 0, 0);
    invalidateTree(hwnd);
  };
  auto restore = [&]() {
    Window* x = findWindow(hwnd);
    if (x == nullptr || (!x->minimized && !x->maximized)) return;
    // The flags are cleared before the rectangle changes, so that setWindowRect reports
    // SIZE_RESTORED.
    x->minimized = x->maximized = false;
    notify(hwnd, kWinChangeShow);
    setWindowRect(hwnd, x->restoreRect, true);
  };
  switch (command) {
    case SW_HIDE:
      if (w->visible) {
        SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
        w = findWindow(hwnd);
        if (w == nullptr) return wasVisible;
        w->visible = false;
        notify(hwnd, kWinChangeShow);
        if (!topLevel) {
          if (Window* p = findWindow(w->parent)) InvalidateRect(p->hwnd, &w->rect, TRUE);
        } else {
          activateNextAfter(hwnd);
        }
      }
      return wasVisible;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      restore();
      becomeVisible();
      activate = true;
      break;
    case SW_SHOW:
      becomeVisible();
      activate = true;
      break;
    case SW_SHOWNOACTIVATE:
      restore();
      becomeVisible();
      break;
    case SW_SHOWNA: becomeVisible(); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      // Minimizing twice must not take the icon's rectangle for the normal one.
      if (!w->minimized) {
        // A maximized window already holds its normal rectangle in restoreRect; saving the present
        // one would lose it.
        if (!w->maximized) w->restoreRect = w->rect;
        w->minimized = true;
        w->maximized = false;
        notify(hwnd, kWinChangeShow);
        int icon = d.systemMetric(SM_CXICON);
        int sy = d.systemMetric(SM_CYSCREEN);
        // The icon stands 8 pixels above the bottom of the screen: with a height of 480 and an
        // icon of 32 it reaches from 440 to 472.
        RECT r{w->restoreRect.left, sy - icon - 8, w->restoreRect.left + icon, sy - 8};
        RECT keep = w->restoreRect;
        setWindowRect(hwnd, r, true);
        // Put back in case the procedure moved the window while it handled the messages.
        if (Window* x = findWindow(hwnd)) x->restoreRect = keep;
      }
      becomeVisible();
      if (command == SW_MINIMIZE) {
        // SW_MINIMIZE hands the activation on, SW_SHOWMINIMIZED activates the icon itself, and
        // SW_SHOWMINNOACTIVE leaves the activation alone.
        if (topLevel) activateNextAfter(hwnd);
      } else {
        activate = command == SW_SHOWMINIMIZED;
      }
      break;
    }
    case SW_SHOWMAXIMIZED: {
      if (!w->maximized) {
        if (!w->minimized) w->restoreRect = w->rect;
        w->maximized = true;
        w->minimized = false;
        notify(hwnd, kWinChangeShow);
        RECT keep = w->restoreRect;
        RECT r{0, 0, d.systemMetric(SM_CXSCREEN), d.systemMetric(SM_CYSCREEN)};
        setWindowRect(hwnd, r, true);
        if (Window* x = findWindow(hwnd)) x->restoreRect = keep;
      }
      becomeVisible();
      activate = true;
      break;
    }
    default: return wasVisible;
  }
  if (activate && topLevel && findWindow(hwnd) != nullptr && st().active != hwnd) {
    SetActiveWindow(hwnd);
  }
  return wasVisible;
}

// Answers whether the window was disabled before. WM_ENABLE is sent only when the state really
// changes.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = findWindow(hwnd);
  if (w == nullptr) return FALSE;
  bool wasDisabled = !w->enabled;
  bool now = enable != FALSE;
  if (w->enabled != now) {
    w->enabled = now;
    notify(hwnd, kWinChangeEnable);
    SendMessage(hwnd, WM_ENABLE, now ? TRUE : FALSE, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

// Tells just the window's own flag: an enabled button in a disabled dialog gives TRUE here, while
// effectivelyEnabled says no.
BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = findWindow(hwnd);
  return w != nullptr && w->enabled ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) { return effectivelyVisible(hwnd) ? TRUE : FALSE; }

BOOL IsIconic(HWND hwnd) {
  Window* w = findWindow(hwnd);
  return w != nullptr && w->minimized ? TRUE : FALSE;
}

// The focus lies within the active window, so the top-level window is activated first if need be.
// Zero takes the focus from everyone. The answer is the previous holder, but 0 if the window is
// unknown, the desktop, or inside a disabled top-level window.
HWND SetFocus(HWND hwnd) {
  State& s = st();
  HWND old = s.focus;
  if (hwnd == old) return old;
  if (hwnd != 0) {
    Window* w = findWindow(hwnd);
    if (w == nullptr || w->kind == WinKind::Desktop) return 0;
    HWND top = topLevelOf(hwnd);
    Window* t = findWindow(top);
    if (t == nullptr || !t->enabled) return 0;
    if (s.active != top) {
      SetActiveWindow(top);
      // The default handling of WM_ACTIVATE sets the focus itself, so the wanted window may
      // already have it.
      if (s.focus == hwnd) return old;
      if (findWindow(hwnd) == nullptr) return old;
    }
  }
  // Read again, because the activation may have moved the focus since `old` was taken.
  HWND before = s.focus;
  // Set before the messages, so GetFocus called during WM_KILLFOCUS already names the new window.
  s.focus = hwnd;
  if (before != 0 && findWindow(before) != nullptr) {
    notify(before, kWinChangeFocus);
    SendMessage(before, WM_KILLFOCUS, hwnd, 0);
  }
  // The procedure that lost the focus may have moved it on. That inner call has done the rest, and
  // WM_SETFOCUS must not go to a window without the focus.
  if (s.focus != hwnd) return old;
  if (hwnd != 0) {
    applyDefaultLook(hwnd);
    notify(hwnd, kWinChangeFocus);
    SendMessage(hwnd, WM_SETFOCUS, before, 0);
  }
  return old;
}

HWND GetFocus() { return st().focus; }
HWND GetActiveWindow() { return st().active; }

// A child stands for its top-level window. The old window hears of its loss and gives up the focus
// before the state changes; the new one is raised before it hears of its gain.
HWND SetActiveWindow(HWND hwnd) {
  State& s = st();
  HWND old = s.active;
  HWND top = hwnd == 0 ? 0 : topLevelOf(hwnd);
  if (hwnd != 0 && findWindow(top) == nullptr) return old;
  if (top == old) return old;
  if (old != 0 && findWindow(old) != nullptr) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELONG(top, static_cast<WORD>(IsIconic(old))));
    if (s.focus != 0 && (s.focus == old || isDescendant(old, s.focus))) SetFocus(0);
  }
  s.active = top;
  if (old != 0) notify(old, kWinChangeActive);
  if (top != 0) {
    BringWindowToTop(top);
    notify(top, kWinChangeActive);
    SendMessage(top, WM_NCACTIVATE, TRUE, 0);
    // The low word of lParam names the other window, the high word tells whether this one is
    // minimized.
    SendMessage(top, WM_ACTIVATE, WA_ACTIVE, MAKELONG(old, static_cast<WORD>(IsIconic(top))));
  }
  return old;
}

namespace {
// Whether `window` is owned by `owner`, directly or through other owned
// windows.
bool ownedBy(HWND window, HWND owner) {
  // The limit on the depth ends the walk even if windows should own each other in a ring.
  for (int depth = 0; depth < 64; ++depth) {
    const Window* w = findWindow(window);
    if (w == nullptr || w->owner == 0) return false;
    if (w->owner == owner) return true;
    window = w->owner;
  }
  return false;
}
}  // namespace

void BringWindowToTop(HWND hwnd) {
  State& s = st();
  HWND top = topLevelOf(hwnd);
  // The desktop and unknown windows are not in the z-order and cannot be raised.
  if (std::find(s.zorder.begin(), s.zorder.end(), top) == s.zorder.end()) return;
  // As in Windows, the windows it owns stay above it (in their own order).
  std::vector<HWND> front;
  // If C is owned by B, raising B in the order A, C, B, D gives C, B, A, D: the owned window stays
  // in front and the others keep their order.
  for (HWND w : s.zorder)
    if (w != top && ownedBy(w, top)) front.push_back(w);
  front.push_back(top);
  std::vector<HWND> order = front;
  for (HWND w : s.zorder)
    if (std::find(front.begin(), front.end(), w) == front.end()) order.push_back(w);
  // Nothing moved, so the driver is not bothered.
  if (order == s.zorder) return;
  const std::vector<HWND> before = s.zorder;
  s.zorder = order;
  // The driver raises each one it is told of: the owner first, then the
  // owned windows from the lowest up.
  notify(top, kWinChangeZOrder);
  // The owner is the last in `front`, so the walk from the back starts with it; it has been
  // reported already and is skipped.
  for (auto it = front.rbegin(); it != front.rend(); ++it)
    if (*it != top) notify(*it, kWinChangeZOrder);
}

void MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  if (findWindow(hwnd) == nullptr) return;
  setWindowRect(hwnd, RECT{x, y, x + width, y + height}, true);
  // A change of size repaints by itself; this also covers a mere move.
  if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
}

// The window to insert behind is ignored: without SWP_NOZORDER the window simply goes to the top.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int width, int height, UINT flags) {
  Window* w = findWindow(hwnd);
  if (w == nullptr) return FALSE;
  RECT r = w->rect;
  if ((flags & SWP_NOMOVE) == 0) {
    int wd = r.right - r.left, ht = r.bottom - r.top;
    // A move keeps the size: 10, 10, 110, 60 moved to 20, 30 becomes 20, 30, 120, 80. A new size
    // is then measured from the new corner.
    r = {x, y, x + wd, y + ht};
  }
  if ((flags & SWP_NOSIZE) == 0) {
    r.right = r.left + width;
    r.bottom = r.top + height;
  }
  setWindowRect(hwnd, r, true);
  if ((flags & SWP_NOZORDER) == 0 && findWindow(hwnd) != nullptr) BringWindowToTop(hwnd);
  if ((flags & SWP_SHOWWINDOW) != 0) {
    ShowWindow(hwnd, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
  }
  if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

// The left and top are always 0, so right and bottom are the width and height. An unknown window
// gives an empty rectangle.
void GetClientRect(HWND hwnd, RECT* rect) {
  if (rect == nullptr) return;
  *rect = {};
  Window* w = findWindow(hwnd);
  if (w == nullptr) return;
  RECT c = clientRectInWindow(*w);
  *rect = {0, 0, c.right - c.left, c.bottom - c.top};
}

void GetWindowRect(HWND hwnd, RECT* rect) {
  if (rect == nullptr) return;
  *rect = {};
  Window* w = findWindow(hwnd);
  if (w == nullptr) return;
  RECT r = w->rect;
  // Children: add the client origins of the parents up to the screen.
  for (Window* p = (w->style & WS_CHILD) != 0 ? findWindow(w->parent) : nullptr; p != nullptr;
       p = (p->style & WS_CHILD) != 0 ? findWindow(p->parent) : nullptr) {
    RECT c = clientRectInWindow(*p);
    int dx = p->rect.left + c.left, dy = p->rect.top + c.top;
    // A child's rectangle counts from its parent's client origin: left 5 in a parent at 100 with a
    // frame of 4 is 109 on the screen.
    r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  }
  *rect = r;
}

// Adds to the window's invalid area and paints nothing itself; the queue produces WM_PAINT later.
// The given rectangle is clipped to the client area, and one that lies outside it is ignored.
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  State& s = st();
  Window* w = findWindow(hwnd);
  if (w == nullptr) return;
  RECT c;
  GetClientRect(hwnd, &c);
  RECT r = rect != nullptr ? *rect : c;
  r.left = std::max(r.left, c.left);
  r.top = std::max(r.top, c.top);
  r.right = std::min(r.right, c.right);
  r.bottom = std::min(r.bottom, c.bottom);
  if (r.right <= r.left || r.bottom <= r.top) {
    if (rect != nullptr) return;
    r = c;  // an empty client area is still painted (its frame, its icon)
  }
  if (!w->needsPaint) {
    w->needsPaint = true;
    w->update = r;
    ++s.paintPending;
  } else {
    // One enclosing rectangle is kept, not a list: 0, 0, 10, 10 and 50, 50, 60, 60 together give
    // 0, 0, 60, 60.
    w->update.left = std::min(w->update.left, r.left);
    w->update.top = std::min(w->update.top, r.top);
    w->update.right = std::max(w->update.right, r.right);
    w->update.bottom = std::max(w->update.bottom, r.bottom);
  }
  // Once asked for, erasing stays asked for until the window is painted, even if later calls do
  // without it.
  if (erase) w->needsErase = true;
  // Set even when the window was waiting already: the queue stops scanning while only hidden
  // windows wait, and this call starts it again once such a window is shown.
  s.paintScanNeeded = true;
}

// Calls the procedure at once, past the queue, and only if something is invalid.
void UpdateWindow(HWND hwnd) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || !w->needsPaint || !effectivelyVisible(hwnd)) return;
  SendMessage(hwnd, w->minimized && w->classIcon != 0 ? WM_PAINTICON : WM_PAINT, 0, 0);
  w = findWindow(hwnd);
  // A procedure that did not validate its area would otherwise get the same WM_PAINT again from
  // the queue.
  if (w != nullptr && w->needsPaint) markPainted(*w);
}

void SetWindowText(HWND hwnd, LPCSTR text) {
  // Goes through the window's procedure, so a control can treat its text in its own way.
  SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // The buffer holds an empty text even if the procedure does not answer the message.
  buffer[0] = '\0';
  return static_cast<int>(
      SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(std::min(size, 0xFFFF)), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE value) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || name == nullptr) return FALSE;
  std::string key = nameOf(name);
  // Names compare without regard to case, and setting a name again replaces its value.
  for (auto& [k, v] : w->props) {
    if (lstrcmpi(k, key) == 0) {
      v = value;
      return TRUE;
    }
  }
  w->props.emplace_back(key, value);
  return TRUE;
}

// A missing property and one stored as 0 give the same answer.
HANDLE GetProp(HWND hwnd, LPCSTR name) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || name == nullptr) return 0;
  std::string key = nameOf(name);
  for (auto& [k, v] : w->props) {
    if (lstrcmpi(k, key) == 0) return v;
  }
  return 0;
}

// Takes the entry out and hands back its value; whatever the handle stands for is not freed here.
HANDLE RemoveProp(HWND hwnd, LPCSTR name) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || name == nullptr) return 0;
  std::string key = nameOf(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it) {
    if (lstrcmpi(it->first, key) == 0) {
      HANDLE v = it->second;
      w->props.erase(it);
      return v;
    }
  }
  return 0;
}

int GetSystemMetrics(int index) { return drv().systemMetric(index); }
COLORREF GetSysColor(int index) { return drv().sysColor(index); }

namespace {

// The colour DefWindowProc erases a window with, as Windows 3.0 chooses it:
// a minimized window's icon lies on the desktop; otherwise the class brush
// (a brush, or a system colour index + 1), else the desktop's colour for the
// desktop and the window colour for dialogs, message boxes and controls
// (the colour the dialog manager gives them). A window of a class without a
// brush is not erased: its WM_PAINT sees fErase and erases itself.
std::optional<COLORREF> eraseColor(const Window& w, UINT message) {
  if (message == WM_ICONERASEBKGND) return drv().sysColor(COLOR_BACKGROUND);
  if (w.classBrush != 0) {
    auto it = st().brushes.find(w.classBrush);
    if (it != st().brushes.end()) return it->second;
    // A small value is a colour index plus 1, so that 0 can mean no brush: COLOR_WINDOW + 1 is 6
    // and leads to index 5. Real brushes are looked up first.
    if (w.classBrush <= COLOR_ENDCOLORS + 1) return drv().sysColor(w.classBrush - 1);
  }
  if (w.kind == WinKind::Window) return std::nullopt;
  return drv().sysColor(w.kind == WinKind::Desktop ? COLOR_BACKGROUND : COLOR_WINDOW);
}

}  // namespace

// Whatever a window's own procedure leaves over ends here. Some cases destroy the window or run
// its procedure again, so `w` must not be used after such a call without a new lookup.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = findWindow(hwnd);
  if (w == nullptr) return 0;
  switch (message) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      w->text = text != nullptr ? text : "";
      notify(hwnd, kWinChangeText);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      if (buffer == nullptr || wParam == 0) return 0;
      return static_cast<LRESULT>(ansiCopy(buffer, wParam, w->text));
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are reserved for the system and have to be masked off
      // before comparing.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        // Sent as WM_CLOSE rather than destroyed at once, so the program can ask the user or
        // refuse.
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        default:
          if (traceOn(kTraceUnhandled)) tracePassedOver(*w, message, wParam, lParam, true);
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window of the one that has the keys, as
      // its system menu's Close would: the same on every desktop, with or
      // without a window manager that knows the key.
      if (wParam == VK_F4) {
        PostMessage(topLevelOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (traceOn(kTraceUnhandled)) {
        tracePassedOver(*w, message, wParam, lParam, true);  // no menu bar by keyboard
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PAINTICON: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // BeginPaint may run the window's procedure to erase the background, so the record is looked
      // up again.
      if (Window* again = findWindow(hwnd); again != nullptr && again->classIcon != 0) {
        DrawIcon(dc, 0, 0, again->classIcon);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND: {
      const std::optional<COLORREF> color = eraseColor(*w, message);
      // 0 tells the caller that the background has not been erased.
      if (!color) return 0;
      RECT c;
      GetClientRect(hwnd, &c);
      surfaceErase(hwnd, c, *color);
      return 1;
    }
    case WM_ACTIVATE:
      // A minimized window becomes active without taking the focus.
      if (LOWORD(wParam) != WA_INACTIVE && !w->minimized) SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE:
      // The caption changes its colour: the frame is painted again.
      SendMessage(hwnd, WM_NCPAINT, 0, 0);
      return TRUE;
    case WM_QUERYDRAGICON: return w->classIcon;
    case WM_QUERYOPEN: return TRUE;
    case WM_VKEYTOITEM:
    // -1 tells the list box that the key was not dealt with, so it does its usual action.
    case WM_CHARTOITEM: return -1;
    default:
      if (traceOn(kTraceUnhandled)) tracePassedOver(*w, message, wParam, lParam, false);
      return 0;
  }
}
