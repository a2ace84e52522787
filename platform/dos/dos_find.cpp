// Find first / find next: DOS's search with wildcards and attribute masks,
// the search state kept in the find record's reserved bytes as DOS keeps it,
// so that searches with different find records can interleave.
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <algorithm>
#include <map>

#include "ansi.h"
#include "dos_attrib.h"
#include "dos_internal.h"

namespace {

using FcbName = std::array<char, 11>;

// Searches kept at once; a find next of an older one answers "no more".
constexpr std::size_t kMaxSearches = 64;
constexpr std::size_t kIdOffset = 13;
constexpr char kMagic[2] = {'Z', 'K'};
constexpr std::size_t kMagicOffset = 17;

struct Search {
  std::uint8_t drive = 0;
  std::string dosDir;
  std::string hostDir;
  DosListingRef listing;
  bool root = true;
  FcbName pattern{};
  std::uint8_t attributes = 0;
  std::size_t next = 0;  // 0 ".", 1 "..", then the entries
  std::size_t end = 0;   // one past the last place to look
};

struct Searches {
  std::map<std::uint32_t, Search> active;
  std::uint32_t lastId = 0;
  std::array<std::uint8_t, 128> defaultDta{};  // the PSP's, until a set DTA
};

Searches& searches() {
  static Searches instance;
  return instance;
}

// The 11-character form of a name or pattern: stem and extension padded
// with blanks, "*" filling its part with "?".
FcbName fcbForm(std::string_view name) {
  FcbName out;
  out.fill(' ');
  if (name == "." || name == "..") {
    std::memcpy(out.data(), name.data(), name.size());
    return out;
  }
  const auto dot = name.find('.');
  const auto fill = [&out](std::string_view part, std::size_t offset, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (std::size_t j = i; j < width; ++j) out[offset + j] = '?';
        return;
      }
      out[offset + i] = part[i];
    }
  };
  fill(name.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) fill(name.substr(dot + 1), 8, 3);
  return out;
}

bool matches(const FcbName& pattern, std::string_view name) {
  const FcbName form = fcbForm(name);
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != form[i]) return false;
  }
  return true;
}

bool attributesMatch(std::uint8_t attributes, std::uint8_t mask) {
  if (mask == kDosAttrVolume) return false;  // the host has no volume labels
  const std::uint8_t special = kDosAttrHidden | kDosAttrSystem | kDosAttrDirectory;
  return (attributes & special & ~mask) == 0;
}

std::uint8_t* currentDta() {
  std::uint8_t* dta = dosState().dta;
  return dta != nullptr ? dta : searches().defaultDta.data();
}

void fillRecord(std::uint8_t* record, std::uint32_t id, const Search& search, std::uint8_t attributes,
                std::time_t modified, std::uint32_t size, const std::string& name) {
  std::memset(record, 0, kDosFindRecordSize);
  record[0] = static_cast<std::uint8_t>(search.drive + 1);
  std::memcpy(record + 1, search.pattern.data(), search.pattern.size());
  record[12] = search.attributes;
  for (int i = 0; i < 4; ++i) record[kIdOffset + i] = static_cast<std::uint8_t>(id >> (8 * i));
  std::memcpy(record + kMagicOffset, kMagic, sizeof kMagic);
  record[kDosFindAttribute] = attributes;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  dosPackTime(modified, &date, &time);
  record[kDosFindTime] = static_cast<std::uint8_t>(time);
  record[kDosFindTime + 1] = static_cast<std::uint8_t>(time >> 8);
  record[kDosFindDate] = static_cast<std::uint8_t>(date);
  record[kDosFindDate + 1] = static_cast<std::uint8_t>(date >> 8);
  for (int i = 0; i < 4; ++i) record[kDosFindSize + i] = static_cast<std::uint8_t>(size >> (8 * i));
  ansiCopy(reinterpret_cast<char*>(record + kDosFindName), 13, name);
}

