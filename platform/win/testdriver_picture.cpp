// Pictures of the test driver: windows with their frame, menu bar,
// controls and recorded drawing, and printed pages, as PNG files. A small
// bitmap font of 5 x 7 dots stands for the fixed-pitch font of the tests.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "png_file.h"
#include "testdriver.h"

namespace {

// Rows of the printable characters 32 to 126, five dots a row, top first.
constexpr std::uint8_t kGlyphs[95][7] = {
    {0x0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},   // ' '
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // '!'
    {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00},  // '"'
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},  // '#'
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04},  // '$'
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // '%'
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D},  // '&'
    {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},  // "'"
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02},  // '('
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // ')'
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00},  // '*'
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // '+'
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08},  // ','
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // '-'
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // '.'
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // '/'
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // '0'
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // '1'
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // '2'
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // '3'
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // '4'
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // '5'
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // '6'
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // '7'
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // '8'
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // '9'
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // ':'
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},  // ';'
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02},  // '<'
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},  // '='
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},  // '>'
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // '?'
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E},  // '@'
    {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11},  // 'A'
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // 'B'
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // 'C'
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},  // 'D'
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // 'E'
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // 'F'
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // 'G'
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // 'H'
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 'I'
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // 'J'
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // 'K'
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // 'L'
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // 'M'
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // 'N'
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // 'O'
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // 'P'
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // 'Q'
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // 'R'
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // 'S'
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // 'T'
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // 'U'
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // 'V'
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // 'W'
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // 'X'
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},  // 'Y'
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // 'Z'
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},  // '['
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00},  // '\\'
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},  // ']'
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00},  // '^'
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},  // '_'
    {0x08, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},  // '`'
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},  // 'a'
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E},  // 'b'
    {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},  // 'c'
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F},  // 'd'
    {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},  // 'e'
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08},  // 'f'
    {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // 'g'
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11},  // 'h'
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},  // 'i'
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C},  // 'j'
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},  // 'k'
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 'l'
    {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},  // 'm'
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11},  // 'n'
    {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},  // 'o'
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10},  // 'p'
    {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},  // 'q'
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10},  // 'r'
    {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},  // 's'
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06},  // 't'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},  // 'u'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04},  // 'v'
    {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},  // 'w'
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11},  // 'x'
    {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // 'y'
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F},  // 'z'
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},  // '{'
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // '|'
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},  // '}'
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},  // '~'
};

