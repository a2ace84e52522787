/*
 * Turns the raw entries of a FAT directory into named FatDirEntry records and writes changed
 * entries back. A path is resolved one directory at a time: each is listed from its byte runs,
 * decoded, given names DOS can open and kept in vol.directories under its first cluster, with 0
 * for the root. Entries remember their disk offset, which is where the writing functions put them.
 * Those functions empty the cache, so pointers obtained from a listing are valid only until the
 * next change.
 */
#include "fat_directory.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "ansi.h"
#include "dos.h"
#include "dos_names.h"
#include "fat_table.h"

namespace {

constexpr std::uint8_t kFreeMark = 0xE5;
constexpr std::uint8_t kLongNameAttributes = 0x0F;

using Runs = std::vector<std::pair<std::uint64_t, std::uint32_t>>;  // offset, bytes

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t firstClusterOf(const FatVolume& vol, std::uint32_t dir) { return dir == 0 ? vol.rootCluster : dir; }

// Where the bytes of a directory lie, up to DOS's limit. The error of a
// damaged chain comes back with the runs before the damage.
std::uint16_t directoryRuns(const FatVolume& vol, std::uint32_t dir, Runs& runs,
                            std::vector<std::uint32_t>* clusters = nullptr) {
  runs.clear();
  // The root of FAT12 and FAT16 is a fixed area outside the clusters, so it is one run and
  // `clusters` is left untouched.
  if (dir == 0 && vol.type != FatType::kFat32) {
    runs.emplace_back(vol.rootOffset, vol.rootBytes);
    return 0;
  }
  // At least one cluster is followed, even when a single cluster is larger than the whole limit.
  const std::uint32_t maxClusters =
      std::max<std::uint32_t>(1, kFatMaxDirectoryEntries * kFatEntrySize / vol.clusterBytes);
  std::vector<std::uint32_t> chain;
  const std::uint16_t err = fatFollowChain(vol, firstClusterOf(vol, dir), chain, maxClusters);
  for (std::uint32_t c : chain) runs.emplace_back(fatClusterOffset(vol, c), vol.clusterBytes);
  if (clusters != nullptr) *clusters = chain;
  return err;
}

bool decodeEntry(const FatVolume& vol, const std::uint8_t* b, bool root, FatDirEntry& e) {
  const std::uint8_t attr = b[11];
  if ((attr & 0x08) != 0 && !root) return false;  // a label belongs in the root only
  e.label = (attr & 0x08) != 0;
  // The label flag must be set before this call, because it decides whether a leading 0x05 is
  // translated.
  e.name = fatDecodeName(vol.codePage, b, e.label);
  std::memcpy(e.bytes, b, kFatEntrySize);
  fatSetEntryFields(vol, e);
  return true;
}

// "." and ".." of a subdirectory: the links to itself and to its parent.
bool isDirectoryLink(const FatDirEntry& e, bool root) {
  return !root && (e.attributes & kDosAttrDirectory) != 0 && (e.name == "." || e.name == "..");
}

// One part of stored name bytes as the directory shows it.
std::string decodedPart(const FatCodePage& cp, const std::uint8_t* raw, std::size_t width, bool first) {
  std::string part(reinterpret_cast<const char*>(raw), width);
  // 0xE5 in the first byte means a free entry, so a name that really starts with it is stored with
  // 0x05. It is put back before the conversion because it is an OEM value: in CP850 it becomes
  // 0xD5 in Windows-1252.
  if (first && static_cast<std::uint8_t>(part[0]) == 0x05) part[0] = static_cast<char>(0xE5);
  while (!part.empty() && part.back() == ' ') part.pop_back();
  return AnsiUpper(fatOemToWindows(cp, part));
}

// Every entry (but the label and the two links) gets a name DOS can open:
// its stored one when that is an 8.3 name, else an alias (dosMapStoredNames).
// A virus or a damaged disk makes names with blanks, wildcards, path
// characters or control bytes; with the alias such a file is searched and
// recorded like any other. An entry without a free alias keeps an empty
// name: no lookup finds it, and the listing counts it as left out.
void nameEntries(const FatVolume& vol, std::vector<FatDirEntry>& list, bool root) {
  std::vector<DosStoredName> stored;
  // Position in `list` of each stored name. The labels and links are skipped, so the two indexes
  // differ, and the names must come back in the order they were passed.
  std::vector<std::size_t> which;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const FatDirEntry& e = list[i];
    if (e.label || isDirectoryLink(e, root)) continue;
    stored.push_back(fatStoredName(vol.codePage, e.bytes));
    which.push_back(i);
  }
  std::vector<std::string> names = dosMapStoredNames(stored);
  for (std::size_t k = 0; k < which.size(); ++k) list[which[k]].name = std::move(names[k]);
}

}  // namespace

DosStoredName fatStoredName(const FatCodePage& cp, const std::uint8_t raw[11]) {
  return {std::string(reinterpret_cast<const char*>(raw), 11), decodedPart(cp, raw, 8, true),
          decodedPart(cp, raw + 8, 3, false)};
}

