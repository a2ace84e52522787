#include "dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "dos_attrib.h"
#include "dos_dir_fds.h"
#include "dos_entry_states.h"
#include "dos_internal.h"
#include "dos_names.h"
#include "dos_stat_ahead.h"
#include "host_calls.h"

namespace {

// The cache holds a whole tree between the passes of one engine call (the
// counting pass, the walk, a listing per mask), so that a drive is listed
// once per run. It is bounded by the memory its listings take (20 bytes an
// entry, its host name where that differs from its DOS name, and about 400
// bytes a directory), not by their count, so that the time per entry stays
// flat however the entries are spread: a sixteenth of the machine's memory,
// at least 64 MB (a million entries of their own DOS names need about
// 20 MB). Past the bound everything is dropped and rebuilt lazily.
constexpr std::size_t kMinCacheBytes = std::size_t{64} << 20;
constexpr std::size_t kUntouchedTail = std::size_t{1} << 20;  // a block this large is mapped fresh
constexpr std::size_t kSlotBytes = 160;                       // the slot, its key and the map's node
constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Slot {
  DosListingRef listing;
  bool watched = false;
  int watch = -1;  // the inotify watch whose events drop it (watched only)
  // The engine call in which an unwatched listing was last found current:
  // within one call it is not checked again (as with the entry states,
  // changes that others make during a call show in the next call).
  std::uint64_t currentInRun = 0;
  std::size_t bytes = 0;  // slotBytes, counted in the cache's
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
};

std::size_t slotBytes(const std::string& hostDir, const DosListing& listing) {
  return kSlotBytes + hostDir.size() + listing.bytes();
}

std::size_t cacheBound() {
  static const std::size_t bound = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kMinCacheBytes;
    return std::max(kMinCacheBytes, static_cast<std::size_t>(pages) / 16 * static_cast<std::size_t>(pageSize));
  }();
  return bound;
}

