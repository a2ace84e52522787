/*
 * Binds libvhdi's functions on first use; `why` stays untouched on success.
 */
#include "lib_vhdi_calls.h"

const VhdiCalls* vhdiCalls(std::string* why) {
  static LazyLibrary<VhdiCalls> library{"libvhdi.so.1"};
  return lazyCalls<VhdiCalls>(
      library, [](VhdiCalls& calls, LazyResolver& symbol) { ZEK_VHDI_FUNCTIONS(ZEK_LAZY_RESOLVE) }, why);
}
