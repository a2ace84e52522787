// The pie of BIGBUSY: one segment per group of the drive's files (each
// first-level directory, the root's files, main memory), grown as the run
// moves on, drawn incrementally, and the legend of colours beside it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "ansi.h"
#include "busy_display.h"
#include "busy_parts.h"
#include "kernel.h"
#include "win.h"

PieList pie;

namespace {

constexpr double kTwoPi = 6.2831854;
constexpr std::uint32_t kColourStep = 1648437;

// Names are unique, so the last segment (where nearly every call of a walk
// lands) is asked first.
PieSegment* findSegment(const char* key) {
  if (pie.tail != nullptr && std::strcmp(pie.tail->name, key) == 0) return pie.tail;
  for (PieSegment* segment = pie.head; segment != nullptr; segment = segment->next) {
    if (std::strcmp(segment->name, key) == 0) return segment;
  }
  return nullptr;
}

// The value where the segment before `target` ends (0 for the first).
std::int16_t startOf(const PieSegment* target) {
  std::int16_t start = 0;
  for (const PieSegment* segment = pie.head; segment != nullptr && segment != target; segment = segment->next) {
    start = segment->value;
  }
  return start;
}

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

}  // namespace

void pieGroupKey(const char* path, char (&key)[kPieNameSize], bool* rootFiles) {
  key[0] = '\0';
  *rootFiles = false;
  const std::string_view text(path);
  if (text.size() >= 2 && text[1] == ':') {
    const std::size_t afterDrive = text.size() > 2 && text[2] == '\\' ? 3 : 2;
    const std::size_t nextSlash = text.find('\\', afterDrive);
    if (nextSlash == std::string_view::npos) {
      // A file in the root: the root's files form one group.
      ansiCopy(key, kPieNameSize, text.substr(0, 2));
      ansiAppend(key, kPieNameSize, "\\*.*");
      *rootFiles = true;
    } else {
      ansiCopy(key, kPieNameSize, text.substr(0, nextSlash));
    }
    return;
  }
  ansiCopy(key, kPieNameSize, text.substr(0, std::min(text.find('\\'), text.size())));
}

bool addPieProgress(const char* path, std::int16_t percent) {
  char key[kPieNameSize];
  bool rootFiles = false;
  pieGroupKey(path, key, &rootFiles);
  PieSegment* match = findSegment(key);
  if (match == nullptr) {
    void* block = allocWorkBuffer(sizeof(PieSegment));
    if (block == nullptr) return false;  // no memory: the display lacks this segment
    PieSegment* segment = std::construct_at(static_cast<PieSegment*>(block));
    ansiCopy(segment->name, kPieNameSize, key);
    segment->value = percent;
    segment->id = static_cast<std::int16_t>(pie.count + 1);
    segment->rootFiles = rootFiles ? 1 : 0;
    segment->dirty = 1;
    if (pie.tail != nullptr) {
      pie.tail->next = segment;
    } else {
      pie.head = segment;
    }
    pie.tail = segment;
    ++pie.count;
    pie.anyDirty = true;
    return true;
  }
  // Whatever group the path is in, only the last segment moves on.
  PieSegment* last = pie.tail;
  if (last->value == percent) return false;
  const bool hadNoWidth = last->value == startOf(last);
  last->value = percent;
  last->dirty = 1;
  pie.anyDirty = true;
  return hadNoWidth;
}

void freePieSegments() {
  PieSegment* segment = pie.head;
  while (segment != nullptr) {
    PieSegment* next = segment->next;
    std::destroy_at(segment);
    freeWorkBuffer(segment);
    segment = next;
  }
  pie = PieList{};
}

COLORREF pieSegmentColour(std::int16_t id) {
  return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(id)) * kColourStep) & 0xFFFFFFu;
}

POINT pieRimPoint(const RECT& r, std::int16_t value) {
  const int rx = (r.right - r.left) / 2;
  const int ry = (r.bottom - r.top) / 2;
  const double angle = value * kTwoPi * 0.01;
  return {r.left + rx + static_cast<int>(std::trunc(std::cos(angle) * rx)),
          r.top + ry - static_cast<int>(std::trunc(std::sin(angle) * ry))};
}

void drawPie(HDC dc, const RECT& r, bool incremental) {
  if (incremental && !pie.anyDirty) return;
  const int rx = (r.right - r.left) / 2;
  const int ry = (r.bottom - r.top) / 2;
  const POINT centre{r.left + rx, r.top + ry};
  POINT start{r.left + 2 * rx, r.top + ry};
  std::int16_t startValue = 0;
  PieSegment* segment = pie.head;
  if (incremental) {
    for (; segment != nullptr && segment->dirty == 0; segment = segment->next) {
      start = pieRimPoint(r, segment->value);
      startValue = segment->value;
    }
  }
  for (; segment != nullptr; segment = segment->next) {
    const HBRUSH brush = CreateSolidBrush(pieSegmentColour(segment->id));
    const HGDIOBJ before = brush != 0 ? SelectObject(dc, brush) : 0;
    const POINT end = pieRimPoint(r, segment->value);
    const bool apart = std::abs(end.x - start.x) > 1 || std::abs(end.y - start.y) > 1;
    // A segment round most of the circle ends where it began: it is still
    // a wedge (equal radials make the whole ellipse), not two radii.
    const bool wide = segment->value - startValue >= 50;
    if (apart || wide) {
      Pie(dc, r.left, r.top, r.right, r.bottom, start.x, start.y, end.x, end.y);
    } else {
      MoveTo(dc, centre.x, centre.y);
      LineTo(dc, start.x, start.y);
      MoveTo(dc, centre.x, centre.y);
      LineTo(dc, end.x, end.y);
    }
    if (before != 0) SelectObject(dc, before);
    if (brush != 0) DeleteObject(brush);
    segment->dirty = 0;
    start = end;
    startValue = segment->value;
  }
  pie.anyDirty = false;
}

void drawLegend(HDC dc, const RECT& l) {
  const int m = LOWORD(GetTextExtent(dc, "M", 1));
  const int boxLeft = l.left + m / 2;
  const int nameLeft = l.left + 2 * m;
  if (nameLeft >= l.right) return;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  int top = l.top;
  std::int16_t lastListed = 0;
  for (const PieSegment* segment = pie.head; segment != nullptr && top < l.bottom; segment = segment->next) {
    if (segment->value == lastListed) continue;  // no width: not in the legend
    lastListed = segment->value;
    const int length = static_cast<int>(std::strlen(segment->name));
    const int height = HIWORD(GetTextExtent(dc, segment->name, length));
    const RECT line = intersect({nameLeft, top, l.right, top + height}, l);
    ExtTextOut(dc, nameLeft, top, ETO_CLIPPED | ETO_OPAQUE, &line, segment->name, static_cast<UINT>(length), nullptr);
    const RECT box = intersect({boxLeft, top, boxLeft + m, top + height}, l);
    const HBRUSH brush = CreateSolidBrush(pieSegmentColour(segment->id));
    if (brush != 0) {
      FillRect(dc, &box, brush);
      DeleteObject(brush);
    }
    top += height;
  }
}

void resetPie() { freePieSegments(); }
