// USER of Windows 3.0 as this layer gives it: messages and the queue, window
// classes and windows, dialogs from resource templates and the dialog
// manager, the standard controls (button, edit, static, list box), the
// directory listing into list boxes, menus, message boxes, strings, icons
// and cursors. Names, values and parameter layouts are those of Windows 3.0
// (WM_COMMAND carries the control handle in the low word and the
// notification code in the high word of lParam).
//
// The state lives here; a display driver (windrv.h) shows it and feeds the
// user's input back as the messages Windows would send.
#pragma once

#include <cstdint>

#include "windef.h"
#include "winstyles.h"

using ATOM = WORD;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
// Dialog procedures answer TRUE when they handled a message. For
// WM_INITDIALOG, WM_VKEYTOITEM, WM_CHARTOITEM and WM_QUERYDRAGICON the
// answer is the message's result (for the two list box key messages 0 means
// the default handling, as -1 does).
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// Resource and class names may be integers (MAKEINTRESOURCE), as in Windows.
inline LPCSTR MAKEINTRESOURCE(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id)); }

// ---- Messages ---------------------------------------------------------------
enum : UINT {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_ENABLE = 0x000A,
  WM_SETTEXT = 0x000C,
  WM_GETTEXT = 0x000D,
  WM_GETTEXTLENGTH = 0x000E,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_QUERYOPEN = 0x0013,
  WM_ERASEBKGND = 0x0014,
  WM_SHOWWINDOW = 0x0018,
  WM_WININICHANGE = 0x001A,
  WM_PAINTICON = 0x0026,
  WM_ICONERASEBKGND = 0x0027,
  WM_NEXTDLGCTL = 0x0028,
  WM_VKEYTOITEM = 0x002E,
  WM_CHARTOITEM = 0x002F,
  WM_QUERYDRAGICON = 0x0037,
  WM_NCDESTROY = 0x0082,
  WM_NCPAINT = 0x0085,
  WM_NCACTIVATE = 0x0086,
  WM_GETDLGCODE = 0x0087,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCHAR = 0x0106,
  WM_INITDIALOG = 0x0110,
  WM_COMMAND = 0x0111,
  WM_SYSCOMMAND = 0x0112,
  WM_VSCROLL = 0x0115,
  WM_INITMENU = 0x0116,
  WM_INITMENUPOPUP = 0x0117,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_USER = 0x0400,
};

// WM_ACTIVATE
enum : WORD { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// WM_SIZE
enum : WORD { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
// WM_SYSCOMMAND
enum : WORD {
  SC_SIZE = 0xF000,
  SC_MOVE = 0xF010,
  SC_MINIMIZE = 0xF020,
  SC_MAXIMIZE = 0xF030,
  SC_CLOSE = 0xF060,
  SC_RESTORE = 0xF120,
};
// WM_VSCROLL
enum : WORD {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_TOP = 6,
  SB_BOTTOM = 7,
};
// Mouse message key state (wParam).
enum : WORD { MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008 };
// WM_GETDLGCODE
enum : UINT {
  DLGC_WANTARROWS = 0x0001,
  DLGC_WANTTAB = 0x0002,
  DLGC_WANTALLKEYS = 0x0004,
  DLGC_WANTMESSAGE = 0x0004,
  DLGC_HASSETSEL = 0x0008,
  DLGC_DEFPUSHBUTTON = 0x0010,
  DLGC_UNDEFPUSHBUTTON = 0x0020,
  DLGC_RADIOBUTTON = 0x0040,
  DLGC_WANTCHARS = 0x0080,
  DLGC_STATIC = 0x0100,
  DLGC_BUTTON = 0x2000,
};

// Virtual keys.
enum : WORD {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_DELETE = 0x2E,
  VK_F1 = 0x70,
  VK_F4 = 0x73,
};

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

enum : UINT { PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001 };

// ---- The message queue -------------------------------------------------------
// Posted messages and the user's input come back in the order they arrived;
// WM_QUIT comes when no other message waits; WM_PAINT is made for a window
// with an invalid area when nothing else is waiting. PeekMessage costs next
// to nothing when nothing waits (the driver looks at its toolkit's input at
// most every few milliseconds).
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// FALSE for WM_QUIT; otherwise waits (through the driver) for a message.
BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
// Makes WM_CHAR (WM_SYSCHAR) from a key that stands for a character.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);

// ---- Window classes and windows ----------------------------------------------
struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = 0;
  HICON hIcon = 0;
  HCURSOR hCursor = 0;
  HBRUSH hbrBackground = 0;
  LPCSTR lpszMenuName = nullptr;
  LPCSTR lpszClassName = nullptr;
};
// 0 when a class of that name (case ignored) exists already.
ATOM RegisterClass(const WNDCLASS* windowClass);

constexpr int CW_USEDEFAULT = -32768;

// `menuOrId` is the menu of a top-level window and the id of a child window.
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parentOrOwner, HMENU menuOrId, HINSTANCE instance, void* param);
// Owned windows and child windows go with their owner or parent: the owned
// windows first (each wholly), then WM_DESTROY to the window and then to its
// children, parents before children.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetDesktopWindow();

