/*
 * Sends host file calls through a replaceable table of function pointers, with a hook that can
 * make a chosen call fail. A wrapper first calls fails(), which counts the call by kind and checks
 * it against that kind's plan; it then returns -1 or null with errno set, or forwards to the entry
 * in hostCallTable(). The two closing wrappers differ, since they release the real resource even
 * when the failure is planned. Counts, plans and the number of fired faults live in one
 * process-wide Faults object, which hostFailCall and hostClearFaults change and the wrappers
 * consult.
 */
#include "host_calls.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

// kCount must stay the last enumerator: its value sizes the name, count and plan arrays, so a new
// kind goes in before it.
constexpr std::size_t kKinds = static_cast<std::size_t>(HostCall::kCount);

// Indexed by the value of HostCall, so the order must follow the enum exactly. A name too few
// still compiles and leaves a null pointer in the last slot; one too many is a compile error.
constexpr std::array<const char*, kKinds> kNames = {
    "open",      "openat",    "read",    "write",         "pread",
    "pwrite",    "ftruncate", "fsync",   "close",         "rename",
    "renameat2", "unlink",    "fchmod",  "chmod",         "stat",
    "lstat",     "fstat",     "fstatat", "fstatfs",       "fdopendir",
    "readdir",   "closedir",  "statvfs", "inotify_init1", "inotify_add_watch",
    "faccessat", "access",    "flock",   "getxattr",      "setxattr",
    "mkdir",     "fcntl",     "ioctl",   "realpath",      "symlink",
    "readlink",  "rmdir",     "openat2"};

// A kind's pending failure. `nth` is compared with a count that starts at 1, so with kOnce an
// `nth` of 0 would never match, while with kFromThenOn it would match from the first call.
struct Plan {
  bool set = false;
  std::uint64_t nth = 0;
  int error = 0;
  HostFaultMode mode = HostFaultMode::kOnce;
};

// The counters are atomic because wrappers may run on several threads. The plans are plain data,
// and the relaxed `armed` flag does not publish them to other threads, which is why plans may
// change only while no host call is running elsewhere.
struct Faults {
  std::array<std::atomic<std::uint64_t>, kKinds> counts{};
  std::array<Plan, kKinds> plans{};
  std::atomic<bool> armed{false};
  std::atomic<std::uint64_t> fired{0};
};

// A function-local static is built on first use, so a host call made during another file's static
// initialisation still finds it ready.
Faults& faults() {
  static Faults instance;
  return instance;
}

// Counts the call; true (errno set) when its plan says it fails.
bool fails(HostCall call) {
  Faults& f = faults();
  const std::size_t kind = static_cast<std::size_t>(call);
  // Counting comes before the `armed` test, so hostCallCount works with no plan set. fetch_add
  // returns the old value; adding 1 makes the first call number 1.
  const std::uint64_t number = f.counts[kind].fetch_add(1, std::memory_order_relaxed) + 1;
  // `armed` stays true after a kOnce plan has fired; only hostClearFaults lowers it.
  if (!f.armed.load(std::memory_order_relaxed)) return false;
  const Plan& plan = f.plans[kind];
  if (!plan.set) return false;
  // With nth = 3, kOnce lets calls 1 and 2 through, fails call 3 and lets call 4 through;
  // kFromThenOn fails call 3, call 4 and those after.
  if (number != plan.nth && !(plan.mode == HostFaultMode::kFromThenOn && number > plan.nth)) return false;
  f.fired.fetch_add(1, std::memory_order_relaxed);
  errno = plan.error;
  return true;
}

