// GDI: the recorded drawing of a percentage bar and a pie on window
// surfaces, painting with erase, clipped and tabbed text, printed pages.
#include <cmath>
#include <cstring>

#include "win_fixture.h"

namespace {

// Checks drawing by the operations recorded for a window surface or a printed page. The GDI
// fixture opens a dialog, lets its first paint run and notes the size of the record, so that
// drawn() gives what a test added; the tests then compare kind, order, rectangle, colour and
// serial. Its TearDown expects no live device context or GDI object, so a test must give back what
// it takes. The print tests run jobs through Escape and read the finished or aborted documents
// from the driver.
BOOL busyProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG ? TRUE : FALSE; }

class GdiTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    busy_ = CreateDialog(instance(), "BUSY", 0, &busyProc);
    ASSERT_NE(busy_, 0);
    area_ = GetDlgItem(busy_, 102);
    winTestPump();
    // The first paint erased the area: what a test draws comes after that.
    base_ = winSurface(area_).size();
  }
  // Returns a copy, so later drawing does not change what a test holds. An erase can leave the
  // record shorter than base_; the clamp then gives an empty result instead of an iterator past
  // the end.
  std::vector<WinDrawOp> drawn() {
    const std::vector<WinDrawOp>& all = winSurface(area_);
    return std::vector<WinDrawOp>(all.begin() + static_cast<std::ptrdiff_t>(std::min(base_, all.size())), all.end());
  }
  std::size_t base_ = 0;
  // The counts are taken before the base class tears down, so they show what the test itself left
  // behind.
  void TearDown() override {
    EXPECT_EQ(winLiveDeviceContexts(), 0);
    EXPECT_EQ(winLiveGdiObjects(), 0);
    WinTest::TearDown();
  }
  // The progress bar as the busy display draws it: the old inversion
  // filled away, the number centred, the new part inverted.
  void drawBar(int last, int percent) {
    HDC dc = GetDC(area_);
    RECT r;
    GetClientRect(area_, &r);
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    RECT old = r;
    // Multiplying before dividing keeps the integer arithmetic exact enough: a width of 200 at 37
    // gives 200 * 37 / 100 = 74, where 37 / 100 first would give 0.
    old.right = r.left + (r.right - r.left) * last / 100;
    FillRect(dc, &old, brush);
    std::string text = std::to_string(percent) + "%";
    DWORD ext = GetTextExtent(dc, text.c_str(), static_cast<int>(text.size()));
    // GetTextExtent packs the width in the low word and the height in the high word.
    TextOut(dc, (r.right - LOWORD(ext)) / 2, (r.bottom - HIWORD(ext)) / 2, text.c_str(), static_cast<int>(text.size()));
    RECT inv = r;
    inv.right = r.left + (r.right - r.left) * percent / 100;
    // The inversion must follow the text, so that the part of the number inside the bar is
    // inverted with it.
    InvertRect(dc, &inv);
    ReleaseDC(area_, dc);
    // FillRect takes the brush as an argument and it was not selected into the context, so it can
    // be deleted without restoring another.
    DeleteObject(brush);
  }
  HWND busy_ = 0;
  HWND area_ = 0;
};

TEST_F(GdiTest, BarDrawingIsRecordedOnTheControlsSurface) {
  drawBar(0, 37);
  std::vector<WinDrawOp> ops = drawn();
  RECT r;
  GetClientRect(area_, &r);
  ASSERT_EQ(r.right, 200);    // 100 dialog units
  ASSERT_EQ(base_, 0u);       // an erased control keeps no drawing
  ASSERT_EQ(ops.size(), 2u);  // the fill up to 0 % draws nothing
  // The empty entry stands where the fill would be, so index 1 is the text and index 2 the
  // inversion.
  ops.insert(ops.begin(), WinDrawOp{});
  EXPECT_EQ(ops[1].kind, WinDrawOp::Kind::Text);
  EXPECT_EQ(ops[1].text, "37%");
  EXPECT_EQ(ops[1].x, (200 - 3 * WinTestDriver::kCharWidth) / 2);
  EXPECT_EQ(ops[1].y, (r.bottom - WinTestDriver::kCharHeight) / 2);
  EXPECT_EQ(ops[2].kind, WinDrawOp::Kind::Invert);
  EXPECT_EQ(ops[2].rect.right, 74);
  EXPECT_TRUE(driver().writeWindowPng(busy_, outputPath("busy_bar.png")));
}

