// zekwin: the window program. Starts the DOS of the prefix, takes the
// prefix's instance lock, puts the Qt display in place and runs the
// program's entry.
#include <cstdio>
#include <string>

#include "dos.h"
#include "install_files.h"
#include "instance_lock.h"
#include "program.h"
#include "qt_display.h"
#include "resources.h"
#include "windrv.h"

int main(int argc, char** argv) {
  const std::string prefix = dosDefaultPrefix();
  std::string error;
  if (!dosStartup(prefix, shellInstallFiles(), &error)) {
    std::fprintf(stderr, "zekwin: %s\n", error.c_str());
    return 1;
  }
  // A second copy finds the lock held: its entry ends at once, without a
  // window.
  const InstanceLock lock(instanceLockPath(prefix));
  const HINSTANCE previous = lock.held() ? 0 : 1;
  if (previous != 0) return zekwinMain(1, previous, nullptr, SW_SHOWNORMAL) == 1 ? 0 : 1;

  QtDisplay display(argc, argv);
  const HINSTANCE instance = winRegisterInstance(&zekwinResources());
  const int result = zekwinMain(instance, 0, nullptr, SW_SHOWNORMAL);
  dosShutdown();
  return result == 1 ? 0 : 1;
}
