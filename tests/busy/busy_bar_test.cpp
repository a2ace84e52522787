// The bar of BUSY: what it draws at a percentage, what it leaves alone, the
// path line above it, and the start of the next entry.
#include <cstdint>

#include "busy_fixture.h"

namespace {

constexpr int kCharWidth = WinTestDriver::kCharWidth;
constexpr int kCharHeight = WinTestDriver::kCharHeight;

TEST_F(BusyTest, BarAt37IsTheOldFillTheCentredTextAndTheInversion) {
  openSettled(false, "C:\\DOS\\FORMAT.COM", 20);
  WinWindowInfo info;
  winGetWindowInfo(shell.busyWindow, &info);
  EXPECT_EQ(info.text, "Torvane Package");
  EXPECT_EQ(controlText(kIdBusyText), "Load virus IDs...");
  RECT bar{};
  GetClientRect(chart(), &bar);
  ASSERT_TRUE(sameRect(busy.drawRect, bar)) << str(busy.drawRect);
  const int w = bar.right - bar.left, h = bar.bottom - bar.top;

  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 37, TRUE), 1);
  const std::vector<WinDrawOp> ops = chartOps();
  ASSERT_GE(ops.size(), 3u);
  const WinDrawOp& fill = ops[ops.size() - 3];
  const WinDrawOp& text = ops[ops.size() - 2];
  const WinDrawOp& invert = ops[ops.size() - 1];
  EXPECT_EQ(fill.kind, WinDrawOp::Kind::Fill);
  EXPECT_TRUE(sameRect(fill.rect, {0, 0, w * 20 / 100, h})) << str(fill.rect);
  EXPECT_EQ(fill.color, GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(text.kind, WinDrawOp::Kind::Text);
  EXPECT_EQ(text.text, "37%");
  EXPECT_EQ(text.x, (w - 3 * kCharWidth) / 2);
  EXPECT_EQ(text.y, (h - kCharHeight) / 2);
  EXPECT_EQ(text.color, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(text.bkColor, GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(invert.kind, WinDrawOp::Kind::Invert);
  EXPECT_TRUE(sameRect(invert.rect, {0, 0, w * 37 / 100, h})) << str(invert.rect);
  // The first drawing's inversion went under the fill: one inversion left.
  EXPECT_EQ(opsOfKind(ops, WinDrawOp::Kind::Invert).size(), 1u);

  // A smaller percentage draws nothing, and the bar stays at 37; no device
  // context is even taken.
  const int drawings = driver().surfaceChanges();
  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 36, TRUE), 1);
  EXPECT_EQ(chartOps().size(), ops.size());
  EXPECT_EQ(busy.lastPercent, 37);
  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 37, TRUE), 1);
  EXPECT_EQ(chartOps().size(), ops.size());
  EXPECT_EQ(driver().surfaceChanges(), drawings);

  EXPECT_TRUE(driver().writeWindowPng(shell.busyWindow, screenshot("headless_busy_bar.png")));
  endOfRun(FALSE);
}

TEST_F(BusyTest, TheNextEntryStartsTheBarAgainAfterAFinishedOne) {
  startWith(false);
  startRunDisplay("C:\\");
  ASSERT_EQ(progressCallback("C:\\A.COM", 50, 100), 1);
  ASSERT_EQ(progressCallback(nullptr, 1, 1), 1);  // the first entry's end: 100 %
  EXPECT_EQ(busy.lastPercent, 100);
  // Between entries the runs reset the display; the next entry starts again.
  resetPieDisplay();
  startRunDisplay("D:\\");
  EXPECT_EQ(busy.lastPercent, 0);
  ASSERT_EQ(progressCallback("D:\\B.COM", 5, 100), 1);
  ASSERT_EQ(progressCallback("D:\\B.COM", 6, 100), 1);
  expectBarAt(6);
  endOfRun(FALSE);
}

TEST_F(BusyTest, StartingARunsDisplayAloneStartsTheBarAgain) {
  startWith(false);
  startRunDisplay("C:\\");
  ASSERT_EQ(progressCallback("C:\\A.COM", 1, 1), 1);
  ASSERT_EQ(progressCallback("C:\\A.COM", 1, 2), 1);
  ASSERT_EQ(progressCallback(nullptr, 1, 1), 1);
  // Without the reset between entries the second entry is drawn all the same.
  startRunDisplay("D:\\");
  ASSERT_EQ(progressCallback("D:\\B.COM", 3, 100), 1);
  expectBarAt(3);
  endOfRun(FALSE);
}