struct Cache {
  std::unordered_map<std::string, Slot> slots;
  std::size_t bytes = 0;  // slotBytes of every slot
  // The watched slots by watch, as their keys in `slots` (a key stays
  // where it is until its slot goes; dropSlot takes it out here first):
  // one pointer a directory, by the watch's number, which the kernel
  // counts up from 1. A directory reached by two paths has one watch for
  // both: the second and later slots of a watch, and watches past
  // kIndexedWatches, go to `sharedWatches`.
  std::vector<const std::string*> watchedSlots;
  std::unordered_multimap<int, const std::string*> sharedWatches;
  int inotifyFd = -1;
  bool inotifyFailed = false;
  bool watching = true;
  std::size_t reads = 0;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

constexpr int kIndexedWatches = 1 << 24;

void registerWatch(Cache& c, int watch, const std::string* key) {
  if (watch < 0) return;
  if (watch < kIndexedWatches) {
    const auto at = static_cast<std::size_t>(watch);
    if (at >= c.watchedSlots.size()) c.watchedSlots.resize(std::max(at + 1, c.watchedSlots.size() * 2), nullptr);
    if (c.watchedSlots[at] == nullptr) {
      c.watchedSlots[at] = key;
      return;
    }
  }
  c.sharedWatches.emplace(watch, key);
}

void unregisterWatch(Cache& c, int watch, const std::string* key) {
  if (watch < 0) return;
  const auto at = static_cast<std::size_t>(watch);
  if (at < c.watchedSlots.size() && c.watchedSlots[at] == key) {
    c.watchedSlots[at] = nullptr;
    return;
  }
  const auto [first, last] = c.sharedWatches.equal_range(watch);
  for (auto it = first; it != last; ++it) {
    if (it->second == key) {
      c.sharedWatches.erase(it);
      return;
    }
  }
}

void dropSlot(Cache& c, std::unordered_map<std::string, Slot>::iterator it) {
  unregisterWatch(c, it->second.watch, &it->first);
  c.bytes -= it->second.bytes;
  c.slots.erase(it);
}

void dropSlot(Cache& c, const std::string& hostDir) {
  const auto it = c.slots.find(hostDir);
  if (it != c.slots.end()) dropSlot(c, it);
}

// The answer of a listing's directory descriptor that could not be had
// (-1 means none was asked for: the directory is read by its path).
constexpr int kDirFdFailed = -2;

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

// File systems whose changes inotify does not see.
bool dosIsRemoteFileSystem(long type) {
  switch (static_cast<unsigned long>(type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x564C:      // NCP
    case 0x5346414F:  // AFS
      return true;
    default: return false;
  }
}

namespace {

void drainEventsNow() {
  Cache& c = cache();
  if (c.inotifyFd < 0) return;
  alignas(inotify_event) std::array<char, 8192> buffer;
  for (;;) {
    const ssize_t length = hostRead(c.inotifyFd, buffer.data(), buffer.size());
    if (length <= 0) return;  // EAGAIN: nothing happened
    for (ssize_t offset = 0; offset < length;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + offset, sizeof event);
      offset += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        dosForgetAllListings();
        return;
      }
      // Every event of a watch drops the slots it watches (a watch gone,
      // IN_IGNORED, too: they are no longer watched).
      std::vector<std::string> dirs;
      if (event.wd >= 0 && static_cast<std::size_t>(event.wd) < c.watchedSlots.size() &&
          c.watchedSlots[static_cast<std::size_t>(event.wd)] != nullptr)
        dirs.push_back(*c.watchedSlots[static_cast<std::size_t>(event.wd)]);
      const auto [first, last] = c.sharedWatches.equal_range(event.wd);
      for (auto it = first; it != last; ++it) dirs.push_back(*it->second);
      for (const std::string& dir : dirs) dropSlot(c, dir);
    }
  }
}

int inotifyFd() {
  Cache& c = cache();
  if (!c.watching) return -1;
  if (c.inotifyFd < 0 && !c.inotifyFailed) {
    c.inotifyFd = hostInotifyInit(IN_NONBLOCK | IN_CLOEXEC);
    c.inotifyFailed = c.inotifyFd < 0;
  }
  return c.inotifyFd;
}

// The watch on `hostDir`, or -1 when it cannot be watched.
int watch(const std::string& hostDir) {
  const int fd = inotifyFd();
  if (fd < 0) return -1;
  const int wd = hostInotifyAddWatch(fd, hostDir.c_str(), kWatchMask);
  return wd < 0 ? -1 : wd;
}

// True when the entry (a link followed) lies on a pseudo file system; only
// entries on another device than their directory (mount points, links,
// bind mounts) can.
bool onPseudoFileSystem(int dirFd, const char* name, const struct stat& st, const struct stat& parent) {
  if (st.st_dev == parent.st_dev) return false;
  const int fd = hostOpenAt(dirFd, name, O_PATH | O_CLOEXEC);
  if (fd < 0) return true;
  struct statfs fs {};
  const bool pseudo = hostFstatfs(fd, &fs) != 0 || dosIsPseudoFileSystem(static_cast<long>(fs.f_type));
  hostClose(fd);
  return pseudo;
}

// What the listing does with an entry: list it, leave it out (by design:
// no file or directory of DOS's kind), leave it out as one the user may not
// read (a run names it), or give up on the whole directory (the host
// failed; a listing without the entry would show it as gone).
enum class Verdict { kList, kLeaveOut, kUnreadable, kNotAFile, kFail };

// The answer of a permission test: refused is no failure, nor is an entry
// gone since the read.
Verdict accessVerdict(int result) {
  if (result == 0) return Verdict::kList;
  if (errno == EACCES || errno == EPERM) return Verdict::kUnreadable;
  return errno == EROFS || errno == ENOENT ? Verdict::kLeaveOut : Verdict::kFail;
}

Verdict listedDirectory(int dirFd, const char* name, const struct stat& st, const struct stat& parent,
                        const std::string& hostDir) {
  if (hostDir == "/" && std::strcmp(name, "dev") == 0) return Verdict::kLeaveOut;  // device nodes only
  if (onPseudoFileSystem(dirFd, name, st, parent)) return Verdict::kLeaveOut;
  if (const int readable = dosReadableWithoutAsking(st, true); readable >= 0)
    return readable != 0 ? Verdict::kList : Verdict::kUnreadable;
  return accessVerdict(hostFaccessAt(dirFd, name, R_OK | X_OK, AT_EACCESS));
}

Verdict listedFile(int dirFd, const char* name, const struct stat& st, const struct stat& parent) {
  if (onPseudoFileSystem(dirFd, name, st, parent)) return Verdict::kLeaveOut;
  // Pipes, sockets and devices are no files DOS could read: never listed,
  // but a run names them (a home directory holds sockets).
  if (!S_ISREG(st.st_mode)) return Verdict::kNotAFile;
  if (const int readable = dosReadableWithoutAsking(st, false); readable >= 0)
    return readable != 0 ? Verdict::kList : Verdict::kUnreadable;
  return accessVerdict(hostFaccessAt(dirFd, name, R_OK, AT_EACCESS));
}

// An entry's kind, links followed to the file they name; links to
// directories are not followed, so that no walk can loop.
Verdict listedEntry(int dirFd, const char* name, const struct stat& dirStat, const std::string& hostDir,
                    bool& directory, struct stat& st) {
  if (hostFstatAt(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Verdict::kLeaveOut : Verdict::kFail;  // gone since the read, or a host error
  }
  directory = false;
  if (S_ISLNK(st.st_mode)) {
    if (hostFstatAt(dirFd, name, &st, 0) != 0) {
      // A dangling link, a loop, a target out of reach: never listed.
      return errno == EIO || errno == ENOMEM ? Verdict::kFail : Verdict::kLeaveOut;
    }
    return listedFile(dirFd, name, st, dirStat);
  }
  if (S_ISDIR(st.st_mode)) {
    directory = true;
    return listedDirectory(dirFd, name, st, dirStat, hostDir);
  }
  return listedFile(dirFd, name, st, dirStat);
}

// Puts `items` in the order `order` gives (item k becomes the one at
// order[k]), following its cycles: no second copy of the items.
template <typename T>
void permuteInPlace(std::vector<T>& items, const std::vector<std::uint32_t>& order) {
  std::vector<bool> placed(items.size(), false);
  for (std::size_t start = 0; start < items.size(); ++start) {
    if (placed[start]) continue;
    T first = items[start];
    std::size_t at = start;
    for (;;) {
      placed[at] = true;
      const std::size_t from = order[at];
      if (from == start) {
        items[at] = first;
        break;
      }
      items[at] = items[from];
      at = from;
    }
  }
}

// The names a directory read keeps, one after another in one block, each
// NUL-terminated: a million names cost their bytes and an offset each.
struct ReadNames {
  std::vector<char> block;
  std::vector<std::uint32_t> starts;
  std::string_view operator[](std::size_t i) const { return {block.data() + starts[i]}; }
  std::size_t size() const { return starts.size(); }
  // False when the block would pass its 32-bit offsets.
  bool add(std::string_view name) {
    if (block.size() + name.size() + 1 > UINT32_MAX) return false;
    starts.push_back(static_cast<std::uint32_t>(block.size()));
    block.insert(block.end(), name.begin(), name.end());
    block.push_back('\0');
    return true;
  }
};

// Reads the directory open as `dirFd` (which the read takes over and
// closes); the names it keeps, whether each is a directory, and its stat;
// the entries the user may not read, and the pipes, sockets and devices,
// into `unreadable`. False when the host
// could not give the whole of it.
// `devices`, when given, gets each kept entry's device.
bool readEntries(int dirFd, const struct stat& dirStat, const std::string& hostDir, ReadNames& names,
                 std::vector<bool>& directories, std::vector<DosEntryStat>& states,
                 std::vector<DosUnlistedEntry>& unreadable, std::vector<dev_t>* devices = nullptr) {
  DIR* dir = hostFdOpenDir(dirFd);
  if (dir == nullptr) {
    hostClose(dirFd);
    return false;
  }
  bool complete = true;
  for (;;) {
    errno = 0;
    const dirent* entry = hostReadDir(dir);
    if (entry == nullptr) {
      complete = errno == 0;  // the end, or a read error
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool directory = false;
    struct stat st {};
    const Verdict verdict = listedEntry(dirFd, name, dirStat, hostDir, directory, st);
    if (verdict == Verdict::kFail) {
      complete = false;
      break;
    }
    if (verdict == Verdict::kLeaveOut) continue;
    if (verdict == Verdict::kUnreadable || verdict == Verdict::kNotAFile) {
      unreadable.push_back(
          {name, dosNameAlone(name), directory,
           verdict == Verdict::kNotAFile ? DosLeftOutReason::kNotAFile : DosLeftOutReason::kUnreadable});
      continue;
    }
    if (!names.add(name)) {
      complete = false;  // past what one listing can hold
      break;
    }
    directories.push_back(directory);
    states.push_back(DosEntryStat::of(st));
    if (devices != nullptr) devices->push_back(st.st_dev);
  }
  hostCloseDir(dir);
  return complete;
}

// The stat-ahead worker's read of a directory (on its thread): the
// listing's own read, with each entry's stored attributes, and the
// subdirectories on the same device to read next, in DOS name order (the
// walk's) as far as the host names tell it.
bool readAhead(int dirFd, const std::string& hostDir, DosStatAheadRead& out) {
  struct stat dirStat {};
  struct statfs fs {};
  if (hostFstat(dirFd, &dirStat) != 0 || hostFstatfs(dirFd, &fs) != 0 ||
      dosIsPseudoFileSystem(static_cast<long>(fs.f_type)) || dosIsRemoteFileSystem(static_cast<long>(fs.f_type))) {
    hostClose(dirFd);
    return false;
  }
  out.device = dirStat.st_dev;
  out.inode = dirStat.st_ino;
  out.modified = dirStat.st_mtim;
  out.changed = dirStat.st_ctim;
  std::vector<dev_t> devices;
  ReadNames names;
  if (!readEntries(dirFd, dirStat, hostDir, names, out.directories, out.states, out.unlisted, &devices)) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string path = dosHostJoin(hostDir, std::string(names[i]));
    out.states[i].stored = static_cast<std::int16_t>(dosReadStoredAttributes(path));
    if (out.directories[i] && devices[i] == dirStat.st_dev) out.subdirectories.push_back(path);
  }
  std::sort(out.subdirectories.begin(), out.subdirectories.end());
  out.names = std::move(names.block);
  out.nameStarts = std::move(names.starts);
  return true;
}

// A directory's listing costs, besides the names and one stat per entry
// (with a second for a link, and a permission test only where the owner's
// bits or the process's capabilities cannot tell): the open, one fstat (the
// directory's identity and times, to see a change where it is not watched),
// one fstatfs (pseudo file systems are not listed; remote and FUSE ones are
// not watched) and the inotify watch that tells when the listing is old.
// `at`: the directory's descriptor from the walk's open directories (-1:
// open it by its path), read through a descriptor of its own.
DosListingRef buildListing(const std::string& hostDir, Slot& slot, int at) {
  // Through the walk's descriptor the directory is stated as it is; it is
  // opened to be read only when no worker read it ahead.
  int dirFd = at >= 0 ? -1 : hostOpen(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0 && dirFd < 0) return nullptr;
  const int statFd = at >= 0 ? at : dirFd;
  struct stat dirStat {};
  struct statfs fs {};
  if (hostFstat(statFd, &dirStat) != 0 || hostFstatfs(statFd, &fs) != 0) {
    if (dirFd >= 0) hostClose(dirFd);
    return nullptr;
  }
  // The watch comes first, so that a change during the read is not lost.
  slot.watch = dosIsRemoteFileSystem(static_cast<long>(fs.f_type)) ? -1 : watch(hostDir);
  slot.watched = slot.watch >= 0;
  slot.device = dirStat.st_dev;
  slot.inode = dirStat.st_ino;
  slot.modified = dirStat.st_mtim;
  slot.changed = dirStat.st_ctim;

  ReadNames names;
  std::vector<bool> directories;
  std::vector<DosEntryStat> states;
  std::vector<DosUnlistedEntry> unlisted;
  bool complete = true;
  // An unwatched listing of a local directory in an engine call may come
  // from the stat-ahead worker, and a listing read here starts it again.
  const bool ahead = !slot.watched && dosStatAheadEnabled() && dosRunGeneration() != 0 &&
                     !dosIsRemoteFileSystem(static_cast<long>(fs.f_type));
  DosStatAheadRead read;
  const bool taken = ahead && dosStatAheadTake(hostDir, dirStat, read);
  if (taken) {
    names.block = std::move(read.names);
    names.starts = std::move(read.nameStarts);
    directories = std::move(read.directories);
    states = std::move(read.states);
    unlisted = std::move(read.unlisted);
  } else if (!dosIsPseudoFileSystem(static_cast<long>(fs.f_type))) {
    if (dirFd < 0) dirFd = hostOpenAt(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return nullptr;
    complete = readEntries(dirFd, dirStat, hostDir, names, directories, states, unlisted);
    dirFd = -1;  // the read closed it
  }
  if (dirFd >= 0) hostClose(dirFd);
  if (!complete) return nullptr;  // not kept: the next use reads it again
  ++cache().reads;

  auto listing = std::make_shared<DosListing>();
  static std::uint64_t lastNumber = 0;
  listing->number = ++lastNumber;
  listing->watched = slot.watched;
  listing->remote = dosIsRemoteFileSystem(static_cast<long>(fs.f_type));
  // The DOS names go straight into their entries' fields; an entry left
  // without one stays empty and is taken out below.
  std::vector<std::array<char, kDosListNameBytes>> dosNames(names.size());
  dosMapNamesEach(
      names.size(), [&names](std::size_t i) { return names[i]; },
      [&dosNames](std::size_t i, std::string_view name) {
        const std::size_t length = std::min(name.size(), kDosListNameBytes - 1);
        std::memcpy(dosNames[i].data(), name.data(), length);
        dosNames[i][length] = '\0';
      });
  listing->entries.reserve(names.size());
  std::vector<std::uint32_t> source;  // the read's index of each entry
  source.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view dosName(dosNames[i].data());
    const int stored = slot.watched ? dosReadStoredAttributes(dosHostJoin(hostDir, std::string(names[i]))) : -1;
    if (dosName.empty() || !listing->add(names[i], dosName, directories[i], stored)) {
      unlisted.push_back({std::string(names[i]), dosNameAlone(names[i]), directories[i], DosLeftOutReason::kNoDosName});
      continue;
    }
    source.push_back(static_cast<std::uint32_t>(i));
  }
  dosNames = {};
  names = {};
  listing->unlisted = std::move(unlisted);
  // The stat that listed an entry serves the lookups of the engine call
  // under way: the states go into the table in the order index() gives the
  // entries (by DOS name, which are unique). Entries and states are put in
  // that order here, in place, so that index() finds them sorted.
  for (std::size_t k = 0; k < source.size(); ++k) states[k] = states[source[k]];  // source rises
  states.resize(source.size());
  source = {};
  std::vector<std::uint32_t> order(listing->entries.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return listing->entries[a].dosName() < listing->entries[b].dosName();
  });
  permuteInPlace(listing->entries, order);
  permuteInPlace(states, order);
  order = {};
  if (dosEntryStatesVersion() != 0) {
    // A small directory's states are kept at their size (the heap holds
    // them packed); a large one's pages past its size were never touched.
    if (states.capacity() * sizeof(DosEntryStat) < kUntouchedTail) states.shrink_to_fit();
    dosKeepListedEntryStates(listing->number, std::move(states));
  }
  listing->index();
  if (ahead && !taken) {
    std::vector<std::string> subdirectories;
    for (const DosListEntry& entry : listing->entries)
      if (entry.directory) subdirectories.push_back(dosHostJoin(hostDir, std::string(listing->hostName(entry))));
    dosStatAheadSeed(hostDir, subdirectories, readAhead);
  }
  return listing;
}

// `dirFd`: as buildListing's `at` (the directory it names is the one
// compared, not whatever its path may lead to now), or kDirFdFailed.
template <typename DirFd>
bool stillCurrent(const std::string& hostDir, Slot& slot, const DirFd& dirFd) {
  if (slot.watched) return true;
  const std::uint64_t run = dosRunGeneration();
  if (run != 0 && slot.currentInRun == run) return true;
  struct stat st {};
  const int at = dirFd();
  if (at == kDirFdFailed) return false;
  const bool stated = at >= 0 ? hostFstat(at, &st) == 0 : hostStat(hostDir.c_str(), &st) == 0;
  const bool current = stated && st.st_dev == slot.device && st.st_ino == slot.inode &&
                       sameTime(st.st_mtim, slot.modified) && sameTime(st.st_ctim, slot.changed);
  if (current) slot.currentInRun = run;
  return current;
}

}  // namespace

