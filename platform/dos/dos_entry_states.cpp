#include "dos_entry_states.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xxhash.h>

#include <cassert>
#include <chrono>
#include <cstring>
#include <exception>
#include <random>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos.h"
#include "dos_listing.h"
#include "dos_stat_ahead.h"
#include "host_calls.h"

namespace {

// A seed no disk can know in advance; the clock where the system gives no
// random numbers.
std::uint64_t newSeed() {
  try {
    return std::random_device{}();
  } catch (const std::exception&) {
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

// States by host path: the paths one after another in one block, the
// states in a vector, and a table of open addressing over them, about 70
// bytes a path where a hash map of copied paths took twice that (a walk
// keeps two for each directory it enters). Invariants: the table's size is
// a power of two (or zero), a slot holds an index into `kept_` plus one (0
// free), and at most half the slots are taken, so every probe ends.
class PathStates {
 public:
  const DosEntryStat* find(std::string_view path) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hashOf(path) & mask; slots_[at] != 0; at = (at + 1) & mask) {
      const Kept& k = kept_[slots_[at] - 1];
      if (pathOf(k) == path) return &k.state;
    }
    return nullptr;
  }
  // Keeps the state of a path not kept yet; a path past the block's 32-bit
  // offsets is not kept (the host is asked again).
  void insert(std::string_view path, const DosEntryStat& state) {
    if (paths_.size() + path.size() > UINT32_MAX || kept_.size() + 1 >= UINT32_MAX) return;
    if ((kept_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hashOf(path) & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask)
      if (pathOf(kept_[slots_[at] - 1]) == path) return;
    kept_.push_back({static_cast<std::uint32_t>(paths_.size()), static_cast<std::uint32_t>(path.size()), state});
    paths_.insert(paths_.end(), path.begin(), path.end());
    slots_[at] = static_cast<std::uint32_t>(kept_.size());
  }
  void clear() {
    paths_ = {};
    kept_ = {};
    slots_ = {};
  }

 private:
  struct Kept {
    std::uint32_t path;  // offset in paths_
    std::uint32_t length;
    DosEntryStat state;
  };
  std::vector<char> paths_;
  std::vector<Kept> kept_;
  std::vector<std::uint32_t> slots_;

  std::uint64_t seed_ = newSeed();  // no names on a disk are made to collide

  std::string_view pathOf(const Kept& k) const { return {paths_.data() + k.path, k.length}; }
  std::uint64_t hashOf(std::string_view path) const { return XXH3_64bits_withSeed(path.data(), path.size(), seed_); }
  void grow() {
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      std::size_t at = hashOf(pathOf(kept_[i])) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = static_cast<std::uint32_t>(i + 1);
    }
  }
};

struct Table {
  std::uint64_t generation = 0;  // of the run it belongs to
  std::uint64_t version = 0;     // counts the times it was emptied
  PathStates states;             // a directory's two a run (itself, "..")
  // Listed entries, by listing number; the last one asked for at hand (a
  // walk asks for the entries of one directory after another).
  std::unordered_map<std::uint64_t, std::vector<DosEntryStat>> listed;
  std::uint64_t lastNumber = 0;
  std::vector<DosEntryStat>* last = nullptr;

  void empty() {
    states.clear();
    listed.clear();
    lastNumber = 0;
    last = nullptr;
    ++version;
  }
};

Table& table() {
  static Table instance;
  return instance;
}

// The table of the call under way, emptied when a new call has begun;
// null outside an engine call.
Table* currentTable() {
  const std::uint64_t generation = dosRunGeneration();
  if (generation == 0) return nullptr;
  Table& t = table();
  if (t.generation != generation) {
    t.empty();
    t.generation = generation;
  }
  return &t;
}

// True when /proc/self/uid_map maps every id to itself: the capabilities
// of the process then hold for every file's owner.
bool inFirstUserNamespace() {
  const int fd = hostOpen("/proc/self/uid_map", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[128] = {};
  const ssize_t got = hostRead(fd, text, sizeof text - 1);
  hostClose(fd);
  if (got <= 0) return false;
  unsigned long inside = 1, outside = 1, count = 0;
  char extra = 0;
  // The fourth field catches a second mapping line: "0 0 4294967295" alone gives 3 fields,
  // anything after it gives 4.
  const int fields = std::sscanf(text, " %lu %lu %lu %c", &inside, &outside, &count, &extra);
  return fields == 3 && inside == 0 && outside == 0 && count == 4294967295ul;
}

bool passesByReadChecks() {
  static const bool passes = [] {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    // Both capabilities have numbers below 32, so the first data word holds them.
    const std::uint32_t effective = data[0].effective;
    const bool capable = (effective & (1u << CAP_DAC_READ_SEARCH)) != 0 || (effective & (1u << CAP_DAC_OVERRIDE)) != 0;
    return capable && inFirstUserNamespace();
  }();
  return passes;
}

}  // namespace

bool dosEntryStat(const std::string& hostPath, struct stat& out) {
  Table* t = currentTable();
  if (t != nullptr) {
    if (const DosEntryStat* kept = t->states.find(hostPath)) {
      out = kept->asStat();
      return true;
    }
  }
  if (hostStat(hostPath.c_str(), &out) != 0) return false;
  if (t != nullptr) t->states.insert(hostPath, DosEntryStat::of(out));
  return true;
}

DosEntryStat* dosListedEntryStates(std::uint64_t listingNumber, std::size_t count) {
  Table* t = currentTable();
  if (t == nullptr || listingNumber == 0) return nullptr;
  if (t->last == nullptr || t->lastNumber != listingNumber) {
    t->last = &t->listed[listingNumber];
    t->lastNumber = listingNumber;
    if (t->last->empty()) t->last->resize(count);
  }
  // A listing never changes its entries: its number says which it is.
  assert(t->last->size() == count);
  return t->last->data();
}

void dosKeepListedEntryStates(std::uint64_t listingNumber, std::vector<DosEntryStat>&& states) {
  Table* t = currentTable();
  if (t == nullptr || listingNumber == 0) return;
  t->last = &t->listed[listingNumber];
  t->lastNumber = listingNumber;
  *t->last = std::move(states);
}

void dosEntryStatesChanged() {
  dosStatAheadLayerChanged();
  if (Table* t = currentTable()) t->empty();
}

std::uint64_t dosEntryStatesVersion() {
  const Table* t = currentTable();
  return t != nullptr ? t->version : 0;
}

int dosReadableWithoutAsking(const struct stat& st, bool directory) {
  if (passesByReadChecks()) return 1;
  if (st.st_uid != geteuid()) return -1;
  // A directory with mode 0600 gives 0 for want of the search bit; a file with 0600 gives 1.
  const mode_t needed = directory ? (S_IRUSR | S_IXUSR) : S_IRUSR;
  return (st.st_mode & needed) == needed ? 1 : 0;
}