TEST_F(GdiTest, ARedrawnBarDoesNotGrowItsRecord) {
  int last = 0;
  // Each step fills up to the previous percentage, which covers the old inversion and lets it drop
  // out of the record. After a hundred steps at most four operations may remain, the last one
  // inverting the full width of 200.
  for (int p = 1; p <= 100; ++p) {
    drawBar(last, p);
    last = p;
  }
  const std::vector<WinDrawOp>& ops = winSurface(area_);
  EXPECT_LE(ops.size(), 4u);
  EXPECT_EQ(ops.back().kind, WinDrawOp::Kind::Invert);
  EXPECT_EQ(ops.back().rect.right, 200);
}

// Each operation gets the next serial, also when fills drop what they
// cover; only an erase of the control's record counts as its rewrite.
TEST_F(GdiTest, SerialsGrowAndOnlyAnEraseRewritesTheRecord) {
  const std::uint32_t before = winSurfaceRewrites(area_);
  HDC dc = GetDC(area_);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  const RECT box{10, 2, 20, 12};
  FillRect(dc, &box, brush);
  InvertRect(dc, &box);
  TextOut(dc, 30, 2, "M", 1);
  Pie(dc, 100, 0, 120, 20, 120, 10, 110, 0);
  // The four operations so far end with the pie, so the two fills below must get this serial plus
  // one and plus two, although they remove three older entries. What stays is the pie and both
  // fills.
  const std::uint32_t last = winSurface(area_).back().serial;
  const RECT text{30, 0, 60, 20};
  FillRect(dc, &text, brush);  // drops the text
  FillRect(dc, &box, brush);   // drops the fill and the inversion
  ReleaseDC(area_, dc);
  DeleteObject(brush);
  EXPECT_EQ(winSurfaceRewrites(area_), before);
  const std::vector<WinDrawOp>& ops = winSurface(area_);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].kind, WinDrawOp::Kind::Pie);
  EXPECT_EQ(ops[1].serial, last + 1);
  EXPECT_EQ(ops[2].serial, last + 2);
  // InvalidateRect just marks the area; the erase happens when the pump lets the control paint.
  // That empties the record and raises the rewrite count by one.
  InvalidateRect(area_, nullptr, TRUE);
  winTestPump();
  EXPECT_TRUE(winSurface(area_).empty());
  EXPECT_EQ(winSurfaceRewrites(area_), before + 1);
}

