// The failure points of a run: every host call it makes, failed one at a
// time (once, and from then on), and what a failed run must not leave: open
// descriptors.
#pragma once

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "host_calls.h"

struct FaultPoint {
  HostCall call;
  std::uint64_t nth;
  HostFaultMode mode;
  int error;
};

inline std::ostream& operator<<(std::ostream& out, const FaultPoint& p) {
  return out << hostCallName(p.call) << " #" << p.nth << (p.mode == HostFaultMode::kOnce ? " once" : " from then on")
             << " errno " << p.error;
}

// Every host call that `action` makes from a state `reset` brings back,
// counted over one run without faults, failing with `error`; only the kinds
// in `kinds` when it is not empty.
inline std::vector<FaultPoint> faultPoints(const std::function<void()>& reset, const std::function<void()>& action,
                                           int error = EIO, const std::set<HostCall>& kinds = {}) {
  reset();
  hostClearFaults();
  action();
  std::vector<FaultPoint> points;
  for (std::size_t kind = 0; kind < static_cast<std::size_t>(HostCall::kCount); ++kind) {
    const auto call = static_cast<HostCall>(kind);
    if (!kinds.empty() && kinds.count(call) == 0) continue;
    const std::uint64_t calls = hostCallCount(call);
    for (std::uint64_t nth = 1; nth <= calls; ++nth) {
      points.push_back({call, nth, HostFaultMode::kOnce, error});
      points.push_back({call, nth, HostFaultMode::kFromThenOn, error});
    }
  }
  hostClearFaults();
  return points;
}

// The calls that a full disk fails.
inline const std::set<HostCall>& diskFullCalls() {
  static const std::set<HostCall> kinds = {HostCall::kOpen,      HostCall::kWrite,    HostCall::kPwrite,
                                           HostCall::kFtruncate, HostCall::kFsync,    HostCall::kClose,
                                           HostCall::kRename,    HostCall::kSetXattr, HostCall::kMkdir};
  return kinds;
}

inline void armFault(const FaultPoint& p) {
  hostClearFaults();
  hostFailCall(p.call, p.nth, p.error, p.mode);
}

// The process's open descriptors, less the one that reads the list and the
// inotify instance of the listing cache (it stays open by design).
inline std::set<int> openDescriptors() {
  std::set<int> fds;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
    if (target == "anon_inode:inotify" || target.rfind("/proc/", 0) == 0) continue;
    fds.insert(std::stoi(name));
  }
  return fds;
}

// Descriptors open now that were not open in `before`.
inline std::set<int> newDescriptors(const std::set<int>& before) {
  std::set<int> added;
  for (int fd : openDescriptors())
    if (before.count(fd) == 0) added.insert(fd);
  return added;
}
