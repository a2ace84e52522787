/*
 * Holds an flock on an open file for as long as the object lives. The file itself stays on disk,
 * and its mere presence blocks nobody.
 */
#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "dos.h"

InstanceLock::InstanceLock(const std::string& lockPath) {
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // LOCK_NB makes a held lock fail at once instead of waiting; fd_ then stays -1.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor drops the lock
}

std::string instanceLockPath(const std::string& prefixDir) {
  std::string path = prefixDir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kDosInstanceLockName;
}
