#include "dos_entry_states.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "dos.h"
#include "dos_listing.h"
#include "dos_stat_ahead.h"
#include "host_calls.h"

namespace {

struct Table {
  std::uint64_t generation = 0;                          // of the run it belongs to
  std::uint64_t version = 0;                             // counts the times it was emptied
  std::unordered_map<std::string, DosEntryStat> states;  // a directory's two a run (itself, "..")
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
    const auto it = t->states.find(hostPath);
    if (it != t->states.end()) {
      out = it->second.asStat();
      return true;
    }
  }
  if (hostStat(hostPath.c_str(), &out) != 0) return false;
  if (t != nullptr) t->states.emplace(hostPath, DosEntryStat::of(out));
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
  const mode_t needed = directory ? (S_IRUSR | S_IXUSR) : S_IRUSR;
  return (st.st_mode & needed) == needed ? 1 : 0;
}