// The picture being drawn: three bytes a pixel, rows top to bottom without padding, which is the
// layout writeRgbPng takes. The drawing methods change pixels only where visible() agrees, so
// callers may pass coordinates outside the picture and limit drawing by setting `clip`, which they
// must put back themselves.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  RECT clip;

  // Starts white with the clip at the full picture. Sizes below 1 become 1, so there is at least
  // one pixel and the PNG writer does not refuse the picture as empty.
  Canvas(int w, int h) : width(std::max(1, w)), height(std::max(1, h)) {
    rgb.assign(static_cast<std::size_t>(width) * height * 3, 255);
    clip = {0, 0, width, height};
  }
  // Unchecked: test visible() first. In a picture 10 wide, (2, 1) is pixel 12 and starts at byte
  // 36.
  std::uint8_t* at(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  // The picture's own bounds are tested besides the clip, because a caller may set a clip that
  // reaches past the picture, as for a list box partly outside it.
  bool visible(int x, int y) const {
    return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom && x >= 0 && y >= 0 && x < width &&
           y < height;
  }
  void set(int x, int y, COLORREF c) {
    if (!visible(x, y)) return;
    std::uint8_t* p = at(x, y);
    p[0] = GetRValue(c);
    p[1] = GetGValue(c);
    p[2] = GetBValue(c);
  }
  // Right and bottom are exclusive, as in Windows, so {0, 0, 2, 1} fills two pixels and an empty
  // or reversed rectangle fills none.
  void fill(RECT r, COLORREF c) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) set(x, y, c);
  }
  // Works on what is already there, so a second inversion of the same rectangle restores it, and
  // its place among the other drawing steps matters.
  void invert(RECT r) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (visible(x, y)) {
          std::uint8_t* p = at(x, y);
          p[0] = static_cast<std::uint8_t>(255 - p[0]);
          p[1] = static_cast<std::uint8_t>(255 - p[1]);
          p[2] = static_cast<std::uint8_t>(255 - p[2]);
        }
  }
  // One pixel thick and wholly inside the rectangle: the right and bottom edges lie at right - 1
  // and bottom - 1, the last pixels a fill of the same rectangle would cover.
  void frame(RECT r, COLORREF c) {
    for (int x = r.left; x < r.right; ++x) {
      set(x, r.top, c);
      set(x, r.bottom - 1, c);
    }
    for (int y = r.top; y < r.bottom; ++y) {
      set(r.left, y, c);
      set(r.right - 1, y, c);
    }
  }
  // Bresenham's line in integers, for any direction, with both end points drawn. dy is kept
  // negative so that one error term serves both axes. From (0, 0) to (2, 1) err starts at 1; the
  // first step moves both ways, the second only right, giving (0, 0), (1, 1), (2, 1).
  void line(POINT a, POINT b, COLORREF c) {
    int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1, err = dx + dy;
    // Bounds the work for far-off end points: a line stops after 100000 pixels even if b is not
    // reached.
    for (int guard = 0; guard < 100000; ++guard) {
      set(a.x, a.y, c);
      if (a.x == b.x && a.y == b.y) break;
      int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        a.x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        a.y += sy;
      }
    }
  }
  // One character in a cell of cw x ch pixels.
  void glyph(int x, int y, int cw, int ch, char c, COLORREF color) {
    // Unsigned, so that bytes above 127 do not turn into negative table indexes; what the table
    // lacks, control characters included, shows as '?'.
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126) u = '?';
    // The largest whole-number scale that leaves a dot of spacing both ways, but at least 1. A
    // cell of 8 x 16 gives scale 1 and the offset (1, 4); an icon of 32 x 32 gives min(5, 3) = 3,
    // a glyph of 15 x 21 at the offset (8, 5).
    int s = std::max(1, std::min(cw / 6, ch / 9));
    int ox = x + (cw - 5 * s) / 2, oy = y + (ch - 7 * s) / 2;
    // Bit 4 of a row is its leftmost dot, hence the shift by 4 - col: 0x10 lights only the left
    // column. Each dot becomes a square of s pixels.
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if ((kGlyphs[u - 32][row] >> (4 - col)) & 1)
          fill({ox + col * s, oy + row * s, ox + (col + 1) * s, oy + (row + 1) * s}, color);
  }
  // An '&' marks the access key in Windows captions; here it is neither drawn nor given a cell, so
  // "&File" takes four cells.
  void text(int x, int y, int cw, int ch, std::string_view s, COLORREF color) {
    for (char c : s) {
      if (c != '&') glyph(x, y, cw, ch, c, color);
      if (c != '&') x += cw;
    }
  }
  // Fills the part of the ellipse inside `r` that lies counterclockwise from the direction of
  // `from` to that of `to`, then draws both straight edges in black. A rectangle without width or
  // height draws nothing, which also keeps the radii from being zero divisors.
  void pie(RECT r, POINT from, POINT to, COLORREF c) {
    double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    double rx = (r.right - r.left) / 2.0, ry = (r.bottom - r.top) / 2.0;
    if (rx <= 0 || ry <= 0) return;
    // Dividing by the radii turns the ellipse into a unit circle, and the minus sign makes angles
    // grow counterclockwise although y grows downwards. The result is brought from atan2's range
    // into 0 to 2 pi.
    auto angle = [&](double x, double y) {
      double a = std::atan2(-(y - cy) / ry, (x - cx) / rx);
      return a < 0 ? a + 2 * M_PI : a;
    };
    double a0 = angle(from.x, from.y), a1 = angle(to.x, to.y);
    double sweep = a1 - a0;
    // From the right (0) to the top (pi / 2) the sweep is a quarter. The other way round it is -pi
    // / 2, which becomes 3 pi / 2, the remaining three quarters. Equal directions give 0 and thus
    // the whole ellipse.
    if (sweep <= 0) sweep += 2 * M_PI;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        // Measured at the centre of the pixel, in units of the radii, so a pixel belongs to the
        // ellipse when its squared distance is at most 1.
        double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
        if (nx * nx + ny * ny > 1.0) continue;
        double d = angle(x + 0.5, y + 0.5) - a0;
        if (d < 0) d += 2 * M_PI;
        if (d <= sweep) set(x, y, c);
      }
    // The edges run from the centre to the given points themselves, not to the rim, and come last
    // so that the fill does not cover them.
    line({static_cast<int>(cx), static_cast<int>(cy)}, from, RGB(0, 0, 0));
    line({static_cast<int>(cx), static_cast<int>(cy)}, to, RGB(0, 0, 0));
  }
};

