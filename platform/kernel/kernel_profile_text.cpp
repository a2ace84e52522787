/*
 * Splits the bytes of a profile file into lines, answers look-ups and edits on those lines, and
 * joins them again. Nothing is indexed: each look-up classifies the lines anew from their text, so
 * an edit has only the line vector to keep right. A section runs from its header to the next
 * header or the end. Key look-ups and key edits use the first section of a name; only deleting a
 * section goes on to its later namesakes. WritePrivateProfileString serializes the text only when
 * an edit answers true.
 */
#include "kernel_profile_text.h"

#include <cstddef>

#include "ansi.h"

namespace {

enum class LineKind { kOther, kSection, kKey };

// The views point into the classified line, so they are good only until that line is changed or
// erased.
struct LineView {
  LineKind kind = LineKind::kOther;
  std::string_view name;
  std::string_view value;
};

constexpr std::string_view kBlanks = " \t\v\f\r";

std::string_view trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// "a = b=c" gives name "a" and value "b=c", since the first "=" divides. A header without "]", or
// a line with nothing before its "=", stays kOther.
LineView classify(std::string_view line) {
  const std::string_view text = trim(line);
  LineView view;
  if (text.empty() || text.front() == ';') return view;
  if (text.front() == '[') {
    // The last "]" closes the name, so "[a]b] x" names "a]b" and the rest is ignored.
    const std::size_t close = text.rfind(']');
    if (close == std::string_view::npos) return view;
    view.kind = LineKind::kSection;
    view.name = trim(text.substr(1, close - 1));
    return view;
  }
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return view;
  view.name = trim(text.substr(0, equals));
  if (view.name.empty()) return view;
  view.kind = LineKind::kKey;
  view.value = trim(text.substr(equals + 1));
  return view;
}

bool sameName(std::string_view a, std::string_view b) { return lstrcmpi(a, b) == 0; }

bool isSection(const ProfileLine& line, std::string_view section) {
  const LineView view = classify(line.text);
  return view.kind == LineKind::kSection && sameName(view.name, section);
}

bool isKey(const ProfileLine& line, std::string_view key) {
  const LineView view = classify(line.text);
  return view.kind == LineKind::kKey && sameName(view.name, key);
}

// Index of the first header of the section, or the line count.
std::size_t findSection(const ProfileText& text, std::string_view section, std::size_t from = 0) {
  std::size_t i = from;
  while (i < text.lines.size() && !isSection(text.lines[i], section)) ++i;
  return i;
}

// Index of the header that follows the section begun at `header`, or the
// line count.
std::size_t sectionEnd(const ProfileText& text, std::size_t header) {
  // `header` must be the index of an existing line; the result is then at least header + 1, even
  // for an empty section.
  std::size_t i = header + 1;
  while (i < text.lines.size() && classify(text.lines[i].text).kind != LineKind::kSection) ++i;
  return i;
}

std::string_view unquote(std::string_view value) {
  // The length test keeps a lone quote from serving as both ends. One pair comes off, and blanks
  // inside it stay because trimming came earlier.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

void addUnique(std::vector<std::string>& names, std::string_view name) {
  for (const std::string& known : names)
    if (sameName(known, name)) return;
  names.emplace_back(name);
}

// Inserts a line before `at`, giving the line before it its end first.
void insertLine(ProfileText& text, std::size_t at, std::string line) {
  // Without this, adding "b=2" after an unended last line "a=1" would write "a=1b=2".
  if (at > 0 && text.lines[at - 1].end.empty()) text.lines[at - 1].end = text.newline;
  text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(at), ProfileLine{std::move(line), text.newline});
}

std::string keyLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  line += value;
  return line;
}

}  // namespace

ProfileText profileParse(std::string_view bytes) {
  ProfileText text;
  std::size_t pos = 0;
  bool endChosen = false;
  while (pos < bytes.size()) {
    const std::size_t newline = bytes.find('\n', pos);
    if (newline == std::string_view::npos) {
      text.lines.push_back({std::string(bytes.substr(pos)), ""});
      break;
    }
    std::size_t stop = newline;
    std::string_view end = "\n";
    // The test against `pos` keeps an empty line from looking at the byte before it, which for the
    // first line does not exist.
    if (stop > pos && bytes[stop - 1] == '\r') {
      --stop;
      end = "\r\n";
    }
    // The first line end found decides for new lines, even in a file with mixed ends; a file with
    // none keeps the default.
    if (!endChosen) {
      text.newline.assign(end);
      endChosen = true;
    }
    text.lines.push_back({std::string(bytes.substr(pos, stop - pos)), std::string(end)});
    pos = newline + 1;
  }
  return text;
}

