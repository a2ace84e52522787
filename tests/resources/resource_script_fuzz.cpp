// Fuzz target of the resource script loader: any input parses or fails
// with a message that names a line, and never faults.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_seed_dir.h"
#include "resources.h"

extern const std::uint8_t zek_zekwin_rc[];
extern const std::size_t zek_zekwin_rc_size;
extern const std::uint8_t zek_dirpik_rc[];
extern const std::size_t zek_dirpik_rc_size;

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  seeds.emplace_back(zek_zekwin_rc, zek_zekwin_rc + zek_zekwin_rc_size);
  seeds.emplace_back(zek_dirpik_rc, zek_dirpik_rc + zek_dirpik_rc_size);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  ResourceModule module;
  std::string error;
  if (!parseResourceScript(script, module, &error)) {
    if (error.rfind("line ", 0) != 0) std::abort();
  }
  return 0;
}