// The padding blanks go and the dot is added only when an extension remains: "README  TXT" gives
// README.TXT, and "..         " stays "..".
std::string fatDecodeName(const FatCodePage& cp, const std::uint8_t raw[11], bool label) {
  std::string stem(reinterpret_cast<const char*>(raw), 8);
  std::string ext(reinterpret_cast<const char*>(raw) + 8, 3);
  if (!label && static_cast<std::uint8_t>(stem[0]) == 0x05) stem[0] = static_cast<char>(0xE5);
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  std::string name = fatOemToWindows(cp, stem);
  if (!ext.empty()) {
    name += '.';
    name += fatOemToWindows(cp, ext);
  }
  return AnsiUpper(name);
}

bool fatEncodeName(const FatCodePage& cp, std::string_view name, std::uint8_t raw[11]) {
  const std::size_t dot = name.find('.');
  const std::string_view stem = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  // The split is at the first dot, so "A.B.C" fails on the dot left in its extension, and "." and
  // ".." fail on their empty stem. The length checks also protect the copies into `raw`, since the
  // conversion yields one byte for each byte.
  if (stem.empty() || stem.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
  std::string oemStem, oemExt;
  if (!fatWindowsToOem(cp, stem, oemStem) || !fatWindowsToOem(cp, ext, oemExt)) return false;
  std::memset(raw, ' ', 11);
  std::memcpy(raw, oemStem.data(), oemStem.size());
  std::memcpy(raw + 8, oemExt.data(), oemExt.size());
  if (raw[0] == kFreeMark) raw[0] = 0x05;
  return true;
}

std::uint32_t fatEntryCluster(const FatVolume& vol, const std::uint8_t* bytes) {
  std::uint32_t cluster = le16(bytes + 26);
  // Only FAT32 keeps the upper half of the cluster number at offset 20: halves 0x0001 and 0x0002
  // give 0x10002. On FAT12 and FAT16 these bytes must not be taken for part of it.
  if (vol.type == FatType::kFat32) cluster |= static_cast<std::uint32_t>(le16(bytes + 20)) << 16;
  return cluster;
}

void fatSetEntryFields(const FatVolume& vol, FatDirEntry& e) {
  const std::uint8_t* b = e.bytes;
  e.attributes = b[11];
  e.time = le16(b + 22);
  e.date = le16(b + 24);
  // The top byte is made unsigned before the shift, as 0x80 or more would otherwise run into the
  // sign bit of an int.
  e.size = b[28] | (b[29] << 8) | (b[30] << 16) | (static_cast<std::uint32_t>(b[31]) << 24);
  e.cluster = fatEntryCluster(vol, b);
}

std::uint16_t fatListDirectory(FatVolume& vol, std::uint32_t dir, const std::vector<FatDirEntry>** entries) {
  if (auto it = vol.directories.find(dir); it != vol.directories.end()) {
    *entries = &it->second;
    return 0;
  }
  Runs runs;
  directoryRuns(vol, dir, runs);  // a damaged chain: list what comes before
  std::vector<FatDirEntry> list;
  std::vector<std::uint64_t> longName;
  std::vector<std::uint8_t> bytes;
  bool ended = false;
  for (const auto& [offset, count] : runs) {
    if (ended) break;
    bytes.resize(count);
    if (fatReadBytes(vol, offset, bytes.data(), count) != 0) break;
    for (std::size_t i = 0; i + kFatEntrySize <= count; i += kFatEntrySize) {
      const std::uint8_t* b = bytes.data() + i;
      // A zero first byte ends the whole directory, not just this run; what follows it is not read
      // as entries.
      if (b[0] == 0x00) {
        ended = true;
        break;
      }
      if (b[0] == kFreeMark) {
        longName.clear();
        continue;
      }
      if ((b[11] & 0x3F) == kLongNameAttributes) {  // before the label test: its bit is set too
        longName.push_back(offset + i);
        continue;
      }
      FatDirEntry e;
      if (decodeEntry(vol, b, dir == 0, e)) {
        e.offset = offset + i;
        // Long-name slots precede the short entry they belong to. Slots at 0x4000 and 0x4020
        // before an entry at 0x4040 are recorded with it, so that fatFreeEntry can free all three.
        e.longNameSlots = std::move(longName);
        list.push_back(std::move(e));
      }
      longName.clear();
    }
  }
  nameEntries(vol, list, dir == 0);
  auto [it, inserted] = vol.directories.emplace(dir, std::move(list));
  *entries = &it->second;
  return 0;
}

const FatDirEntry* fatFindEntry(const std::vector<FatDirEntry>& entries, std::string_view name) {
  // Entries left without an alias have an empty name, which an empty search would otherwise match.
  if (name.empty()) return nullptr;
  for (const FatDirEntry& e : entries)
    if (!e.label && e.name == name) return &e;
  return nullptr;
}

std::uint16_t fatResolveDirectory(FatVolume& vol, const std::vector<std::string>& dirs, std::uint32_t& dir) {
  // Clusters already passed on this path. If A starts at cluster 5 and holds a directory B that
  // also points to 5, B is refused, so a damaged volume cannot lead round in a loop.
  std::set<std::uint32_t> onTheWay{0};
  if (vol.type == FatType::kFat32) onTheWay.insert(vol.rootCluster);
  std::uint32_t at = 0;
  for (const std::string& name : dirs) {
    const std::vector<FatDirEntry>* entries = nullptr;
    if (fatListDirectory(vol, at, &entries) != 0) return kDosErrPathNotFound;
    const FatDirEntry* e = fatFindEntry(*entries, name);
    if (e == nullptr || (e->attributes & kDosAttrDirectory) == 0) return kDosErrPathNotFound;
    std::uint32_t next = e->cluster;
    // The FAT32 root is reachable by its real cluster number too. Folding it to 0 keeps one cache
    // key for it and lets the `dir == 0` tests recognise it.
    if (vol.type == FatType::kFat32 && next == vol.rootCluster) next = 0;
    if (name == "." || name == "..") {
      at = next;
      continue;
    }
    if (onTheWay.count(next) != 0 || !fatIsDataCluster(vol, next)) return kDosErrPathNotFound;
    onTheWay.insert(next);
    at = next;
  }
  dir = at;
  return 0;
}

std::uint16_t fatWriteEntry(FatVolume& vol, const FatDirEntry& entry) {
  // This destroys the cached lists, so `entry` must be the caller's own copy, not a reference into
  // one of them. The same holds for fatFreeEntry.
  fatForgetDirectories(vol);
  return fatWriteBytes(vol, entry.offset, entry.bytes, kFatEntrySize);
}

std::uint16_t fatFreeEntry(FatVolume& vol, const FatDirEntry& entry) {
  fatForgetDirectories(vol);
  // The long-name slots go first: if a write fails midway, the short entry still stands and the
  // file can be found.
  for (std::uint64_t slot : entry.longNameSlots)
    if (std::uint16_t err = fatWriteBytes(vol, slot, &kFreeMark, 1)) return err;
  return fatWriteBytes(vol, entry.offset, &kFreeMark, 1);
}

std::uint16_t fatFindFreeSlot(FatVolume& vol, std::uint32_t dir, std::uint64_t& offset) {
  if (!vol.writable) return kDosErrWriteProtect;
  Runs runs;
  std::vector<std::uint32_t> chain;
  // A damaged chain is an error here, unlike in a listing, because a new cluster would be linked
  // to its last member.
  if (std::uint16_t err = directoryRuns(vol, dir, runs, &chain)) return err;
  std::vector<std::uint8_t> bytes;
  std::uint64_t total = 0;
  for (const auto& [at, count] : runs) {
    bytes.resize(count);
    if (std::uint16_t err = fatReadBytes(vol, at, bytes.data(), count)) return err;
    for (std::size_t i = 0; i + kFatEntrySize <= count; i += kFatEntrySize) {
      if (bytes[i] == 0x00 || bytes[i] == kFreeMark) {
        // The slot is only found, not reserved: until the caller writes an entry there, the next
        // search returns it again.
        offset = at + i;
        return 0;
      }
    }
    total += count;
  }
  if ((dir == 0 && vol.type != FatType::kFat32) || total + vol.clusterBytes > kFatMaxDirectoryEntries * kFatEntrySize ||
      chain.empty())
    return kDosErrAccessDenied;
  // A new cluster: zeroed on the disk before the FAT links it in.
  std::uint32_t cluster = 0;
  if (fatAllocateCluster(vol, chain.back(), cluster) != 0) return kDosErrAccessDenied;  // the disk is full
  const std::vector<std::uint8_t> zeros(vol.clusterBytes, 0);
  std::uint16_t err = fatWriteBytes(vol, fatClusterOffset(vol, cluster), zeros.data(), zeros.size());
  // The sync between the zeros and the table keeps their order on the disk. Without it, an
  // interruption could leave a linked cluster whose old contents read as entries.
  if (err == 0) err = fatSync(vol);
  if (err == 0) err = fatFlushTable(vol);
  if (err == 0) err = fatSync(vol);
  if (err != 0) return err;
  fatForgetDirectories(vol);
  offset = fatClusterOffset(vol, cluster);
  return 0;
}

void fatForgetDirectories(FatVolume& vol) { vol.directories.clear(); }

void fatDosDateTime(std::int64_t unixSeconds, std::uint16_t& date, std::uint16_t& time) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
    // Times before 1980, or ones that cannot be converted, become 1 January 1980, the earliest
    // date the format holds. Past 2107, the last year that fits seven bits, the latest value is
    // used.
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  if (tm.tm_year > 207) {
    date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  // The date packs years since 1980, month and day; the time packs hour, minute and two-second
  // steps. Local time 2024-03-15 13:45:31 gives 0x586F and 0x6DAF, and the odd second is lost.
  date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}