bool DosListing::add(std::string_view hostName, std::string_view dosName, bool directory, int stored) {
  if (dosName.empty() || dosName.size() >= kDosListNameBytes) return false;
  DosListEntry entry;
  std::memcpy(entry.dos, dosName.data(), dosName.size());
  entry.dos[dosName.size()] = '\0';
  entry.directory = directory;
  entry.stored = static_cast<std::int16_t>(stored);
  if (hostName != dosName) {
    if (hostNames.size() + hostName.size() + 1 > UINT32_MAX) return false;
    entry.host = static_cast<std::uint32_t>(hostNames.size());
    hostNames.insert(hostNames.end(), hostName.begin(), hostName.end());
    hostNames.push_back('\0');
  }
  entries.push_back(entry);
  return true;
}

std::string_view DosListing::hostName(const DosListEntry& entry) const {
  if (entry.host == DosListEntry::kSameName) return entry.dosName();
  return {hostNames.data() + entry.host};
}

std::size_t DosListing::indexOfDos(std::string_view dosName) const {
  const auto it = std::lower_bound(entries.begin(), entries.end(), dosName,
                                   [](const DosListEntry& e, std::string_view name) { return e.dosName() < name; });
  return it != entries.end() && it->dosName() == dosName ? static_cast<std::size_t>(it - entries.begin())
                                                         : entries.size();
}

