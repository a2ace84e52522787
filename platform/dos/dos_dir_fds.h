// The open directories of a walk: a path of host directories from a
// drive's root down, each below the root opened relative to the one above
// it without following a link. The per-entry calls of a host listing
// (the stat of an entry, the open of a file to read it, the listing's own
// read) are made relative to the last one, so that a directory renamed or
// swapped for a symbolic link after it was listed never leads a call out
// of the tree: the call reaches the directory that was opened, or fails.
//
// Invariants of a DosDirFds: levels[0] is a drive's root (opened by its
// path: the drive map says where it is); every further level is a child of
// the one before it, opened with O_NOFOLLOW; at most kDosDirFdLevels
// descriptors, one per level, all O_PATH. The engine call's set lives for
// that call only (dosEndRun closes it), so what others change between
// calls is seen in the next one; outside an engine call a caller makes a
// set of its own for the one operation, so that no directory stays open
// while the program waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// DOS's directory paths hold at most 32 levels below a root; the bound
// leaves room and keeps the descriptors a walk holds few.
inline constexpr std::size_t kDosDirFdLevels = 40;

struct DosDirFds {
  struct Level {
    std::string path;  // the host directory (absolute)
    int fd = -1;
  };
  std::vector<Level> levels;
  std::uint64_t run = 0;  // the engine call the levels belong to (0: one operation's)

  DosDirFds() = default;
  ~DosDirFds();
  DosDirFds(const DosDirFds&) = delete;
  DosDirFds& operator=(const DosDirFds&) = delete;
};

// The descriptor (O_PATH) of the host directory `dir`, which is `root` or
// lies below it; the levels kept that lead to it are reused, the others
// closed. -1 with errno set when a level cannot be opened (gone, a link or
// no directory now, no descriptor left) or `dir` is not below `root`.
int dosDirFd(DosDirFds& fds, const std::string& root, const std::string& dir);
// Closes every level.
void dosCloseDirFds(DosDirFds& fds);

// The engine call's set, or null outside an engine call.
DosDirFds* dosRunDirFds();
// The layer changed the directory `hostDir` (an entry made, removed or
// renamed): the levels below it may name other directories now.
void dosRunDirFdsChanged(const std::string& hostDir);
// Closes the engine call's set (its end; every listing dropped).
void dosRunDirFdsClose();
