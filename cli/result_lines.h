// The results list of a zekwin-cli run: sorted as the results window's list
// sorts (lstrcmpi), and a line is not added when a line already there begins
// with it (the window's prefix search, LB_FINDSTRING).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

struct CliResultLine {
  std::string text;  // left column, tab, right column (Windows-1252)
  std::uint16_t code = 0;
  std::size_t leftLength = 0;  // where the separating tab stands
};

// lstrcmpi's order: the upper-cased bytes compared, a text before the
// longer texts it begins. The texts that begin with a prefix therefore
// follow one another, from the first one not below the prefix.
struct CliResultLineOrder {
  using is_transparent = void;
  bool operator()(const CliResultLine& a, const CliResultLine& b) const;
  bool operator()(std::string_view a, const CliResultLine& b) const;
  bool operator()(const CliResultLine& a, std::string_view b) const;
};

// No two lines compare equal: texts that differ only in case begin with
// each other, so the second is never added.
using CliResultLines = std::set<CliResultLine, CliResultLineOrder>;

// Adds `line` in its place unless a line already in `lines` begins with its
// text (case ignored as lstrcmpi ignores it); true when it was added. One
// lookup in the order, however long the list.
bool addResultLine(CliResultLines& lines, CliResultLine line);
