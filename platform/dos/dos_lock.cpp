// Exclusive write locks on DOS paths, held as flock(2) locks on the
// directory that holds the file (or on the image of an image drive), so
// that they hold across processes, front ends, prefixes and users, add no
// file anywhere, and vanish with the process that held them.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "dos_internal.h"
#include "host_calls.h"

namespace {

struct Locks {
  std::map<std::uint16_t, int> held;  // token -> the flocked descriptor (-1: a drive of this process only)
  std::uint16_t lastToken = 0;
};

Locks& locks() {
  static Locks instance;
  return instance;
}

// A directory or image that cannot be opened for its lock is a refusal,
// unless the host failed (a write error, so the run says why).
std::uint16_t errorOfLockOpen(int error) {
  return error == ENOSPC || error == EDQUOT || error == EIO ? std::uint16_t{kDosErrWriteFault}
                                                            : std::uint16_t{kDosErrAccessDenied};
}

DosResult lockPath(const char* path) {
  DosResolved resolved;
  if (const std::uint16_t error = dosResolve(path, false, resolved); error != 0) {
    return dosFail(dosPathError(error));
  }
  if (resolved.parsed.name.empty()) return dosFail(kDosErrPathNotFound);
  // The directory (or image) is locked, not the file: a replaced control
  // file is a new file, but it lies in the same directory. Every process
  // that may open the directory can take the lock, whatever its prefix.
  const std::string target = resolved.backend->lockFile(resolved);
  int fd = -1;
  if (!target.empty()) {
    fd = hostOpen(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return dosFail(errorOfLockOpen(errno));
    if (hostFlock(fd, LOCK_EX | LOCK_NB) != 0) {
      hostClose(fd);
      return dosFail(kDosErrAccessDenied);  // another writer holds it
    }
  }
  Locks& l = locks();
  do {
    ++l.lastToken;
  } while (l.lastToken == 0 || l.held.count(l.lastToken) != 0);
  l.held.emplace(l.lastToken, fd);
  return dosOk(l.lastToken);
}

}  // namespace

DosResult dosLockPath(const char* path) {
  const DosResult r = lockPath(path);
  if (traceOn(kTraceDos)) dosTraceCall("lock", r, "%s", dosTraceText(path));
  return r;
}

void dosUnlockPath(std::uint16_t token) {
  if (traceOn(kTraceDos)) dosTraceCall("unlock", dosOk(), "token %u", token);
  Locks& l = locks();
  const auto it = l.held.find(token);
  if (it == l.held.end()) return;
  if (it->second >= 0) hostClose(it->second);
  l.held.erase(it);
}

void dosReleaseLocks() {
  Locks& l = locks();
  for (const auto& [token, fd] : l.held)
    if (fd >= 0) hostClose(fd);
  l.held.clear();
}
