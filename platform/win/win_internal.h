// The window layer's own records: windows with their control data, menus,
// device contexts, GDI objects, the message queue. Shared by the layer's
// source files only.
//
// A window record may vanish during any SendMessage (a procedure may destroy
// its own window), so code looks a window up again after every message it
// sends instead of holding on to the record.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "windrv.h"

namespace winimpl {

enum class ObjKind : std::uint8_t { Window, Menu, DC, Brush, Icon, Cursor, Instance };

struct ListLine {
  std::string text;
  bool selected = false;
};

struct ListBoxData {
  std::vector<ListLine> lines;
  int selectedCount = 0;
  int caret = 0;
  int anchor = 0;
  int top = 0;
  std::vector<int> tabStopsDu;  // empty: every 32 dialog units
  bool sortedValid = true;      // lines are in lstrcmpi order (only LB_ADDSTRING so far)
};

struct EditData {
  int selStart = 0;
  int selEnd = 0;
  int limit = 30000;
};

struct DialogData {
  DLGPROC proc = nullptr;
  HINSTANCE instance = 0;
  int defId = IDOK;
  HWND savedFocus = 0;
  bool ended = false;
  int result = 0;
  WinSize baseUnits;
  bool isMessageBox = false;
  WinMessageBoxInfo box;
  int escapeAnswer = 0;   // message boxes: the answer of Escape, 0 = none
  int defaultAnswer = 0;  // message boxes: the default button
};

struct Window {
  HWND hwnd = 0;
  WinKind kind = WinKind::Window;
  std::string className;
  WNDPROC proc = nullptr;
  HINSTANCE instance = 0;
  DWORD style = 0;
  WORD id = 0;
  HWND parent = 0;
  HWND owner = 0;
  std::string text;
  RECT rect;         // window rectangle (screen or parent client coordinates)
  RECT restoreRect;  // before minimize / maximize
  bool enabled = true;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool destroying = false;
  HMENU menu = 0;
  HICON classIcon = 0;
  HBRUSH classBrush = 0;
  std::vector<std::pair<std::string, HANDLE>> props;
  std::vector<HWND> children;
  WinFont font;
  // Painting.
  bool needsPaint = false;
  bool needsErase = false;
  RECT update;
  std::vector<WinDrawOp> surface;
  std::uint32_t surfaceRewrites = 0;  // erases of a control's record (winSurfaceRewrites)
  std::uint32_t surfaceSerial = 0;    // of the last operation added
  // Controls.
  UINT check = 0;
  bool pushed = false;
  HICON staticIcon = 0;
  std::unique_ptr<ListBoxData> list;
  std::unique_ptr<EditData> edit;
  std::unique_ptr<DialogData> dialog;
};

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = 0;
  HICON icon = 0;
  HCURSOR cursor = 0;
  HBRUSH stockBrush = 0;  // white; selected into every new device context
  HBRUSH background = 0;
  WinKind kind = WinKind::Window;
};

struct MenuItemRec {
  std::string text;
  WORD id = 0;
  UINT flags = 0;
  HMENU popup = 0;
};
struct MenuRec {
  std::vector<MenuItemRec> items;
};

struct DCRec {
  HWND window = 0;
  bool paint = false;
  bool printer = false;
  HBRUSH brush = 0;  // the white stock brush at first
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  POINT pos;
  WinFont font;
  // Printers.
  WinPrintJob job;
  bool docStarted = false;
  WinPrintPage page;
};

struct IconRec {
  WinIconInfo info;
  HINSTANCE instance = 0;
};

// One entry of the queue: a message, or the user's input still to be turned
// into messages when the queue is read.
enum class Input : std::uint8_t {
  None,
  Mouse,
  KeyDown,
  KeyUp,
  Menu,
  SysCommand,
  Resize,
  Move,
  Activate,
  ScrollList,
  Expose,
  WinIni,
};
struct QueueEntry {
  MSG msg;
  Input input = Input::None;
  POINT point{};                    // Mouse: where, in msg.hwnd's client area; Move: the new origin
  WinMouse mouse = WinMouse::Down;  // Mouse
  WORD virtualKey = 0;              // KeyDown, KeyUp
  unsigned char character = 0;      // KeyDown, KeyUp: the character the key types, 0 for none
  WORD command = 0;                 // Menu: the item's id; SysCommand: the SC_ code
  int width = 0;                    // Resize
  int height = 0;                   // Resize
  int topIndex = 0;                 // ScrollList
  WORD keys = 0;                    // Mouse, KeyDown, KeyUp: the kWinKey bits held
  bool hasRect = false;             // Expose: only `rect`, else the whole window
  RECT rect{};
  bool hasSection = false;  // WinIni: `section` names the section that changed
  std::string section;
};