const DosListEntry* DosListing::findDos(std::string_view dosName) const {
  const std::size_t at = indexOfDos(dosName);
  return at == entries.size() ? nullptr : &entries[at];
}

const DosListEntry* DosListing::findHost(std::string_view name) const {
  if (byHostName.empty()) {
    const auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                     [this](const DosListEntry& e, std::string_view n) { return hostName(e) < n; });
    return it != entries.end() && hostName(*it) == name ? &*it : nullptr;
  }
  const auto it = std::lower_bound(byHostName.begin(), byHostName.end(), name,
                                   [this](std::uint32_t i, std::string_view n) { return hostName(entries[i]) < n; });
  return it != byHostName.end() && hostName(entries[*it]) == name ? &entries[*it] : nullptr;
}

void DosListing::index() {
  const auto byDosName = [](const DosListEntry& a, const DosListEntry& b) { return a.dosName() < b.dosName(); };
  if (!std::is_sorted(entries.begin(), entries.end(), byDosName)) std::sort(entries.begin(), entries.end(), byDosName);
  // Both backends give every entry a DOS name of its own (the host one by
  // the name mapping, the image one by passing over a repeated name), so
  // that a lookup by DOS name finds one entry.
  assert(std::adjacent_find(entries.begin(), entries.end(), [](const DosListEntry& a, const DosListEntry& b) {
           return a.dosName() == b.dosName();
         }) == entries.end());
  entries.shrink_to_fit();
  hostNames.shrink_to_fit();
  // Where the DOS name order is the host name order too (names that are
  // their own DOS names, and most lower-case ones), the index stays empty.
  byHostName.clear();
  const auto hostOrder = [this](const DosListEntry& a, const DosListEntry& b) { return hostName(a) < hostName(b); };
  if (!std::is_sorted(entries.begin(), entries.end(), hostOrder)) {
    byHostName.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) byHostName[i] = static_cast<std::uint32_t>(i);
    std::sort(byHostName.begin(), byHostName.end(),
              [this](std::uint32_t a, std::uint32_t b) { return hostName(entries[a]) < hostName(entries[b]); });
  }
  byHostName.shrink_to_fit();
}

