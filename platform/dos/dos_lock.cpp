// Exclusive write locks on DOS paths, held as flock(2) locks on files in
// PREFIX/locks/ (never beside the user's files), so that they hold across
// processes and front ends and vanish with the process that held them.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "host_calls.h"
#include "ansi.h"
#include "dos_internal.h"

namespace {

struct Locks {
  std::map<std::uint16_t, int> held;  // token -> lock file
  std::uint16_t lastToken = 0;
};

Locks& locks() {
  static Locks instance;
  return instance;
}

std::string lockFileName(const std::string& hostPath) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
  for (char c : hostPath) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int shift = 60; shift >= 0; shift -= 4) text.push_back(kDigits[(hash >> shift) & 15u]);
  return text + ".lock";
}

// A lock file that a full (or failing) disk cannot take is a write error,
// not a refusal.
std::uint16_t errorOfLockFile(int error) {
  return error == ENOSPC || error == EDQUOT || error == EIO ? std::uint16_t{kDosErrWriteFault}
                                                            : std::uint16_t{kDosErrAccessDenied};
}

DosResult lockPath(const char* path) {
  DosResolved resolved;
  if (const std::uint16_t error = dosResolve(path, false, resolved); error != 0) {
    return dosFail(dosPathError(error));
  }
  if (resolved.parsed.name.empty()) return dosFail(kDosErrPathNotFound);
  const std::string dir = dosState().prefix + "/locks";
  if (hostMkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return dosFail(errorOfLockFile(errno));
  const std::string name = resolved.backend->lockName(resolved.path);
  const std::string file = dir + "/" + lockFileName(name);
  const int fd = hostOpen(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return dosFail(errorOfLockFile(errno));
  if (hostFlock(fd, LOCK_EX | LOCK_NB) != 0) {
    hostClose(fd);
    return dosFail(kDosErrAccessDenied);  // another writer holds it
  }
  // The path inside tells a person which file the lock is for.
  const std::string text = name + "\n";
  if (hostFtruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = hostPwrite(fd, text.data(), text.size(), 0);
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
  hostClose(it->second);
  l.held.erase(it);
}

void dosReleaseLocks() {
  Locks& l = locks();
  for (const auto& [token, fd] : l.held) hostClose(fd);
  l.held.clear();
}
