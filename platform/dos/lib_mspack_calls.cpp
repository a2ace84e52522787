/*
 * Binds libmspack's functions on first use; one missing name makes the answer null.
 */
#include "lib_mspack_calls.h"

const MspackCalls* mspackCalls(std::string* why) {
  static LazyLibrary<MspackCalls> library{"libmspack.so.0"};
  return lazyCalls<MspackCalls>(
      library, [](MspackCalls& calls, LazyResolver& symbol) { ZEK_MSPACK_FUNCTIONS(ZEK_LAZY_RESOLVE) }, why);
}
