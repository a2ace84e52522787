// The display driver interface of the window layer, and the layer's side of
// it: how a driver reads the state it shows (windows, controls, menus, the
// recorded drawing of each surface, printed documents) and how it feeds the
// user's input back (the winUser... functions, shared by every driver).
//
// One driver is installed at a time (winSetDriver); without one the layer
// uses fixed headless metrics and never waits for input. Everything runs on
// one thread.
//
// The driver is told what changed (window created, destroyed, changed,
// surface drawn, cursor, beep); it never changes the state itself, it only
// calls the input functions. Input functions queue the input; it becomes
// messages when the program next reads its queue (GetMessage, PeekMessage),
// in the order it arrived, as Windows does with its input queue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "windef.h"
#include "wingdi.h"
#include "winuser.h"

struct ResourceModule;

// ---- Fonts and metrics ----------------------------------------------------------
// A font as the layer names it: the dialog template's face and size, empty
// for the system font; printer fonts are the printer's default.
struct WinFont {
  std::string face;
  int pointSize = 0;
  bool printer = false;
  bool operator==(const WinFont&) const = default;
};

struct WinSize {
  int cx = 0;
  int cy = 0;
};

// ---- Recorded drawing ---------------------------------------------------------------
// One drawing operation on a surface (a window's client area, or a printed
// page), in the surface's coordinates, in drawing order.
struct WinDrawOp {
  enum class Kind {
    Fill,    // rect filled with color
    Invert,  // rect inverted
    Text,    // text at (x, y); extent rect; clip when clipped; opaque: bkColor behind it
    Pie,     // ellipse bounds rect, radials through from and to, counter-clockwise, color fill
    Line,    // from -> to in color
    Icon,    // icon at (x, y); rect its bounds
  };
  Kind kind = Kind::Fill;
  RECT rect;
  POINT from;
  POINT to;
  int x = 0;
  int y = 0;
  std::string text;  // Windows-1252; for Icon the icon's name
  COLORREF color = 0;
  COLORREF bkColor = 0;
  bool opaque = false;
  bool clipped = false;
  RECT clip;
  HICON icon = 0;
  WinFont font;
  std::uint32_t serial = 0;  // in a window's record: 1, 2, 3, ... in drawing order
};

struct WinPrintPage {
  std::vector<WinDrawOp> ops;
};

struct WinPrinterCaps {
  int horzRes = 0;  // device units of the printable area
  int vertRes = 0;
  int logPixelsX = 0;
  int logPixelsY = 0;
};

// A print job: the CreateDC triple, the document name of STARTDOC and the
// pages ended by NEWFRAME (a page still open at ENDDOC is included when
// something was drawn on it).
struct WinPrintJob {
  std::string driver;
  std::string device;
  std::string port;
  std::string document;
  WinPrinterCaps caps;
  std::vector<WinPrintPage> pages;
};

// ---- The driver -------------------------------------------------------------------
// Change bits of windowChanged.
enum : unsigned {
  kWinChangeText = 0x0001,     // window text
  kWinChangeRect = 0x0002,     // position or size
  kWinChangeShow = 0x0004,     // visible, minimized, maximized
  kWinChangeEnable = 0x0008,   // enabled
  kWinChangeContent = 0x0010,  // control state: check, lines, selection, edit text, default look
  kWinChangeFocus = 0x0020,    // gained or lost the focus
  kWinChangeActive = 0x0040,   // became active or inactive
  kWinChangeMenu = 0x0080,     // menu attached, or the menu bar redrawn
  kWinChangeStyle = 0x0100,    // style bits
  kWinChangeRepaint = 0x0200,  // painted anew (draw the control again)
  kWinChangeZOrder = 0x0400,   // brought to the top
};

class WinDriver {
 public:
  virtual ~WinDriver() = default;

  // Metrics. textExtent measures one line of Windows-1252 text (its height
  // is the font's character height also for an empty text).
  virtual WinSize textExtent(const WinFont& font, std::string_view text) = 0;
  // The height of `lines` lines one under the other as a multi-line static
  // control draws them: the spacing between lines and the descenders of the
  // last one included. The default: `lines` character heights.
  virtual int textLinesHeight(const WinFont& font, int lines);
  // Average character width and height of the font: the dialog base units.
  virtual WinSize dialogBaseUnits(const WinFont& font) = 0;
  // GetSystemMetrics and GetSysColor; the defaults are those of a Windows 3.0
  // VGA screen.
  virtual int systemMetric(int index);
  virtual COLORREF sysColor(int index);

