// GDI: device contexts of windows and printers, brushes, the recorded
// drawing per surface and per printed page, the printing escapes, icons and
// cursors.
#include <algorithm>
#include <cstring>
#include <span>

#include "ansi.h"
#include "resources.h"
#include "win_internal.h"

namespace winimpl {

namespace {

// The pointer leads into the DC map itself, so changes through it stick, and it must not be used
// after freeDC.
DCRec* findDC(HDC dc) {
  auto it = st().dcs.find(dc);
  return it == st().dcs.end() ? nullptr : &it->second;
}

// Accepts a brush handle or a system colour index plus one, the form used for class backgrounds: 1
// stands for sysColor(0). Handles are looked up first, so a real brush wins over an index of equal
// value; anything else is white.
COLORREF brushColor(HBRUSH brush) {
  if (brush == 0) return RGB(255, 255, 255);
  auto it = st().brushes.find(brush);
  if (it != st().brushes.end()) return it->second;
  if (brush >= 1 && brush <= COLOR_ENDCOLORS + 1) return drv().sysColor(brush - 1);
  return RGB(255, 255, 255);
}

RECT boundsOf(const WinDrawOp& op) {
  switch (op.kind) {
    case WinDrawOp::Kind::Line:
      // Right and bottom are exclusive, hence the + 1. A line from (10,5) to (2,5) gets the bounds
      // 2, 5, 11, 6, which are not empty although the line is flat.
      return {std::min(op.from.x, op.to.x), std::min(op.from.y, op.to.y), std::max(op.from.x, op.to.x) + 1,
              std::max(op.from.y, op.to.y) + 1};
    case WinDrawOp::Kind::Text:
      if (op.clipped || op.opaque) {
        RECT r = op.rect;
        // Clipped text can't mark anything outside its clip rectangle, so a fill covering just the
        // visible part may drop it.
        if (op.clipped) {
          r.left = std::max(r.left, op.clip.left);
          r.top = std::max(r.top, op.clip.top);
          r.right = std::min(r.right, op.clip.right);
          r.bottom = std::min(r.bottom, op.clip.bottom);
        }
        return r;
      }
      return op.rect;
    default: return op.rect;
  }
}

// Shared edges count as inside, so a fill of exactly the same rectangle replaces an earlier one.
bool inside(const RECT& a, const RECT& outer) {
  return a.left >= outer.left && a.top >= outer.top && a.right <= outer.right && a.bottom <= outer.bottom;
}

// Appends to the DC's surface; an opaque fill drops what it covers wholly,
// so a surface that is drawn again and again does not grow.
void record(HDC dc, WinDrawOp op) {
  DCRec* d = findDC(dc);
  if (d == nullptr) return;
  std::vector<WinDrawOp>* ops = nullptr;
  Window* w = nullptr;
  // Printer drawing goes to the page being built and is dropped outside a document. Window drawing
  // goes to the window's surface, which outlives the DC.
  if (d->printer) {
    if (!d->docStarted) return;
    ops = &d->page.ops;
  } else {
    w = findWindow(d->window);
    if (w == nullptr) return;
    ops = &w->surface;
  }
  bool area = op.kind == WinDrawOp::Kind::Fill || op.kind == WinDrawOp::Kind::Invert;
  if (area && (op.rect.right <= op.rect.left || op.rect.bottom <= op.rect.top)) return;  // nothing drawn
  if (op.kind == WinDrawOp::Kind::Fill) {
    // Only operations wholly inside the new fill go. A fill of 0, 0, 100, 50 removes text at 10,
    // 10, 60, 26 but keeps a line reaching x = 120, whose covered part is simply painted over in
    // order.
    RECT cover = op.rect;
    ops->erase(
        std::remove_if(ops->begin(), ops->end(), [&](const WinDrawOp& old) { return inside(boundsOf(old), cover); }),
        ops->end());
  }
  // The font is fixed at recording time, so a later change in the DC does not alter what was
  // drawn. Serials rise with each operation on a window; printed pages carry none.
  op.font = d->font;
  if (w != nullptr) op.serial = ++w->surfaceSerial;
  ops->push_back(std::move(op));
}

// Made on first use and then shared by the DCs as their initial white brush. DeleteObject reports
// success for it but leaves it in place.
HBRUSH stockBrush() {
  State& s = st();
  if (s.stockBrush == 0) {
    s.stockBrush = allocHandle(ObjKind::Brush);
    s.brushes[s.stockBrush] = RGB(255, 255, 255);
  }
  return s.stockBrush;
}

// Common start of window, paint and printer DCs: black text on white with the stock brush. The
// paint flag decides who may free the DC, EndPaint if set and ReleaseDC if not. Returns 0 when no
// handle is left.
HDC makeDC(HWND window, bool paint) {
  HBRUSH stock = stockBrush();
  HDC h = allocHandle(ObjKind::DC);
  if (h == 0) return 0;
  DCRec rec;
  rec.brush = stock;
  rec.window = window;
  rec.paint = paint;
  rec.textColor = RGB(0, 0, 0);
  rec.bkColor = RGB(255, 255, 255);
  st().dcs.emplace(h, std::move(rec));
  return h;
}

void freeDC(HDC dc) {
  // The record and the handle belong together; a record left behind would still count as a user of
  // its brush in DeleteObject.
  st().dcs.erase(dc);
  freeHandle(dc);
}

WinDrawOp textOp(const DCRec& d, int x, int y, std::string_view text) {
  WinDrawOp op;
  op.kind = WinDrawOp::Kind::Text;
  op.x = x;
  op.y = y;
  op.text = std::string(text);
  // The rectangle is the measured size placed at x, y. It serves both as the opaque background and
  // as the bounds that decide when a later fill hides the text.
  WinSize size = textSize(d.font, text);
  op.rect = {x, y, x + size.cx, y + size.cy};
  op.color = d.textColor;
  op.bkColor = d.bkColor;
  op.opaque = true;
  return op;
}

// A negative count means the text runs to its closing zero; a null pointer gives an empty run.
// Otherwise the count is taken as given, without looking for a zero.
std::string_view span(LPCSTR text, int count) {
  if (text == nullptr) return {};
  if (count < 0) return std::string_view(text);
  return std::string_view(text, static_cast<std::size_t>(count));
}

}  // namespace

void surfaceErase(HWND hwnd, const RECT& area, COLORREF color) {
  Window* w = findWindow(hwnd);
  if (w == nullptr) return;
  // Controls lose the covered operations and get no fill in return, so the colour is not used for
  // them. Other windows get a fill recorded in that colour.
  bool control = w->kind == WinKind::Button || w->kind == WinKind::Static || w->kind == WinKind::Edit ||
                 w->kind == WinKind::ListBox;
  if (control) {
    // A control's look is its background: erasing drops what was drawn on
    // it; an erase of its whole client area drops everything, also what
    // reached beyond it (drawn before the control was made smaller).
    auto& drawn = w->surface;
    RECT client = clientRectInWindow(*w);
    // Surface coordinates start at the client corner, so the rectangle is moved to 0, 0: one of 4,
    // 20, 104, 60 becomes 0, 0, 100, 40 before it is compared with the area.
    client = {0, 0, client.right - client.left, client.bottom - client.top};
    if (inside(client, area)) {
      // Dropping operations adds no new serial, so this separate counter records the change. It
      // rises once per erase, and only if something was really removed.
      if (!drawn.empty()) ++w->surfaceRewrites;
      drawn.clear();
      return;
    }
    const auto kept =
        std::remove_if(drawn.begin(), drawn.end(), [&](const WinDrawOp& old) { return inside(boundsOf(old), area); });
    if (kept != drawn.end()) ++w->surfaceRewrites;
    drawn.erase(kept, drawn.end());
    return;
  }
  WinDrawOp op;
  op.kind = WinDrawOp::Kind::Fill;
  op.rect = area;
  op.color = color;
  auto& ops = w->surface;
  ops.erase(std::remove_if(ops.begin(), ops.end(), [&](const WinDrawOp& old) { return inside(boundsOf(old), area); }),
            ops.end());
  op.serial = ++w->surfaceSerial;
  ops.push_back(op);
}

// Finds or makes the shared handle of an icon or cursor. Asking again for the same instance and
// resolved name returns the same handle; 0 means an unknown name or no free handle.
HICON loadIconRecord(HINSTANCE instance, LPCSTR name, bool cursor) {
  if (name == nullptr) return 0;
  State& s = st();
  std::string key = nameOf(name);
  WinIconInfo info;
  // Instance 0 means the system's own set. The same id can be in both tables: "#32512" is
  // IDI_APPLICATION as an icon and IDC_ARROW as a cursor.
  if (instance == 0) {
    static const std::pair<const char*, const char*> kIcons[] = {{"#32512", "IDI_APPLICATION"},
                                                                 {"#32513", "IDI_HAND"},
                                                                 {"#32514", "IDI_QUESTION"},
                                                                 {"#32515", "IDI_EXCLAMATION"},
                                                                 {"#32516", "IDI_ASTERISK"}};
    static const std::pair<const char*, const char*> kCursors[] = {
        {"#32512", "IDC_ARROW"}, {"#32513", "IDC_IBEAM"}, {"#32514", "IDC_WAIT"}};
    bool found = false;
    std::span<const std::pair<const char*, const char*>> table =
        cursor ? std::span<const std::pair<const char*, const char*>>(kCursors)
               : std::span<const std::pair<const char*, const char*>>(kIcons);
    for (const auto& [id, system] : table) {
      if (key == id) {
        info.name = system;
        found = true;
      }
    }
    if (!found) return 0;
  } else {
    const ResourceModule* module = winInstanceModule(instance);
    // Modules supply icons only; a cursor asked of a module gives 0.
    if (module == nullptr || cursor) return 0;
    const IconResource* icon = module->findIcon(key);
    if (icon == nullptr) return 0;
    info.name = icon->name;
    info.file = icon->file;
  }
  // The resolved name is compared, not the id, which keeps system icon and cursor handles apart
  // where their ids are equal.
  for (auto& [h, rec] : s.icons) {
    if (rec.instance == instance && rec.info.name == info.name) return h;
  }
  HANDLE h = allocHandle(cursor ? ObjKind::Cursor : ObjKind::Icon);
  if (h == 0) return 0;
  s.icons.emplace(h, IconRec{info, instance});
  return h;
}

}  // namespace winimpl