enum : int {
  SW_HIDE = 0,
  SW_SHOWNORMAL = 1,
  SW_NORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOWMAXIMIZED = 3,
  SW_MAXIMIZE = 3,
  SW_SHOWNOACTIVATE = 4,
  SW_SHOW = 5,
  SW_MINIMIZE = 6,
  SW_SHOWMINNOACTIVE = 7,
  SW_SHOWNA = 8,
  SW_RESTORE = 9,
};
// Answers whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
// Answers whether the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
// Answers the window that had the focus.
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
void BringWindowToTop(HWND window);

enum : UINT {
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOREDRAW = 0x0008,
  SWP_NOACTIVATE = 0x0010,
  SWP_SHOWWINDOW = 0x0040,
  SWP_HIDEWINDOW = 0x0080,
};
constexpr HWND HWND_TOP = 0;
// Positions are relative to the parent's client area (child windows) or the
// screen (top-level windows); sizes are of the whole window.
void MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
void GetClientRect(HWND window, RECT* rect);
// The whole window in screen coordinates.
void GetWindowRect(HWND window, RECT* rect);
// A null rectangle is the whole client area.
void InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Rectangles. An empty rectangle has no width or no height. The union is
// the smallest rectangle holding both; empty ones take no part (both empty:
// an empty result, answer FALSE).
BOOL IsRectEmpty(const RECT* rect);
BOOL UnionRect(RECT* destination, const RECT* first, const RECT* second);
// Sends WM_PAINT at once when the window has an invalid area.
void UpdateWindow(HWND window);
void SetWindowText(HWND window, LPCSTR text);
int GetWindowText(HWND window, LPSTR buffer, int size);
int GetWindowTextLength(HWND window);

// Properties: names compare ignoring case, as Windows' atoms do.
BOOL SetProp(HWND window, LPCSTR name, HANDLE value);
HANDLE GetProp(HWND window, LPCSTR name);
HANDLE RemoveProp(HWND window, LPCSTR name);

enum : int {
  SM_CXSCREEN = 0,
  SM_CYSCREEN = 1,
  SM_CXVSCROLL = 2,
  SM_CYCAPTION = 4,
  SM_CXBORDER = 5,
  SM_CYBORDER = 6,
  SM_CXDLGFRAME = 7,
  SM_CYDLGFRAME = 8,
  SM_CXICON = 11,
  SM_CYICON = 12,
  SM_CYMENU = 15,
  SM_CXFRAME = 32,
  SM_CYFRAME = 33,
  SM_CMETRICS = 37,
};
int GetSystemMetrics(int index);

enum : int {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_ENDCOLORS = 18,
};
COLORREF GetSysColor(int index);

// ---- Dialogs ------------------------------------------------------------------
// Dialog ids of the standard buttons, and the answers of MessageBox.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

enum : UINT { DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1 };
constexpr WORD DC_HASDEFID = 0x534B;  // high word of DM_GETDEFID's answer

