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