std::size_t DosListing::bytes() const {
  std::size_t total = sizeof(DosListing) + label.capacity() + entries.capacity() * sizeof(DosListEntry) +
                      hostNames.capacity() + byHostName.capacity() * sizeof(std::uint32_t) +
                      unlisted.capacity() * sizeof(DosUnlistedEntry);
  for (const DosUnlistedEntry& e : unlisted) total += e.hostName.capacity() + e.matchName.capacity();
  return total;
}

bool dosIsPseudoFileSystem(long type) {
  switch (static_cast<unsigned long>(type)) {
    case 0x9FA0:      // proc
    case 0x62656572:  // sysfs
    case 0x1CD1:      // devpts
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x73636673:  // securityfs
    case 0x27E0EB:    // cgroup
    case 0x63677270:  // cgroup2
    case 0x6165676C:  // pstore
    case 0xCAFE4A11:  // bpf
    case 0x62656570:  // configfs
    case 0x65735543:  // fusectl
    case 0x19800202:  // mqueue
    case 0x42494E4D:  // binfmt_misc
    case 0xDE5E81E4:  // efivarfs
    case 0xF97CFF8C:  // selinuxfs
    case 0x0187:      // autofs
    case 0x6E736673:  // nsfs
    case 0x50495045:  // pipefs
    case 0x534F434B:  // sockfs
      return true;
    default: return false;
  }
}

