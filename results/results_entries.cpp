/*
 * Classifies list box lines by their leading characters and reads them through window messages.
 * The counts and the bracket state work alike: indices come from the selection or the whole list,
 * each line is fetched into one work buffer, and its first character decides. No state is kept
 * between calls, so returned indices hold only until the list changes.
 */
#include "results_entries.h"

#include <vector>

#include "kernel.h"
#include "winuser.h"

namespace {

bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <class Test>
int countLines(HWND list, bool selectedOnly, Test test) {
  char* line = static_cast<char*>(allocWorkBuffer(kLineBuffer));
  // Without a buffer the answer is 0, the same as for an empty list.
  if (line == nullptr) return 0;
  int counted = 0;
  auto look = [&](int index) {
    if (readListLine(list, index, line, kLineBuffer) && test(line)) ++counted;
  };
  if (selectedOnly) {
    for (const int index : selectedListLines(list)) look(index);
  } else {
    const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    // LB_ERR is negative, so a failed count runs no pass.
    for (int index = 0; index < count; ++index) look(index);
  }
  freeWorkBuffer(line);
  return counted;
}
}  // namespace

ResultsEntryKind resultsEntryKind(const char* line) {
  switch (line[0]) {
    case '(': return ResultsEntryKind::Excluded;
    case '[': return ResultsEntryKind::Directory;
    case '<':
      if (line[1] == '[') return ResultsEntryKind::MissingDirectory;
      // The checks stop at the first mismatch, so a short line such as "<<" is not read past its
      // NUL.
      if (line[1] == '<')
        return isUpperLetter(line[2]) && line[3] == ':' ? ResultsEntryKind::SystemArea
                                                        : ResultsEntryKind::SystemAreaNoDrive;
      return ResultsEntryKind::MissingFile;
    case '{': return line[1] == '[' ? ResultsEntryKind::NewDirectory : ResultsEntryKind::NewFile;
    default:
      if (isUpperLetter(line[0])) return ResultsEntryKind::File;
      if (isDigit(line[0])) return ResultsEntryKind::VirusListLine;
      return ResultsEntryKind::Unknown;
  }
}

std::vector<int> selectedListLines(HWND list) {
  const LRESULT count = SendMessage(list, LB_GETSELCOUNT, 0, 0);
  // Covers both an empty selection and LB_ERR, which a single-selection list box answers.
  if (count <= 0) return {};
  std::vector<int> indices(static_cast<std::size_t>(count));
  const LRESULT got =
      SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(indices.data()));
  // Keeps only the indices actually filled in; an error leaves none.
  indices.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return indices;
}

bool isEligibleLine(const char* line) { return line[0] != '[' && line[0] != '<'; }
bool isDeletableLine(const char* line) { return isEligibleLine(line) && line[0] != '('; }

bool readListLine(HWND list, int index, char* buffer, std::size_t size) {
  const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  // LB_GETTEXT takes no buffer size, so the length must be checked first. It excludes the NUL:
  // with 256 bytes, 255 characters fit and 256 are refused. Empty lines also answer false.
  if (length <= 0 || static_cast<std::size_t>(length) >= size) return false;
  return SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)) > 0;
}

int countEligibleLines(HWND list, bool selectedOnly) { return countLines(list, selectedOnly, isEligibleLine); }
int countDeletableLines(HWND list, bool selectedOnly) { return countLines(list, selectedOnly, isDeletableLine); }

UINT bracketStateOfSelection(HWND list) {
  char* line = static_cast<char*>(allocWorkBuffer(kLineBuffer));
  if (line == nullptr) return BST_UNCHECKED;
  bool bracketed = false, plain = false;
  for (const int index : selectedListLines(list)) {
    // Once both kinds are seen, further lines cannot change the result.
    if (bracketed && plain) break;
    if (!readListLine(list, index, line, kLineBuffer)) continue;
    (line[0] == '(' ? bracketed : plain) = true;
  }
  freeWorkBuffer(line);
  if (bracketed && plain) return BST_INDETERMINATE;
  return bracketed ? BST_CHECKED : BST_UNCHECKED;
}
