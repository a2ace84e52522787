// Image I/O for the tests of the FAT layer that check it stays inside its
// image: every read or write past the image's end (or before its start) is
// noted, and such a write is refused, so that the image keeps its size.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "fat_io.h"

struct FatImageWatch {
  std::uint64_t imageSize = 0;
  bool outside = false;
};

// The watch of the image the watched I/O reads and writes.
inline FatImageWatch& fatImageWatch() {
  static FatImageWatch watch;
  return watch;
}

inline bool fatOutsideImage(off_t offset, std::size_t count) {
  const bool outside = offset < 0 || static_cast<std::uint64_t>(offset) + count > fatImageWatch().imageSize;
  if (outside) fatImageWatch().outside = true;
  return outside;
}

inline const FatIo& fatWatchedIo() {
  static const FatIo io{[](int fd, void* buffer, std::size_t count, off_t offset) {
                          fatOutsideImage(offset, count);
                          return ::pread(fd, buffer, count, offset);
                        },
                        [](int fd, const void* buffer, std::size_t count, off_t offset) -> ssize_t {
                          if (fatOutsideImage(offset, count)) return -1;
                          return ::pwrite(fd, buffer, count, offset);
                        },
                        [](int fd) { return ::fsync(fd); }, [](int fd, struct stat* st) { return ::fstat(fd, st); }};
  return io;
}