using namespace winimpl;

// ---- Window device contexts ---------------------------------------------------

HDC GetDC(HWND hwnd) {
  // Window 0 is accepted and gives a DC tied to no window; an unknown window is refused.
  if (hwnd != 0 && findWindow(hwnd) == nullptr) return 0;
  return makeDC(hwnd, false);
}

int ReleaseDC(HWND hwnd, HDC dc) {
  DCRec* d = findDC(dc);
  if (d == nullptr || d->printer || d->paint) return 0;
  // The window is copied out first because freeDC destroys the record d points to. The driver
  // hears of the change once the DC is gone, and only if the caller named the DC's own window.
  HWND window = d->window;
  freeDC(dc);
  if (findWindow(window) != nullptr && window == hwnd) drv().surfaceChanged(window);
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = findWindow(hwnd);
  if (w == nullptr || ps == nullptr) return 0;
  HDC dc = makeDC(hwnd, true);
  ps->hdc = dc;
  RECT c;
  GetClientRect(hwnd, &c);
  // The update area and the erase flag are taken before markPainted settles the window's paint
  // state. Without a pending paint, the whole client area is reported.
  ps->rcPaint = w->needsPaint ? w->update : c;
  bool erase = w->needsErase;
  markPainted(*w);
  ps->fErase = FALSE;
  if (erase) {
    // A minimized window whose class has an icon is sent the icon form of the erase message. A
    // result of 0 means the handler did not erase, and fErase passes that task to the caller.
    UINT message = (w->minimized && w->classIcon != 0) ? WM_ICONERASEBKGND : WM_ERASEBKGND;
    LRESULT done = SendMessage(hwnd, message, dc, 0);
    ps->fErase = done == 0 ? TRUE : FALSE;
  }
  return dc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps == nullptr) return;
  DCRec* d = findDC(ps->hdc);
  // Only DCs from BeginPaint are taken here. The driver is told at this point, so the drawing of
  // one paint is reported as a whole.
  if (d == nullptr || !d->paint) return;
  freeDC(ps->hdc);
  if (findWindow(hwnd) != nullptr) drv().surfaceChanged(hwnd);
}

