/*
 * Binds libvmdk's functions; ZEK_LAZY_RESOLVE relies on the lambda's parameter names `calls` and
 * `symbol`.
 */
#include "lib_vmdk_calls.h"

const VmdkCalls* vmdkCalls(std::string* why) {
  static LazyLibrary<VmdkCalls> library{"libvmdk.so.1"};
  return lazyCalls<VmdkCalls>(
      library, [](VmdkCalls& calls, LazyResolver& symbol) { ZEK_VMDK_FUNCTIONS(ZEK_LAZY_RESOLVE) }, why);
}
