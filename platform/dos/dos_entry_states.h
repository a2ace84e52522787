// The entry states of one engine call: the stat of each host entry, taken
// once per call and used by every lookup of that entry in the call (find,
// open, attributes, size, date). Outside an engine call there is no table
// and every lookup asks the host. The layer's own changes (a write, a new
// or removed entry, new attributes) start the table afresh; changes that
// others make during a call show in the next call.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What DOS takes from a host entry's stat (kind and permission bits, size,
// modification time): the table keeps this, not the whole stat. With it,
// for an entry of a listing that is not watched, the stored attributes of
// the same engine call once read. A state not taken yet has mode 0 (a
// listed entry always has a kind).
struct DosEntryStat {
  static constexpr std::int16_t kStoredUnread = -2;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // seconds, as st_mtime
  std::uint32_t mode = 0;
  std::int16_t stored = kStoredUnread;  // else as DosListEntry::stored

  bool taken() const { return mode != 0; }
  static DosEntryStat of(const struct stat& st) {
    return DosEntryStat{static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime),
                        static_cast<std::uint32_t>(st.st_mode), kStoredUnread};
  }
  // A stat with the kept fields filled in, the rest zero.
  struct stat asStat() const {
    struct stat st {};
    st.st_size = static_cast<off_t>(size);
    st.st_mtime = static_cast<time_t>(modified);
    st.st_mode = static_cast<mode_t>(mode);
    return st;
  }
};

// The state of `hostPath` (links followed), from the table when the call
// has taken it already (then only the fields DosEntryStat keeps: kind and
// permission bits, size, modification time); false (errno set) when the
// host cannot give it. For the directories a lookup passes through.
bool dosEntryStat(const std::string& hostPath, struct stat& out);
// The states of the `count` entries of the listing numbered
// `listingNumber` in the call under way, one slot per entry in the
// listing's order (a slot not taken yet is !taken()); null outside an
// engine call. The slots go with the rest of the table. A listed entry's
// states are kept here rather than by path: a listing knows its entries by
// index, and a slot costs no copy of the path.
DosEntryStat* dosListedEntryStates(std::uint64_t listingNumber, std::size_t count);
// Takes the states of the entries of the listing numbered `listingNumber`,
// in the listing's order, into the table of the call under way (the
// listing's read made them): the same as filling dosListedEntryStates'
// slots, without a second copy. Outside an engine call nothing is kept.
void dosKeepListedEntryStates(std::uint64_t listingNumber, std::vector<DosEntryStat>&& states);
// The layer changed an entry: what the table holds may be old.
void dosEntryStatesChanged();
// A number that stays the same while what the table holds stays good; 0
// outside an engine call. (An open file keeps its size by it.)
std::uint64_t dosEntryStatesVersion();

// Whether the process may read the entry (and search it, for a
// directory) without asking the host, for the common cases: the owner's
// own bits decide for the owner; a process with the capability to pass by
// read checks reads all (in the first user namespace only, where it holds
// for every file). Answers -1 when the host must be asked (faccessat), so
// that access lists and security modules decide the rest.
int dosReadableWithoutAsking(const struct stat& st, bool directory);