bool dosIsPseudoFileSystemDirectory(const std::string& hostDir) {
  const int fd = hostOpen(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;  // not a directory the layer could list anyway
  struct statfs fs {};
  const bool pseudo = hostFstatfs(fd, &fs) == 0 && dosIsPseudoFileSystem(static_cast<long>(fs.f_type));
  hostClose(fd);
  return pseudo;
}

void dosRefreshListings() { drainEventsNow(); }

DosListingRef dosListDirectory(const std::string& hostDir, DosDirFds* fds, const std::string* root) {
  Cache& c = cache();
  // The directory's descriptor, opened only when the listing must be read
  // or checked; a failure to open it is a listing that cannot be had.
  const auto dirFd = [&]() -> int {
    if (fds == nullptr || root == nullptr) return -1;
    const int fd = dosDirFd(*fds, *root, hostDir);
    return fd >= 0 ? fd : kDirFdFailed;
  };
  auto it = c.slots.find(hostDir);
  if (it != c.slots.end()) {
    if (stillCurrent(hostDir, it->second, dirFd)) return it->second.listing;
    dropSlot(c, it);
  }
  if (c.bytes >= cacheBound()) dosForgetAllListings();
  const int at = dirFd();
  if (at == kDirFdFailed) return nullptr;
  Slot slot;
  DosListingRef listing = buildListing(hostDir, slot, at);
  if (listing == nullptr) return nullptr;
  slot.listing = listing;
  slot.currentInRun = dosRunGeneration();
  slot.bytes = slotBytes(hostDir, *listing);
  c.bytes += slot.bytes;
  const auto kept = c.slots.insert_or_assign(hostDir, std::move(slot)).first;
  registerWatch(c, kept->second.watch, &kept->first);
  return listing;
}

void dosForgetListing(const std::string& hostDir) {
  dosEntryStatesChanged();
  dosRunDirFdsChanged(hostDir);
  dropSlot(cache(), hostDir);
}

void dosForgetAllListings() {
  Cache& c = cache();
  c.slots.clear();
  c.bytes = 0;
  dosRunDirFdsClose();
  c.watchedSlots = {};
  c.sharedWatches.clear();
  if (c.inotifyFd >= 0) hostClose(c.inotifyFd);
  c.inotifyFd = -1;
  c.inotifyFailed = false;
}

void dosListingSetWatching(bool on) {
  dosForgetAllListings();
  cache().watching = on;
}

void dosWatchHostDirectories(bool on) { dosListingSetWatching(on); }

std::size_t dosListingReads() { return cache().reads; }
