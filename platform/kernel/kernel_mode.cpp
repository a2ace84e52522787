// The mode flags and the fixed names of the installation.
#include "ansi.h"
#include "dos.h"
#include "kernel.h"
#include "kernel_names.h"

DWORD GetWinFlags() {
  // With a memory image in the prefix the program sees main memory as a
  // real-mode Windows would; otherwise Windows runs in enhanced mode.
  if (dosMainMemorySize() > 0) return WF_CPU386;
  return WF_PMODE | WF_ENHANCED | WF_CPU386;
}

UINT GetWindowsDirectory(char* buffer, UINT size) {
  const std::size_t length = sizeof(kWindowsDirectory) - 1;
  if (buffer == nullptr || size <= length) {
    // Too small: the size needed, and an empty text rather than a cut path.
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return static_cast<UINT>(length + 1);
  }
  return static_cast<UINT>(ansiCopy(buffer, size, kWindowsDirectory));
}

int GetModuleFileName(HINSTANCE /*instance*/, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  return static_cast<int>(ansiCopy(buffer, static_cast<std::size_t>(size), kModuleFileName));
}