// ---- Windows ----------------------------------------------------------------

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGray = RGB(192, 192, 192);
constexpr COLORREF kDark = RGB(128, 128, 128);

// Replays recorded operations in their order, so later ones cover earlier ones. Coordinates are
// divided by `divisor` first and then moved by (ox, oy): windows use 1, pages are scaled down.
// `divisor` must not be 0. The clip on entry is the outer limit and is in force again on return.
void drawOps(Canvas& c, const std::vector<WinDrawOp>& ops, int ox, int oy, int divisor) {
  auto sc = [&](int v) { return v / divisor; };
  // Edges are scaled, not widths, so rectangles that touch still touch afterwards: with divisor 4,
  // one ending at 10 and one starting at 10 both get 2.
  auto rect = [&](RECT r) { return RECT{ox + sc(r.left), oy + sc(r.top), ox + sc(r.right), oy + sc(r.bottom)}; };
  auto pt = [&](POINT p) { return POINT{ox + sc(p.x), oy + sc(p.y)}; };
  RECT outer = c.clip;
  for (const WinDrawOp& op : ops) {
    switch (op.kind) {
      case WinDrawOp::Kind::Fill: c.fill(rect(op.rect), op.color); break;
      case WinDrawOp::Kind::Invert: c.invert(rect(op.rect)); break;
      case WinDrawOp::Kind::Line: c.line(pt(op.from), pt(op.to), op.color); break;
      case WinDrawOp::Kind::Pie: c.pie(rect(op.rect), pt(op.from), pt(op.to), op.color); break;
      case WinDrawOp::Kind::Icon: {
        RECT r = rect(op.rect);
        c.fill(r, RGB(0, 0, 160));
        c.frame(r, kBlack);
        c.glyph(r.left, r.top, r.right - r.left, r.bottom - r.top, op.text.empty() ? '?' : op.text[0], kWhite);
        break;
      }
      case WinDrawOp::Kind::Text: {
        RECT r = rect(op.rect);
        // The operation's own clip can only narrow the outer one. It is set before the background
        // is filled, so that it limits the background as well as the letters.
        if (op.clipped) {
          RECT k = rect(op.clip);
          c.clip = {std::max(outer.left, k.left), std::max(outer.top, k.top), std::min(outer.right, k.right),
                    std::min(outer.bottom, k.bottom)};
        }
        if (op.opaque) c.fill(r, op.bkColor);
        // The cell width comes from the recorded rectangle, so the text keeps its scaled extent:
        // ten printer characters, 200 units, become 50 pixels at divisor 4, 5 a cell. The lower
        // limits prevent a division by zero for empty text and cells without width.
        int n = std::max<int>(1, static_cast<int>(op.text.size()));
        int cw = (r.right - r.left) / n;
        c.text(r.left, r.top, std::max(1, cw), r.bottom - r.top, op.text, op.color);
        c.clip = outer;
        break;
      }
    }
  }
}