// ---- Objects --------------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF color) {
  HBRUSH h = allocHandle(ObjKind::Brush);
  // The mask keeps the three colour bytes and drops the top one: 0x02FF0000 is stored as
  // 0x00FF0000.
  if (h != 0) st().brushes[h] = color & 0xFFFFFF;
  return h;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DCRec* d = findDC(dc);
  // Brushes are the one kind of object that can be selected. The previous brush is returned so
  // that the caller can put it back, which it must do before deleting its own.
  if (d == nullptr || st().brushes.count(object) == 0) return 0;
  HBRUSH before = d->brush;
  d->brush = object;
  return before;
}

BOOL DeleteObject(HGDIOBJ object) {
  State& s = st();
  if (s.brushes.count(object) == 0) return FALSE;
  if (object == s.stockBrush) return TRUE;  // stock objects stay
  // The brush is looked for in every open DC, not just the caller's, since each DC keeps the
  // handle and not the colour.
  for (const auto& [h, d] : s.dcs) {
    if (d.brush == object) return FALSE;  // still selected
  }
  s.brushes.erase(object);
  freeHandle(object);
  return TRUE;
}

// ---- Drawing ----------------------------------------------------------------------

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (findDC(dc) == nullptr || rect == nullptr) return 0;
  WinDrawOp op;
  op.kind = WinDrawOp::Kind::Fill;
  op.rect = *rect;
  op.color = brushColor(brush);
  record(dc, op);
  return 1;
}

