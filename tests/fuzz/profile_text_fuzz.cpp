// Fuzz target of the profile files: any bytes as a settings file. The text
// layer must give the bytes back unchanged, list every name once, read every
// listed key, and edit only what it is asked to: after a write the key reads
// back the value, after a delete it is gone, and every other key and every
// line outside the edited section stay as they were. The same edits through
// the KERNEL calls on a file of the DOS prefix must give the same file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "fuzz_support.h"
#include "kernel.h"
#include "kernel_profile_text.h"

namespace {

bool sameName(std::string_view a, std::string_view b) { return lstrcmpi(a, b) == 0; }

// What the KERNEL would accept as a name of a write (it refuses the rest).
bool writableName(std::string_view name, bool isKey) {
  if (name.find_first_of("\r\n") != std::string_view::npos) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  if (name != std::string_view(name).substr(name.find_first_not_of(" \t") == std::string_view::npos
                                                ? name.size()
                                                : name.find_first_not_of(" \t")))
    return false;  // leading blanks: the KERNEL trims them, the text layer would not
  if (!name.empty() && (name.back() == ' ' || name.back() == '\t')) return false;
  if (!isKey) return true;
  return !name.empty() && name.find('=') == std::string_view::npos && name.front() != ';' && name.front() != '[';
}

// A value to write and what reading it back must give: trimmed, the
// enclosing quotes gone.
struct ValueCase {
  const char* written;
  const char* readBack;
};
constexpr ValueCase kValues[] = {
    {"1", "1"},
    {"", ""},
    {"  spaced out  ", "spaced out"},
    {"\"quoted\"", "quoted"},
    {"'single'", "single"},
    {"a=b=c", "a=b=c"},
    {";not a comment", ";not a comment"},
    {"[not a section]", "[not a section]"},
    {"C:\\WINDOWS\\DEFAULT.ZEK", "C:\\WINDOWS\\DEFAULT.ZEK"},
    {"*.* (*.EXE) (*.COM)", "*.* (*.EXE) (*.COM)"},
    {"\xC4\xD6\xDC\xE4\xF6\xFC\xDF", "\xC4\xD6\xDC\xE4\xF6\xFC\xDF"},
    {"\"", "\""},
    {"\t\"in tabs\"\t", "in tabs"},
};

// Every (section, key) pair the listings give, with its value as read.
struct Entry {
  std::string section;
  std::string key;
  std::optional<std::string> value;
};

std::vector<Entry> readAll(const ProfileText& text) {
  std::vector<Entry> all;
  for (const std::string& section : profileListSections(text))
    for (const std::string& key : profileListKeys(text, section))
      all.push_back({section, key, profileFindValue(text, section, key)});
  return all;
}

void checkListings(const ProfileText& text) {
  const std::vector<std::string> sections = profileListSections(text);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    for (std::size_t j = i + 1; j < sections.size(); ++j)
      require(!sameName(sections[i], sections[j]), "a section listed twice");
    const std::vector<std::string> keys = profileListKeys(text, sections[i]);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      require(!keys[k].empty(), "an empty key name listed");
      require(keys[k].find('=') == std::string::npos, "a listed key holds '='");
      for (std::size_t m = k + 1; m < keys.size(); ++m) require(!sameName(keys[k], keys[m]), "a key listed twice");
      const auto value = profileFindValue(text, sections[i], keys[k]);
      require(value.has_value(), "a listed key does not read");
      require(value->find('\0') == std::string::npos, "a value holds a NUL");
    }
  }
}

// Every pair except the edited one reads as before.
void checkOthersKept(const std::vector<Entry>& before, const ProfileText& after, std::string_view section,
                     std::optional<std::string_view> key) {
  for (const Entry& e : before) {
    if (sameName(e.section, section) && (!key || sameName(e.key, *key))) continue;
    require(profileFindValue(after, e.section, e.key) == e.value, "an edit changed another key");
  }
}

// The lines of `before` outside [from, to) are those of `after` outside the
// same range moved by the change of line count; only the end of the line
// just before an insertion may have been added.
void checkLinesKept(const ProfileText& before, const ProfileText& after, std::size_t from, std::size_t to) {
  const std::ptrdiff_t grown =
      static_cast<std::ptrdiff_t>(after.lines.size()) - static_cast<std::ptrdiff_t>(before.lines.size());
  for (std::size_t i = 0; i < before.lines.size(); ++i) {
    if (i >= from && i < to) continue;
    const std::size_t j = i < from ? i : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + grown);
    require(j < after.lines.size(), "a line went missing");
    require(before.lines[i].text == after.lines[j].text, "an untouched line changed");
    const bool endAdded = before.lines[i].end.empty() && after.lines[j].end == before.newline;
    require(before.lines[i].end == after.lines[j].end || endAdded, "an untouched line end changed");
  }
}