// Draws text split at '\n', each line aligned by itself; any alignment other than centre or right
// counts as left. Lines are not wrapped, and only the canvas clip cuts off what runs past the
// rectangle.
void drawTextLines(Canvas& c, RECT r, const std::string& text, DWORD align, COLORREF color) {
  int cw = WinTestDriver::kCharWidth, ch = WinTestDriver::kCharHeight;
  int y = r.top;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Counts only what Canvas::text draws, or lines with an '&' would sit off centre. "&OK" counts
    // 2, 16 pixels, and starts 42 pixels into a rectangle 100 wide.
    int shown = static_cast<int>(std::count_if(line.begin(), line.end(), [](char x) { return x != '&'; }));
    int x = r.left;
    if (align == SS_CENTER) x = r.left + (r.right - r.left - shown * cw) / 2;
    if (align == SS_RIGHT) x = r.right - shown * cw;
    c.text(x, y, cw, ch, line, color);
    if (nl == std::string::npos) break;
    start = nl + 1;
    y += ch;
  }
}

void drawWindow(Canvas& c, HWND hwnd, int ox, int oy);

// Draws a control's standard look from the layer's state. `r` is the whole control on the canvas,
// border included, so drawWindow calls this before it narrows the clip to the client area.
void drawControl(Canvas& c, const WinWindowInfo& w, RECT r) {
  COLORREF text = w.enabled ? kBlack : kDark;
  int ch = WinTestDriver::kCharHeight;
  switch (w.kind) {
    case WinKind::Button: {
      DWORD type = w.style & BS_TYPEMASK;
      if (type == BS_GROUPBOX) {
        // The frame starts half a text line down, so that the caption sits across its top edge.
        RECT f{r.left, r.top + ch / 2, r.right, r.bottom};
        c.frame(f, kBlack);
        // Interrupts the frame behind the caption with 2 pixels to spare on each side: three
        // characters cover left + 8 to left + 32, and the gap runs from left + 6 to left + 34. It
        // must come after the frame and before the text.
        c.fill(
            {r.left + 6, r.top, r.left + 10 + static_cast<int>(w.text.size()) * WinTestDriver::kCharWidth, r.top + ch},
            kWhite);
        drawTextLines(c, {r.left + 8, r.top, r.right, r.bottom}, w.text, SS_LEFT, text);
      } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
        c.fill(r, w.pushed ? kDark : kGray);
        c.frame(r, kBlack);
        if (w.defaultLook) c.frame({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kBlack);
        drawTextLines(c, {r.left, r.top + (r.bottom - r.top - ch) / 2, r.right, r.bottom}, w.text, SS_CENTER, text);
        if (w.focused) c.frame({r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, kDark);
      } else {
        // The remaining button types share one look, a square of at most 12 pixels centred in the
        // height: in a control 16 high it runs from top + 2 to top + 14.
        int box = std::min(12, r.bottom - r.top);
        RECT b{r.left, r.top + (r.bottom - r.top - box) / 2, r.left + box, r.top + (r.bottom - r.top + box) / 2};
        c.fill(b, w.check == BST_INDETERMINATE ? kGray : kWhite);
        c.frame(b, kBlack);
        if (w.check == BST_CHECKED) {
          c.line({b.left, b.top}, {b.right - 1, b.bottom - 1}, kBlack);
          c.line({b.right - 1, b.top}, {b.left, b.bottom - 1}, kBlack);
        }
        drawTextLines(c, {r.left + box + 4, r.top + (r.bottom - r.top - ch) / 2, r.right, r.bottom}, w.text, SS_LEFT,
                      text);
      }
      break;
    }
    case WinKind::Static:
      if ((w.style & SS_TYPEMASK) == SS_ICON) {
        // The icon is 32 x 32 whatever the control's size. Its letter is the fifth character of
        // the icon's name, or '?' for shorter names.
        RECT i{r.left, r.top, r.left + 32, r.top + 32};
        c.fill(i, RGB(0, 0, 160));
        c.frame(i, kBlack);
        WinIconInfo info;
        winGetIconInfo(w.icon, &info);
        c.glyph(i.left, i.top, 32, 32, info.name.size() > 4 ? info.name[4] : '?', kWhite);
      } else {
        drawTextLines(c, r, w.text, w.style & SS_TYPEMASK, text);
      }
      break;
    case WinKind::Edit:
      c.fill(r, kWhite);
      c.frame(r, kBlack);
      drawTextLines(c, {r.left + 2, r.top + (r.bottom - r.top - ch) / 2, r.right, r.bottom}, w.text, SS_LEFT, text);
      break;
    case WinKind::ListBox: {
      c.fill(r, kWhite);
      if ((w.style & WS_BORDER) != 0) c.frame(r, kBlack);
      WinListBoxInfo info;
      winGetListBoxInfo(w.hwnd, &info);
      // The client area moved to the canvas. Only its distances from the window rectangle are
      // used, so it does not matter where the layer places the control.
      RECT cl{r.left + (w.client.left - w.window.left), r.top + (w.client.top - w.window.top),
              r.left + (w.client.right - w.window.left), r.top + (w.client.bottom - w.window.top)};
      if ((w.style & WS_VSCROLL) != 0) c.fill({cl.right, cl.top, r.right - 1, cl.bottom}, kGray);
      // Lines are cut at the client area, so that a last line only partly in view, or a long one,
      // does not run over the border and the scroll bar strip.
      RECT keep = c.clip;
      c.clip = cl;
      for (int i = info.topIndex, y = cl.top; i < info.count && y < cl.bottom; ++i, y += info.itemHeight) {
        // Asked for each line, so several selected lines all show as such.
        bool sel = winListBoxSelected(w.hwnd, i);
        if (sel) c.fill({cl.left, y, cl.right, y + info.itemHeight}, RGB(0, 0, 128));
        std::string line = winListBoxLine(w.hwnd, i);
        int x = cl.left + 2;
        std::size_t start = 0;
        for (;;) {
          std::size_t tab = line.find('\t', start);
          std::string run = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
          for (char ch2 : run) {
            c.glyph(x, y, WinTestDriver::kCharWidth, info.itemHeight, ch2, sel ? kWhite : kBlack);
            x += WinTestDriver::kCharWidth;
          }
          if (tab == std::string::npos) break;
          // Tab stops count from the left edge of the client area, and the first one beyond the
          // current position is taken, which relies on ascending order. With stops at 40 and 80,
          // "ab" ends at 2 + 16 = 18 and the tab goes to 40. Past the last stop a tab is one
          // character wide.
          int rel = x - cl.left;
          int next = rel + WinTestDriver::kCharWidth;
          for (int stop : info.tabStops) {
            if (stop > rel) {
              next = stop;
              break;
            }
          }
          x = cl.left + next;
          start = tab + 1;
        }
      }
      c.clip = keep;
      break;
    }
    default: c.frame(r, kDark); break;
  }
}

// The window at (ox, oy): frame, caption and menu bar for a top-level
// window, the control's look for a control, then its recorded drawing and
// its children.
void drawWindow(Canvas& c, HWND hwnd, int ox, int oy) {
  WinWindowInfo w;
  // Hidden windows end here, and their children with them, since those are reached only through
  // the loop below.
  if (!winGetWindowInfo(hwnd, &w) || !w.visible) return;
  int width = w.window.right - w.window.left, height = w.window.bottom - w.window.top;
  RECT r{ox, oy, ox + width, oy + height};
  // The client area relative to the window's corner. Working with differences lets the same code
  // serve top-level windows and children, whatever the origin of their coordinates.
  int cl = w.client.left - w.window.left, ct = w.client.top - w.window.top;
  int cr = w.client.right - w.window.left, cb = w.client.bottom - w.window.top;
  RECT client{ox + cl, oy + ct, ox + cr, oy + cb};
  if ((w.style & WS_CHILD) == 0) {
    c.fill(r, kGray);
    c.frame(r, kBlack);
    // WS_CAPTION is made of two style bits, so the whole mask is compared; a window with only a
    // border has one of them and no caption.
    if ((w.style & WS_CAPTION) == WS_CAPTION && !w.minimized) {
      int capTop = oy + (ct > 0 ? 1 : 0);
      RECT cap{ox + 1, capTop, ox + width - 1, capTop + GetSystemMetrics(SM_CYCAPTION)};
      // The caption gives way to the menu bar, which takes the strip directly above the client
      // area.
      if (w.menu != 0) cap.bottom = std::min(cap.bottom, client.top - GetSystemMetrics(SM_CYMENU));
      c.fill(cap, w.active ? RGB(0, 0, 128) : kWhite);
      drawTextLines(c, {cap.left, cap.top + 2, cap.right, cap.bottom}, w.text, SS_CENTER, w.active ? kWhite : kBlack);
    }
    if (w.menu != 0) {
      RECT bar{client.left, client.top - GetSystemMetrics(SM_CYMENU), client.right, client.top};
      c.fill(bar, kWhite);
      int x = bar.left + 4;
      for (const WinMenuItem& item : winGetMenuItems(w.menu)) {
        COLORREF color = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0 ? kDark : kBlack;
        c.text(x, bar.top + 1, WinTestDriver::kCharWidth, WinTestDriver::kCharHeight, item.text, color);
        // The step counts the '&' as well, though it is not drawn: "&File" moves on by 6 cells, 48
        // pixels, of which 4 show letters.
        x += (static_cast<int>(item.text.size()) + 1) * WinTestDriver::kCharWidth;
      }
    }
    c.fill(client, kWhite);
  } else {
    drawControl(c, w, r);
  }
  // From here on drawing stays within the client area and within that of each ancestor drawn, as
  // the clips are intersected on the way down. Each way out below must restore `keep`, or the
  // siblings drawn next would be cut to this window.
  RECT keep = c.clip;
  c.clip = {std::max(keep.left, client.left), std::max(keep.top, client.top), std::min(keep.right, client.right),
            std::min(keep.bottom, client.bottom)};
  // The window's own drawing comes before its children, so that the controls lie on top of it.
  drawOps(c, winSurface(hwnd), client.left, client.top, 1);
  // An icon shows only what the window drew into it, as in Windows.
  if (w.minimized) {
    c.clip = keep;
    return;
  }
  for (HWND child : winChildWindows(hwnd)) {
    WinWindowInfo k;
    if (!winGetWindowInfo(child, &k)) continue;
    // A child's window rectangle is relative to its parent's client area, so its origin is added
    // to the client corner on the canvas.
    drawWindow(c, child, client.left + k.window.left, client.top + k.window.top);
  }
  c.clip = keep;
}

}  // namespace

// The window is drawn at (0, 0) wherever it stands on the screen, in a picture of its own size. An
// unknown or hidden window gives false and no file.
bool WinTestDriver::writeWindowPng(HWND window, const std::string& path) const {
  WinWindowInfo w;
  if (!winGetWindowInfo(window, &w)) return false;
  Canvas c(w.window.right - w.window.left, w.window.bottom - w.window.top);
  bool wasVisible = w.visible;
  if (!wasVisible) return false;
  drawWindow(c, window, 0, 0);
  return writeRgbPng(path, c.width, c.height, c.rgb);
}

bool WinTestDriver::writePagePng(const WinPrintJob& job, std::size_t page, const std::string& path, int divisor) const {
  // Tested before the divisions below. The default divisor 4 turns a page of 2400 x 3200 units
  // into a picture of 600 x 800.
  if (page >= job.pages.size() || divisor <= 0) return false;
  Canvas c(job.caps.horzRes / divisor, job.caps.vertRes / divisor);
  drawOps(c, job.pages[page].ops, 0, 0, divisor);
  // Drawn last, so that the edge of the page shows even where the page's drawing reaches it.
  c.frame({0, 0, c.width, c.height}, kDark);
  return writeRgbPng(path, c.width, c.height, c.rgb);
}