// Templates come from the resource module of `instance` (windrv.h). The
// dialog's position is in dialog units from the owner's client area, its
// size is that of the client area. WM_INITDIALOG gets `param`; when it
// answers TRUE the focus goes to the first control with WS_TABSTOP.
HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
// Modal: the owner (its top-level window) is disabled while the dialog runs
// and enabled again before the dialog is destroyed. The loop nests inside
// any other loop. -1 when the dialog cannot be made.
int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
void EndDialog(HWND dialog, int result);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The dialog manager: Tab and Shift+Tab between WS_TABSTOP controls, Enter to
// the focused push button or else the default button (DM_GETDEFID), Escape
// to IDCANCEL, mnemonics (Alt+letter, or the letter where the focused control
// takes no characters). TRUE when the message was for the dialog or one of
// its controls (it has then been handled).
BOOL IsDialogMessage(HWND dialog, MSG* msg);
// Horizontal base unit in the low word, vertical in the high word (the
// system font); a dialog unit is a quarter of the first, an eighth of the
// second.
LONG GetDialogBaseUnits();
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
void SetDlgItemText(HWND dialog, int id, LPCSTR text);
int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
void CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// Procedure instances: the procedure itself; the layer counts the live ones
// so tests can see that each one made is freed.
void winNoteProcInstance(int delta);
template <class Proc>
Proc MakeProcInstance(Proc proc, HINSTANCE) {
  winNoteProcInstance(+1);
  return proc;
}
template <class Proc>
void FreeProcInstance(Proc) {
  winNoteProcInstance(-1);
}

// ---- Buttons --------------------------------------------------------------------
enum : UINT {
  BM_GETCHECK = WM_USER + 0,
  BM_SETCHECK = WM_USER + 1,
  BM_GETSTATE = WM_USER + 2,
  BM_SETSTATE = WM_USER + 3,
  // wParam: BS_PUSHBUTTON or BS_DEFPUSHBUTTON (the default-button look);
  // lParam: redraw.
  BM_SETSTYLE = WM_USER + 4,
};
enum : WORD { BN_CLICKED = 0, BN_DOUBLECLICKED = 5 };
enum : UINT { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8 };

// ---- Edit controls ---------------------------------------------------------------
enum : UINT {
  EM_GETSEL = WM_USER + 0,       // answer: MAKELONG(start, end)
  EM_SETSEL = WM_USER + 1,       // lParam: MAKELONG(start, end); end 0xFFFF (-1) = to the end
  EM_REPLACESEL = WM_USER + 18,  // lParam: text
  EM_LIMITTEXT = WM_USER + 21,   // wParam: characters, 0 = the largest
};
enum : WORD {
  EN_SETFOCUS = 0x0100,
  EN_KILLFOCUS = 0x0200,
  EN_CHANGE = 0x0300,
  EN_UPDATE = 0x0400,
  EN_ERRSPACE = 0x0500,
  EN_MAXTEXT = 0x0501,
};

// ---- List boxes ---------------------------------------------------------------------
// Indices are 16-bit; -1 (0xFFFF) stands for none or all where Windows says
// so. A sorted list orders its lines with lstrcmpi; LB_FINDSTRING tests with
// ansiHasPrefix, from the line after the start index to the end and then
// from the first line up to the start index (start -1: the whole list).
// LB_GETSELITEMS and LB_SETTABSTOPS take arrays of int; tab stops are in
// dialog units.
enum : UINT {
  LB_ADDSTRING = WM_USER + 1,
  LB_INSERTSTRING = WM_USER + 2,
  LB_DELETESTRING = WM_USER + 3,
  LB_RESETCONTENT = WM_USER + 5,
  LB_SETSEL = WM_USER + 6,  // wParam: select; lParam: index, -1 = all
  LB_SETCURSEL = WM_USER + 7,
  LB_GETSEL = WM_USER + 8,
  LB_GETCURSEL = WM_USER + 9,
  LB_GETTEXT = WM_USER + 10,  // lParam: buffer of LB_GETTEXTLEN + 1 bytes
  LB_GETTEXTLEN = WM_USER + 11,
  LB_GETCOUNT = WM_USER + 12,
  LB_SELECTSTRING = WM_USER + 13,
  LB_DIR = WM_USER + 14,  // wParam: DDL_ flags; lParam: the path and file mask to list
  LB_GETTOPINDEX = WM_USER + 15,
  LB_FINDSTRING = WM_USER + 16,
  LB_GETSELCOUNT = WM_USER + 17,
  LB_GETSELITEMS = WM_USER + 18,
  LB_SETTABSTOPS = WM_USER + 19,
  LB_SETTOPINDEX = WM_USER + 24,
  LB_GETITEMRECT = WM_USER + 25,
  LB_SELITEMRANGE = WM_USER + 28,  // wParam: select; lParam: MAKELONG(first, last)
};
enum : int { LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2 };
enum : WORD {
  LBN_SELCHANGE = 1,
  LBN_DBLCLK = 2,
  LBN_SELCANCEL = 3,
  LBN_SETFOCUS = 4,
  LBN_KILLFOCUS = 5,
  LBN_ERRSPACE = 0xFFFE,
};

