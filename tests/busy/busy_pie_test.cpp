// The pie of BIGBUSY: the group keys and segments, the recorded drawing of
// the wedges, the radii of a small growth, the legend, and the layout of
// the sizable window.
#include <cmath>
#include <cstring>

#include "busy_fixture.h"

namespace {

constexpr int kCharWidth = WinTestDriver::kCharWidth;
constexpr int kCharHeight = WinTestDriver::kCharHeight;

TEST(PieGroupKey, NamesTheDirectoryTheRootsFilesOrTheTextsStart) {
  struct Case {
    const char* path;
    const char* key;
    bool rootFiles;
  };
  for (const Case& c : {Case{"C:\\COMMAND.COM", "C:\\*.*", true}, Case{"C:\\DOS\\FORMAT.COM", "C:\\DOS", false},
                        Case{"C:\\DOS\\SUB\\X.EXE", "C:\\DOS", false}, Case{"D:\\", "D:\\*.*", true},
                        Case{"C:", "C:\\*.*", true}, Case{"RAM", "RAM", false}, Case{"ABC\\DEF", "ABC", false},
                        // The name holds 15 characters: longer keys are cut.
                        Case{"C:\\VERYLONGNAMEOFADIRECTORY\\F", "C:\\VERYLONGNAME", false},
                        Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNO", false}}) {
    char key[kPieNameSize];
    std::memset(key, 'x', sizeof key);
    bool rootFiles = !c.rootFiles;
    pieGroupKey(c.path, key, &rootFiles);
    EXPECT_STREQ(key, c.key) << c.path;
    EXPECT_EQ(rootFiles, c.rootFiles) << c.path;
  }
}

TEST(PieColours, FollowTheSegmentsSerialNumber) {
  EXPECT_EQ(pieSegmentColour(1), 1648437u);
  EXPECT_EQ(pieSegmentColour(2), 3296874u);
  EXPECT_EQ(pieSegmentColour(11), (11u * 1648437u) % (1u << 24));
  EXPECT_EQ(pieSegmentColour(32767), static_cast<COLORREF>((32767ull * 1648437ull) % (1ull << 24)));
}

TEST(PieRim, PointsRunCounterClockwiseFromTheRight) {
  const RECT r{10, 20, 162, 172};  // rx = ry = 76
  struct Case {
    std::int16_t value;
    POINT point;
  };
  // The angle's factor is a little above two pi: at the axes the points
  // come out a pixel inside the rim, cut toward the centre.
  for (const Case& c :
       {Case{0, {162, 96}}, Case{25, {86, 21}}, Case{50, {11, 96}}, Case{75, {86, 171}}, Case{100, {161, 96}}}) {
    const POINT p = pieRimPoint(r, c.value);
    EXPECT_EQ(p.x, c.point.x) << c.value;
    EXPECT_EQ(p.y, c.point.y) << c.value;
  }
  // Off the axes the point is cut toward the centre.
  const POINT p = pieRimPoint(r, 10);
  EXPECT_EQ(p.x, 86 + static_cast<int>(std::trunc(std::cos(0.62831854) * 76)));
  EXPECT_EQ(p.y, 96 - static_cast<int>(std::trunc(std::sin(0.62831854) * 76)));
}

TEST_F(BusyTest, SegmentsGrowOnlyAtTheEndAndAskForTheLegendWhenTheyGainAWidth) {
  EXPECT_TRUE(addPieProgress("C:\\COMMAND.COM", 10));      // a new segment
  EXPECT_TRUE(addPieProgress("C:\\DOS\\FORMAT.COM", 10));  // new, with no width yet
  EXPECT_TRUE(addPieProgress("C:\\DOS\\EDIT.COM", 20));    // it gains its width
  EXPECT_FALSE(addPieProgress("C:\\DOS\\EDIT.COM", 30));
  pie.tail->dirty = 0;
  pie.anyDirty = false;
  EXPECT_FALSE(addPieProgress("C:\\DOS\\EDIT.COM", 30));  // no change, nothing to draw
  EXPECT_FALSE(pie.anyDirty);
  // A path of an earlier group moves the last segment on.
  EXPECT_FALSE(addPieProgress("C:\\AUTOEXEC.BAT", 35));
  ASSERT_EQ(pie.count, 2);
  EXPECT_STREQ(pie.head->name, "C:\\*.*");
  EXPECT_EQ(pie.head->rootFiles, 1);
  EXPECT_EQ(pie.head->value, 10);
  EXPECT_EQ(pie.head->id, 1);
  EXPECT_STREQ(pie.tail->name, "C:\\DOS");
  EXPECT_EQ(pie.tail->value, 35);
  EXPECT_EQ(pie.tail->id, 2);
  EXPECT_TRUE(pie.anyDirty);
  // Long names are cut to the segment's name; their groups still match.
  EXPECT_TRUE(addPieProgress("C:\\ABCDEFGHIJKLMNOPQ\\X", 40));
  EXPECT_FALSE(addPieProgress("C:\\ABCDEFGHIJKLMNOPQ\\Y", 45));
  EXPECT_EQ(pie.count, 3);
  EXPECT_STREQ(pie.tail->name, "C:\\ABCDEFGHIJKL");
  const std::size_t blocks = kernelLiveBlocks();
  resetPie();
  EXPECT_EQ(pie.head, nullptr);
  EXPECT_EQ(pie.count, 0);
  EXPECT_EQ(kernelLiveBlocks(), blocks - 3);
}

TEST_F(BusyTest, ASegmentWithoutMemoryIsLeftOut) {
  kernelFailAllocations(1);
  EXPECT_FALSE(addPieProgress("C:\\DOS\\X", 10));
  EXPECT_EQ(pie.count, 0);
  EXPECT_TRUE(addPieProgress("C:\\DOS\\X", 11));
  EXPECT_EQ(pie.count, 1);
  EXPECT_EQ(pie.head->id, 1);
  resetPie();
}

TEST_F(BusyTest, PieOfTwoSegmentsIsDrawnIncrementallyWithItsLegend) {
  openSettled(true, "C:\\COMMAND.COM", 25);
  const int objects = winLiveGdiObjects();  // the pie keeps no brush between drawings
  // The default size: the pie as high as it is wide, the legend beside it.
  const RECT pieRect = busy.drawRect;
  EXPECT_EQ(pieRect.right - pieRect.left, pieRect.bottom - pieRect.top) << str(pieRect);
  EXPECT_EQ(busy.legendRect.left, pieRect.right);
  const RECT l = busy.legendRect;
  std::vector<WinDrawOp> pies = opsOfKind(chartOps(), WinDrawOp::Kind::Pie);
  ASSERT_EQ(pies.size(), 1u);
  EXPECT_TRUE(sameRect(pies[0].rect, pieRect));
  EXPECT_EQ(pies[0].from.x, pieRect.right);
  EXPECT_EQ(pies[0].from.y, pieRect.bottom / 2);
  EXPECT_EQ(pies[0].to.x, pieRect.right / 2);  // 25 %: the top of the rim
  EXPECT_EQ(pies[0].to.y, 1);
  EXPECT_EQ(pies[0].color, 1648437u);

  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 50, TRUE), 1);
  pies = opsOfKind(chartOps(), WinDrawOp::Kind::Pie);
  ASSERT_EQ(pies.size(), 2u);  // only the new segment was drawn
  EXPECT_EQ(pies[1].from.x, pieRect.right / 2);
  EXPECT_EQ(pies[1].from.y, 1);
  EXPECT_EQ(pies[1].to.x, 1);  // 50 %: the left of the rim
  EXPECT_EQ(pies[1].to.y, pieRect.bottom / 2);
  EXPECT_EQ(pies[1].color, 3296874u);

