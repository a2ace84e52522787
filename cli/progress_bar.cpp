/*
 * Builds the progress line as text and the strings that redraw or clear it, and asks the
 * environment about the terminal. Nothing here writes output or keeps state: the caller passes in
 * the width and the columns last shown.
 */
#include "progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ansi.h"

namespace {

constexpr std::size_t kWideBar = 20;
constexpr std::size_t kNarrowBar = 10;
constexpr std::size_t kNarrowTerminal = 50;
constexpr std::string_view kEllipsis = "...";

// Bytes that would reach the terminal as control characters: C0, DEL, and
// the five unassigned bytes that become C1 controls.
bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

}  // namespace

std::string progressBarLine(int percent, std::string_view ansiPath, std::size_t columns) {
  percent = std::clamp(percent, 0, 100);
  const std::size_t usable = columns > 0 ? columns - 1 : 0;
  const std::size_t barWidth = columns < kNarrowTerminal ? kNarrowBar : kWideBar;
  // Rounds down, so the bar is full only at 100: 99 percent of 20 cells gives 19.
  const std::size_t filled = static_cast<std::size_t>(percent) * barWidth / 100;
  char number[8];
  std::snprintf(number, sizeof number, "%3d%%", percent);
  std::string line = number;
  line += " [";
  line.append(filled, '#');
  line.append(barWidth - filled, '-');
  line += "]";
  // Everything so far is ASCII, so cutting by bytes cuts by columns. Past this return `usable -
  // line.size()` cannot wrap below zero.
  if (line.size() > usable) return line.substr(0, usable);

  // One Windows-1252 byte is one column.
  std::string path(ansiPath);
  for (char& c : path)
    if (isControl(static_cast<unsigned char>(c))) c = '?';
  const std::size_t room = usable - line.size();
  if (path.empty() || room < 2) return line;
  line += ' ';
  if (path.size() + 1 > room) {
    // One column of `room` goes to the space. With 80 columns the line so far takes 27 of 79, so
    // `room` is 52 and a longer path keeps its last 48 bytes after "...". With `room` 3, `keep` is
    // 0 and only ".." is shown.
    const std::size_t keep = room - 1 > kEllipsis.size() ? room - 1 - kEllipsis.size() : 0;
    path = std::string(kEllipsis.substr(0, room - 1 - keep)) + path.substr(path.size() - keep);
  }
  // Converted last, because the lengths above count one byte per column and UTF-8 would break
  // that.
  return line + ansiToUtf8(path);
}

std::size_t terminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) {
    const long value = std::strtol(columns, nullptr, 10);
    if (value > 0 && value < 10000) return static_cast<std::size_t>(value);
  }
  return 80;
}

bool terminalTakesEscapes() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

std::size_t utf8Columns(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  return columns;
}

std::string progressRedraw(const std::string& line, std::size_t shownColumns, bool escapes) {
  if (escapes) return "\r\033[K" + line;
  std::string out = "\r" + line;
  const std::size_t columns = utf8Columns(line);
  // Without padding the tail of a longer old line would stay visible: 30 columns over 40 get 10
  // spaces.
  if (columns < shownColumns) out.append(shownColumns - columns, ' ');
  return out;
}

std::string progressClear(std::size_t shownColumns, bool escapes) {
  if (escapes) return "\r\033[K";
  std::string out = "\r";
  out.append(shownColumns, ' ');
  out += '\r';
  return out;
}