TEST_F(GdiTest, PieWedgesWithTheirBrushAndRadii) {
  HDC dc = GetDC(area_);
  RECT r{0, 0, 100, 100};
  int rx = 50, ry = 50;
  // Turns a percentage into a point on the rim, counterclockwise from the right. The sine is
  // subtracted because y grows downwards, and the casts cut towards zero: 0 gives (100, 50), 30
  // gives (35, 3).
  auto rim = [&](double v) {
    double a = v * 6.2831854 * 0.01;
    return POINT{r.left + rx + static_cast<int>(std::cos(a) * rx), r.top + ry - static_cast<int>(std::sin(a) * ry)};
  };
  // The modulo keeps the value within the 24 bits of an RGB colour; this one is smaller already,
  // so the record shows it unchanged.
  HBRUSH first = CreateSolidBrush(1648437u % (1u << 24));
  HGDIOBJ before = SelectObject(dc, first);
  POINT a = rim(0), b = rim(30);
  Pie(dc, r.left, r.top, r.right, r.bottom, a.x, a.y, b.x, b.y);
  EXPECT_FALSE(DeleteObject(first));  // still selected
  // Putting the former brush back releases this one; until then DeleteObject refuses it, and the
  // leak count in TearDown would fail.
  SelectObject(dc, before);
  EXPECT_TRUE(DeleteObject(first));
  HBRUSH second = CreateSolidBrush(3296874u % (1u << 24));
  before = SelectObject(dc, second);
  // This wedge of half a percent is drawn as two radii from the centre. MoveTo records nothing, so
  // the pie and two lines make three operations.
  POINT c = rim(30.5);
  MoveTo(dc, 50, 50);
  LineTo(dc, b.x, b.y);
  MoveTo(dc, 50, 50);
  LineTo(dc, c.x, c.y);
  SelectObject(dc, before);
  DeleteObject(second);
  ReleaseDC(area_, dc);
  std::vector<WinDrawOp> ops = drawn();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].kind, WinDrawOp::Kind::Pie);
  EXPECT_EQ(ops[0].color, 1648437u);
  EXPECT_EQ(ops[0].from.x, 100);
  EXPECT_EQ(ops[0].from.y, 50);
  EXPECT_EQ(ops[0].to.x, b.x);
  EXPECT_EQ(ops[1].kind, WinDrawOp::Kind::Line);
  EXPECT_EQ(ops[1].from.x, 50);
  EXPECT_EQ(ops[2].to.x, c.x);
  EXPECT_TRUE(driver().writeWindowPng(busy_, outputPath("busy_pie.png")));
}

TEST_F(GdiTest, PaintWithEraseStartsTheRecordAnew) {
  drawBar(0, 50);
  InvalidateRect(area_, nullptr, TRUE);
  winTestPump();
  EXPECT_TRUE(winSurface(area_).empty());
}

TEST_F(GdiTest, ClippedOpaqueTextFillsItsRectangle) {
  HDC dc = GetDC(area_);
  SetBkColor(dc, RGB(255, 255, 255));
  RECT line{40, 0, 100, 16};
  // The opaque flag fills the rectangle before the text is drawn, hence two operations. The text
  // keeps its full width of 15 characters in rect, while clip holds the limit of 100.
  ExtTextOut(dc, 40, 0, ETO_CLIPPED | ETO_OPAQUE, &line, "C:\\VERYLONGNAME", 15, nullptr);
  ReleaseDC(area_, dc);
  std::vector<WinDrawOp> ops = drawn();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].kind, WinDrawOp::Kind::Fill);
  EXPECT_EQ(ops[0].rect.right, 100);
  EXPECT_TRUE(ops[1].clipped);
  EXPECT_EQ(ops[1].clip.right, 100);
  EXPECT_EQ(ops[1].rect.right, 40 + 15 * WinTestDriver::kCharWidth);
}