// The next match of `search` into the find record, or false when none is left.
bool advance(std::uint32_t id, Search& search, std::uint8_t* record) {
  while (search.next < search.end) {
    const std::size_t index = search.next++;
    struct stat st {};
    if (index < 2) {
      if (search.root || !attributesMatch(kDosAttrDirectory, search.attributes)) continue;
      const std::string name = index == 0 ? "." : "..";
      if (!matches(search.pattern, name)) continue;
      if (stat((index == 0 ? search.hostDir : search.hostDir + "/..").c_str(), &st) != 0) continue;
      fillRecord(record, id, search, kDosAttrDirectory, st.st_mtime, 0, name);
      return true;
    }
    const DosListEntry& entry = search.listing->entries[index - 2];
    if (!matches(search.pattern, entry.dosName)) continue;
    const std::size_t length = dosChildPathLength(search.dosDir, entry.dosName);
    if (length > (entry.directory ? kDosMaxDirectoryPath : kDosMaxPath)) continue;
    // Size, date and attributes are the host's now, not the listing's.
    const std::string hostPath = dosHostJoin(search.hostDir, entry.hostName);
    if (stat(hostPath.c_str(), &st) != 0 || S_ISDIR(st.st_mode) != entry.directory) continue;
    if (!entry.directory && !S_ISREG(st.st_mode)) continue;
    const int stored = search.listing->watched ? entry.stored : dosReadStoredAttributes(hostPath);
    const std::uint8_t attributes = dosAttributesOf(st, entry.hostName, stored);
    if (!attributesMatch(attributes, search.attributes)) continue;
    const std::uint64_t size = entry.directory ? 0 : static_cast<std::uint64_t>(st.st_size);
    fillRecord(record, id, search, attributes, st.st_mtime,
               static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu)), entry.dosName);
    return true;
  }
  return false;
}

}  // namespace

void dosForgetSearches() {
  Searches& s = searches();
  s.active.clear();
  s.defaultDta.fill(0);
}

DosResult dosSetDta(std::uint8_t* findRecord) {
  dosState().dta = findRecord;
  return dosOk();
}

DosResult dosFindFirst(const char* pattern, std::uint16_t attributes) {
  DosResolved resolved;
  if (const std::uint16_t error = dosResolve(pattern, true, resolved); error != 0) return dosFail(error);
  if (resolved.parsed.name.empty()) return dosFail(kDosErrPathNotFound);
  Search search;
  search.drive = resolved.parsed.drive;
  search.dosDir = resolved.dosDir;
  search.hostDir = resolved.hostDir;
  search.listing = resolved.listing;
  search.root = resolved.parsed.dirs.empty();
  search.pattern = fcbForm(resolved.parsed.name);
  search.attributes = static_cast<std::uint8_t>(attributes);
  search.end = search.listing->entries.size() + 2;
  // A name without wildcards is looked up, not searched for.
  const std::string& name = resolved.parsed.name;
  if (name.find_first_of("?*") == std::string::npos && name != "." && name != "..") {
    const auto it = search.listing->byDosName.find(name);
    search.next = it == search.listing->byDosName.end() ? search.end : it->second + 2;
    search.end = std::min(search.end, search.next + 1);
  }

  Searches& s = searches();
  const std::uint32_t id = ++s.lastId;
  if (!advance(id, search, currentDta())) {
    const bool wildcards = resolved.parsed.name.find_first_of("?*") != std::string::npos;
    return dosFail(wildcards ? kDosErrNoMoreFiles : kDosErrFileNotFound);
  }
  if (s.active.size() >= kMaxSearches) s.active.erase(s.active.begin());
  s.active.emplace(id, std::move(search));
  return dosOk();
}

DosResult dosFindNext() {
  std::uint8_t* record = currentDta();
  if (std::memcmp(record + kMagicOffset, kMagic, sizeof kMagic) != 0) return dosFail(kDosErrNoMoreFiles);
  std::uint32_t id = 0;
  for (int i = 0; i < 4; ++i) id |= static_cast<std::uint32_t>(record[kIdOffset + i]) << (8 * i);
  Searches& s = searches();
  const auto it = s.active.find(id);
  if (it == s.active.end()) return dosFail(kDosErrNoMoreFiles);
  if (!advance(id, it->second, record)) {
    s.active.erase(it);
    return dosFail(kDosErrNoMoreFiles);
  }
  return dosOk();
}
