// zekwin-cli's progress on a terminal: one line on standard error, redrawn
// in place, that shows the percentage, a bar and the current path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The line for `percent` (0 to 100) and `ansiPath` (Windows-1252) in at most
// `columns - 1` columns (the last one is left free, so that a terminal never
// wraps): "NNN% [#####-----] PATH", the path shortened at its start to
// "..." and its end when it does not fit, control characters shown as '?'.
// The answer is UTF-8.
std::string progressBarLine(int percent, std::string_view ansiPath, std::size_t columns);

// The width of the terminal on standard error: its window size, else
// $COLUMNS, else 80.
std::size_t terminalColumns();

// True when the terminal on standard error takes the escape code that
// clears a line: TERM is set and is not "dumb".
bool terminalTakesEscapes();

// What redraws the progress line in place: a carriage return, then with
// escapes the code that clears the line, without them the new line padded
// with spaces over the `shownColumns` of the line shown before.
std::string progressRedraw(const std::string& line, std::size_t shownColumns, bool escapes);

// What clears a progress line of `shownColumns` columns.
std::string progressClear(std::size_t shownColumns, bool escapes);

// Columns that a UTF-8 line takes (one per character).
std::size_t utf8Columns(std::string_view text);