// Filled by position, so the order must follow the members of HostCallTable. Neighbours with the
// same signature, such as stat and lstat, could be swapped without a compile error. The lambdas
// capture nothing and so convert to plain function pointers, which also gives variadic calls such
// as open and fcntl a fixed signature.
const HostCallTable kRealCalls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](int dirFd, const char* path, int flags, mode_t mode) { return ::openat(dirFd, path, flags, mode); },
    [](int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); },
    [](int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); },
    [](int fd, void* buffer, std::size_t count, off_t offset) { return ::pread(fd, buffer, count, offset); },
    [](int fd, const void* buffer, std::size_t count, off_t offset) { return ::pwrite(fd, buffer, count, offset); },
    [](int fd, off_t length) { return ::ftruncate(fd, length); },
    [](int fd) { return ::fsync(fd); },
    [](int fd) { return ::close(fd); },
    [](const char* from, const char* to) { return ::rename(from, to); },
    [](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
      return ::renameat2(fromDir, from, toDir, to, flags);
    },
    [](const char* path) { return ::unlink(path); },
    [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
    [](const char* path, mode_t mode) { return ::chmod(path, mode); },
    [](const char* path, struct stat* out) { return ::stat(path, out); },
    [](const char* path, struct stat* out) { return ::lstat(path, out); },
    [](int fd, struct stat* out) { return ::fstat(fd, out); },
    [](int dirFd, const char* path, struct stat* out, int flags) { return ::fstatat(dirFd, path, out, flags); },
    [](int fd, struct statfs* out) { return ::fstatfs(fd, out); },
    [](int fd) { return ::fdopendir(fd); },
    [](DIR* dir) { return ::readdir(dir); },
    [](DIR* dir) { return ::closedir(dir); },
    [](const char* path, struct statvfs* out) { return ::statvfs(path, out); },
    [](int flags) { return ::inotify_init1(flags); },
    [](int fd, const char* path, std::uint32_t mask) { return ::inotify_add_watch(fd, path, mask); },
    [](int dirFd, const char* path, int mode, int flags) { return ::faccessat(dirFd, path, mode, flags); },
    [](const char* path, int mode) { return ::access(path, mode); },
    [](int fd, int operation) { return ::flock(fd, operation); },
    [](const char* path, const char* name, void* value, std::size_t size) {
      return ::getxattr(path, name, value, size);
    },
    [](const char* path, const char* name, const void* value, std::size_t size, int flags) {
      return ::setxattr(path, name, value, size, flags);
    },
    [](const char* path, mode_t mode) { return ::mkdir(path, mode); },
    [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); },
    [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); },
    [](const char* path, char* resolved) { return ::realpath(path, resolved); },
    [](const char* target, const char* link) { return ::symlink(target, link); },
    [](const char* path, char* buffer, std::size_t size) { return ::readlink(path, buffer, size); },
    [](const char* path) { return ::rmdir(path); },
    [](int dirFd, const char* path, int flags) {
      // Zeroing matters: openat2 rejects a non-zero mode unless a file is being created. As no
      // mode is taken here, a file made with O_CREAT would get no permission bits.
      open_how how{};
      how.flags = static_cast<std::uint64_t>(flags);
      how.resolve = RESOLVE_NO_SYMLINKS;
      // The size tells the kernel which layout of open_how the caller uses. syscall() itself turns
      // a kernel error into -1 with errno, as the other entries do.
      return static_cast<int>(::syscall(SYS_openat2, dirFd, path, &how, sizeof how));
    },
};

}  // namespace

// kCount and values beyond it give "?" instead of reading past the array.
const char* hostCallName(HostCall call) {
  const auto kind = static_cast<std::size_t>(call);
  return kind < kKinds ? kNames[kind] : "?";
}

// The working table is a copy, so replacing an entry leaves kRealCalls intact for restoring it.
// The entries are not atomic; replace one only while no other thread makes host calls.
HostCallTable& hostCallTable() {
  static HostCallTable table = kRealCalls;
  return table;
}

const HostCallTable& hostRealCalls() { return kRealCalls; }

