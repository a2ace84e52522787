// What a results line names, for scripts: the DOS path of its left column
// without the decoration that the results list puts around it, the
// decoration itself, and the file's host name ("where it is" on this
// machine), so that an 8.3 alias such as H:\DOW~61UU\REP~74FO.PDF can be
// found again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ResultPaths {
  // "<" missing, "{" new, "(" excluded, each followed by "[" for a
  // directory; "" for a plain path; null for a system area or main memory.
  std::optional<std::string> mark;
  std::optional<std::string> dosPath;  // Windows-1252; null for a system area or main memory
  // Host bytes; null where dosPath is, for a missing entry (whose host name
  // went with it), or when no drive holds the path.
  std::optional<std::string> hostPath;
};

// True for a find of a virus (in a file or a system area).
bool reportIsVirusFind(std::uint16_t code);
// True when the line names a partition or boot sector or main memory (a
// find there, or a changed sector), not a path.
bool reportNamesSystemArea(std::uint16_t code);

// The paths of the left column `ansiLeft` of a line with report `code`.
ResultPaths resultPaths(std::string_view ansiLeft, std::uint16_t code);

// A host path as a JSON string literal, quotes included, that keeps every
// byte: valid UTF-8 as it is, each byte of an invalid sequence as the lone
// surrogate U+DC80 + (byte - 0x80), written as \udcXX (the form that Python
// and others call surrogate escapes).
std::string jsonHostPathLiteral(std::string_view hostBytes);
