// libvmdk, for VMDK disks; it reads its handles through Debian's libbfio
// (lib_bfio_calls.h).
// Opened at the first drive that needs it (lazy_library.h).
#pragma once

#include <libvmdk.h>

#include <string>

#include "lazy_library.h"

#define ZEK_VMDK_FUNCTIONS(X)                           \
  X(libvmdk_handle_initialize)                          \
  X(libvmdk_handle_free)                                \
  X(libvmdk_handle_open)                                \
  X(libvmdk_handle_open_file_io_handle)                 \
  X(libvmdk_handle_close)                               \
  X(libvmdk_handle_get_number_of_extents)               \
  X(libvmdk_handle_get_extent_descriptor)               \
  X(libvmdk_handle_open_extent_data_files_file_io_pool) \
  X(libvmdk_handle_get_media_size)                      \
  X(libvmdk_handle_read_buffer_at_offset)               \
  X(libvmdk_extent_descriptor_get_type)                 \
  X(libvmdk_extent_descriptor_free)                     \
  X(libvmdk_error_sprint)                               \
  X(libvmdk_error_free)

struct VmdkCalls {
  ZEK_VMDK_FUNCTIONS(ZEK_LAZY_DECLARE)
};

// The calls of libvmdk.so.1, loaded at the first call; null when it cannot be
// loaded, with the reason in `why` (when given).
const VmdkCalls* vmdkCalls(std::string* why = nullptr);

// A call of libvmdk.so.1, once vmdkCalls() has answered with the calls.
#define VMDK_CALL(name) (vmdkCalls()->name)