void InvertRect(HDC dc, const RECT* rect) {
  if (findDC(dc) == nullptr || rect == nullptr) return;
  WinDrawOp op;
  op.kind = WinDrawOp::Kind::Invert;
  op.rect = *rect;
  record(dc, op);
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  DCRec* d = findDC(dc);
  if (d == nullptr) return 0;
  COLORREF before = d->textColor;
  d->textColor = color & 0xFFFFFF;
  return before;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  DCRec* d = findDC(dc);
  if (d == nullptr) return 0;
  COLORREF before = d->bkColor;
  d->bkColor = color & 0xFFFFFF;
  return before;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count) {
  DCRec* d = findDC(dc);
  if (d == nullptr) return FALSE;
  record(dc, textOp(*d, x, y, span(text, count)));
  return TRUE;
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int*) {
  DCRec* d = findDC(dc);
  if (d == nullptr) return FALSE;
  // The fill is recorded ahead of the text so that the text lies on top; the other way round, the
  // fill would drop or cover it.
  if ((options & ETO_OPAQUE) != 0 && rect != nullptr) {
    WinDrawOp fill;
    fill.kind = WinDrawOp::Kind::Fill;
    fill.rect = *rect;
    fill.color = d->bkColor;
    record(dc, fill);
  }
  WinDrawOp op = textOp(*d, x, y, span(text, static_cast<int>(count)));
  op.opaque = false;  // ExtTextOut paints only the rectangle it is given
  if ((options & ETO_CLIPPED) != 0 && rect != nullptr) {
    op.clipped = true;
    op.clip = *rect;
  }
  record(dc, op);
  return TRUE;
}

DWORD GetTextExtent(HDC dc, LPCSTR text, int count) {
  DCRec* d = findDC(dc);
  if (d == nullptr) return 0;
  WinSize s = textSize(d->font, span(text, count));
  // The width is in the low word and the height in the high word: 40 by 16 gives 0x00100028.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy)));
}

