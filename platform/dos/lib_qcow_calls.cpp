/*
 * Binds libqcow's functions, looking up the libbfio handle calls through libqcow's handle too.
 */
#include "lib_qcow_calls.h"

const QcowCalls* qcowCalls(std::string* why) {
  static LazyLibrary<QcowCalls> library{"libqcow.so.1"};
  return lazyCalls<QcowCalls>(
      library, [](QcowCalls& calls, LazyResolver& symbol) { ZEK_QCOW_FUNCTIONS(ZEK_LAZY_RESOLVE) }, why);
}
