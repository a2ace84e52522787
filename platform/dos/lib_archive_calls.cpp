/*
 * Binds libarchive's functions on first use and hands out one shared static record afterwards.
 */
#include "lib_archive_calls.h"

const ArchiveCalls* archiveCalls(std::string* why) {
  static LazyLibrary<ArchiveCalls> library{"libarchive.so.13"};
  // Explicit template argument: a lambda does not deduce as a function pointer.
  return lazyCalls<ArchiveCalls>(
      library, [](ArchiveCalls& calls, LazyResolver& symbol) { ZEK_ARCHIVE_FUNCTIONS(ZEK_LAZY_RESOLVE) }, why);
}
