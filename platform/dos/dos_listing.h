// Cached listings of host directories: which entries DOS shows and under
// which names. A listing is read once and kept until the directory changes;
// changes are seen through inotify (one cheap read per lookup), or, where
// nothing watches (zekwin-cli, network and FUSE file systems, no watches
// left), by comparing the directory's modification and change times once
// per engine call (at every use outside a call).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos.h"
#include "dos_entry_states.h"

// A DOS name (8.3: at most twelve characters) with its terminator.
constexpr std::size_t kDosListNameBytes = 13;

// One listed entry: 20 bytes, its DOS name in place and its host name in
// the listing's name block only where the two differ (a host name that is
// its own DOS name costs nothing more).
struct DosListEntry {
  static constexpr std::uint32_t kSameName = UINT32_MAX;
  char dos[kDosListNameBytes] = {};  // 8.3, upper case, Windows-1252, NUL-terminated
  bool directory = false;
  // The stored attributes (-1 none) as read with the listing; current only
  // in a watched listing, where a change to them drops the listing. (The
  // entry's state in an engine call is kept in the entry-state table, by
  // the listing's number and the entry's index: dosListedEntryStates.)
  std::int16_t stored = -1;
  // Offset of the host name in the listing's `hostNames` block, or
  // kSameName when the host name is the DOS name.
  std::uint32_t host = kSameName;

  std::string_view dosName() const { return {dos}; }
};

// An entry the listing does not show although a run should have come to it:
// one the user may not read, one without a DOS name, or a pipe, a socket or
// a device. A search whose
// pattern and attributes would have found it counts it as left out.
struct DosUnlistedEntry {
  std::string hostName;   // as stored on the host (UTF-8); an image's name as shown
  std::string matchName;  // the name its pattern is matched against (8.3, upper case)
  bool directory = false;
  DosLeftOutReason reason = DosLeftOutReason::kUnreadable;
};

// Listed entries: regular files the user can read (a symbolic link to one
// counts as that file) and directories the user can enter and read, but no
// links to directories, devices, sockets, pipes or pseudo file systems.
struct DosListing {
  // New for every listing the host backend makes (0: an image's), so that
  // the entry-state table never takes a new listing for an old one.
  std::uint64_t number = 0;
  bool watched = false;
  bool remote = false;                // on a remote or FUSE file system
  std::vector<DosListEntry> entries;  // in DOS name order
  std::vector<DosUnlistedEntry> unlisted;
  // The volume label, in a root that has one (image drives): its name as a
  // find record shows it ("MYDISK", "LONGLABE.L12"), date and time.
  std::string label;
  std::uint16_t labelDate = 0;
  std::uint16_t labelTime = 0;
  // The host names that differ from their DOS names, each NUL-terminated
  // (UTF-8 as stored on the host); entries point in by offset.
  std::vector<char> hostNames;
  // Indexes of `entries` in host name order (the DOS names are looked up in
  // `entries` itself): sorted vectors, a few bytes an entry, where hash
  // maps of copied names cost more than the entries. Empty when `entries`
  // are in host name order already.
  std::vector<std::uint32_t> byHostName;

  // Appends an entry; false (nothing added) when the DOS name is empty (the
  // name mapping found none: the caller names the entry as left out), longer
  // than 8.3 allows, or the name block would pass its 32-bit offsets.
  bool add(std::string_view hostName, std::string_view dosName, bool directory, int stored = -1);
  // The entry's name as stored on the host.
  std::string_view hostName(const DosListEntry& entry) const;
  const DosListEntry* findDos(std::string_view dosName) const;
  const DosListEntry* findHost(std::string_view hostName) const;
  // The index in `entries` of the DOS name, or entries.size() when none.
  std::size_t indexOfDos(std::string_view dosName) const;
  // Puts the entries in DOS name order and builds the host name index anew
  // (every backend's last step of making a listing; the DOS names must be
  // unique by then).
  void index();
  // What the listing holds in memory, about (the cache's bound counts it).
  std::size_t bytes() const;
};
using DosListingRef = std::shared_ptr<const DosListing>;

// Takes in the changes the host reported since the last call. Every
// operation calls it once before it uses listings.
void dosRefreshListings();
struct DosDirFds;
// The listing of the host directory `hostDir` (absolute, no trailing slash
// except "/"), or null when it cannot be read. With `fds` and the drive's
// `root`, a listing that must be read or checked is read through the
// directory that `fds` opens (relative to the levels above it, no link
// followed), and its entries are stat'ed relative to it.
DosListingRef dosListDirectory(const std::string& hostDir, DosDirFds* fds = nullptr, const std::string* root = nullptr);
// Drops the cached listing (after the layer itself changed the directory).
void dosForgetListing(const std::string& hostDir);
// Drops every listing and every watch.
void dosForgetAllListings();
// Tests turn watching off to check the fallback of comparing times.
void dosListingSetWatching(bool on);
// Directory reads since start-up (tests and benchmarks count them).
std::size_t dosListingReads();
// Listings of image directories built since start-up (the same count for
// the FAT drives).
std::size_t dosImageListingReads();

// True for file systems whose files are not data (proc, sysfs, ...): their
// directories are never listed.
bool dosIsPseudoFileSystem(long type);
// Remote and FUSE file systems (f_type of statfs): inotify does not see
// their changes, and a read there may block for long.
bool dosIsRemoteFileSystem(long type);
