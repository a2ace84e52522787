// The bar of BUSY: the percentage as text in the middle of the bar and the
// part done shown inverted.
#include <cstdio>

#include "ansi.h"
#include "busy_display.h"
#include "busy_parts.h"
#include "win.h"

namespace {

// The part of `bar` from its left edge to `percent` % of its width.
RECT partOf(const RECT& bar, int percent) {
  const int width = bar.right - bar.left;
  return {bar.left, bar.top, bar.left + width * percent / 100, bar.bottom};
}

}  // namespace

void drawBar(HDC dc, std::int16_t percent) {
  const RECT& bar = busy.drawRect;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  char text[8];
  const std::size_t length = wsprintf(text, sizeof text, "%d%%", static_cast<int>(percent));
  // The old inversion goes; a bar drawn anew (0) is cleared whole, so that
  // no inversion of an earlier entry survives.
  const RECT old = busy.lastPercent == 0 ? bar : partOf(bar, busy.lastPercent);
  FillRect(dc, &old, busy.barBrush);
  const DWORD extent = GetTextExtent(dc, text, static_cast<int>(length));
  const int x = bar.left + ((bar.right - bar.left) - LOWORD(extent)) / 2;
  const int y = bar.top + ((bar.bottom - bar.top) - HIWORD(extent)) / 2;
  TextOut(dc, x, y, text, static_cast<int>(length));
  const RECT done = partOf(bar, percent);
  InvertRect(dc, &done);
}