TEST_F(GdiTest, EraseMessageGoesToTheWindowOnBeginPaint) {
  InvalidateRect(busy_, nullptr, TRUE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(busy_, &ps);
  EXPECT_NE(dc, 0);
  // BeginPaint sends WM_ERASEBKGND, and a handled erase clears fErase. EndPaint validates the
  // window, so no WM_PAINT is left to find below.
  EXPECT_FALSE(ps.fErase);  // the default procedure erased it
  EndPaint(busy_, &ps);
  MSG msg;
  winTestPump();
  EXPECT_FALSE(PeekMessage(&msg, busy_, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// What the default procedure erases with, as Windows 3.0 does it: the class
// brush; without one the window colour for a dialog, nothing for a window of
// its own class (its WM_PAINT sees fErase), and the desktop under an icon.
TEST_F(GdiTest, TheDefaultEraseFollowsTheClassBrushTheKindAndTheIcon) {
  // The brush must outlive the loop because the registered class refers to it, and it must be
  // deleted before TearDown counts the objects.
  const HBRUSH solid = CreateSolidBrush(RGB(1, 2, 3));
  const HICON icon = LoadIcon(instance(), "AppIcon");
  struct Case {
    const char* name;
    HBRUSH brush;
    HICON icon;
    bool minimized;
    bool erased;
    COLORREF color;
  };
  // A class brush may be a system colour index plus one; the offset keeps colour 0 distinct from
  // no brush. The icon case has no brush either, so its colour can come from the desktop alone.
  const Case cases[] = {
      {"no brush", 0, 0, false, false, 0},
      {"system colour brush", static_cast<HBRUSH>(COLOR_BTNFACE + 1), 0, false, true, GetSysColor(COLOR_BTNFACE)},
      {"solid brush", solid, 0, false, true, RGB(1, 2, 3)},
      {"icon on the desktop", 0, icon, true, true, GetSysColor(COLOR_BACKGROUND)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The brush and icon belong to the class, so each case registers a class under its own name.
    const std::string className = std::string("Erase ") + c.name;
    ASSERT_TRUE(registerTestClass(className.c_str(), &DefWindowProc, c.icon, c.brush));
    const HWND w = CreateWindow(className.c_str(), c.name, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 100, 60, 0, 0,
                                instance(), nullptr);
    ASSERT_NE(w, 0);
    // The window must be an icon before it is invalidated, so that the paint below finds it
    // minimized.
    if (c.minimized) ShowWindow(w, SW_SHOWMINNOACTIVE);
    InvalidateRect(w, nullptr, TRUE);
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    // The flag is the inverse of the expectation: TRUE tells the program that the background is
    // still to be erased.
    EXPECT_EQ(ps.fErase, c.erased ? FALSE : TRUE);
    const std::vector<WinDrawOp>& ops = winSurface(w);
    if (c.erased) {
      ASSERT_EQ(ops.size(), 1u);
      EXPECT_EQ(ops[0].kind, WinDrawOp::Kind::Fill);
      EXPECT_EQ(ops[0].color, c.color);
    } else {
      EXPECT_TRUE(ops.empty());
    }
    // The window goes after the checks, since ops refers to its record.
    DestroyWindow(w);
  }
  DeleteObject(solid);

  // A dialog: the window colour, the dialog manager's.
  InvalidateRect(busy_, nullptr, TRUE);
  PAINTSTRUCT ps;
  BeginPaint(busy_, &ps);
  EndPaint(busy_, &ps);
  const std::vector<WinDrawOp>& ops = winSurface(busy_);
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops[0].kind, WinDrawOp::Kind::Fill);
  EXPECT_EQ(ops[0].color, GetSysColor(COLOR_WINDOW));
}

// Derives from WinTest directly, so there is no dialog and no leak check in TearDown; a test that
// cares about live contexts checks them itself.
class PrintTest : public WinTest {};

TEST_F(PrintTest, PagesWithTitleAndTabbedLines) {
  HDC dc = CreateDC("HPPCL", "HP LaserJet", "LPT1:", nullptr);
  ASSERT_NE(dc, 0);
  ASSERT_EQ(driver().printerRequests().size(), 1u);
  EXPECT_EQ(driver().printerRequests()[0].device, "HP LaserJet");
  const char* doc = "ZEKwin - Protocol";
  // The count 17 is the length of the title without its terminator. Escape answers a positive
  // value on success and a negative one on failure.
  ASSERT_GT(Escape(dc, STARTDOC, 17, doc, nullptr), 0);
  int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
  EXPECT_EQ(w, 2400);
  EXPECT_EQ(h, 3200);
  // "File missing!" has 13 characters, so starting it here makes it end at the right edge of the
  // page.
  int tab = 2400 - 13 * WinTestDriver::kPrinterCharWidth;  // room for "File missing!"
  int y = 0;
  for (int page = 0; page < 2; ++page) {
    DWORD ext = GetTextExtent(dc, "ZEKwin Info", 11);
    TextOut(dc, (w - LOWORD(ext)) / 2, 0, "ZEKwin Info", 11);
    y = 2 * HIWORD(ext);
    for (const char* line : {"<A:\\X.COM>\tFile missing!", "A:\\Y.EXE\tVirus!?"}) {
      // The return value holds the line height in its high word. A tab splits a line into two text
      // operations, so a page has one title and two lines of two: five.
      LONG r = TabbedTextOut(dc, 0, y, line, static_cast<int>(std::strlen(line)), 1, &tab, 0);
      y += HIWORD(r);
    }
    Escape(dc, NEWFRAME, 0, nullptr, nullptr);
  }
  ASSERT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
  DeleteDC(dc);
  ASSERT_EQ(driver().printedDocuments().size(), 1u);
  const WinPrintJob& job = driver().printedDocuments()[0];
  EXPECT_EQ(job.document, "ZEKwin - Protocol");
  ASSERT_EQ(job.pages.size(), 2u);  // no empty page after the last NEWFRAME
  const std::vector<WinDrawOp>& ops = job.pages[0].ops;
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[0].text, "ZEKwin Info");
  EXPECT_EQ(ops[0].x, (2400 - 11 * WinTestDriver::kPrinterCharWidth) / 2);
  EXPECT_EQ(ops[1].text, "<A:\\X.COM>");
  EXPECT_EQ(ops[2].text, "File missing!");
  EXPECT_EQ(ops[2].x, tab);
  EXPECT_EQ(ops[4].x, tab);
  // Index 3 starts the second line: two heights down to the first line, then one more.
  EXPECT_EQ(ops[3].y, 2 * WinTestDriver::kPrinterCharHeight + WinTestDriver::kPrinterCharHeight);
  EXPECT_TRUE(driver().writePagePng(job, 0, outputPath("printed_page.png")));
}

TEST_F(PrintTest, NoPrinterAndFailedStartAndAbort) {
  driver().setPrinter(false);
  EXPECT_EQ(CreateDC("", "", "", nullptr), 0);
  driver().setPrinter(true);
  driver().failStartDocument(true);
  HDC dc = CreateDC("", "PDF", "OUT.PDF", nullptr);
  ASSERT_NE(dc, 0);
  // A refused start leaves the context usable, and the next STARTDOC on it succeeds.
  EXPECT_LT(Escape(dc, STARTDOC, 4, "Test", nullptr), 0);
  driver().failStartDocument(false);
  ASSERT_GT(Escape(dc, STARTDOC, 4, "Test", nullptr), 0);
  TextOut(dc, 0, 0, "x", 1);
  EXPECT_GT(Escape(dc, ABORTDOC, 0, nullptr, nullptr), 0);
  // The abort ended the document, so there is none left to finish.
  EXPECT_LT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
  ASSERT_GT(Escape(dc, STARTDOC, 4, "Test", nullptr), 0);
  DeleteDC(dc);  // a job still running is dropped
  // ABORTDOC and the DeleteDC during a job count one each; the refused start does not count.
  EXPECT_EQ(driver().abortedDocuments().size(), 2u);
  EXPECT_TRUE(driver().printedDocuments().empty());
  EXPECT_EQ(winLiveDeviceContexts(), 0);
}

TEST_F(PrintTest, AJobWithoutLinesHasNoPages) {
  HDC dc = CreateDC("", "P", "LPT1:", nullptr);
  Escape(dc, STARTDOC, 1, "x", nullptr);
  Escape(dc, ENDDOC, 0, nullptr, nullptr);
  DeleteDC(dc);
  ASSERT_EQ(driver().printedDocuments().size(), 1u);
  // ENDDOC still delivers the document, but a page exists only once something is drawn or a frame
  // ended.
  EXPECT_TRUE(driver().printedDocuments()[0].pages.empty());
}

}  // namespace