  // The state the driver shows.
  virtual void windowCreated(HWND) {}
  virtual void windowDestroyed(HWND) {}
  virtual void windowChanged(HWND, unsigned /*kWinChange bits*/) {}
  // The recorded drawing of the window's surface changed (after ReleaseDC
  // and EndPaint).
  virtual void surfaceChanged(HWND) {}
  virtual void cursorChanged(HCURSOR) {}
  virtual void beep(UINT /*MessageBeep type*/) {}

  // Input. pumpInput is called from GetMessage and PeekMessage, at most
  // every pumpIntervalMicroseconds (0: every call); it looks at the
  // toolkit's input and calls the winUser... functions.
  virtual unsigned pumpIntervalMicroseconds() { return 5000; }
  virtual void pumpInput() {}
  // Called when a message loop has nothing to do (GetMessage, and the modal
  // loops of DialogBox and MessageBox with their window): block until input
  // arrives and feed it. false: no input will ever come; GetMessage then
  // answers as for WM_QUIT and a modal loop ends as if Escape was pressed.
  virtual bool waitForInput(HWND modalWindow) = 0;
  // A modal loop of DialogBox or MessageBox starts (its window is shown) or
  // has ended (the window is still there).
  virtual void modalLoopStarted(HWND) {}
  virtual void modalLoopEnded(HWND) {}

  // Printing. openPrinter answers CreateDC (false: no device context) and
  // fills the capabilities; startDocument answers STARTDOC, printDocument
  // ENDDOC; abortDocument is told of ABORTDOC (and of a DeleteDC during a
  // job).
  virtual bool openPrinter(const WinPrintJob& request, WinPrinterCaps* caps);
  virtual bool startDocument(const WinPrintJob&) { return true; }
  virtual bool printDocument(const WinPrintJob&) { return true; }
  virtual void abortDocument(const WinPrintJob&) {}
};

// Installs the driver (nullptr: the headless default). The layer does not
// own it.
void winSetDriver(WinDriver* driver);
WinDriver* winDriver();

// ---- Resource modules --------------------------------------------------------------
// The instance handle whose templates, strings and icons come from `module`
// (which must outlive its use).
HINSTANCE winRegisterInstance(const ResourceModule* module);
const ResourceModule* winInstanceModule(HINSTANCE instance);

// ---- Host files ----------------------------------------------------------------------
// The host files a driver deals in, found by the layer over KERNEL and the
// DOS layer. WIN.INI in the Windows directory, as a host path: empty while no
// DOS prefix is started or when the path maps to no host file.
const std::string& winWinIniHostPath();
// The host file a print job to `port` (WIN.INI's port of the printer) goes
// to: empty for a device (LPTn:, COMn:, PRN, NUL, or no port); FILE: prints
// to C:\ZEKWIN\PRINT.PDF; a host path stays; a DOS path is mapped to its host
// file (empty when it maps to none).
std::string winPrintFileOfPort(const std::string& port);

// ---- Reading the state -------------------------------------------------------------
enum class WinKind {
  Window,  // a window of a registered class
  Desktop,
  Dialog,      // a dialog made from a template
  MessageBox,  // the dialog of MessageBox
  Button,
  Edit,
  Static,
  ListBox,
  Other,  // a control class the layer does not know (shown as a frame)
};

struct WinWindowInfo {
  HWND hwnd = 0;
  WinKind kind = WinKind::Window;
  std::string className;
  DWORD style = 0;  // BS_ type bits follow BM_SETSTYLE
  WORD id = 0;      // child id
  HWND parent = 0;
  HWND owner = 0;
  std::string text;  // Windows-1252
  RECT window;       // whole window: screen (top-level) or parent's client coordinates
  RECT client;       // client area in the same coordinates as `window`
  RECT restored;     // the restored position of a minimized or maximized window
  bool enabled = true;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool active = false;   // the active top-level window
  bool focused = false;  // has the focus
  HMENU menu = 0;
  WinFont font;  // font of the window's text and its controls' texts
  // Buttons.
  UINT check = 0;            // BST_ state of check boxes
  bool defaultLook = false;  // push button drawn as the default button
  bool pushed = false;
  // Edit controls.
  int selStart = 0;
  int selEnd = 0;
  int textLimit = 0;
  // Static icons.
  HICON icon = 0;
  // Dialogs: EndDialog was called, with this result.
  bool dialogEnded = false;
  int dialogResult = 0;
};
bool winGetWindowInfo(HWND window, WinWindowInfo* info);
// Top-level windows from the topmost down; children in creation (tab) order.
std::vector<HWND> winTopLevelWindows();
std::vector<HWND> winChildWindows(HWND parent);