std::string profileSerialize(const ProfileText& text) {
  std::size_t size = 0;
  for (const ProfileLine& line : text.lines) size += line.text.size() + line.end.size();
  std::string bytes;
  bytes.reserve(size);
  for (const ProfileLine& line : text.lines) {
    bytes += line.text;
    bytes += line.end;
  }
  return bytes;
}

std::optional<std::string> profileFindValue(const ProfileText& text, std::string_view section, std::string_view key) {
  const std::size_t header = findSection(text, section);
  if (header == text.lines.size()) return std::nullopt;
  const std::size_t end = sectionEnd(text, header);
  for (std::size_t i = header + 1; i < end; ++i) {
    const LineView view = classify(text.lines[i].text);
    if (view.kind != LineKind::kKey || !sameName(view.name, key)) continue;
    std::string_view value = unquote(view.value);
    // The value stops at its first NUL; without one, find gives npos and substr keeps it all.
    return std::string(value.substr(0, value.find('\0')));
  }
  return std::nullopt;
}

std::vector<std::string> profileListKeys(const ProfileText& text, std::string_view section) {
  std::vector<std::string> keys;
  const std::size_t header = findSection(text, section);
  if (header == text.lines.size()) return keys;
  const std::size_t end = sectionEnd(text, header);
  for (std::size_t i = header + 1; i < end; ++i) {
    const LineView view = classify(text.lines[i].text);
    if (view.kind == LineKind::kKey) addUnique(keys, view.name);
  }
  return keys;
}

std::vector<std::string> profileListSections(const ProfileText& text) {
  std::vector<std::string> sections;
  for (const ProfileLine& line : text.lines) {
    const LineView view = classify(line.text);
    if (view.kind == LineKind::kSection) addUnique(sections, view.name);
  }
  return sections;
}

bool profileSetValue(ProfileText& text, std::string_view section, std::string_view key, std::string_view value) {
  const std::size_t header = findSection(text, section);
  if (header == text.lines.size()) {
    // The separating blank line is left out when the text is empty or already ends in a blank
    // line.
    if (!text.lines.empty() && !trim(text.lines.back().text).empty()) insertLine(text, text.lines.size(), "");
    std::string headerLine = "[";
    headerLine += section;
    headerLine += ']';
    insertLine(text, text.lines.size(), std::move(headerLine));
    insertLine(text, text.lines.size(), keyLine(key, value));
    return true;
  }
  const std::size_t end = sectionEnd(text, header);
  // Starting at the header puts the first key of an empty section right below it. With a key at 1,
  // a blank line at 2 and the next header at 3, the new key goes in at 2.
  std::size_t lastKey = header;
  for (std::size_t i = header + 1; i < end; ++i) {
    const LineView view = classify(text.lines[i].text);
    if (view.kind != LineKind::kKey) continue;
    if (sameName(view.name, key)) {
      std::string line = keyLine(view.name, value);  // the key keeps its spelling
      // Whole lines are compared, so "a = 1" set to "1" becomes "a=1" and counts as a change.
      if (line == text.lines[i].text) return false;
      text.lines[i].text = std::move(line);
      return true;
    }
    lastKey = i;
  }
  insertLine(text, lastKey + 1, keyLine(key, value));
  return true;
}

bool profileDeleteKey(ProfileText& text, std::string_view section, std::string_view key) {
  const std::size_t header = findSection(text, section);
  if (header == text.lines.size()) return false;
  std::size_t end = sectionEnd(text, header);
  bool changed = false;
  // After an erase the next line sits at `i`, so `i` stays and `end` shrinks instead.
  for (std::size_t i = header + 1; i < end;) {
    if (isKey(text.lines[i], key)) {
      text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(i));
      --end;
      changed = true;
    } else {
      ++i;
    }
  }
  return changed;
}

bool profileDeleteSection(ProfileText& text, std::string_view section) {
  bool changed = false;
  // The search resumes at `header`, where the line after the erased section now stands; lines
  // before it were already searched.
  for (std::size_t header = findSection(text, section); header < text.lines.size();
       header = findSection(text, section, header)) {
    const std::size_t end = sectionEnd(text, header);
    text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(header),
                     text.lines.begin() + static_cast<std::ptrdiff_t>(end));
    changed = true;
  }
  return changed;
}
