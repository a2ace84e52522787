// The host calls of the DOS layer and KERNEL. Every call that reaches the
// host's files goes through one of these procedures and, behind them,
// through one table of the real calls, so that a test can fail any of them
// on purpose ("the N-th pwrite fails with EIO") and see what the program
// does with the failure. scripts/check_host_calls.py refuses a direct call
// of these functions anywhere else in the two layers.
//
// The procedures answer as the host calls they stand for: -1 (or null) with
// errno set on failure. Counting is always on and costs one relaxed atomic
// increment; a fault plan is looked at only while one is set. Fault plans
// are set and cleared by a test while no other thread makes host calls.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <cstddef>
#include <cstdint>

// The kinds of host calls, one per procedure below.
enum class HostCall : std::uint8_t {
  kOpen,
  kOpenAt,
  kRead,
  kWrite,
  kPread,
  kPwrite,
  kFtruncate,
  kFsync,
  kClose,
  kRename,
  kRenameAt2,
  kUnlink,
  kFchmod,
  kChmod,
  kStat,
  kLstat,
  kFstat,
  kFstatAt,
  kFstatfs,
  kOpenDir,  // fdopendir
  kReadDir,
  kCloseDir,
  kStatvfs,
  kInotifyInit,
  kInotifyAddWatch,
  kFaccessAt,
  kAccess,
  kFlock,
  kGetXattr,
  kSetXattr,
  kMkdir,
  kFcntl,
  kIoctl,
  kRealpath,
  kSymlink,
  kReadlink,
  kRmdir,
  kOpenAt2,  // openat2 with RESOLVE_NO_SYMLINKS
  kCount
};

// Name of a kind for messages and test names ("pwrite").
const char* hostCallName(HostCall call);

// The real calls. A test may replace an entry (and must put it back).
struct HostCallTable {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int dirFd, const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, std::size_t count);
  ssize_t (*write)(int fd, const void* buffer, std::size_t count);
  ssize_t (*pread)(int fd, void* buffer, std::size_t count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, std::size_t count, off_t offset);
  int (*ftruncate)(int fd, off_t length);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
  int (*unlink)(const char* path);
  int (*fchmod)(int fd, mode_t mode);
  int (*chmod)(const char* path, mode_t mode);
  int (*stat)(const char* path, struct stat* out);
  int (*lstat)(const char* path, struct stat* out);
  int (*fstat)(int fd, struct stat* out);
  int (*fstatat)(int dirFd, const char* path, struct stat* out, int flags);
  int (*fstatfs)(int fd, struct statfs* out);
  DIR* (*fdopendir)(int fd);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  int (*statvfs)(const char* path, struct statvfs* out);
  int (*inotifyInit)(int flags);
  int (*inotifyAddWatch)(int fd, const char* path, std::uint32_t mask);
  int (*faccessat)(int dirFd, const char* path, int mode, int flags);
  int (*access)(const char* path, int mode);
  int (*flock)(int fd, int operation);
  ssize_t (*getxattr)(const char* path, const char* name, void* value, std::size_t size);
  int (*setxattr)(const char* path, const char* name, const void* value, std::size_t size, int flags);
  int (*mkdir)(const char* path, mode_t mode);
  int (*fcntl)(int fd, int command, int argument);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  char* (*realpath)(const char* path, char* resolved);
  int (*symlink)(const char* target, const char* link);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
  int (*rmdir)(const char* path);
  int (*openat2NoLinks)(int dirFd, const char* path, int flags);
};
HostCallTable& hostCallTable();
// The table of the real calls, for a test that puts an entry back.
const HostCallTable& hostRealCalls();

// ---- The calls ---------------------------------------------------------------

int hostOpen(const char* path, int flags, mode_t mode = 0);
int hostOpenAt(int dirFd, const char* path, int flags, mode_t mode = 0);
ssize_t hostRead(int fd, void* buffer, std::size_t count);
ssize_t hostWrite(int fd, const void* buffer, std::size_t count);
ssize_t hostPread(int fd, void* buffer, std::size_t count, off_t offset);
ssize_t hostPwrite(int fd, const void* buffer, std::size_t count, off_t offset);
int hostFtruncate(int fd, off_t length);
int hostFsync(int fd);
// A failed close (a planned one too) has released the descriptor all the
// same, as close(2) on Linux has.
int hostClose(int fd);
int hostRename(const char* from, const char* to);
int hostRenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int hostUnlink(const char* path);
int hostRmdir(const char* path);
int hostFchmod(int fd, mode_t mode);
int hostChmod(const char* path, mode_t mode);
int hostStat(const char* path, struct stat* out);
int hostLstat(const char* path, struct stat* out);
int hostFstat(int fd, struct stat* out);
int hostFstatAt(int dirFd, const char* path, struct stat* out, int flags);
int hostFstatfs(int fd, struct statfs* out);
DIR* hostFdOpenDir(int fd);
// Null at the end of the directory (errno unchanged) or on an error (errno
// set): set errno to 0 before the call to tell them apart.
dirent* hostReadDir(DIR* dir);
int hostCloseDir(DIR* dir);
int hostStatvfs(const char* path, struct statvfs* out);
int hostInotifyInit(int flags);
int hostInotifyAddWatch(int fd, const char* path, std::uint32_t mask);
int hostFaccessAt(int dirFd, const char* path, int mode, int flags);
int hostAccess(const char* path, int mode);
int hostFlock(int fd, int operation);
ssize_t hostGetXattr(const char* path, const char* name, void* value, std::size_t size);
int hostSetXattr(const char* path, const char* name, const void* value, std::size_t size, int flags);
int hostMkdir(const char* path, mode_t mode);
int hostFcntl(int fd, int command, int argument = 0);
int hostIoctl(int fd, unsigned long request, void* argument);
// The resolved path, allocated with malloc (free it), or null.
char* hostRealpath(const char* path);
int hostSymlink(const char* target, const char* link);
ssize_t hostReadlink(const char* path, char* buffer, std::size_t size);
// openat2(2) that follows no symbolic link on the way (RESOLVE_NO_SYMLINKS):
// -1 with ELOOP when a component is one, ENOSYS before Linux 5.6.
int hostOpenAt2NoLinks(int dirFd, const char* path, int flags);

// ---- Faults, for tests -------------------------------------------------------------

enum class HostFaultMode : std::uint8_t {
  kOnce,        // only the N-th call fails
  kFromThenOn,  // the N-th call and every later one of its kind fail
};

// From now on, the `nth` call (1 = the next one) of `call` fails with
// `error`. One plan per kind; a new plan replaces the old one.
void hostFailCall(HostCall call, std::uint64_t nth, int error, HostFaultMode mode = HostFaultMode::kOnce);
// Drops every plan and sets every count to zero.
void hostClearFaults();
// Calls of `call` made since the last hostClearFaults (failed ones too).
std::uint64_t hostCallCount(HostCall call);
// Planned failures that have happened since the last hostClearFaults.
std::uint64_t hostFaultsFired();
