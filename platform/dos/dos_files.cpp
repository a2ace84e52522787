// File handles: open, create, read, write, seek, close and commit. DOS's
// small reads are served from a larger buffer per handle; a write keeps
// that buffer, and the buffers of other handles on the same file, in step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "dos_attrib.h"
#include "dos_internal.h"

namespace {

// DOS numbers handles from 5 (0 to 4 are the standard devices); the table
// holds as many as a FILES= line of 64 would give.
constexpr std::uint16_t kFirstHandle = 5;
constexpr std::uint16_t kMaxHandles = 64;
constexpr std::size_t kBufferSize = 32 * 1024;
// DOS file sizes and positions are 32 bits: reading stops at 4 GiB - 1.
constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFu;

struct Handle {
  int fd = -1;
  std::uint8_t access = kDosOpenRead;
  std::uint32_t position = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::string hostPath;
  bool written = false;
  std::vector<std::uint8_t> buffer;
  std::uint64_t bufferStart = 0;
  std::size_t bufferLength = 0;
};

std::array<Handle, kMaxHandles>& handles() {
  static std::array<Handle, kMaxHandles> table;
  return table;
}

Handle* handleOf(std::uint16_t number) {
  if (number < kFirstHandle || number >= kFirstHandle + kMaxHandles) return nullptr;
  Handle& h = handles()[number - kFirstHandle];
  return h.fd >= 0 ? &h : nullptr;
}

// Opens the host file of a listed entry; a file that turned into something
// else (a pipe would block) since it was listed is refused.
int openRegular(const std::string& hostPath, int flags, mode_t mode = 0666) {
  const int fd = open(hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

DosResult addHandle(int fd, std::uint8_t access, const std::string& hostPath) {
  auto& table = handles();
  for (std::uint16_t i = 0; i < kMaxHandles; ++i) {
    Handle& h = table[i];
    if (h.fd >= 0) continue;
    struct stat st {};
    fstat(fd, &st);
    h = Handle{};
    h.fd = fd;
    h.access = access;
    h.device = st.st_dev;
    h.inode = st.st_ino;
    h.hostPath = hostPath;
    return dosOk(static_cast<std::uint16_t>(kFirstHandle + i));
  }
  close(fd);
  return dosFail(kDosErrTooManyOpenFiles);
}

std::uint16_t errorOfOpen(int error) {
  switch (error) {
    case ENOENT: return kDosErrFileNotFound;
    case ENOTDIR: return kDosErrPathNotFound;
    case EMFILE: case ENFILE: return kDosErrTooManyOpenFiles;
    case ENOSPC: case EDQUOT: case EFBIG: case EIO: return kDosErrWriteFault;
    default: return kDosErrAccessDenied;
  }
}

// Reads at `offset` into `out`, through the handle's buffer.
ssize_t bufferedRead(Handle& h, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t at = offset + done;
    if (at >= h.bufferStart && at < h.bufferStart + h.bufferLength) {
      const std::size_t from = static_cast<std::size_t>(at - h.bufferStart);
      const std::size_t n = std::min(count - done, h.bufferLength - from);
      std::memcpy(out + done, h.buffer.data() + from, n);
      done += n;
      continue;
    }
    if (count - done >= kBufferSize) {  // a large read needs no copy
      const ssize_t n = pread(h.fd, out + done, count - done, static_cast<off_t>(at));
      if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
      continue;
    }
    h.buffer.resize(kBufferSize);
    const ssize_t n = pread(h.fd, h.buffer.data(), kBufferSize, static_cast<off_t>(at));
    if (n < 0) {
      h.bufferLength = 0;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    h.bufferStart = at;
    h.bufferLength = static_cast<std::size_t>(n);
    if (n == 0) break;
  }
  return static_cast<ssize_t>(done);
}

// Marks the file archived after its first write, where the host keeps the
// attribute (with no stored attributes every file is archived already).
void markArchived(const Handle& h) {
  const int stored = dosReadStoredAttributes(h.hostPath);
  if (stored >= 0 && (stored & kDosAttrArchive) == 0) {
    dosWriteStoredAttributes(h.hostPath, static_cast<std::uint8_t>(stored | kDosAttrArchive));
  }
}

}  // namespace

void dosCloseAllHandles() {
  for (Handle& h : handles()) {
    if (h.fd >= 0) close(h.fd);
    h = Handle{};
  }
}

void dosFilesChanged(std::uint16_t writer, dev_t device, ino_t inode) {
  for (std::uint16_t i = 0; i < kMaxHandles; ++i) {
    Handle& h = handles()[i];
    if (h.fd >= 0 && kFirstHandle + i != writer && h.device == device && h.inode == inode) h.bufferLength = 0;
  }
}

std::size_t dosOpenHandleCount() {
  return static_cast<std::size_t>(
      std::count_if(handles().begin(), handles().end(), [](const Handle& h) { return h.fd >= 0; }));
}

DosResult dosOpen(const char* path, std::uint8_t mode) {
  const std::uint8_t access = mode & 0x07;
  if (access > kDosOpenReadWrite) return dosFail(kDosErrInvalidAccess);
  DosResolved resolved;
  if (const std::uint16_t error = dosResolve(path, false, resolved); error != 0) return dosFail(error);
  if (resolved.parsed.name.empty()) return dosFail(kDosErrFileNotFound);
  if (resolved.entry == nullptr) return dosFail(kDosErrFileNotFound);
  if (resolved.entry->directory) return dosFail(kDosErrAccessDenied);
  if (access != kDosOpenRead) {
    struct stat st {};
    if (stat(resolved.hostPath.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
      return dosFail(kDosErrAccessDenied);  // the read-only attribute
    }
  }
  const int flags = access == kDosOpenRead ? O_RDONLY : access == kDosOpenWrite ? O_WRONLY : O_RDWR;
  const int fd = openRegular(resolved.hostPath, flags);
  if (fd < 0) return dosFail(errorOfOpen(errno));
  return addHandle(fd, access, resolved.hostPath);
}

DosResult dosCreate(const char* path, std::uint16_t attributes) {
  DosResolved resolved;
  if (const std::uint16_t error = dosResolve(path, false, resolved); error != 0) {
    return dosFail(dosPathError(error));
  }
  if (resolved.parsed.name.empty()) return dosFail(kDosErrPathNotFound);
  if ((attributes & (kDosAttrDirectory | kDosAttrVolume)) != 0) return dosFail(kDosErrAccessDenied);
  int fd = -1;
  if (resolved.entry != nullptr) {
    if (resolved.entry->directory) return dosFail(kDosErrAccessDenied);
    struct stat st {};
    if (stat(resolved.hostPath.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
      return dosFail(kDosErrAccessDenied);
    }
    fd = openRegular(resolved.hostPath, O_RDWR | O_TRUNC);
  } else {
    // A name the directory does not list: never an existing host entry
    // (an unlisted device or pipe stays untouched).
    fd = openRegular(resolved.hostPath, O_RDWR | O_CREAT | O_EXCL);
  }
  if (fd < 0) return dosFail(errorOfOpen(errno));
  dosForgetListing(resolved.hostDir);
  struct stat created {};
  if (fstat(fd, &created) == 0) dosFilesChanged(0, created.st_dev, created.st_ino);

  const std::uint8_t wanted = attributes & (kDosAttrHidden | kDosAttrSystem | kDosAttrArchive);
  const int stored = dosReadStoredAttributes(resolved.hostPath);
  if (stored >= 0 || (wanted & (kDosAttrHidden | kDosAttrSystem)) != 0) {
    dosWriteStoredAttributes(resolved.hostPath, static_cast<std::uint8_t>(wanted | kDosAttrArchive));
  }
  if ((attributes & kDosAttrReadOnly) != 0) fchmod(fd, 0444);
  return addHandle(fd, kDosOpenReadWrite, resolved.hostPath);
}

DosResult dosClose(std::uint16_t handle) {
  Handle* h = handleOf(handle);
  if (h == nullptr) return dosFail(kDosErrInvalidHandle);
  const int result = close(h->fd);
  *h = Handle{};
  if (result != 0 && errno == EIO) return dosFail(kDosErrWriteFault);
  return dosOk();
}

DosResult dosRead(std::uint16_t handle, void* buffer, std::uint16_t count) {
  Handle* h = handleOf(handle);
  if (h == nullptr) return dosFail(kDosErrInvalidHandle);
  if (h->access == kDosOpenWrite) return dosFail(kDosErrAccessDenied);
  if (count == 0) return dosOk(0);
  if (buffer == nullptr) return dosFail(kDosErrInvalidFunction);
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, kMaxFileSize - h->position));
  const ssize_t n = bufferedRead(*h, h->position, static_cast<std::uint8_t*>(buffer), wanted);
  if (n < 0) return dosFail(kDosErrReadFault);
  h->position += static_cast<std::uint32_t>(n);
  return dosOk(static_cast<std::uint16_t>(n));
}

DosResult dosWrite(std::uint16_t handle, const void* buffer, std::uint16_t count) {
  Handle* h = handleOf(handle);
  if (h == nullptr) return dosFail(kDosErrInvalidHandle);
  if (h->access == kDosOpenRead) return dosFail(kDosErrAccessDenied);
  if (!h->written) {
    h->written = true;
    markArchived(*h);
  }
  dosFilesChanged(handle, h->device, h->inode);
  if (count == 0) {
    // A write of no bytes sets the file's end at the position, as in DOS.
    if (ftruncate(h->fd, static_cast<off_t>(h->position)) != 0) return dosFail(kDosErrWriteFault);
    if (h->bufferStart + h->bufferLength > h->position) {
      h->bufferLength = h->position > h->bufferStart ? static_cast<std::size_t>(h->position - h->bufferStart) : 0;
    }
    return dosOk(0);
  }
  if (buffer == nullptr) return dosFail(kDosErrInvalidFunction);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  const std::size_t allowed = static_cast<std::size_t>(std::min<std::uint64_t>(count, kMaxFileSize - h->position));
  std::size_t done = 0;
  while (done < allowed) {
    const ssize_t n = pwrite(h->fd, bytes + done, allowed - done, static_cast<off_t>(h->position + done));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The buffer keeps what the file now holds.
  const std::uint64_t start = h->position;
  const std::uint64_t end = start + done;
  const std::uint64_t bufferEnd = h->bufferStart + h->bufferLength;
  if (h->bufferLength > 0 && end > h->bufferStart && start < bufferEnd) {
    const std::uint64_t from = std::max(start, h->bufferStart);
    const std::uint64_t to = std::min(end, bufferEnd);
    std::memcpy(h->buffer.data() + (from - h->bufferStart), bytes + (from - start), static_cast<std::size_t>(to - from));
  }
  h->position += static_cast<std::uint32_t>(done);
  if (done < count) return dosFail(kDosErrWriteFault);
  return dosOk(static_cast<std::uint16_t>(done));
}

DosResult dosSeek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset, std::uint32_t* position) {
  Handle* h = handleOf(handle);
  if (h == nullptr) return dosFail(kDosErrInvalidHandle);
  std::int64_t base = 0;
  switch (origin) {
    case kDosSeekSet:
      base = 0;
      break;
    case kDosSeekCurrent:
      base = h->position;
      break;
    case kDosSeekEnd: {
      struct stat st {};
      if (fstat(h->fd, &st) != 0) return dosFail(kDosErrReadFault);
      base = static_cast<std::int64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kMaxFileSize));
      break;
    }
    default:
      return dosFail(kDosErrInvalidFunction);
  }
  const std::int64_t target = base + offset;
  // A position before the start (or past 4 GiB) is refused rather than
  // wrapped into a huge one.
  if (target < 0 || target > static_cast<std::int64_t>(kMaxFileSize)) return dosFail(kDosErrInvalidFunction);
  h->position = static_cast<std::uint32_t>(target);
  if (position != nullptr) *position = h->position;
  return dosOk(static_cast<std::uint16_t>(h->position));
}

DosResult dosCommit(std::uint16_t handle) {
  Handle* h = handleOf(handle);
  if (h == nullptr) return dosFail(kDosErrInvalidHandle);
  if (fsync(h->fd) != 0) return dosFail(kDosErrWriteFault);
  return dosOk();
}
