// Directory entries: delete, rename, the attributes, and the synced
// replacement of one file by another.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos_attrib.h"
#include "dos_internal.h"

namespace {

constexpr std::uint8_t kSettable = kDosAttrReadOnly | kDosAttrHidden | kDosAttrSystem | kDosAttrArchive;

std::uint16_t errorOfChange(int error) {
  switch (error) {
    case ENOENT: return kDosErrFileNotFound;
    case ENOTDIR: return kDosErrPathNotFound;
    case EXDEV: return kDosErrNotSameDevice;
    case ENOSPC: case EDQUOT: case EIO: return kDosErrWriteFault;
    default: return kDosErrAccessDenied;
  }
}

// Resolves a path that must name an existing entry.
std::uint16_t resolveExisting(const char* path, DosResolved& out) {
  if (const std::uint16_t error = dosResolve(path, false, out); error != 0) return error;
  if (out.parsed.name.empty() || out.entry == nullptr) return kDosErrFileNotFound;
  return 0;
}

bool isReadOnly(const std::string& hostPath) {
  struct stat st {};
  return stat(hostPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

int syncPath(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  const int result = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return result;
}

// rename(2) that refuses an existing target, with a fallback for file
// systems that lack RENAME_NOREPLACE.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (access(to.c_str(), F_OK) == 0 || errno != ENOENT) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

DosResult dosDelete(const char* path) {
  DosResolved resolved;
  if (const std::uint16_t error = resolveExisting(path, resolved); error != 0) return dosFail(error);
  if (resolved.entry->directory) return dosFail(kDosErrAccessDenied);
  if (isReadOnly(resolved.hostPath)) return dosFail(kDosErrAccessDenied);
  const int result = unlink(resolved.hostPath.c_str());
  dosForgetListing(resolved.hostDir);
  if (result != 0) return dosFail(errorOfChange(errno));
  return dosOk();
}

DosResult dosRename(const char* from, const char* to) {
  DosResolved source;
  if (const std::uint16_t error = resolveExisting(from, source); error != 0) return dosFail(error);
  DosResolved target;
  if (const std::uint16_t error = dosResolve(to, false, target); error != 0) {
    return dosFail(dosPathError(error));
  }
  if (target.parsed.name.empty()) return dosFail(kDosErrPathNotFound);
  if (source.parsed.drive != target.parsed.drive) return dosFail(kDosErrNotSameDevice);
  if (target.entry != nullptr) return dosFail(kDosErrAccessDenied);  // the target exists
  // A directory is renamed in its place, never moved.
  if (source.entry->directory && source.hostDir != target.hostDir) return dosFail(kDosErrAccessDenied);
  const int result = renameNoReplace(source.hostPath, target.hostPath);
  dosForgetListing(source.hostDir);
  dosForgetListing(target.hostDir);
  if (result != 0) return dosFail(result == EEXIST ? std::uint16_t{kDosErrAccessDenied} : errorOfChange(result));
  return dosOk();
}

DosResult dosGetAttributes(const char* path) {
  DosResolved resolved;
  if (const std::uint16_t error = resolveExisting(path, resolved); error != 0) return dosFail(error);
  struct stat st {};
  if (stat(resolved.hostPath.c_str(), &st) != 0) return dosFail(kDosErrFileNotFound);
  return dosOk(dosAttributesOf(st, resolved.entry->hostName, dosReadStoredAttributes(resolved.hostPath)));
}

DosResult dosSetAttributes(const char* path, std::uint16_t attributes) {
  DosResolved resolved;
  if (const std::uint16_t error = resolveExisting(path, resolved); error != 0) return dosFail(error);
  if ((attributes & ~kSettable) != 0) return dosFail(kDosErrAccessDenied);
  const std::string& host = resolved.hostPath;
  const std::string& name = resolved.entry->hostName;
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return dosFail(kDosErrFileNotFound);
  const bool dotName = name.front() == '.';
  if (dotName && (attributes & kDosAttrHidden) == 0) return dosFail(kDosErrAccessDenied);

  // Hidden, system and archive go into the stored attributes, unless the
  // host's own answer (hidden for a dot, archive for a file) is the same.
  const std::uint8_t special = attributes & (kDosAttrHidden | kDosAttrSystem | kDosAttrArchive);
  const std::uint8_t unstored = static_cast<std::uint8_t>((dotName ? kDosAttrHidden : 0) |
                                                          (S_ISDIR(st.st_mode) ? 0 : kDosAttrArchive));
  if (dosReadStoredAttributes(host) >= 0 || special != unstored) {
    if (dosWriteStoredAttributes(host, special) != 0) return dosFail(kDosErrAccessDenied);
  }
  if (!S_ISDIR(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    if ((attributes & kDosAttrReadOnly) != 0) {
      mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    } else if ((mode & S_IWUSR) == 0) {
      mode |= S_IWUSR;
    }
    if (mode != (st.st_mode & 07777) && chmod(host.c_str(), mode) != 0) return dosFail(kDosErrAccessDenied);
  }
  dosForgetListing(resolved.hostDir);
  return dosOk();
}

DosResult dosSyncReplace(const char* from, const char* to) {
  DosResolved source;
  if (const std::uint16_t error = resolveExisting(from, source); error != 0) return dosFail(error);
  if (source.entry->directory) return dosFail(kDosErrAccessDenied);
  DosResolved target;
  if (const std::uint16_t error = dosResolve(to, false, target); error != 0) {
    return dosFail(dosPathError(error));
  }
  if (target.parsed.name.empty()) return dosFail(kDosErrPathNotFound);
  if (source.parsed.drive != target.parsed.drive) return dosFail(kDosErrNotSameDevice);
  if (target.entry != nullptr && (target.entry->directory || isReadOnly(target.hostPath))) {
    return dosFail(kDosErrAccessDenied);
  }
  if (const int error = syncPath(source.hostPath, O_RDONLY); error != 0) return dosFail(kDosErrWriteFault);
  const int result = rename(source.hostPath.c_str(), target.hostPath.c_str()) == 0 ? 0 : errno;
  dosForgetListing(source.hostDir);
  dosForgetListing(target.hostDir);
  if (result != 0) return dosFail(errorOfChange(result));
  // The rename itself is durable once the directory is.
  if (syncPath(target.hostDir, O_RDONLY | O_DIRECTORY) != 0) return dosFail(kDosErrWriteFault);
  if (source.hostDir != target.hostDir) syncPath(source.hostDir, O_RDONLY | O_DIRECTORY);
  return dosOk();
}