LONG TabbedTextOut(HDC dc, int x, int y, LPCSTR text, int count, int tabCount, const int* tabStops, int tabOrigin) {
  DCRec* d = findDC(dc);
  if (d == nullptr) return 0;
  std::string_view all = span(text, count);
  int height = charHeight(d->font);
  // A single tab stop is a repeating distance, at least 1. Otherwise the distance is eight widths
  // of "x", also used past the end of a list of stops.
  int every = tabCount == 1 && tabStops != nullptr ? std::max(1, tabStops[0]) : 8 * textSize(d->font, "x").cx;
  auto nextStop = [&](int at) {
    int rel = at - tabOrigin;
    if (tabCount > 1 && tabStops != nullptr) {
      for (int k = 0; k < tabCount; ++k) {
        // A stop must lie beyond the position, so text that ends right on one moves to the next.
        // With origin 0 and stops 50 and 120, position 50 goes to 120; with a repeating 64, both
        // 64 and 70 go to 128.
        if (tabStops[k] > rel) return tabOrigin + tabStops[k];
      }
    }
    if (every <= 0) return at;
    return tabOrigin + (rel / every + 1) * every;
  };
  int pos = x;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = all.find('\t', start);
    // The text is cut at its tabs and each non-empty run becomes a text operation of its own. Two
    // tabs in a row record nothing but still advance the position twice.
    std::string_view run = all.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (!run.empty()) {
      record(dc, textOp(*d, pos, y, run));
      pos += textSize(d->font, run).cx;
    }
    if (tab == std::string_view::npos) break;
    pos = nextStop(pos);
    start = tab + 1;
  }
  // The width covers the tab gaps too, from x to the end of the last run; a trailing tab counts as
  // well.
  return static_cast<LONG>(MAKELONG(static_cast<WORD>(pos - x), static_cast<WORD>(height)));
}

BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  DCRec* d = findDC(dc);
  if (d == nullptr) return FALSE;
  WinDrawOp op;
  op.kind = WinDrawOp::Kind::Pie;
  // The rectangle bounds the ellipse, and the two points set the directions in which the slice
  // starts and ends. The colour of the selected brush is resolved now, so the brush may change
  // afterwards.
  op.rect = {left, top, right, bottom};
  op.from = {xStart, yStart};
  op.to = {xEnd, yEnd};
  op.color = brushColor(d->brush);
  record(dc, op);
  return TRUE;
}

DWORD MoveTo(HDC dc, int x, int y) {
  DCRec* d = findDC(dc);
  if (d == nullptr) return 0;
  // Nothing is recorded; the position is kept for the next LineTo. The old one is returned with x
  // in the low word and y in the high word.
  POINT before = d->pos;
  d->pos = {x, y};
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(before.x), static_cast<WORD>(before.y)));
}

BOOL LineTo(HDC dc, int x, int y) {
  DCRec* d = findDC(dc);
  if (d == nullptr) return FALSE;
  WinDrawOp op;
  op.kind = WinDrawOp::Kind::Line;
  op.from = d->pos;
  op.to = {x, y};
  op.color = RGB(0, 0, 0);
  // The end becomes the next start, so a row of LineTo calls draws a connected outline.
  d->pos = {x, y};
  record(dc, op);
  return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  if (findDC(dc) == nullptr) return FALSE;
  auto it = st().icons.find(icon);
  if (it == st().icons.end()) return FALSE;
  WinDrawOp op;
  op.kind = WinDrawOp::Kind::Icon;
  op.x = x;
  op.y = y;
  int cx = drv().systemMetric(SM_CXICON), cy = drv().systemMetric(SM_CYICON);
  // The driver's icon size gives the bounds by which a later fill can drop the icon. The name
  // travels along in text, next to the handle.
  op.rect = {x, y, x + cx, y + cy};
  op.icon = icon;
  op.text = it->second.info.name;
  record(dc, op);
  return TRUE;
}

// ---- Printing ------------------------------------------------------------------------

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const void*) {
  WinPrintJob request;
  request.driver = driver != nullptr ? driver : "";
  request.device = device != nullptr ? device : "";
  request.port = port != nullptr ? port : "";
  WinPrinterCaps caps;
  // The printer is opened before a DC exists, so a refusal leaves nothing to free. The DC then
  // starts as a windowless one and is turned into a printer DC, with its font marked to match.
  if (!drv().openPrinter(request, &caps)) return 0;
  HDC h = makeDC(0, false);
  if (h == 0) return 0;
  DCRec& d = st().dcs[h];
  d.printer = true;
  d.font.printer = true;
  d.job = std::move(request);
  d.job.caps = caps;
  return h;
}