  // A third group at the same percentage has no width: two radii, and the
  // legend leaves it out.
  ASSERT_EQ(busyUpdate("C:\\UTIL\\LIST.COM", 50, TRUE), 1);
  EXPECT_EQ(opsOfKind(chartOps(), WinDrawOp::Kind::Pie).size(), 2u);
  const std::vector<WinDrawOp> lines = opsOfKind(chartOps(), WinDrawOp::Kind::Line);
  ASSERT_EQ(lines.size(), 2u);
  const POINT centre{pieRect.right / 2, pieRect.bottom / 2};
  for (const WinDrawOp& line : lines) {
    EXPECT_EQ(line.from.x, centre.x);
    EXPECT_EQ(line.from.y, centre.y);
    EXPECT_EQ(line.to.x, 1);
    EXPECT_EQ(line.to.y, centre.y);
  }
  std::vector<WinDrawOp> texts = opsOfKind(chartOps(), WinDrawOp::Kind::Text);
  ASSERT_EQ(texts.size(), 2u);
  const int m = kCharWidth;
  const char* names[] = {"C:\\*.*", "C:\\DOS"};
  const COLORREF colours[] = {1648437u, 3296874u};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    const WinDrawOp& text = texts[static_cast<std::size_t>(i)];
    EXPECT_EQ(text.text, names[i]);
    EXPECT_EQ(text.x, l.left + 2 * m);
    EXPECT_EQ(text.y, l.top + i * kCharHeight);
    EXPECT_TRUE(text.clipped);
    EXPECT_TRUE(sameRect(text.clip, {l.left + 2 * m, i * kCharHeight, l.right, (i + 1) * kCharHeight}))
        << str(text.clip);
    bool opaque = false, box = false;
    for (const WinDrawOp& op : chartOps()) {
      if (op.kind != WinDrawOp::Kind::Fill) continue;
      if (sameRect(op.rect, text.clip) && op.color == GetSysColor(COLOR_WINDOW)) opaque = true;
      if (sameRect(op.rect, {l.left + m / 2, i * kCharHeight, l.left + m / 2 + m, (i + 1) * kCharHeight}) &&
          op.color == colours[i])
        box = true;
    }
    EXPECT_TRUE(opaque);
    EXPECT_TRUE(box);
  }

  // The last segment grows: it alone is drawn again, from its start.
  ASSERT_EQ(busyUpdate("C:\\UTIL\\LIST.COM", 60, TRUE), 1);
  pies = opsOfKind(chartOps(), WinDrawOp::Kind::Pie);
  ASSERT_EQ(pies.size(), 3u);
  EXPECT_EQ(pies[2].from.x, 1);
  EXPECT_EQ(pies[2].from.y, centre.y);
  EXPECT_EQ(pies[2].color, pieSegmentColour(3));
  texts = opsOfKind(chartOps(), WinDrawOp::Kind::Text);
  EXPECT_EQ(texts.back().text, "C:\\UTIL");  // now it has a width: in the legend

  // A repaint draws everything again at the next update.
  winTestPump();
  EXPECT_EQ(busy.lastPercent, 60);
  InvalidateRect(shell.busyWindow, nullptr, TRUE);
  InvalidateRect(chart(), nullptr, TRUE);
  winTestPump();
  EXPECT_EQ(busy.lastPercent, 0);
  EXPECT_TRUE(opsOfKind(chartOps(), WinDrawOp::Kind::Pie).empty());
  ASSERT_EQ(busyUpdate("C:\\UTIL\\LIST.COM", 60, FALSE), 1);
  EXPECT_EQ(opsOfKind(chartOps(), WinDrawOp::Kind::Pie).size(), 3u);
  EXPECT_EQ(opsOfKind(chartOps(), WinDrawOp::Kind::Text).size(), 3u);
  // A percentage that moves no segment takes no device context.
  const int drawings = driver().surfaceChanges();
  ASSERT_EQ(busyUpdate(nullptr, 61, TRUE), 1);
  EXPECT_EQ(driver().surfaceChanges(), drawings);
  EXPECT_EQ(busy.lastPercent, 61);

  EXPECT_TRUE(driver().writeWindowPng(shell.busyWindow, screenshot("headless_busy_pie.png")));
  const std::size_t blocks = kernelLiveBlocks();
  endOfRun(FALSE);
  EXPECT_EQ(kernelLiveBlocks(), blocks - 3);
  EXPECT_EQ(winLiveGdiObjects(), objects);
  EXPECT_EQ(winLiveDeviceContexts(), 0);
}

