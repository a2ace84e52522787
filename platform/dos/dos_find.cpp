// Find first / find next: DOS's search with wildcards and attribute masks,
// the search state kept in the find record's reserved bytes as DOS keeps it,
// so that searches with different find records can interleave.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "ansi.h"
#include "dos_internal.h"

namespace {

using FcbName = std::array<char, 11>;

// Searches kept at once; a find next of an older one answers "no more".
constexpr std::size_t kMaxSearches = 64;
constexpr std::size_t kIdOffset = 13;
constexpr char kMagic[2] = {'Z', 'K'};
constexpr std::size_t kMagicOffset = 17;
// Places of a search before the listed entries: ".", ".." and the label.
constexpr std::size_t kFirstEntry = 3;

struct Search {
  std::uint8_t drive = 0;
  DosDriveBackendPtr backend;  // kept, so that a rescan of the drives cannot pull it away
  std::string dosDir;
  std::string dir;
  DosListingRef listing;
  bool root = true;
  FcbName pattern{};
  std::uint8_t attributes = 0;
  std::size_t next = 0;  // 0 ".", 1 "..", 2 the volume label, then the entries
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
  if (mask == kDosAttrVolume) return false;  // the label alone
  const std::uint8_t special = kDosAttrHidden | kDosAttrSystem | kDosAttrDirectory;
  return (attributes & special & ~mask) == 0;
}

// The run's extension masks for files that are not listed (none: all count).
std::vector<FcbName>& leftOutMasks() {
  static std::vector<FcbName> masks;
  return masks;
}

bool countsAsLeftOut(const DosUnlistedEntry& entry) {
  const std::vector<FcbName>& masks = leftOutMasks();
  if (entry.directory || masks.empty()) return true;
  return std::any_of(masks.begin(), masks.end(), [&](const FcbName& mask) { return matches(mask, entry.matchName); });
}

std::uint8_t* currentDta() {
  std::uint8_t* dta = dosState().dta;
  return dta != nullptr ? dta : searches().defaultDta.data();
}

void fillRecord(std::uint8_t* record, std::uint32_t id, const Search& search, const DosEntryState& state,
                std::string_view name) {
  std::memset(record, 0, kDosFindRecordSize);
  record[0] = static_cast<std::uint8_t>(search.drive + 1);
  std::memcpy(record + 1, search.pattern.data(), search.pattern.size());
  record[12] = search.attributes;
  for (int i = 0; i < 4; ++i) record[kIdOffset + i] = static_cast<std::uint8_t>(id >> (8 * i));
  std::memcpy(record + kMagicOffset, kMagic, sizeof kMagic);
  record[kDosFindAttribute] = state.attributes;
  record[kDosFindTime] = static_cast<std::uint8_t>(state.time);
  record[kDosFindTime + 1] = static_cast<std::uint8_t>(state.time >> 8);
  record[kDosFindDate] = static_cast<std::uint8_t>(state.date);
  record[kDosFindDate + 1] = static_cast<std::uint8_t>(state.date >> 8);
  const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(state.size, 0xFFFFFFFFu));
  for (int i = 0; i < 4; ++i) record[kDosFindSize + i] = static_cast<std::uint8_t>(size >> (8 * i));
  ansiCopy(reinterpret_cast<char*>(record + kDosFindName), 13, name);
}

// How a left-out entry is named: its host path, or on a drive of no host
// files (an image) its directory's DOS path and the name as stored.
std::string leftOutPath(const Search& search, std::string_view hostName) {
  const std::string host = search.backend->hostPath(search.backend->join(search.dir, std::string(hostName)));
  if (!host.empty()) return host;
  std::string path = search.dosDir;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += hostName;
  return path;
}

// The next match of `search` into the find record: 0, 18 when none is left,
// or the error that ends the search (the host could not tell an entry's
// state: leaving it out would hide it).
std::uint16_t advance(std::uint32_t id, Search& search, std::uint8_t* record) {
  while (search.next < search.end) {
    const std::size_t index = search.next++;
    DosEntryState state;
    if (index == 2) {
      const DosListing& l = *search.listing;
      if (!search.root || l.label.empty() || (search.attributes & kDosAttrVolume) == 0) continue;
      if (!matches(search.pattern, l.label)) continue;
      state.attributes = kDosAttrVolume;
      state.date = l.labelDate;
      state.time = l.labelTime;
      fillRecord(record, id, search, state, l.label);
      return 0;
    }
    if (index < 2) {
      if (search.root || !attributesMatch(kDosAttrDirectory, search.attributes)) continue;
      const std::string name = index == 0 ? "." : "..";
      if (!matches(search.pattern, name)) continue;
      if (const std::uint16_t error = search.backend->directoryState(search.dir, index == 1, state); error != 0) {
        if (error == kDosErrPathNotFound) continue;
        return error;
      }
      state.size = 0;
      fillRecord(record, id, search, state, name);
      return 0;
    }
    const std::vector<DosListEntry>& entries = search.listing->entries;
    if (index - kFirstEntry >= entries.size()) {
      // Not listed, but what this search would have found: a run says so.
      const DosUnlistedEntry& unlisted = search.listing->unlisted[index - kFirstEntry - entries.size()];
      if (!matches(search.pattern, unlisted.matchName)) continue;
      if (unlisted.directory && !attributesMatch(kDosAttrDirectory, search.attributes)) continue;
      if (!countsAsLeftOut(unlisted)) continue;
      dosCountLeftOut(unlisted.reason, unlisted.directory, leftOutPath(search, unlisted.hostName));
      continue;
    }
    const DosListEntry& entry = entries[index - kFirstEntry];
    if (!matches(search.pattern, entry.dosName())) continue;
    const std::size_t length = dosChildPathLength(search.dosDir, entry.dosName());
    if (length > (entry.directory ? kDosMaxDirectoryPath : kDosMaxPath)) {
      // Not shown, as DOS could not name it; but a run says how many it missed.
      dosCountLeftOut(DosLeftOutReason::kTooDeep, entry.directory,
                      leftOutPath(search, search.listing->hostName(entry)));
      continue;
    }
    // Size, date and attributes are the backend's now, not the listing's.
    if (const std::uint16_t error = search.backend->entryState(search.dir, *search.listing, entry, state); error != 0) {
      if (error == kDosErrFileNotFound) continue;  // gone since the listing
      return error;
    }
    if (state.directory != entry.directory) continue;
    if (!entry.directory && !state.regular) continue;
    if (!attributesMatch(state.attributes, search.attributes)) continue;
    fillRecord(record, id, search, state, entry.dosName());
    return 0;
  }
  return kDosErrNoMoreFiles;
}

}  // namespace

