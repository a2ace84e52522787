// The pieces of the busy display behind busy_display.h: the pie's segments
// and their drawing, the bar, the message pump and the window's own
// bookkeeping. Shared by the busy display's files and its tests.
#pragma once

#include <cstdint>

#include "windef.h"

// Controls of BUSY and BIGBUSY: kIdBusyText, kIdBusyPath, kIdBusyChart.
#include "zekwin_ids.h"

// ---- The pie (busy_pie.cpp) ----------------------------------------------------
// One segment: a group of the drive's files (a first-level directory, the
// root's files, or main memory) and the percentage at which it ends.
struct PieSegment {
  PieSegment* next = nullptr;
  char name[16] = {};          // the group key, cut to fit
  std::int16_t value = 0;      // percentage where the segment ends
  std::int16_t id = 0;         // serial number; chooses the colour
  std::uint8_t rootFiles = 0;  // the key stands for the root's files
  std::uint8_t dirty = 0;      // to be drawn again
};

struct PieList {
  PieSegment* head = nullptr;
  PieSegment* tail = nullptr;
  std::int16_t count = 0;
  bool anyDirty = false;
};
extern PieList pie;

constexpr std::size_t kPieNameSize = sizeof(PieSegment::name);

// The group key of a path: "C:\DOS" for C:\DOS\FORMAT.COM, "C:\*.*" (and
// rootFiles) for C:\COMMAND.COM; a path without a drive up to its first
// backslash. Cut to the segment's name.
void pieGroupKey(const char* path, char (&key)[kPieNameSize], bool* rootFiles);
// Adds the progress p of `path` to the segments; answers whether the legend
// must be drawn again.
bool addPieProgress(const char* path, std::int16_t percent);
// (id x 1648437) mod 2^24.
COLORREF pieSegmentColour(std::int16_t id);
// The point of percentage v on the rim of the ellipse bounded by r.
POINT pieRimPoint(const RECT& r, std::int16_t value);
// The pie into r: all segments, or only from the first dirty one on.
void drawPie(HDC dc, const RECT& r, bool incremental);
// The legend into l: a colour box and the name of each segment with a width.
void drawLegend(HDC dc, const RECT& l);
// Frees the segments (the public resetPie calls it).
void freePieSegments();

// ---- The bar (busy_bar.cpp) -----------------------------------------------------
// The bar in `busy.drawRect` at p, from `busy.lastPercent` (0: drawn whole).
void drawBar(HDC dc, std::int16_t percent);

// ---- The pump (busy_pump.cpp) ----------------------------------------------------
// Lets the queue run through the program's dialog managers while messages
// wait, the busy window lives and the main dialog stays disabled. Answers
// false when it met the quit message (posted again for the main loop).
// `dispatched` (when given) is set when a message was taken from the queue.
bool pumpBusyMessages(bool* dispatched = nullptr);

// ---- The window (busy_window.cpp) -----------------------------------------------
// Whether minimizing the busy window hid the results window.
extern bool busyHidResultsWindow;
// The window that the progress is drawn into: the busy window itself when
// minimized, else the chart control.
HWND busyDrawWindow();