TEST_F(BusyTest, AnUpdatesWritingPassAfterItsTotalIsDrawnAgainFromTheStart) {
  static std::int64_t now = 0;
  setProgressClock([] { return now += 10; });
  startWith(false);
  startRunDisplay("D:\\");
  // The counting walk (no total yet; long enough for the window), then the
  // records: the directories at the total itself (100 %), the files from the
  // total on (1 % and up).
  for (std::int32_t counted = 1; counted <= 200; ++counted) ASSERT_EQ(progressCallback("D:\\A\\X.H", counted, 0), 1);
  ASSERT_NE(shell.busyWindow, 0);
  ASSERT_EQ(progressCallback("D:\\", 200, 200), 1);
  ASSERT_EQ(progressCallback("D:\\A", 200, 200), 1);
  EXPECT_EQ(busy.lastPercent, 100);
  ASSERT_EQ(progressCallback("D:\\A\\X.H", 202, 200), 1);
  ASSERT_EQ(progressCallback("D:\\A\\Y.H", 206, 200), 1);
  expectBarAt(3);
  endOfRun(FALSE);
}

TEST_F(BusyTest, PathLineShowsMainMemoryForATextWithoutADriveAndIsSetOnlyWhenItChanges) {
  startWith(false);
  ASSERT_EQ(busyUpdate("Arbeitsspeicher ..", 10, TRUE), 1);
  EXPECT_EQ(controlText(kIdBusyPath), "Checking main memory");
  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 11, TRUE), 1);
  EXPECT_EQ(controlText(kIdBusyPath), "C:\\DOS\\FORMAT.COM");
  winTestPump();
  const int changes = driver().windowChanges();
  ASSERT_EQ(busyUpdate("C:\\DOS\\FORMAT.COM", 11, FALSE), 1);
  EXPECT_EQ(driver().windowChanges(), changes);
  ASSERT_EQ(busyUpdate("C:\\DOS\\EDIT.COM", 11, FALSE), 1);
  EXPECT_GT(driver().windowChanges(), changes);
  EXPECT_EQ(controlText(kIdBusyPath), "C:\\DOS\\EDIT.COM");
  // No text leaves the line as it is.
  ASSERT_EQ(busyUpdate(nullptr, 12, TRUE), 1);
  EXPECT_EQ(controlText(kIdBusyPath), "C:\\DOS\\EDIT.COM");
  endOfRun(FALSE);
}

TEST_F(BusyTest, AFirstReportAtAHundredPercentMakesNoWindow) {
  startWith(false);
  const int objects = winLiveGdiObjects();
  startRunDisplay("C:\\");
  EXPECT_EQ(progressCallback("C:\\A.COM", 1, 1), 1);
  EXPECT_EQ(progressCallback("C:\\A.COM", 200, 100), 1);  // the end of an update counts twice
  EXPECT_EQ(progressCallback(nullptr, 1, 1), 1);
  EXPECT_EQ(shell.busyWindow, 0);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
  EXPECT_EQ(winLiveGdiObjects(), objects);
}

TEST_F(BusyTest, PercentagesOfLargeControlFilesKeepTheirValue) {
  struct Case {
    std::int32_t done, total;
    std::int16_t percent;
  };
  // Below 21,474,836 the 32-bit rule and the 64-bit one agree; above, the
  // product no longer fits 32 bits.
  for (const Case& c : {Case{21474836, 21474836, 100}, Case{21474835, 42949671, 49}, Case{30000000, 60000000, 50},
                        Case{2000000000, 2000000000, 100}, Case{1500000000, 1000000000, 50}, Case{1, 3, 33},
                        Case{150, 100, 50}, Case{0, 0, 0}})
    EXPECT_EQ(progressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
  // Around the edge of the 32-bit product, with either sign, the percentage
  // is the 64-bit one.
  const std::int32_t edge = INT32_MAX / 100;
  for (const std::int32_t done : {edge - 1, edge, edge + 1, -edge, -edge - 1, INT32_MAX, INT32_MIN})
    for (const std::int32_t total : {1, 7, -3, 1000003, edge + 1, INT32_MAX}) {
      auto percent = static_cast<std::int16_t>(static_cast<std::int64_t>(done) * 100 / total);
      if (percent > 100) percent = static_cast<std::int16_t>(percent - 100);
      EXPECT_EQ(progressPercent(done, total), percent) << done << "/" << total;
    }
}

}  // namespace
