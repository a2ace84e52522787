// A libbfio handle over a range of bytes that are not a file of their own:
// a disk container that is an entry of an archive, in memory or in the
// archive drive's temporary file (read at an offset of its descriptor),
// so that the container libraries read it as they read a file. Read-only.
// (libbfio's own file range handle fails reads near the end of a range in
// the Debian version, and needs a name to open.)
#pragma once

#include <libbfio.h>

#include <cstdint>

// A new handle that reads `size` bytes: from `bytes` when not null, else
// from `fd` at `offset`. The bytes and the descriptor must outlive the
// handle and every clone of it. Null when libbfio cannot make one.
// `initialize` is libbfio_handle_initialize of the copy of libbfio that
// the library reading the handle works with (it frees the handle with the
// same copy's libbfio_handle_free).
libbfio_handle_t* blockRangeHandle(decltype(&::libbfio_handle_initialize) initialize, const std::uint8_t* bytes, int fd,
                                   std::uint64_t offset, std::uint64_t size);
