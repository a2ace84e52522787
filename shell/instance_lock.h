// The lock in the prefix that lets one copy of the program run at a time:
// a second start finds it held and ends at once.
#pragma once

#include <string>

class InstanceLock {
 public:
  // Tries to take the lock file `lockPath` (host path); held() tells whether
  // this process got it. The lock goes with the process, even when it dies.
  explicit InstanceLock(const std::string& lockPath);
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The lock file of the program in the prefix directory `prefixDir`.
std::string instanceLockPath(const std::string& prefixDir);
