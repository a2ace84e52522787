/*
 * Pairs the DOS path of DEFAULT.VNL with its built-in bytes. The length is passed explicitly, so
 * zero bytes inside the data do not cut it short.
 */
#include "install_files.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern const std::uint8_t zekwin_DEFAULT_VNL[];
extern const std::size_t zekwin_DEFAULT_VNL_size;

std::vector<DosInstallFile> shellInstallFiles() {
  std::vector<DosInstallFile> files;
  files.push_back({"C:\\ZEKWIN\\DEFAULT.VNL",
                   std::string_view(reinterpret_cast<const char*>(zekwin_DEFAULT_VNL), zekwin_DEFAULT_VNL_size)});
  return files;
}