TEST_F(BusyTest, APieDrawnAnewStartsOnAnEmptyChart) {
  openSettled(true, "D:\\", 50);
  ASSERT_EQ(busyUpdate("D:\\", 100, TRUE), 1);                        // an update's directories at its total
  ASSERT_EQ(opsOfKind(chartOps(), WinDrawOp::Kind::Pie).size(), 2u);  // to 50, then the segment again to 100
  // Its files from 1 % on: a new pass with a pie of its own; the full
  // circle and the legend of before go.
  ASSERT_EQ(busyUpdate("D:\\A\\X.H", 4, TRUE), 1);
  const std::vector<WinDrawOp> pies = opsOfKind(chartOps(), WinDrawOp::Kind::Pie);
  ASSERT_EQ(pies.size(), 1u);
  EXPECT_EQ(str(pies[0].from), str(pieRimPoint(busy.drawRect, 0)));
  EXPECT_EQ(str(pies[0].to), str(pieRimPoint(busy.drawRect, 4)));
  EXPECT_EQ(pies[0].color, pieSegmentColour(1));
  const std::vector<WinDrawOp> fills = opsOfKind(chartOps(), WinDrawOp::Kind::Fill);
  ASSERT_GE(fills.size(), 2u);
  EXPECT_TRUE(sameRect(fills[0].rect, busy.drawRect));
  EXPECT_EQ(fills[0].color, GetSysColor(COLOR_WINDOW));
  EXPECT_TRUE(sameRect(fills[1].rect, busy.legendRect));
  const std::vector<WinDrawOp> texts = opsOfKind(chartOps(), WinDrawOp::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "D:\\A");
  EXPECT_EQ(pie.count, 1);
  endOfRun(FALSE);
}

