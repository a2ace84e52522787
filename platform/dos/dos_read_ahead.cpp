#include "dos_read_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "dos.h"
#include "dos_listing.h"
#include "host_calls.h"

namespace {

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

void takeIdentity(const struct stat& st, DosHostFileIdentity& identity) {
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.size = static_cast<std::uint64_t>(st.st_size);
  identity.modifiedNs = nanoseconds(st.st_mtim);
  identity.changedNs = nanoseconds(st.st_ctim);
}

// The directory of the last path asked about in this engine call, and
// whether it is local: a run asks about the files of one directory one
// after the other.
struct LastDirectory {
  std::string path;
  std::uint64_t run = 0;
  bool local = false;
};

bool localDirectory(const std::string& hostPath) {
  // One copy per thread, so no lock is needed.
  static thread_local LastDirectory last;
  const std::size_t slash = hostPath.rfind('/');
  const std::string dir = slash == std::string::npos || slash == 0 ? std::string("/") : hostPath.substr(0, slash);
  // A generation of 0 is never answered from memory, and a new generation asks again, since mounts
  // may have changed.
  if (dir == last.path && last.run == dosRunGeneration() && last.run != 0) return last.local;
  last.path = dir;
  last.run = dosRunGeneration();
  // Stored before the attempt, so a directory that cannot be opened also counts as not local for
  // the rest of the run.
  last.local = false;
  const int fd = hostOpen(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct statfs fs {};
  last.local = hostFstatfs(fd, &fs) == 0 && !dosIsRemoteFileSystem(static_cast<long>(fs.f_type)) &&
               !dosIsPseudoFileSystem(static_cast<long>(fs.f_type));
  hostClose(fd);
  return last.local;
}

}  // namespace

bool dosReadAheadPath(std::string_view dosPath, std::string& hostPath) {
  if (!dosDosToHostPath(dosPath, hostPath) || hostPath.empty()) return false;
  return localDirectory(hostPath);
}

int dosReadAheadOpen(const std::string& hostPath, DosHostFileIdentity& identity) {
  // A drive's root is a real path; below it, a link on the way (a directory
  // swapped for one while the run goes on) could lead out of the tree, so a
  // worker follows none and leaves such a file (and a link to a file) to
  // the engine, which reads it through its listing's directory.
  const int fd = hostOpenAt2NoLinks(AT_FDCWD, hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (hostFstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    hostClose(fd);
    return -1;
  }
  takeIdentity(st, identity);
  return fd;
}

std::int64_t dosReadAheadRead(int fd, void* buffer, std::size_t count, std::uint64_t offset) {
  for (;;) {
    // The offset is passed along, so the descriptor's own position is neither used nor moved.
    // Fewer bytes than asked may come back.
    const ssize_t got = hostPread(fd, buffer, count, static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

void dosReadAheadClose(int fd) { hostClose(fd); }

bool dosReadAheadIdentity(const std::string& hostPath, DosHostFileIdentity& identity) {
  struct stat st {};
  if (hostStat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  takeIdentity(st, identity);
  return true;
}

std::int64_t dosReadAheadNowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

std::int64_t dosReadAheadTickNs() {
  // File times come from the kernel's coarse clock: one of its ticks, and
  // never less than a millisecond.
  static const std::int64_t tick = [] {
    timespec resolution{};
    std::int64_t ns = clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0 ? nanoseconds(resolution) : 10000000;
    return ns < 1000000 ? std::int64_t{1000000} : ns;
  }();
  return tick;
}