// ---- Directory listing -------------------------------------------------------------
enum : UINT {
  DDL_READWRITE = 0x0000,
  DDL_READONLY = 0x0001,
  DDL_HIDDEN = 0x0002,
  DDL_SYSTEM = 0x0004,
  DDL_DIRECTORY = 0x0010,
  DDL_ARCHIVE = 0x0020,
  DDL_POSTMSGS = 0x2000,
  DDL_DRIVES = 0x4000,
  DDL_EXCLUSIVE = 0x8000,
};
// Fills list `listId` (0: none) with the entries of `pathPattern` (a pattern
// with an optional drive and directory; empty means *.* in the current
// directory; a directory alone means its *.*): files as NAME.EXT,
// subdirectories as [NAME], the parent as [..], drives as [-c-], by the DDL_
// flags. The directory listed becomes the current one, its path is written
// into static `staticId` (0: none), and `pathPattern` is left holding the
// pattern alone. FALSE when the drive or directory does not exist.
int DlgDirList(HWND dialog, LPSTR pathPattern, int listId, int staticId, UINT fileType);
// The selected line of list `listId` as a name for the next listing: a
// directory as NAME\ and the parent as ..\ (answer TRUE), a drive as c:
// (TRUE), a file as NAME.EXT, with a dot added when it has no extension
// (FALSE). `out` needs room for 16 bytes.
BOOL DlgDirSelect(HWND dialog, LPSTR out, int listId);

// ---- Menus ---------------------------------------------------------------------------
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
// Attaching a menu bar takes its height from the client area (WM_SIZE).
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DestroyMenu(HMENU menu);
// The previous check state (MF_CHECKED or MF_UNCHECKED), -1 for no item.
int CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), -1 for no item.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
// MF_ flags of the item (a popup: its item count in the high byte), or -1.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT newId, LPCSTR newText);
void DrawMenuBar(HWND window);

// ---- Message boxes, strings, icons, cursors -------------------------------------------
enum : UINT {
  MB_OK = 0x0000,
  MB_OKCANCEL = 0x0001,
  MB_ABORTRETRYIGNORE = 0x0002,
  MB_YESNOCANCEL = 0x0003,
  MB_YESNO = 0x0004,
  MB_RETRYCANCEL = 0x0005,
  MB_TYPEMASK = 0x000F,
  MB_ICONHAND = 0x0010,
  MB_ICONSTOP = 0x0010,
  MB_ICONQUESTION = 0x0020,
  MB_ICONEXCLAMATION = 0x0030,
  MB_ICONASTERISK = 0x0040,
  MB_ICONINFORMATION = 0x0040,
  MB_ICONMASK = 0x00F0,
  MB_DEFBUTTON1 = 0x0000,
  MB_DEFBUTTON2 = 0x0100,
  MB_DEFBUTTON3 = 0x0200,
  MB_DEFMASK = 0x0F00,
  MB_APPLMODAL = 0x0000,
  MB_SYSTEMMODAL = 0x1000,
  MB_TASKMODAL = 0x2000,
};
// A modal box owned by `owner` (disabled while it runs); "\n" breaks lines.
// Escape answers IDCANCEL where there is a Cancel button and IDOK in an OK
// box. 0 when the box cannot be made.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Copies string `id` of the instance's string table, cut to fit; answers its
// length, 0 when there is no such string.
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size);

#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)

// Instance 0 gives the system's icons and cursors.
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
// Answers the cursor shown before.
HCURSOR SetCursor(HCURSOR cursor);