// List boxes.
struct WinListBoxInfo {
  int count = 0;
  int topIndex = 0;
  int caret = 0;  // the focus line
  int itemHeight = 0;
  int visibleLines = 0;
  std::vector<int> tabStops;  // pixels from the left of the client area
};
bool winGetListBoxInfo(HWND list, WinListBoxInfo* info);
// Line `index` and its selection (empty / false outside the list).
std::string winListBoxLine(HWND list, int index);
bool winListBoxSelected(HWND list, int index);

// Menus.
struct WinMenuItem {
  std::string text;  // with '&' and "\t"
  WORD id = 0;
  UINT flags = 0;  // MF_ state: MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP, MF_HELP
  HMENU popup = 0;
};
std::vector<WinMenuItem> winGetMenuItems(HMENU menu);

// Message boxes (kind MessageBox): the text, caption and MB_ style.
struct WinMessageBoxInfo {
  std::string text;
  std::string caption;
  UINT style = 0;
};
bool winGetMessageBoxInfo(HWND box, WinMessageBoxInfo* info);

// Icons and cursors.
struct WinIconInfo {
  std::string name;  // resource name, or "IDI_..." / "IDC_..." for the system's
  std::string file;  // the ICON statement's file ("" for the system's)
};
bool winGetIconInfo(HANDLE iconOrCursor, WinIconInfo* info);
HCURSOR winCurrentCursor();

// The recorded drawing of a window's client area (empty for none). An erase
// of the whole area starts the record anew.
const std::vector<WinDrawOp>& winSurface(HWND window);
// How often a control's record was erased (what it showed goes, and its
// background shows again). Between erases a record changes only by
// operations added at its end and by operations dropped under a later fill.
std::uint32_t winSurfaceRewrites(HWND window);

// ---- The user's input ------------------------------------------------------------------
// Key state flags of the input functions.
enum : WORD { kWinKeyShift = MK_SHIFT, kWinKeyControl = MK_CONTROL, kWinKeyAlt = 0x0100 };
enum class WinMouse { Down, Up, DoubleClick };

// A mouse button at (x, y) of `window`'s client area: the deepest visible
// child there gets it. Clicking an inactive window activates it; input to a
// disabled window is dropped (a click on a window disabled by a modal dialog
// activates the dialog and beeps).
void winUserMouse(HWND window, int x, int y, WinMouse what, WORD keys);
// Down and up in the middle of a control.
void winUserClick(HWND window, WORD keys = 0);
// Scrolls line `index` into view and clicks it.
void winUserClickListLine(HWND list, int index, WORD keys = 0);
void winUserDoubleClickListLine(HWND list, int index);
// A key to the focus window (WM_KEYDOWN / WM_SYSKEYDOWN with Alt, then the
// key up); `character` is the Windows-1252 character it types, if any
// (TranslateMessage makes WM_CHAR of it).
void winUserKey(WORD virtualKey, WORD keys = 0, char character = 0);
// Types the characters of `text` one key each.
void winUserType(std::string_view text);
// The user opens the window's menu bar: WM_INITMENU at once (the driver then
// shows the items as they now stand).
void winUserInitMenu(HWND window);
// The user chooses item `id`: WM_COMMAND, unless it is grayed or disabled.
void winUserChooseMenuItem(HWND window, WORD id);
// The frame's and the system menu's commands (WM_SYSCOMMAND).
void winUserClose(HWND window);
void winUserMinimize(HWND window);
void winUserMaximize(HWND window);
void winUserRestore(HWND window);
// The user drags the frame: new size of the whole window.
void winUserResize(HWND window, int width, int height);
void winUserMove(HWND window, int x, int y);
// The user clicks a window's frame to make it the active window.
void winUserActivate(HWND window);
// The list's scroll bar: the first line shown.
void winUserScrollList(HWND list, int topIndex);
// Some of a window became visible again (null: all): it is painted anew.
void winUserExposed(HWND window, const RECT* rect);
// WIN.INI changed (section name, or null): WM_WININICHANGE to every
// top-level window.
void winUserWinIniChanged(const char* section);
// Nothing waits in the queue: no message and no input still to convert
// (a driver's wait loop tells progress from idling by it).
bool winQueueEmpty();

// ---- Tests -------------------------------------------------------------------------------
// Destroys every window, menu, device context and object, empties the queue,
// forgets classes, instances and cursors (between test cases).
void winReset();
// Counts of what is alive, for leak checks.
int winLiveDeviceContexts();
int winLiveGdiObjects();
int winLiveMenus();
int winLiveProcInstances();
// The next `count` LB_ADDSTRING / LB_INSERTSTRING answer LB_ERRSPACE.
void winFailListBoxAdds(int count);
