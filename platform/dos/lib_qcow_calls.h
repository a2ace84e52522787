// libqcow, for QCOW2 disks, with the copy of libbfio it holds itself
// (a handle it reads is made by its own copy).
// Opened at the first drive that needs it (lazy_library.h).
#pragma once

#include <libbfio.h>
// Debian's library is built with libbfio, but its header declares the calls
// that take a libbfio handle only when told so.
#ifndef LIBQCOW_HAVE_BFIO
#define LIBQCOW_HAVE_BFIO 1
#endif
#include <libqcow.h>

#include <string>

#include "lazy_library.h"

#define ZEK_QCOW_FUNCTIONS(X)           \
  X(libqcow_file_initialize)            \
  X(libqcow_file_free)                  \
  X(libqcow_file_open)                  \
  X(libqcow_file_open_file_io_handle)   \
  X(libqcow_file_close)                 \
  X(libqcow_file_get_encryption_method) \
  X(libqcow_file_get_media_size)        \
  X(libqcow_file_read_buffer_at_offset) \
  X(libqcow_error_sprint)               \
  X(libqcow_error_free)                 \
  X(libbfio_handle_initialize)          \
  X(libbfio_handle_free)

struct QcowCalls {
  ZEK_QCOW_FUNCTIONS(ZEK_LAZY_DECLARE)
};

// The calls of libqcow.so.1, loaded at the first call; null when it cannot be
// loaded, with the reason in `why` (when given).
const QcowCalls* qcowCalls(std::string* why = nullptr);

// A call of libqcow.so.1, once qcowCalls() has answered with the calls.
#define QCOW_CALL(name) (qcowCalls()->name)