std::size_t firstHeader(const ProfileText& text, std::string_view section) {
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const std::string_view line = text.lines[i].text;
    const std::size_t start = line.find_first_not_of(" \t\v\f\r");
    if (start == std::string_view::npos || line[start] != '[') continue;
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos || close < start) continue;
    std::string_view name = line.substr(start + 1, close - start - 1);
    const std::size_t a = name.find_first_not_of(" \t\v\f\r");
    name =
        a == std::string_view::npos ? std::string_view() : name.substr(a, name.find_last_not_of(" \t\v\f\r") - a + 1);
    if (sameName(name, section)) return i;
  }
  return text.lines.size();
}

std::size_t nextHeader(const ProfileText& text, std::size_t header) {
  ProfileText probe;
  for (std::size_t i = header + 1; i < text.lines.size(); ++i) {
    probe.lines.assign(1, text.lines[i]);
    if (!profileListSections(probe).empty()) return i;
  }
  return text.lines.size();
}

void checkSet(const ProfileText& original, const std::vector<Entry>& before, const std::string& section,
              const std::string& key, const ValueCase& value) {
  ProfileText text = original;
  const std::size_t header = firstHeader(original, section);
  const std::size_t end = header < original.lines.size() ? nextHeader(original, header) : header;
  profileSetValue(text, section, key, value.written);
  require(profileFindValue(text, section, key) == std::optional<std::string>(value.readBack),
          "a written key does not read back its value");
  checkOthersKept(before, text, section, key);
  checkLinesKept(original, text, header, end);
  require(text.lines.size() <= original.lines.size() + 3, "a write added more than three lines");
  checkListings(text);
  ProfileText again = text;
  require(!profileSetValue(again, section, key, value.written), "a second equal write changed the text");
  require(profileSerialize(again) == profileSerialize(text), "a second equal write changed the bytes");
}

void checkDeleteKey(const ProfileText& original, const std::vector<Entry>& before, const std::string& section,
                    const std::string& key) {
  ProfileText text = original;
  const std::size_t header = firstHeader(original, section);
  const std::size_t end = header < original.lines.size() ? nextHeader(original, header) : header;
  const bool had = profileFindValue(original, section, key).has_value();
  require(profileDeleteKey(text, section, key) == had, "a key delete answered wrongly");
  require(!profileFindValue(text, section, key).has_value(), "a deleted key still reads");
  checkOthersKept(before, text, section, key);
  checkLinesKept(original, text, header, end);
  checkListings(text);
}

void checkDeleteSection(const ProfileText& original, const std::vector<Entry>& before, const std::string& section) {
  ProfileText text = original;
  profileDeleteSection(text, section);
  for (const std::string& name : profileListSections(text))
    require(!sameName(name, section), "a deleted section is still listed");
  checkOthersKept(before, text, section, std::nullopt);
  const std::size_t header = firstHeader(original, section);
  if (header < original.lines.size())
    for (std::size_t i = 0; i < header; ++i)
      require(text.lines[i].text == original.lines[i].text && text.lines[i].end == original.lines[i].end,
              "a line before a deleted section changed");
  checkListings(text);
}

// ---- The same edits through the KERNEL on a file of the DOS prefix ----------

DosTestPrefix& prefix() {
  static const bool ready = [] {
    fuzzPrefix().makeDir("WINDOWS");
    return true;
  }();
  (void)ready;
  return fuzzPrefix();
}

std::string readHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The section list in a buffer of `size` bytes: the names each with its
// NUL and one more NUL when they fit; else the first size - 2 bytes of them
// and two NULs, answering size - 2.
void checkList(const std::string& expected, std::size_t size, const char* file) {
  std::vector<char> buffer(size, '\x55');
  const int got = GetPrivateProfileString(nullptr, nullptr, "", buffer.data(), static_cast<int>(size), file);
  if (expected.size() + 1 <= size) {
    require(got == static_cast<int>(expected.size()), "a section list has the wrong length");
    require(std::string_view(buffer.data(), expected.size()) == expected, "a section list differs");
    require(buffer[expected.size()] == '\0', "a section list lacks its last NUL");
    if (expected.empty()) require(size < 2 || buffer[1] == '\0', "an empty list lacks its second NUL");
  } else {
    require(got == static_cast<int>(size) - 2, "a cut section list has the wrong length");
    require(std::string_view(buffer.data(), size - 2) == std::string_view(expected).substr(0, size - 2),
            "a cut section list differs");
    require(buffer[size - 2] == '\0' && buffer[size - 1] == '\0', "a cut list is not ended by two NULs");
  }
}

