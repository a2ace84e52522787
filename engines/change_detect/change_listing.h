// One directory as a search with "*.*" and every attribute lists it, taken
// once and then matched against the masks in memory: every entry is looked
// at once however many masks there are, and the same listing serves the
// files, the subdirectories and the lookups of recorded files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control_file_format.h"

// A find record's name field: 8.3 and the terminator.
constexpr std::size_t kListedNameBytes = 13;

// 28 bytes: the name in place, as the find record holds it.
struct ListedEntry {
  FileState state;                   // attribute, time, date, size
  char name[kListedNameBytes] = {};  // as DOS returns it, NUL-terminated
  // The entry of a find record's name (cut to the field, as the record
  // holds no longer one) and state.
  static ListedEntry of(std::string_view name, const FileState& state);
  bool isDirectory() const { return (state.attribute & 0x10) != 0; }
  bool isFile() const { return (state.attribute & 0x18) == 0 && name[0] != '.'; }
  bool isSubdirectory() const { return isDirectory() && name[0] != '.'; }
};

// Lists the directory `directory` ("C:\DOS", "C:\", or empty for the
// current directory) through the plain wrapper. False when the directory
// cannot be searched (the list is then empty).
bool listDirectory(std::string_view directory, std::vector<ListedEntry>& out);

// True when `name` matches the DOS file mask `mask` as a directory search
// matches it: the mask upper-cased, both in their 11-character form, "*"
// filling its part with "?", and "?" matching any character there, the
// padding included.
bool maskMatches(std::string_view mask, std::string_view name);
