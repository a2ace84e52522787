/*
 * Binds libbfio's functions on first use; a failed load is not retried.
 */
#include "lib_bfio_calls.h"

const BfioCalls* bfioCalls(std::string* why) {
  static LazyLibrary<BfioCalls> library{"libbfio.so.1"};
  return lazyCalls<BfioCalls>(
      library, [](BfioCalls& calls, LazyResolver& symbol) { ZEK_BFIO_FUNCTIONS(ZEK_LAZY_RESOLVE) }, why);
}
