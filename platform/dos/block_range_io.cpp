/*
 * Backs a libbfio handle with a read-only range of bytes, held in memory or behind a descriptor.
 * blockRangeHandle fills a RangeIo and registers the callbacks through which libbfio opens, seeks,
 * reads, clones and frees it. Reads need an open first and go on from a position that both seeks
 * and reads move. The bytes and the descriptor stay the caller's and must outlive the handle and
 * its clones, because nothing here copies or closes them.
 */
#include "block_range_io.h"

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host_calls.h"

namespace {

// The io handle: where the bytes are and the position of the next read.
struct RangeIo {
  const std::uint8_t* bytes = nullptr;
  int fd = -1;
  // Applies to reads of `fd` only; `bytes` already points at the first byte of the range.
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  bool open = false;
};

RangeIo* ioOf(intptr_t* io) { return reinterpret_cast<RangeIo*>(io); }

int freeIo(intptr_t** io, libbfio_error_t**) {
  if (io == nullptr) return -1;
  std::unique_ptr<RangeIo> owned(ioOf(*io));  // made by blockRangeHandle or cloneIo
  *io = nullptr;
  return 1;
}

int cloneIo(intptr_t** destination, intptr_t* source, libbfio_error_t**) {
  if (destination == nullptr || source == nullptr) return -1;
  auto copy = std::make_unique<RangeIo>(*ioOf(source));
  // The clone shares the bytes or descriptor but keeps its own position, and must be opened before
  // it can read.
  copy->position = 0;
  copy->open = false;
  *destination = reinterpret_cast<intptr_t*>(copy.release());  // freed by freeIo
  return 1;
}

int openIo(intptr_t* io, int flags, libbfio_error_t**) {
  if (io == nullptr || (flags & LIBBFIO_ACCESS_FLAG_WRITE) != 0) return -1;
  ioOf(io)->open = true;
  ioOf(io)->position = 0;
  return 1;
}

int closeIo(intptr_t* io, libbfio_error_t**) {
  if (io == nullptr) return -1;
  ioOf(io)->open = false;
  // Success is 0 here, unlike the 1 of open and free; the descriptor itself stays open.
  return 0;
}

ssize_t readIo(intptr_t* io, std::uint8_t* buffer, std::size_t count, libbfio_error_t**) {
  RangeIo* r = ioOf(io);
  if (r == nullptr || buffer == nullptr || !r->open) return -1;
  if (r->position >= r->size) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, r->size - r->position));
  if (r->bytes != nullptr) {
    std::memcpy(buffer, r->bytes + r->position, n);
    r->position += n;
    return static_cast<ssize_t>(n);
  }
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = hostPread(r->fd, buffer + done, n - done, static_cast<off_t>(r->offset + r->position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  // A read cut short after some bytes reports those and moves the position by that many; -1 is
  // left for a read that got none.
  if (done == 0 && n > 0) return -1;
  r->position += done;
  return static_cast<ssize_t>(done);
}

ssize_t writeIo(intptr_t*, const std::uint8_t*, std::size_t, libbfio_error_t**) { return -1; }

off64_t seekIo(intptr_t* io, off64_t offset, int whence, libbfio_error_t**) {
  RangeIo* r = ioOf(io);
  if (r == nullptr) return -1;
  const std::int64_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? static_cast<std::int64_t>(r->position)
                            : whence == SEEK_END ? static_cast<std::int64_t>(r->size)
                                                 : -1;
  // Refuses an unknown whence and a target before the start. A target past the end is kept, and
  // readIo then gives 0 bytes. In a range of 100 bytes, -30 from the end leads to 70.
  if (base < 0 || (offset < 0 && -offset > base)) return -1;
  r->position = static_cast<std::uint64_t>(base + offset);
  return static_cast<off64_t>(r->position);
}

int existsIo(intptr_t* io, libbfio_error_t**) { return io != nullptr ? 1 : 0; }

int isOpenIo(intptr_t* io, libbfio_error_t**) { return io != nullptr && ioOf(io)->open ? 1 : 0; }

int sizeIo(intptr_t* io, size64_t* size, libbfio_error_t**) {
  if (io == nullptr || size == nullptr) return -1;
  *size = ioOf(io)->size;
  return 1;
}

}  // namespace

libbfio_handle_t* blockRangeHandle(decltype(&::libbfio_handle_initialize) initialize, const std::uint8_t* bytes, int fd,
                                   std::uint64_t offset, std::uint64_t size) {
  auto io = std::make_unique<RangeIo>();
  io->bytes = bytes;
  io->fd = fd;
  io->offset = offset;
  io->size = size;
  libbfio_handle_t* handle = nullptr;
  // The handle owns the io handle from here on (freeIo). No error record:
  // the copies of libbfio differ in how theirs are freed, and the caller
  // names the failure itself.
  if (initialize(&handle, reinterpret_cast<intptr_t*>(io.get()), freeIo, cloneIo, openIo, closeIo, readIo, writeIo,
                 seekIo, existsIo, isOpenIo, sizeIo, LIBBFIO_FLAG_IO_HANDLE_MANAGED, nullptr) != 1)
    return nullptr;
  // Let go only after success: on failure the unique_ptr still frees the record, while keeping it
  // after success would free it twice.
  io.release();
  return handle;
}