void dosSetLeftOutMasks(const std::uint8_t* maskTable) {
  std::vector<FcbName>& masks = leftOutMasks();
  masks.clear();
  constexpr std::size_t kSlots = 50, kSlotBytes = 12;  // the engines' mask table
  for (std::size_t slot = 0; maskTable != nullptr && slot < kSlots; ++slot) {
    const char* mask = reinterpret_cast<const char*>(maskTable + slot * kSlotBytes);
    if (mask[0] == '\0') break;
    masks.push_back(fcbForm(std::string_view(mask, strnlen(mask, kSlotBytes))));
  }
}

void dosForgetSearches() {
  Searches& s = searches();
  s.active.clear();
  s.defaultDta.fill(0);
}

DosResult dosSetDta(std::uint8_t* findRecord) {
  dosState().dta = findRecord;
  if (traceOn(kTraceDos)) dosTraceCall("1Ah set DTA", dosOk(), "%s", findRecord != nullptr ? "record" : "default");
  return dosOk();
}

namespace {

DosResult findFirst(const char* pattern, std::uint16_t attributes) {
  DosResolved resolved;
  if (const std::uint16_t error = dosResolve(pattern, true, resolved); error != 0) return dosFail(error);
  if (resolved.parsed.name.empty()) return dosFail(kDosErrPathNotFound);
  Search search;
  search.drive = resolved.parsed.drive;
  search.backend = dosState().drives[resolved.parsed.drive].backend;
  search.dosDir = resolved.dosDir;
  search.dir = resolved.dir;
  search.listing = resolved.listing;
  search.root = resolved.parsed.dirs.empty();
  search.pattern = fcbForm(resolved.parsed.name);
  search.attributes = static_cast<std::uint8_t>(attributes);
  // Past the listed entries come those not listed, so that a search counts
  // what it would have found.
  search.end = search.listing->entries.size() + search.listing->unlisted.size() + kFirstEntry;
  // A name without wildcards is looked up, not searched for.
  const std::string& name = resolved.parsed.name;
  if (name.find_first_of("?*") == std::string::npos && name != "." && name != ".." &&
      !(search.root && name == search.listing->label && (search.attributes & kDosAttrVolume) != 0)) {
    const std::size_t at = search.listing->indexOfDos(name);
    search.next = at == search.listing->entries.size() ? search.end : at + kFirstEntry;
    search.end = std::min(search.end, search.next + 1);
  }

  Searches& s = searches();
  const std::uint32_t id = ++s.lastId;
  if (const std::uint16_t error = advance(id, search, currentDta()); error != 0) {
    const bool wildcards = resolved.parsed.name.find_first_of("?*") != std::string::npos;
    if (error != kDosErrNoMoreFiles) return dosFail(error);
    return dosFail(wildcards ? kDosErrNoMoreFiles : kDosErrFileNotFound);
  }
  if (s.active.size() >= kMaxSearches) s.active.erase(s.active.begin());
  s.active.emplace(id, std::move(search));
  return dosOk();
}

DosResult findNext() {
  std::uint8_t* record = currentDta();
  if (std::memcmp(record + kMagicOffset, kMagic, sizeof kMagic) != 0) return dosFail(kDosErrNoMoreFiles);
  std::uint32_t id = 0;
  for (int i = 0; i < 4; ++i) id |= static_cast<std::uint32_t>(record[kIdOffset + i]) << (8 * i);
  Searches& s = searches();
  const auto it = s.active.find(id);
  if (it == s.active.end()) return dosFail(kDosErrNoMoreFiles);
  if (const std::uint16_t error = advance(id, it->second, record); error != 0) {
    s.active.erase(it);
    return dosFail(error);
  }
  return dosOk();
}

// The name a search has just put into the record, for the trace.
const char* foundName(DosResult r) { return r ? reinterpret_cast<const char*>(currentDta() + kDosFindName) : ""; }

}  // namespace

DosResult dosFindFirst(const char* pattern, std::uint16_t attributes) {
  const DosResult r = findFirst(pattern, attributes);
  if (traceOn(kTraceDos)) {
    dosTraceCall("4Eh find first", r, "%s attributes %02Xh %s", dosTraceText(pattern), attributes, foundName(r));
  }
  return r;
}

DosResult dosFindNext() {
  const DosResult r = findNext();
  if (traceOn(kTraceDos)) dosTraceCall("4Fh find next", r, "%s", foundName(r));
  return r;
}
