// The stat-ahead of the listings: while an engine call walks a tree of
// unwatched host directories (zekwin-cli), a few worker threads read the
// directories the walk will come to next (their names, each entry's stat
// and stored attributes), depth first in the walk's order, from the last
// directory the walk listed itself. The walk takes a read in place of its
// own only when the directory is the one the worker read and unchanged
// since before the read began (device, inode, modification and change
// time, the change time more than a timestamp tick before the read), so it
// sees what its own read would have shown in the same call; otherwise it
// reads the directory itself and the worker starts again from there.
//
// Invariants: the workers belong to one engine call (dosEndRun stops and
// joins them, and drops what they read); they hold at most
// kDosStatAheadWindow reads the walk has not taken; they only read (open, stat, getxattr,
// readdir, close), follows no link below a drive's root and never leaves
// the device of the directory they were started from; they touch no state
// of the layer but their own, under its lock.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos_entry_states.h"
#include "dos_listing.h"

inline constexpr std::size_t kDosStatAheadWindow = 64;
// The workers start once the walk has read this many directories itself in
// the call: a small tree is done before threads would pay for themselves
// (2,000 files in 40 directories took 1.15 of the one-thread time with them).
inline constexpr unsigned kDosStatAheadAfter = 48;
// More workers contend in the kernel for the same directories: two paid
// best on the benchmark trees (a check of 100,000 files in 4,400
// directories 0.78 of the one-thread time with two, 0.96 with four).
inline constexpr unsigned kDosStatAheadMaxWorkers = 2;

// One directory as a worker read it: what the listing's own read gives.
struct DosStatAheadRead {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  std::int64_t readStartNs = 0;
  std::uint64_t layerChanges = 0;  // dosStatAheadLayerChanged's count at its start
  // The names, one after another, each NUL-terminated, and where each begins.
  std::vector<char> names;
  std::vector<std::uint32_t> nameStarts;
  std::vector<bool> directories;
  std::vector<DosEntryStat> states;  // with the stored attributes read
  std::vector<DosUnlistedEntry> unlisted;
  std::vector<std::string> subdirectories;  // to read next: on the same device, in the walk's order
};

// Reads the directory open as `dirFd` (taken over and closed); false when
// it cannot be read whole or should not be read ahead.
using DosStatAheadReader = bool (*)(int dirFd, const std::string& hostDir, DosStatAheadRead& out);

// Off unless a front end turns it on (dosStatAheadSetWorkers in dos.h).
bool dosStatAheadEnabled();
// Tests: the workers start after `directories` (0: kDosStatAheadAfter).
void dosStatAheadSetStartAfter(unsigned directories);
// Tests: the walk waits for a directory the workers are still to read
// (read next), so that it takes every read it can.
void dosStatAheadSetWaitForWorkers(bool wait);

// The walk listed `hostDir` itself: the workers read its `subdirectories`
// next, in the order given (the walk's). When no worker was to read
// `hostDir` either, the walk went where they were not, and they start
// again from there. In an engine call only.
void dosStatAheadSeed(const std::string& hostDir, const std::vector<std::string>& subdirectories,
                      DosStatAheadReader reader);
// The worker's read of `hostDir`, when it has one that `now` (the
// directory's stat, taken by the walk) shows as current: waits while the
// worker is reading it.
bool dosStatAheadTake(const std::string& hostDir, const struct stat& now, DosStatAheadRead& out);
// The layer changed an entry (a write, new attributes, a new name): what
// the worker read before may be old, though the directory's times say not.
void dosStatAheadLayerChanged();
// Stops and joins the worker and drops its reads (the end of a call).
void dosStatAheadStop();
// Reads the walk took since the process started (tests).
std::uint64_t dosStatAheadTaken();