TEST_F(BusyTest, SmallGrowthIsTwoRadiiAndAWholeCircleIsAWedge) {
  startWith(true);
  ASSERT_EQ(busyUpdate("C:\\A\\X", 1, TRUE), 1);
  const HWND target = chart();
  const RECT small{0, 0, 40, 40};  // 1 % is about a pixel and a quarter on this rim
  const std::size_t before = chartOps().size();
  HDC dc = GetDC(target);
  drawPie(dc, small, false);
  ReleaseDC(target, dc);
  std::vector<WinDrawOp> added(chartOps().begin() + static_cast<std::ptrdiff_t>(before), chartOps().end());
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].kind, WinDrawOp::Kind::Line);
  EXPECT_EQ(str(added[0].from), "(20,20)");
  EXPECT_EQ(str(added[0].to), "(40,20)");
  EXPECT_EQ(added[1].kind, WinDrawOp::Kind::Line);
  EXPECT_EQ(str(added[1].to), str(pieRimPoint(small, 1)));

  // One segment round the whole circle ends where it began: still a wedge.
  resetPie();
  addPieProgress("C:\\A\\X", 100);
  const std::size_t before2 = chartOps().size();
  dc = GetDC(target);
  drawPie(dc, small, false);
  ReleaseDC(target, dc);
  added.assign(chartOps().begin() + static_cast<std::ptrdiff_t>(before2), chartOps().end());
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].kind, WinDrawOp::Kind::Pie);
  EXPECT_EQ(winLiveDeviceContexts(), 0);
  endOfRun(FALSE);
}

