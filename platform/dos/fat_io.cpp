/*
 * Moves a whole byte range to or from a descriptor by repeating positioned transfers through a
 * FatIo record, with a default record that forwards to the host calls. A count of zero succeeds
 * without calling the record at all.
 */
#include "fat_io.h"

#include <errno.h>

#include <cstdint>

#include "host_calls.h"

namespace {

// Through the layer's host call seam, so that its fault plans reach images.
ssize_t seamPread(int fd, void* buffer, std::size_t count, off_t offset) {
  return hostPread(fd, buffer, count, offset);
}
ssize_t seamPwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  return hostPwrite(fd, buffer, count, offset);
}
int seamFsync(int fd) { return hostFsync(fd); }
int seamFstat(int fd, struct stat* st) { return hostFstat(fd, st); }

const FatIo kHostIo{seamPread, seamPwrite, seamFsync, seamFstat};

}  // namespace

const FatIo& fatHostIo() { return kHostIo; }

bool fatReadFully(const FatIo& io, int fd, void* buffer, std::size_t count, off_t offset) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t got = io.pread(fd, out, count, offset);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the end of the file; going round again would never finish. Bytes read before a
    // failure stay in the buffer.
    if (got <= 0) return false;
    out += got;
    count -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

bool fatWriteFully(const FatIo& io, int fd, const void* buffer, std::size_t count, off_t offset) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t put = io.pwrite(fd, in, count, offset);
    if (put < 0 && errno == EINTR) continue;
    // False does not mean untouched: earlier rounds may already have written the front of the
    // range.
    if (put <= 0) return false;
    in += put;
    count -= static_cast<std::size_t>(put);
    offset += put;
  }
  return true;
}
