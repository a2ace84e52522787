// The driver's rendering of the layer's recorded drawing: fills, pie wedges
// counter-clockwise from the start radial, inversion, lines, text with its
// opaque background and clip, and icons. A picture of the test drawing goes
// to the screenshots folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "qt_surface_painter.h"
#include "qt_test_display.h"
#include "windrv.h"

namespace {

WinDrawOp fill(RECT rect, COLORREF color) {
  WinDrawOp op;
  op.kind = WinDrawOp::Kind::Fill;
  op.rect = rect;
  op.color = color;
  return op;
}

// A 100 x 100 pie of the circle centred at (50, 50), radius 40.
WinDrawOp pie(POINT from, POINT to, COLORREF color) {
  WinDrawOp op;
  op.kind = WinDrawOp::Kind::Pie;
  op.rect = {10, 10, 90, 90};
  op.from = from;
  op.to = to;
  op.color = color;
  return op;
}

QImage render(const std::vector<WinDrawOp>& ops, int width = 100, int height = 100) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  paintDrawOps(painter, ops);
  painter.end();
  return image;
}

bool isColor(const QImage& image, int x, int y, QColor color) { return image.pixelColor(x, y) == color; }

TEST(QtPainter, PieRunsCounterClockwiseFromStartToEnd) {
  const COLORREF red = RGB(255, 0, 0);
  // From 3 o'clock to 12 o'clock: the upper right quarter.
  const QImage quarter = render({pie({90, 50}, {50, 10}, red)});
  EXPECT_TRUE(isColor(quarter, 70, 30, Qt::red));
  EXPECT_TRUE(isColor(quarter, 30, 30, Qt::white));
  EXPECT_TRUE(isColor(quarter, 30, 70, Qt::white));
  EXPECT_TRUE(isColor(quarter, 70, 70, Qt::white));
  // From 12 o'clock to 3 o'clock: the other three quarters.
  const QImage rest = render({pie({50, 10}, {90, 50}, red)});
  EXPECT_TRUE(isColor(rest, 70, 30, Qt::white));
  EXPECT_TRUE(isColor(rest, 30, 30, Qt::red));
  EXPECT_TRUE(isColor(rest, 30, 70, Qt::red));
  EXPECT_TRUE(isColor(rest, 70, 70, Qt::red));
  // The same radial twice: the whole ellipse.
  const QImage whole = render({pie({90, 50}, {90, 50}, red)});
  EXPECT_TRUE(isColor(whole, 30, 70, Qt::red));
  EXPECT_TRUE(isColor(whole, 70, 30, Qt::red));
}

TEST(QtPainter, FillsInvertsAndLines) {
  WinDrawOp invert;
  invert.kind = WinDrawOp::Kind::Invert;
  invert.rect = {0, 0, 50, 100};
  WinDrawOp line;
  line.kind = WinDrawOp::Kind::Line;
  line.from = {0, 90};
  line.to = {99, 90};
  line.color = RGB(0, 0, 255);
  const QImage image = render({fill({0, 0, 100, 50}, RGB(0, 128, 0)), invert, line});
  EXPECT_TRUE(isColor(image, 75, 25, QColor(0, 128, 0)));      // filled, not inverted
  EXPECT_TRUE(isColor(image, 25, 25, QColor(255, 127, 255)));  // filled and inverted
  EXPECT_TRUE(isColor(image, 25, 75, Qt::black));              // white inverted
  EXPECT_TRUE(isColor(image, 75, 75, Qt::white));
  EXPECT_TRUE(isColor(image, 75, 90, Qt::blue));
  // A fill's rectangle excludes its right and bottom edges, as in Windows.
  const QImage edge = render({fill({10, 10, 20, 20}, RGB(0, 0, 0))});
  EXPECT_TRUE(isColor(edge, 19, 19, Qt::black));
  EXPECT_TRUE(isColor(edge, 20, 20, Qt::white));
}

TEST(QtPainter, OpaqueClippedTextAndIcon) {
  WinDrawOp text;
  text.kind = WinDrawOp::Kind::Text;
  text.x = 4;
  text.y = 4;
  text.text = "Checking files \xe9";  // Windows-1252 e acute
  text.color = RGB(0, 0, 0);
  text.bkColor = RGB(255, 255, 0);
  text.opaque = true;
  text.rect = {0, 0, 200, 24};
  text.clipped = true;
  text.clip = {0, 0, 60, 24};
  WinDrawOp icon;
  icon.kind = WinDrawOp::Kind::Icon;
  icon.x = 150;
  icon.y = 40;
  icon.text = "RVIcon";
  const QImage image = render({text, icon}, 200, 80);
  QDir().mkpath(QStringLiteral(ZEK_SCREENSHOT_DIR));
  EXPECT_TRUE(image.save(QStringLiteral(ZEK_SCREENSHOT_DIR "/driver_drawing.png")));
  // The background is filled only inside the clip.
  EXPECT_TRUE(isColor(image, 59, 22, Qt::yellow));
  EXPECT_TRUE(isColor(image, 61, 22, Qt::white));
  // Some of the text is drawn in black inside the clip, none beyond it.
  bool inkInside = false, inkOutside = false;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 200; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() < 100 && c.green() < 100) (x < 60 ? inkInside : inkOutside) = true;
    }
  EXPECT_TRUE(inkInside);
  EXPECT_FALSE(inkOutside);
  // The program icon: its disk body is dark blue.
  const QColor body = image.pixelColor(150 + 4, 40 + 14);
  EXPECT_LT(body.red(), 60);
  EXPECT_GT(body.blue(), 120);
}

}  // namespace

namespace {

// Extents measured again come from what was measured before: they stay the
// same, and each font and each text keeps its own.
TEST(QtMetrics, TextExtentsStayTheSameAndEachFontKeepsItsOwn) {
  QtDriver& driver = QtTestDisplay::display().driver();
  const WinFont system{};
  const WinFont helv8{"Helv", 8, false};
  const WinFont courier12{"Courier", 12, false};
  for (const char* text : {"37%", "C:\\DOS", "M", ""}) {
    const WinSize first = driver.textExtent(system, text);
    const WinSize again = driver.textExtent(system, text);
    EXPECT_EQ(first.cx, again.cx) << text;
    EXPECT_EQ(first.cy, again.cy) << text;
  }
  EXPECT_LT(driver.textExtent(system, "M").cx, driver.textExtent(system, "MM").cx);
  EXPECT_EQ(driver.textExtent(system, "").cx, 0);
  EXPECT_GT(driver.textExtent(system, "").cy, 0);
  // Different pixel sizes give different heights, measured or remembered.
  for (int round = 0; round < 2; ++round) {
    EXPECT_LT(driver.textExtent(helv8, "C:\\DOS").cy, driver.textExtent(courier12, "C:\\DOS").cy);
    EXPECT_NE(driver.textExtent(helv8, "C:\\DOS").cy, driver.textExtent(system, "C:\\DOS").cy);
  }
}

}  // namespace
