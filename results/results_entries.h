// How the results window reads its lines back: the kind of an entry from
// its first characters, the two counts that decide the buttons, and the
// bracket state of the selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "windef.h"

// A line of the list with its NUL: the report callback adds none longer
// (kResultsLineChars).
constexpr std::size_t kLineBuffer = 256;

enum class ResultsEntryKind {
  Excluded,           // "(NAME)"
  Directory,          // "[NAME]"
  MissingDirectory,   // "<[NAME]>"
  SystemArea,         // "<<A:\...>>"
  SystemAreaNoDrive,  // "<<Main Memory>>"
  MissingFile,        // "<NAME>"
  NewDirectory,       // "{[NAME]}"
  NewFile,            // "{NAME}"
  File,               // "NAME": a changed or infected file
  VirusListLine,      // "0001<tab>NAME"
  Unknown,
};
ResultsEntryKind resultsEntryKind(const char* line);

// A line that Delete, All and the counts take: neither a directory nor a
// missing entry or system area.
bool isEligibleLine(const char* line);
// An eligible line that is not excluded either.
bool isDeletableLine(const char* line);

// Counts over the list's lines (all of them, or the selected ones only);
// lines that cannot be read are left out.
int countEligibleLines(HWND list, bool selectedOnly);
int countDeletableLines(HWND list, bool selectedOnly);

// The three states of "&Bracket" for the selection: BST_UNCHECKED (only
// unbracketed lines), BST_CHECKED (only bracketed), BST_INDETERMINATE (both).
UINT bracketStateOfSelection(HWND list);

// The indices of the selected lines, in list order.
std::vector<int> selectedListLines(HWND list);

// Line `index` of `list` into `buffer` of `size` bytes; false when the line
// cannot be read or does not fit.
bool readListLine(HWND list, int index, char* buffer, std::size_t size);
