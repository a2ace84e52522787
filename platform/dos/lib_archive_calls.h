// libarchive, for archives and CD images as drives.
// Opened at the first drive that needs it (lazy_library.h).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

#include "lazy_library.h"

#define ZEK_ARCHIVE_FUNCTIONS(X)         \
  X(archive_read_new)                    \
  X(archive_read_free)                   \
  X(archive_read_support_filter_all)     \
  X(archive_read_support_format_zip)     \
  X(archive_read_support_format_7zip)    \
  X(archive_read_support_format_cab)     \
  X(archive_read_support_format_lha)     \
  X(archive_read_support_format_tar)     \
  X(archive_read_support_format_cpio)    \
  X(archive_read_support_format_iso9660) \
  X(archive_read_support_format_raw)     \
  X(archive_read_set_callback_data)      \
  X(archive_read_set_read_callback)      \
  X(archive_read_set_skip_callback)      \
  X(archive_read_set_seek_callback)      \
  X(archive_read_open1)                  \
  X(archive_read_next_header)            \
  X(archive_read_data_block)             \
  X(archive_format)                      \
  X(archive_format_name)                 \
  X(archive_filter_count)                \
  X(archive_filter_code)                 \
  X(archive_error_string)                \
  X(archive_set_error)                   \
  X(archive_entry_filetype)              \
  X(archive_entry_hardlink)              \
  X(archive_entry_is_encrypted)          \
  X(archive_entry_mtime)                 \
  X(archive_entry_mtime_is_set)          \
  X(archive_entry_pathname)              \
  X(archive_entry_pathname_utf8)         \
  X(archive_entry_perm)                  \
  X(archive_entry_size)                  \
  X(archive_entry_size_is_set)

struct ArchiveCalls {
  ZEK_ARCHIVE_FUNCTIONS(ZEK_LAZY_DECLARE)
};

// The calls of libarchive.so.13, loaded at the first call; null when it cannot be
// loaded, with the reason in `why` (when given).
const ArchiveCalls* archiveCalls(std::string* why = nullptr);

// A call of libarchive.so.13, once archiveCalls() has answered with the calls.
#define ARCHIVE_CALL(name) (archiveCalls()->name)
