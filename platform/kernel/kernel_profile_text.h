// The text of one profile file held as its lines, with the look-ups and
// edits of the profile functions. Each line keeps its own line end, so the
// lines that an edit does not touch are written back byte for byte.
//
// A line is, after leading blanks: a section header "[name]" (the name is
// what lies between "[" and the last "]", blanks trimmed), a comment (";"),
// a key "name=value" (name and value trimmed), or anything else, which is
// kept and never read. Names compare as lstrcmpi compares them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ProfileLine {
  std::string text;
  std::string end;  // "\r\n", "\n" or "" (a last line without its end)
};

struct ProfileText {
  std::vector<ProfileLine> lines;
  std::string newline = "\r\n";  // the end given to new lines: the file's own
};

ProfileText profileParse(std::string_view bytes);
std::string profileSerialize(const ProfileText& text);

// The value of the key in the first section of that name, trimmed, without
// the quotes around it ('...' or "..."); none when the section or key is
// missing.
std::optional<std::string> profileFindValue(const ProfileText& text, std::string_view section, std::string_view key);
// The names of the section's keys in file order, each once; empty when the
// section is missing.
std::vector<std::string> profileListKeys(const ProfileText& text, std::string_view section);
// The names of all sections in file order, each once.
std::vector<std::string> profileListSections(const ProfileText& text);

// The edits answer whether the text changed.
// Sets the key: the first key line of that name in the section becomes
// "name=value"; a new key goes after the section's last key; a new section
// goes at the end of the file after a blank line.
bool profileSetValue(ProfileText& text, std::string_view section, std::string_view key, std::string_view value);
// Removes every line of the key in the section.
bool profileDeleteKey(ProfileText& text, std::string_view section, std::string_view key);
// Removes every section of that name with all its lines.
bool profileDeleteSection(ProfileText& text, std::string_view section);