// The pattern of most wrappers: a planned failure returns without reaching the table, so the host
// sees nothing of the call. A replaced table entry is still counted, and a plan takes precedence
// over it.
int hostOpen(const char* path, int flags, mode_t mode) {
  return fails(HostCall::kOpen) ? -1 : hostCallTable().open(path, flags, mode);
}
int hostOpenAt(int dirFd, const char* path, int flags, mode_t mode) {
  return fails(HostCall::kOpenAt) ? -1 : hostCallTable().openat(dirFd, path, flags, mode);
}
// Short transfers and EINTR come back as the call gave them; nothing here retries, and a caller's
// own retry counts as another call.
ssize_t hostRead(int fd, void* buffer, std::size_t count) {
  return fails(HostCall::kRead) ? -1 : hostCallTable().read(fd, buffer, count);
}
ssize_t hostWrite(int fd, const void* buffer, std::size_t count) {
  return fails(HostCall::kWrite) ? -1 : hostCallTable().write(fd, buffer, count);
}
ssize_t hostPread(int fd, void* buffer, std::size_t count, off_t offset) {
  return fails(HostCall::kPread) ? -1 : hostCallTable().pread(fd, buffer, count, offset);
}
ssize_t hostPwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  return fails(HostCall::kPwrite) ? -1 : hostCallTable().pwrite(fd, buffer, count, offset);
}
int hostFtruncate(int fd, off_t length) {
  return fails(HostCall::kFtruncate) ? -1 : hostCallTable().ftruncate(fd, length);
}
int hostFsync(int fd) { return fails(HostCall::kFsync) ? -1 : hostCallTable().fsync(fd); }
int hostClose(int fd) {
  if (fails(HostCall::kClose)) {
    // The real close may overwrite errno, so the planned error is kept and put back afterwards.
    const int error = errno;
    hostCallTable().close(fd);  // the descriptor goes all the same
    errno = error;
    return -1;
  }
  return hostCallTable().close(fd);
}
int hostRename(const char* from, const char* to) {
  return fails(HostCall::kRename) ? -1 : hostCallTable().rename(from, to);
}
int hostRenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return fails(HostCall::kRenameAt2) ? -1 : hostCallTable().renameat2(fromDir, from, toDir, to, flags);
}
int hostUnlink(const char* path) { return fails(HostCall::kUnlink) ? -1 : hostCallTable().unlink(path); }
int hostRmdir(const char* path) { return fails(HostCall::kRmdir) ? -1 : hostCallTable().rmdir(path); }
int hostFchmod(int fd, mode_t mode) { return fails(HostCall::kFchmod) ? -1 : hostCallTable().fchmod(fd, mode); }
int hostChmod(const char* path, mode_t mode) {
  return fails(HostCall::kChmod) ? -1 : hostCallTable().chmod(path, mode);
}
int hostStat(const char* path, struct stat* out) {
  return fails(HostCall::kStat) ? -1 : hostCallTable().stat(path, out);
}
int hostLstat(const char* path, struct stat* out) {
  return fails(HostCall::kLstat) ? -1 : hostCallTable().lstat(path, out);
}
int hostFstat(int fd, struct stat* out) { return fails(HostCall::kFstat) ? -1 : hostCallTable().fstat(fd, out); }
int hostFstatAt(int dirFd, const char* path, struct stat* out, int flags) {
  return fails(HostCall::kFstatAt) ? -1 : hostCallTable().fstatat(dirFd, path, out, flags);
}
int hostFstatfs(int fd, struct statfs* out) {
  return fails(HostCall::kFstatfs) ? -1 : hostCallTable().fstatfs(fd, out);
}
// On a planned failure fdopendir has not run, so the descriptor still belongs to the caller, who
// must close it.
DIR* hostFdOpenDir(int fd) { return fails(HostCall::kOpenDir) ? nullptr : hostCallTable().fdopendir(fd); }
// A planned error of 0 would look like the end of the directory, since both return null.
dirent* hostReadDir(DIR* dir) { return fails(HostCall::kReadDir) ? nullptr : hostCallTable().readdir(dir); }
// Like hostClose, a planned failure still frees the stream and its descriptor, so the caller must
// not use or close `dir` again.
int hostCloseDir(DIR* dir) {
  if (fails(HostCall::kCloseDir)) {
    const int error = errno;
    hostCallTable().closedir(dir);
    errno = error;
    return -1;
  }
  return hostCallTable().closedir(dir);
}
int hostStatvfs(const char* path, struct statvfs* out) {
  return fails(HostCall::kStatvfs) ? -1 : hostCallTable().statvfs(path, out);
}
int hostInotifyInit(int flags) { return fails(HostCall::kInotifyInit) ? -1 : hostCallTable().inotifyInit(flags); }
int hostInotifyAddWatch(int fd, const char* path, std::uint32_t mask) {
  return fails(HostCall::kInotifyAddWatch) ? -1 : hostCallTable().inotifyAddWatch(fd, path, mask);
}
int hostFaccessAt(int dirFd, const char* path, int mode, int flags) {
  return fails(HostCall::kFaccessAt) ? -1 : hostCallTable().faccessat(dirFd, path, mode, flags);
}
int hostAccess(const char* path, int mode) {
  return fails(HostCall::kAccess) ? -1 : hostCallTable().access(path, mode);
}
int hostFlock(int fd, int operation) { return fails(HostCall::kFlock) ? -1 : hostCallTable().flock(fd, operation); }
// Asking for the length with size 0 and then fetching the value counts as two calls, so nth = 2
// fails the fetch.
ssize_t hostGetXattr(const char* path, const char* name, void* value, std::size_t size) {
  return fails(HostCall::kGetXattr) ? -1 : hostCallTable().getxattr(path, name, value, size);
}
int hostSetXattr(const char* path, const char* name, const void* value, std::size_t size, int flags) {
  return fails(HostCall::kSetXattr) ? -1 : hostCallTable().setxattr(path, name, value, size, flags);
}
int hostMkdir(const char* path, mode_t mode) {
  return fails(HostCall::kMkdir) ? -1 : hostCallTable().mkdir(path, mode);
}
// The argument is an int, so commands that need a pointer, such as F_SETLK, cannot go through
// here. All commands share one count.
int hostFcntl(int fd, int command, int argument) {
  return fails(HostCall::kFcntl) ? -1 : hostCallTable().fcntl(fd, command, argument);
}
int hostIoctl(int fd, unsigned long request, void* argument) {
  return fails(HostCall::kIoctl) ? -1 : hostCallTable().ioctl(fd, request, argument);
}
// The null second argument makes realpath allocate the result itself.
char* hostRealpath(const char* path) {
  return fails(HostCall::kRealpath) ? nullptr : hostCallTable().realpath(path, nullptr);
}

