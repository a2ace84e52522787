// The layer's state, handles, the driver and its headless default, resource
// instances, the read-back functions of windrv.h and the reset of the tests.
#include <algorithm>

#include "ansi.h"
#include "kernel.h"
#include "resources.h"
#include "win_internal.h"

namespace winimpl {

namespace {

// Fixed metrics and no input: what the layer uses without a driver.
class HeadlessDriver : public WinDriver {
 public:
  // Width depends on the character count alone: "abc" measures 24 by 16 on screen and 60 by 40 on
  // a printer font. Empty text keeps the full height, which textLinesHeight relies on.
  WinSize textExtent(const WinFont& font, std::string_view text) override {
    if (font.printer) return {static_cast<int>(text.size()) * 20, 40};
    return {static_cast<int>(text.size()) * 8, 16};
  }
  WinSize dialogBaseUnits(const WinFont&) override { return {8, 16}; }
  // Answering false makes runModalLoop cancel the dialog instead of waiting forever for input.
  bool waitForInput(HWND) override { return false; }
};

HeadlessDriver& headless() {
  static HeadlessDriver driver;
  return driver;
}

// Null selects the headless driver. The pointer is not owned, so a driver must outlive its time as
// the current one.
WinDriver* g_driver = nullptr;

// Looks the driver up at the time of the beep, so it follows a later change of driver.
void beepToDriver(UINT type) { drv().beep(type); }

}  // namespace

// Created on first use, so it can be called during static initialisation without depending on the
// order of source files.
State& st() {
  static State state;
  return state;
}

WinDriver& drv() { return g_driver != nullptr ? *g_driver : headless(); }

// Returns 0 when no handle is free, so callers must test for it. The bound of 0x10000 tries
// exceeds the 0xFF00 possible values, so each is tried before giving up.
HANDLE allocHandle(ObjKind kind) {
  State& s = st();
  // 16-bit handles from 0x0100 on; values below stay free for the system
  // colour brushes (COLOR_x + 1) and MAKEINTRESOURCE-like constants.
  for (int tries = 0; tries < 0x10000; ++tries) {
    HANDLE h = s.nextHandle;
    // Counting onward instead of taking the lowest free value delays the reuse of a freed handle,
    // so a stale one does not soon name a new object. After 0xFFFF it wraps to 0x0100.
    s.nextHandle = static_cast<HANDLE>(s.nextHandle == 0xFFFF ? 0x0100 : s.nextHandle + 1);
    if (s.handles.find(h) == s.handles.end()) {
      s.handles.emplace(h, kind);
      return h;
    }
  }
  return 0;
}

// Releases the number alone; the object's record in its own table has to be removed separately.
void freeHandle(HANDLE handle) { st().handles.erase(handle); }

std::string nameOf(LPCSTR name) {
  auto value = reinterpret_cast<std::uintptr_t>(name);
  // A value below 0x10000 is an integer id, not an address, and must not be dereferenced: 12 gives
  // "#12", and a null pointer gives "#0".
  if (value < 0x10000) {
    std::string id = "#";
    id += std::to_string(value);
    return id;
  }
  return name;
}

}  // namespace winimpl

using namespace winimpl;

// ---- Driver -----------------------------------------------------------------

int WinDriver::textLinesHeight(const WinFont& font, int lines) { return lines * textExtent(font, "").cy; }

// Metrics not listed read as 0, so code that adds them to a size still gets a usable result. A
// driver can override these defaults.
int WinDriver::systemMetric(int index) {
  switch (index) {
    case SM_CXSCREEN: return 640;
    case SM_CYSCREEN: return 480;
    case SM_CXVSCROLL: return 16;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CYMENU: return 18;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    default: return 0;
  }
}

COLORREF WinDriver::sysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR: return RGB(192, 192, 192);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION: return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION: return RGB(255, 255, 255);
    case COLOR_MENU: return RGB(255, 255, 255);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_ACTIVEBORDER: return RGB(192, 192, 192);
    case COLOR_INACTIVEBORDER: return RGB(192, 192, 192);
    case COLOR_APPWORKSPACE: return RGB(255, 255, 255);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    default: return 0;
  }
}

// The base driver has no printer: it refuses the job and leaves the caps structure untouched.
bool WinDriver::openPrinter(const WinPrintJob&, WinPrinterCaps*) { return false; }

void winSetDriver(WinDriver* driver) {
  // Must come first: drv() below has to reach the new driver, or the headless one after a null, to
  // read the right pump interval.
  g_driver = driver;
  st().pumpInterval = drv().pumpIntervalMicroseconds();
  st().lastPumpMicros = -1;
  kernelSetBeepHandler(driver != nullptr ? &beepToDriver : nullptr);
}

// Null while the headless driver is in use, unlike drv(), which gives a driver in either case.
WinDriver* winDriver() { return g_driver; }

// ---- Instances ----------------------------------------------------------------

HINSTANCE winRegisterInstance(const ResourceModule* module) {
  HANDLE h = allocHandle(ObjKind::Instance);
  // The module pointer is stored as it is, so the module must live as long as the instance is
  // registered.
  if (h != 0) st().instances[h] = module;
  return h;
}

const ResourceModule* winInstanceModule(HINSTANCE instance) {
  auto it = st().instances.find(instance);
  return it == st().instances.end() ? nullptr : it->second;
}

