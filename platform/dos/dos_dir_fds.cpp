/*
 * Turns a host directory path into a descriptor by opening it one name at a time, and keeps the
 * chain of opened levels for the next request. dosDirFd trims the chain to the part that leads to
 * the new path, then extends it. One static set serves the current run: dosRunDirFds empties it
 * when the run number changes, and dosRunDirFdsChanged cuts it below a changed directory.
 */
#include "dos_dir_fds.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "dos.h"
#include "host_calls.h"

namespace {

// True when `dir` is `path` or lies below it.
bool atOrBelow(std::string_view dir, std::string_view path) {
  if (dir.size() < path.size() || dir.compare(0, path.size(), path) != 0) return false;
  if (dir.size() == path.size()) return true;
  // The prefix must end at a name boundary: "/a/bc" is not below "/a/b". A path that ends in a
  // slash, such as "/", already supplies that boundary.
  return path.back() == '/' || dir[path.size()] == '/';
}

void closeFrom(DosDirFds& fds, std::size_t level) {
  while (fds.levels.size() > level) {
    hostClose(fds.levels.back().fd);
    fds.levels.pop_back();
  }
}

DosDirFds& runSet() {
  static DosDirFds set;
  return set;
}

}  // namespace

DosDirFds::~DosDirFds() { dosCloseDirFds(*this); }

void dosCloseDirFds(DosDirFds& fds) { closeFrom(fds, 0); }

int dosDirFd(DosDirFds& fds, const std::string& root, const std::string& dir) {
  if (!fds.levels.empty() && fds.levels.back().path == dir) return fds.levels.back().fd;
  if (root.empty() || !atOrBelow(dir, root)) {
    errno = EINVAL;
    return -1;
  }
  // The levels kept that still lead to `dir`.
  std::size_t kept = 0;
  if (!fds.levels.empty() && fds.levels.front().path == root) {
    kept = 1;
    while (kept < fds.levels.size() && atOrBelow(dir, fds.levels[kept].path)) ++kept;
  }
  // With "/r", "/r/a" and "/r/a/b" open and "/r/a/c" wanted, two levels stay; a different root
  // keeps none.
  closeFrom(fds, kept);
  if (fds.levels.empty()) {
    const int fd = hostOpen(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    fds.levels.push_back({root, fd});
  }
  // The rest, one name at a time, never through a link.
  std::size_t at = fds.levels.back().path.size();
  while (fds.levels.back().path.size() < dir.size()) {
    // Directly under the root "/" there is no separator left to skip.
    if (dir[at] == '/') ++at;
    const std::size_t end = std::min(dir.find('/', at), dir.size());
    // An empty name comes from a doubled or trailing slash.
    if (end == at || fds.levels.size() >= kDosDirFdLevels) {
      errno = end == at ? EINVAL : ENAMETOOLONG;
      return -1;
    }
    const std::string name = dir.substr(at, end - at);
    const int fd = hostOpenAt(fds.levels.back().fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The levels opened so far stay in the set, which still owns them, so a later call can start
    // from there.
    if (fd < 0) return -1;
    fds.levels.push_back({dir.substr(0, end), fd});
    at = end;
  }
  return fds.levels.back().fd;
}

DosDirFds* dosRunDirFds() {
  const std::uint64_t run = dosRunGeneration();
  if (run == 0) return nullptr;
  DosDirFds& set = runSet();
  if (set.run != run) {
    dosCloseDirFds(set);
    set.run = run;
  }
  return &set;
}

void dosRunDirFdsChanged(const std::string& hostDir) {
  DosDirFds& set = runSet();
  for (std::size_t level = 0; level < set.levels.size(); ++level) {
    // The level of `hostDir` itself stays open; the first one below it goes together with all
    // deeper ones, which were opened through it.
    if (set.levels[level].path != hostDir && atOrBelow(set.levels[level].path, hostDir)) {
      closeFrom(set, level);
      return;
    }
  }
}

void dosRunDirFdsClose() { dosCloseDirFds(runSet()); }