int hostSymlink(const char* target, const char* link) {
  return fails(HostCall::kSymlink) ? -1 : hostCallTable().symlink(target, link);
}

// readlink adds no terminating zero and cuts a long target silently; a result equal to `size` may
// be incomplete.
ssize_t hostReadlink(const char* path, char* buffer, std::size_t size) {
  return fails(HostCall::kReadlink) ? -1 : hostCallTable().readlink(path, buffer, size);
}

void hostFailCall(HostCall call, std::uint64_t nth, int error, HostFaultMode mode) {
  Faults& f = faults();
  const auto kind = static_cast<std::size_t>(call);
  if (kind >= kKinds) return;
  // Restarting the count makes `nth` relative to this moment: after 10 earlier calls, nth = 1
  // still means the next one. It also restarts what hostCallCount reports for this kind; other
  // kinds and the fired total keep their values.
  f.counts[kind].store(0, std::memory_order_relaxed);
  f.plans[kind] = Plan{true, nth, error, mode};
  f.armed.store(true, std::memory_order_relaxed);
}

// Replaced entries of hostCallTable() are not restored here; a test must put those back itself.
void hostClearFaults() {
  Faults& f = faults();
  f.armed.store(false, std::memory_order_relaxed);
  for (Plan& plan : f.plans) plan = Plan{};
  for (auto& count : f.counts) count.store(0, std::memory_order_relaxed);
  f.fired.store(0, std::memory_order_relaxed);
}

std::uint64_t hostCallCount(HostCall call) {
  const auto kind = static_cast<std::size_t>(call);
  return kind < kKinds ? faults().counts[kind].load(std::memory_order_relaxed) : 0;
}

// Counts planned failures only; an error from the real call is not included.
std::uint64_t hostFaultsFired() { return faults().fired.load(std::memory_order_relaxed); }
// Has its own kind, so a plan for kOpen or kOpenAt does not affect it.
int hostOpenAt2NoLinks(int dirFd, const char* path, int flags) {
  return fails(HostCall::kOpenAt2) ? -1 : hostCallTable().openat2NoLinks(dirFd, path, flags);
}