void checkKernel(std::string_view bytes, const ProfileText& original, const std::string& section,
                 const std::string& key, const ValueCase& value, std::uint32_t h) {
  const std::string host = prefix().writeFile("WINDOWS/FUZZ.INI", bytes);
  constexpr const char* kFile = "FUZZ.INI";

  // Lists: whole, and cut to a small buffer.
  std::string expected;
  for (const std::string& name : profileListSections(original)) (expected += name) += '\0';
  checkList(expected, sizeof(char[4096]), kFile);
  checkList(expected, 2 + h % 12, kFile);

  char read[512];
  const auto found = profileFindValue(original, section, key);
  const int n = GetPrivateProfileString(section.c_str(), key.c_str(), "dflt", read, sizeof read, kFile);
  const std::string want = found ? found->substr(0, sizeof read - 1) : "dflt";
  require(n == static_cast<int>(want.size()) && want == read, "a KERNEL read differs from the text layer");

  // A write and a delete give the file the text layer makes. Each replaces
  // the file with a sync, so only every eighth input (by its hash) writes.
  if (h % 8 != 0) return;
  ProfileText text = original;
  profileSetValue(text, section, key, value.written);
  require(WritePrivateProfileString(section.c_str(), key.c_str(), value.written, kFile), "a KERNEL write failed");
  require(readHost(host) == profileSerialize(text), "a KERNEL write gave another file");
  profileDeleteKey(text, section, key);
  require(WritePrivateProfileString(section.c_str(), key.c_str(), nullptr, kFile), "a KERNEL delete failed");
  require(readHost(host) == profileSerialize(text), "a KERNEL delete gave another file");
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(host).parent_path(), ec))
    require(entry.path().filename() == "FUZZ.INI", "a write left a file beside the settings file");
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  const auto add = [&](std::string_view s) { seeds.emplace_back(s.begin(), s.end()); };
  add("[ZEKWIN]\r\nFlags=39\r\nFile=C:\\WINDOWS\\DEFAULT.ZEK\r\nZEKMask=*.ZEK\r\n"
      "Virus ID File=C:\\ZEKWIN\\DEFAULT.VNL\r\nVNLMask=*.VNL\r\n"
      "Drive=([-c-]) [-d-] ([C:\\DOS]) C:\\AUTOEXEC.BAT \r\n"
      "Masks=*.* (*.EXE) (*.COM) (*.DLL) (*.SYS) (*.BAT) *.APP *.OVL *.OVR (*.PIF) \r\n");
  add("[windows]\r\ndevice=PostScript Printer,PSCRIPT,LPT1:\r\n\r\n[intl]\r\niCountry=49\r\n"
      "sDate=.\r\nsTime=:\r\niDate=1\r\niTime=1\r\niTLZero=1\r\ns1159=\r\ns2359=\r\n"
      "sThousand=.\r\nsDecimal=,\r\n");
  add("; a comment\nloose=before any section\n[ Sect ]\n  key = \"quoted value\"  \nKEY=dup\n"
      "[sect]\nother=second copy\n[no close\n[a]b]\nx=y\n=novalue\n[empty]\n[last]\ntail=no end");
  add("[ZEKWIN]\r\nFlags='4'\r\n[ZEKWIN]\r\nFlags=8\r\n\r\n[\xC4rger]\r\n\xE4=\xFC\r\n[]\r\n=\r\n;[x]\r\n");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ProfileText original = profileParse(bytes);
  require(profileSerialize(original) == bytes, "parse and serialize do not give the bytes back");
  checkListings(original);
  const std::vector<Entry> before = readAll(original);

  const std::uint32_t h = fuzzHash(bytes);
  const ValueCase& value = kValues[h % std::size(kValues)];

  // The sections of the file (a few), and one that is new.
  std::vector<std::string> sections;
  for (const std::string& name : profileListSections(original))
    if (sections.size() < 6 && writableName(name, false)) sections.push_back(name);
  sections.push_back(h & 1 ? "ZEKWIN" : "New Section");

  std::size_t pick = h >> 4;
  for (const std::string& section : sections) {
    std::vector<std::string> keys;
    for (const std::string& key : profileListKeys(original, section))
      if (writableName(key, true)) keys.push_back(key);
    keys.push_back(pick & 1 ? "Flags" : "NewKey");
    const std::string& key = keys[pick % keys.size()];
    pick = pick * 2654435761u + 1;
    checkSet(original, before, section, key, value);
    checkDeleteKey(original, before, section, key);
    checkDeleteSection(original, before, section);
  }

  // The KERNEL on the file, once per input (with the file's last section,
  // so that existing and new keys both come up).
  if (size <= 64 * 1024 && bytes.find('\0') == std::string_view::npos) {
    const std::string& section = sections[(h >> 8) % sections.size()];
    std::vector<std::string> keys;
    for (const std::string& key : profileListKeys(original, section))
      if (writableName(key, true)) keys.push_back(key);
    keys.push_back("Masks");
    checkKernel(bytes, original, section, keys[(h >> 12) % keys.size()], value, h);
  }
  return 0;
}