struct State {
  std::map<HANDLE, ObjKind> handles;
  HANDLE nextHandle = 0x0100;
  std::map<HWND, std::unique_ptr<Window>> windows;
  // The windows found last, by handle: a progress call looks up the same
  // few windows thousands of times a second. An entry goes with its window.
  struct FoundWindow {
    HWND hwnd = 0;
    Window* window = nullptr;
  };
  std::array<FoundWindow, 64> found{};
  std::vector<HWND> zorder;  // top-level windows, topmost first
  std::vector<WindowClass> classes;
  std::map<HMENU, MenuRec> menus;
  std::map<HDC, DCRec> dcs;
  std::map<HBRUSH, COLORREF> brushes;
  std::map<HANDLE, IconRec> icons;  // icons and cursors
  std::map<HINSTANCE, const ResourceModule*> instances;
  HWND desktop = 0;
  HWND active = 0;
  HWND focus = 0;
  HCURSOR cursor = 0;
  HBRUSH stockBrush = 0;  // white; selected into every new device context
  std::deque<QueueEntry> queue;
  bool quitPending = false;
  int quitCode = 0;
  int paintPending = 0;
  bool paintScanNeeded = false;
  bool converting = false;
  WORD keyState = 0;  // kWinKey bits of the key being handled
  int failListAdds = 0;
  int liveProcInstances = 0;
  std::int64_t lastPumpMicros = -1;
  unsigned pumpInterval = 5000;
};

State& st();
WinDriver& drv();

// Handles.
HANDLE allocHandle(ObjKind kind);
void freeHandle(HANDLE handle);

// Windows.
Window* findWindow(HWND hwnd);
// Takes the window's record out of the state.
void forgetWindow(HWND hwnd);
HWND topLevelOf(HWND hwnd);
bool isDescendant(HWND ancestor, HWND hwnd);
bool effectivelyEnabled(HWND hwnd);
bool effectivelyVisible(HWND hwnd);
// Non-client insets of a window of this style (left, top, right, bottom).
RECT nonClientInsets(DWORD style, bool topLevel, bool hasMenu, bool dialogFrame);
RECT clientRectInWindow(const Window& w);  // client area relative to the window's corner
void notify(HWND hwnd, unsigned changes);
void notifyParent(HWND control, WORD code);
WinFont fontOf(HWND hwnd);
WinSize textSize(const WinFont& font, std::string_view text);
int charHeight(const WinFont& font);
HWND createWindowRecord(const WindowClass& cls, LPCSTR text, DWORD style, int x, int y, int width, int height,
                        HWND parent, HWND owner, WORD id, HINSTANCE instance, void* param, WinKind kindOverride,
                        std::unique_ptr<DialogData> dialog, WinFont font);
const WindowClass* findClass(std::string_view name);
void registerBuiltinClasses();
void invalidateTree(HWND hwnd);
void markPainted(Window& w);
void applyDefaultLook(HWND focusWindow);
void setWindowRect(HWND hwnd, RECT rect, bool sendSize);
void activateNextAfter(HWND leaving);

// Dialogs.
void runModalLoop(HWND dialog);
// Runs a made dialog modally (owner disabled meanwhile), destroys it and
// answers its result.
int runModal(HWND dialog, HWND owner);
void dialogSetFocus(HWND dialog, HWND control);
HWND nextTabControl(HWND dialog, HWND from, bool backward);

// Control procedures.
LRESULT buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT listBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT dialogWndProc(HWND, UINT, WPARAM, LPARAM);
void buttonClick(HWND button);
char mnemonicOf(std::string_view text);
// Adds the DOS entries of `pathPattern` to the list, by DDL_ flags; the index of
// the last line added, LB_ERR (no such directory) or LB_ERRSPACE.
int listBoxAddDir(HWND list, const char* pathPattern, UINT flags);
int listBoxAdd(HWND list, std::string_view text);

// Menus.
void destroyMenuTree(HMENU menu);

// Icons.
HICON loadIconRecord(HINSTANCE instance, LPCSTR name, bool cursor);

// Drawing.
void surfaceErase(HWND hwnd, const RECT& area, COLORREF color);

// The queue.
void pushInput(QueueEntry entry);
void removeMessagesFor(HWND hwnd);

// The developer trace of a message (ZEK_TRACE=msg): `what` happens to it
// ("post", "send", "dispatch"), the window with its class, the message by
// name (the control messages by the receiving control's kind) and the
// parameters. Call it behind traceOn(kTraceMsg).
void traceMessage(const char* what, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The trace of a message that DefWindowProc passes over (ZEK_TRACE=unhandled):
// one line unless Windows' default does nothing with the message either.
// `caseNotImplemented` says that the default handles the message only in
// part and not in this case (a system command or system key it does not
// know). Call it behind traceOn(kTraceUnhandled).
void tracePassedOver(const Window& w, UINT message, WPARAM wParam, LPARAM lParam, bool caseNotImplemented);

std::string nameOf(LPCSTR name);  // a resource or class name, "#id" for integers

}  // namespace winimpl