int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Terminating the buffer before the lookups leaves the caller an empty string on each failure
  // that follows.
  buffer[0] = '\0';
  const ResourceModule* module = winInstanceModule(instance);
  if (module == nullptr) return 0;
  const std::string* text = module->findString(static_cast<std::uint16_t>(id));
  if (text == nullptr) return 0;
  return static_cast<int>(ansiCopy(buffer, static_cast<std::size_t>(size), *text));
}

void winNoteProcInstance(int delta) { st().liveProcInstances += delta; }

// ---- Read-back ------------------------------------------------------------------

bool winGetWindowInfo(HWND hwnd, WinWindowInfo* info) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || info == nullptr) return false;
  // The snapshot is built apart and moved out at the end; when the function returns false, the
  // caller's structure is unchanged.
  WinWindowInfo out;
  out.hwnd = hwnd;
  out.kind = w->kind;
  out.className = w->className;
  out.style = w->style;
  out.id = w->id;
  out.parent = w->parent;
  out.owner = w->owner;
  out.text = w->text;
  out.window = w->rect;
  RECT c = clientRectInWindow(*w);
  // The client rectangle is relative to the window's corner and is moved into the coordinates of
  // w->rect: a window at left 100 with a client left of 4 reports 104.
  out.client = {w->rect.left + c.left, w->rect.top + c.top, w->rect.left + c.right, w->rect.top + c.bottom};
  // For a minimized or maximized window this is the rectangle it returns to, not the one it has
  // now.
  out.restored = (w->minimized || w->maximized) ? w->restoreRect : w->rect;
  out.enabled = w->enabled;
  out.visible = w->visible;
  out.minimized = w->minimized;
  out.maximized = w->maximized;
  out.active = st().active == hwnd;
  out.focused = st().focus == hwnd;
  out.menu = w->menu;
  out.font = w->font;
  out.check = w->check;
  out.defaultLook = w->kind == WinKind::Button && (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  out.pushed = w->pushed;
  if (w->edit) {
    out.selStart = w->edit->selStart;
    out.selEnd = w->edit->selEnd;
    out.textLimit = w->edit->limit;
  }
  out.icon = w->staticIcon;
  if (w->dialog) {
    out.dialogEnded = w->dialog->ended;
    out.dialogResult = w->dialog->result;
  }
  *info = std::move(out);
  return true;
}

// A copy, so the caller may create or destroy windows while walking through it.
std::vector<HWND> winTopLevelWindows() { return st().zorder; }

std::vector<HWND> winChildWindows(HWND parent) {
  Window* w = findWindow(parent);
  return w == nullptr ? std::vector<HWND>{} : w->children;
}

bool winGetMessageBoxInfo(HWND box, WinMessageBoxInfo* info) {
  Window* w = findWindow(box);
  if (w == nullptr || !w->dialog || !w->dialog->isMessageBox || info == nullptr) return false;
  *info = w->dialog->box;
  return true;
}

// Returns a reference into the window record, or to a shared empty list for an unknown handle. Do
// not keep it across the destruction of the window.
const std::vector<WinDrawOp>& winSurface(HWND hwnd) {
  static const std::vector<WinDrawOp> none;
  Window* w = findWindow(hwnd);
  return w == nullptr ? none : w->surface;
}

std::uint32_t winSurfaceRewrites(HWND hwnd) {
  Window* w = findWindow(hwnd);
  return w == nullptr ? 0 : w->surfaceRewrites;
}

// ---- Tests ------------------------------------------------------------------------

void winReset() {
  State& s = st();
  // Top-level windows go with their owned and child windows.
  while (!s.zorder.empty()) {
    HWND h = s.zorder.back();
    // A window that refuses to be destroyed is dropped from the list by hand, or the loop would
    // never end.
    if (!DestroyWindow(h)) {
      s.zorder.pop_back();
    }
  }
  if (s.desktop != 0) {
    forgetWindow(s.desktop);
    freeHandle(s.desktop);
    s.desktop = 0;
  }
  // The tables are emptied after the windows are gone, since handlers run by DestroyWindow may
  // still use menus, classes or device contexts.
  s.windows.clear();
  s.found = {};
  s.menus.clear();
  s.dcs.clear();
  s.brushes.clear();
  s.icons.clear();
  // Registered instances are dropped too, so a test must register its modules again after a reset.
  s.instances.clear();
  s.classes.clear();
  s.handles.clear();
  s.queue.clear();
  // Restarting the numbering gives the same handles to the same sequence of calls in the next
  // test.
  s.nextHandle = 0x0100;
  s.active = s.focus = 0;
  s.cursor = 0;
  s.stockBrush = 0;
  s.quitPending = false;
  s.quitCode = 0;
  s.paintPending = 0;
  s.paintScanNeeded = false;
  s.converting = false;
  s.keyState = 0;
  s.failListAdds = 0;
  s.liveProcInstances = 0;
  s.lastPumpMicros = -1;
}

int winLiveDeviceContexts() { return static_cast<int>(st().dcs.size()); }
// The stock brush belongs to the layer, not to the program, so it is left out: 5 brushes including
// it count as 4.
int winLiveGdiObjects() { return static_cast<int>(st().brushes.size()) - (st().stockBrush != 0 ? 1 : 0); }
int winLiveMenus() { return static_cast<int>(st().menus.size()); }
int winLiveProcInstances() { return st().liveProcInstances; }
void winFailListBoxAdds(int count) { st().failListAdds = std::max(0, count); }
