#include "install_files.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#ifdef ZEK_HAVE_DEFAULT_VNL
extern const std::uint8_t zekwin_DEFAULT_VNL[];
extern const std::size_t zekwin_DEFAULT_VNL_size;
#endif

std::vector<DosInstallFile> shellInstallFiles() {
  std::vector<DosInstallFile> files;
#ifdef ZEK_HAVE_DEFAULT_VNL
  files.push_back({"C:\\ZEKWIN\\DEFAULT.VNL",
                   std::string_view(reinterpret_cast<const char*>(zekwin_DEFAULT_VNL), zekwin_DEFAULT_VNL_size)});
#endif
  return files;
}
