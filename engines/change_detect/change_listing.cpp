/*
 * Lists a directory through the engine's DOS search and tests names against masks without
 * searching again. The search reports through the shared engine state, so listDirectory copies
 * each entry out and reads the error right after the first call.
 */
#include "change_listing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ansi.h"
#include "change_engine_state.h"

namespace {

using ElevenChars = std::array<char, 11>;

// The 8 + 3 form of a name or mask, blank-padded.
ElevenChars elevenCharForm(std::string_view text) {
  ElevenChars form;
  form.fill(' ');
  // Split at their leading dot, "." would come out all blank.
  if (text == "." || text == "..") {
    for (std::size_t i = 0; i < text.size(); ++i) form[i] = '.';
    return form;
  }
  const std::size_t dot = text.find('.');
  const auto put = [&form](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (std::size_t j = i; j < width; ++j) form[at + j] = '?';
        return;
      }
      form[at + i] = part[i];
    }
  };
  put(text.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) put(text.substr(dot + 1), 8, 3);
  return form;
}

}  // namespace

bool maskMatches(std::string_view mask, std::string_view name) {
  // DOS upper-cases the pattern of a search (a mask typed as "*.com" in the
  // settings finds "X.COM"); the names are compared as DOS returns them.
  const ElevenChars pattern = elevenCharForm(AnsiUpper(mask));
  const ElevenChars form = elevenCharForm(name);
  for (std::size_t i = 0; i < form.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != form[i]) return false;
  return true;
}

ListedEntry ListedEntry::of(std::string_view name, const FileState& state) {
  ListedEntry entry;
  entry.state = state;
  // At most 12 characters are copied, so the zeroed array keeps its terminator.
  const std::size_t length = std::min(name.size(), sizeof entry.name - 1);
  std::memcpy(entry.name, name.data(), length);
  return entry;
}

bool listDirectory(std::string_view directory, std::vector<ListedEntry>& out) {
  out.clear();
  std::string pattern(directory);
  if (!pattern.empty() && pattern.back() != '\\') pattern += '\\';
  pattern += "*.*";
  FoundEntry entry{};
  bool found = findFirst(pattern.c_str(), kSearchAll, entry);
  // Finding no entry still counts as searched; any other error of the first search gives false.
  const bool searched = found || changeEngine().lastFindError == kDosErrNoMoreFiles;
  for (; found; found = findNext(entry)) out.push_back(ListedEntry::of(entry.name, entry.state));
  return searched;
}
