// The host calls that a FAT volume makes on its image, as one record of
// procedures over an open descriptor, so that a test (or the layer's fault
// table) can stand in for them without the volume code knowing.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

struct FatIo {
  ssize_t (*pread)(int fd, void* buffer, std::size_t count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, std::size_t count, off_t offset);
  int (*fsync)(int fd);
  int (*fstat)(int fd, struct stat* st);
};

// The host calls of the layer's seam (host_calls.h).
const FatIo& fatHostIo();

// Reads or writes exactly `count` bytes at `offset`, retrying after EINTR and
// short transfers. False on an error or (reading) at the end of the file.
bool fatReadFully(const FatIo& io, int fd, void* buffer, std::size_t count, off_t offset);
bool fatWriteFully(const FatIo& io, int fd, const void* buffer, std::size_t count, off_t offset);