TEST_F(BusyTest, BigBusyLaysOutItsChartLegendAndCancelByItsSize) {
  startWith(true);
  ASSERT_EQ(busyUpdate("C:\\A\\X", 10, TRUE), 1);
  const HWND busyWindow = shell.busyWindow;
  const HWND cancel = GetDlgItem(busyWindow, IDCANCEL);
  const LONG units = GetDialogBaseUnits();
  const int bx = LOWORD(units), by = HIWORD(units);
  RECT button = rectOf(cancel);
  const int bw = button.right - button.left, bh = button.bottom - button.top;
  RECT outer{}, client{};
  GetWindowRect(busyWindow, &outer);
  GetClientRect(busyWindow, &client);
  const int frameX = (outer.right - outer.left) - client.right;
  const int frameY = (outer.bottom - outer.top) - client.bottom;

  struct Case {
    int cx, cy;
    int legend;  // -1: the small window
  };
  const int eighty = 20 * bx;
  for (const Case& c : {Case{320, 264, 280 - 152}, Case{600, 200, eighty}, Case{180, 300, 0}, Case{300, 400, 0},
                        Case{5 * bx, 300, -1}, Case{300, 4 * bh, -1}, Case{5 * bx + 1, 4 * bh + 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
    winUserResize(busyWindow, c.cx + frameX, c.cy + frameY);
    winTestPump();
    GetClientRect(busyWindow, &client);
    ASSERT_EQ(client.right, c.cx);
    ASSERT_EQ(client.bottom, c.cy);
    const RECT chartRect = rectOf(chart());
    button = rectOf(cancel);
    EXPECT_EQ(busy.lastPercent, 0);
    if (c.legend < 0) {
      EXPECT_EQ(button.left, c.cx);
      EXPECT_EQ(button.top, c.cy);
      EXPECT_TRUE(sameRect(chartRect, {0, 0, c.cx, c.cy})) << str(chartRect);
      EXPECT_TRUE(sameRect(busy.drawRect, {0, 0, c.cx, c.cy})) << str(busy.drawRect);
      EXPECT_EQ(busy.legendRect.right - busy.legendRect.left, 0);
      continue;
    }
    EXPECT_EQ(button.left, (c.cx - bw) / 2);
    EXPECT_EQ(button.top, c.cy - 3 * bh / 2);
    const int w = c.cx - 5 * bx, h = c.cy - 4 * bh;
    EXPECT_TRUE(sameRect(chartRect, {10 * bx / 4, 26 * by / 8, 10 * bx / 4 + w, 26 * by / 8 + h})) << str(chartRect);
    EXPECT_TRUE(sameRect(busy.drawRect, {0, 0, w - c.legend, h})) << str(busy.drawRect);
    EXPECT_TRUE(sameRect(busy.legendRect, {w - c.legend, 0, w, h})) << str(busy.legendRect);
  }
  endOfRun(FALSE);
}

TEST_F(BusyTest, TheSmallWindowShowsOnlyThePie) {
  startWith(true);
  ASSERT_EQ(busyUpdate("C:\\COMMAND.COM", 30, TRUE), 1);
  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 70, TRUE), 1);
  RECT outer{}, client{};
  GetWindowRect(shell.busyWindow, &outer);
  GetClientRect(shell.busyWindow, &client);
  winUserResize(shell.busyWindow, (outer.right - outer.left) - client.right + 200,
                (outer.bottom - outer.top) - client.bottom + 60);
  winTestPump();
  const std::size_t before = chartOps().size();
  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 71, TRUE), 1);
  const std::vector<WinDrawOp> added(chartOps().begin() + static_cast<std::ptrdiff_t>(before), chartOps().end());
  const std::vector<WinDrawOp> pies = opsOfKind(added, WinDrawOp::Kind::Pie);
  ASSERT_EQ(pies.size(), 2u);
  EXPECT_TRUE(sameRect(pies[0].rect, {0, 0, 200, 60}));
  EXPECT_TRUE(sameRect(pies[1].rect, {0, 0, 200, 60}));
  EXPECT_TRUE(opsOfKind(added, WinDrawOp::Kind::Text).empty());
  EXPECT_TRUE(driver().writeWindowPng(shell.busyWindow, screenshot("headless_busy_pie_small.png")));
  endOfRun(FALSE);
}

}  // namespace