BOOL DeleteDC(HDC dc) {
  DCRec* d = findDC(dc);
  if (d == nullptr || !d->printer) return FALSE;
  // A document still open is aborted while its job exists; freeDC destroys the job with the DC.
  if (d->docStarted) drv().abortDocument(d->job);
  freeDC(dc);
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  DCRec* d = findDC(dc);
  if (d == nullptr) return 0;
  // Printer DCs answer from the capabilities stored when the printer was opened, others from the
  // screen at 96 dots per inch. An index not listed gives 0.
  if (d->printer) {
    switch (index) {
      case HORZRES: return d->job.caps.horzRes;
      case VERTRES: return d->job.caps.vertRes;
      case LOGPIXELSX: return d->job.caps.logPixelsX;
      case LOGPIXELSY: return d->job.caps.logPixelsY;
      default: return 0;
    }
  }
  switch (index) {
    case HORZRES: return drv().systemMetric(SM_CXSCREEN);
    case VERTRES: return drv().systemMetric(SM_CYSCREEN);
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

int Escape(HDC dc, int escape, int count, LPCSTR input, void*) {
  DCRec* d = findDC(dc);
  if (d == nullptr || !d->printer) return SP_ERROR;
  // A document runs from STARTDOC over any number of NEWFRAMEs to ENDDOC or ABORTDOC. docStarted
  // guards that order: a second STARTDOC, or another step without a document, gives SP_ERROR.
  switch (escape) {
    case STARTDOC: {
      if (d->docStarted) return SP_ERROR;
      d->job.document.clear();
      if (input != nullptr) {
        // A positive count limits the document name, which still ends early at a zero; otherwise
        // the closing zero alone ends it.
        std::size_t n = count > 0 ? strnlen(input, static_cast<std::size_t>(count)) : std::strlen(input);
        d->job.document.assign(input, n);
      }
      d->job.pages.clear();
      d->page = {};
      if (!drv().startDocument(d->job)) return SP_ERROR;
      // Set only after the driver has accepted the job, so a refused start can simply be tried
      // again.
      d->docStarted = true;
      return 1;
    }
    case NEWFRAME:
      if (!d->docStarted) return SP_ERROR;
      // The page is added even if nothing was drawn, which gives a blank sheet. It is then reset,
      // as its contents have been moved away.
      d->job.pages.push_back(std::move(d->page));
      d->page = {};
      return 1;
    case ABORTDOC:
      if (!d->docStarted) return SP_ERROR;
      d->docStarted = false;
      drv().abortDocument(d->job);
      d->job.pages.clear();
      d->page = {};
      return 1;
    case ENDDOC: {
      if (!d->docStarted) return SP_ERROR;
      // The last page is added only if it has drawing. A program that ends both of its two pages
      // with NEWFRAME gets two pages, not a blank third.
      if (!d->page.ops.empty()) d->job.pages.push_back(std::move(d->page));
      d->page = {};
      // Cleared before printing, so even after a failed print the DC can take a new STARTDOC and
      // DeleteDC does not abort the finished job.
      d->docStarted = false;
      bool ok = drv().printDocument(d->job);
      return ok ? 1 : SP_ERROR;
    }
    default: return SP_ERROR;
  }
}

// ---- Icons and cursors -----------------------------------------------------------------

HICON LoadIcon(HINSTANCE instance, LPCSTR name) { return loadIconRecord(instance, name, false); }

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) { return loadIconRecord(instance, name, true); }

HCURSOR SetCursor(HCURSOR cursor) {
  State& s = st();
  // The arrow is loaded on first use, so the first caller also gets a real cursor back to restore
  // later. The driver is called only when the handle really changes.
  if (s.cursor == 0) s.cursor = LoadCursor(0, IDC_ARROW);
  HCURSOR before = s.cursor;
  if (cursor != before) {
    s.cursor = cursor;
    drv().cursorChanged(cursor);
  }
  return before;
}

HCURSOR winCurrentCursor() {
  State& s = st();
  if (s.cursor == 0) s.cursor = LoadCursor(0, IDC_ARROW);
  return s.cursor;
}

bool winGetIconInfo(HANDLE handle, WinIconInfo* info) {
  auto it = st().icons.find(handle);
  // On failure info is left as it was. On success the caller gets a copy, independent of the icon
  // table.
  if (it == st().icons.end() || info == nullptr) return false;
  *info = it->second.info;
  return true;
}
