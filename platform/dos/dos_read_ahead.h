// Reading ahead of the engines: worker threads read the files that a run
// will visit, straight from the host, while the run goes on. The DOS layer
// says which files may be read so (a host file of a backend with a host read
// path, on a local file system) and makes the workers' few host calls, which
// touch no state of the layer and may be made from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Which file a host path is, and how it stood: a file whose identity is
// the same at two moments has not been written between them, as long as
// its change time lay more than a timestamp tick before the first.
struct DosHostFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const DosHostFileIdentity&) const = default;
};

// The host path of the file `dosPath` when it may be read ahead: false
// when the path does not resolve, its drive's backend has no host read
// path, or it lies on a remote or FUSE file system (a worker blocked there
// would hold up the stop of a run).
bool dosReadAheadPath(std::string_view dosPath, std::string& hostPath);

// Opens `hostPath` read-only, following no symbolic link on the way, and
// takes its identity; -1 on failure.
int dosReadAheadOpen(const std::string& hostPath, DosHostFileIdentity& identity);
// Bytes read at `offset` (0 at the end), -1 on an error.
std::int64_t dosReadAheadRead(int fd, void* buffer, std::size_t count, std::uint64_t offset);
void dosReadAheadClose(int fd);
// The identity of `hostPath` now (the one stat of a visit); false when it
// cannot be taken.
bool dosReadAheadIdentity(const std::string& hostPath, DosHostFileIdentity& identity);
// Now, on the clock the change times are taken from, in nanoseconds; and
// the length of one tick of the file systems' timestamps.
std::int64_t dosReadAheadNowNs();
std::int64_t dosReadAheadTickNs();
