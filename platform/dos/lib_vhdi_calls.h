// libvhdi, for VHD and VHDX disks, with the copy of libbfio it holds itself
// (a handle it reads is made by its own copy).
// Opened at the first drive that needs it (lazy_library.h).
#pragma once

#include <libbfio.h>
// Debian's library is built with libbfio, but its header declares the calls
// that take a libbfio handle only when told so.
#ifndef LIBVHDI_HAVE_BFIO
#define LIBVHDI_HAVE_BFIO 1
#endif
#include <libvhdi.h>

#include <string>

#include "lazy_library.h"

#define ZEK_VHDI_FUNCTIONS(X)           \
  X(libvhdi_file_initialize)            \
  X(libvhdi_file_free)                  \
  X(libvhdi_file_open)                  \
  X(libvhdi_file_open_file_io_handle)   \
  X(libvhdi_file_close)                 \
  X(libvhdi_file_get_disk_type)         \
  X(libvhdi_file_get_media_size)        \
  X(libvhdi_file_read_buffer_at_offset) \
  X(libvhdi_error_sprint)               \
  X(libvhdi_error_free)                 \
  X(libbfio_handle_initialize)          \
  X(libbfio_handle_free)

struct VhdiCalls {
  ZEK_VHDI_FUNCTIONS(ZEK_LAZY_DECLARE)
};

// The calls of libvhdi.so.1, loaded at the first call; null when it cannot be
// loaded, with the reason in `why` (when given).
const VhdiCalls* vhdiCalls(std::string* why = nullptr);

// A call of libvhdi.so.1, once vhdiCalls() has answered with the calls.
#define VHDI_CALL(name) (vhdiCalls()->name)
