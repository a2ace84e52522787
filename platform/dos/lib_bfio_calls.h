// Debian's libbfio, the one libvmdk is linked with: the handles and pools a
// VMDK disk is read through.
// Opened at the first drive that needs it (lazy_library.h).
#pragma once

#include <libbfio.h>

#include <string>

#include "lazy_library.h"

#define ZEK_BFIO_FUNCTIONS(X)   \
  X(libbfio_handle_initialize)  \
  X(libbfio_handle_free)        \
  X(libbfio_handle_clone)       \
  X(libbfio_file_initialize)    \
  X(libbfio_file_set_name)      \
  X(libbfio_pool_initialize)    \
  X(libbfio_pool_append_handle) \
  X(libbfio_pool_free)          \
  X(libbfio_error_sprint)       \
  X(libbfio_error_free)

struct BfioCalls {
  ZEK_BFIO_FUNCTIONS(ZEK_LAZY_DECLARE)
};

// The calls of libbfio.so.1, loaded at the first call; null when it cannot be
// loaded, with the reason in `why` (when given).
const BfioCalls* bfioCalls(std::string* why = nullptr);

// A call of libbfio.so.1, once bfioCalls() has answered with the calls.
#define BFIO_CALL(name) (bfioCalls()->name)
