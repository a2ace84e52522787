// The host files that display drivers deal in: WIN.INI, which a driver
// watches for changes, and the file a print job to a port goes to. The layer
// finds them over KERNEL and the DOS layer, so that a driver needs neither.
#include <string>

#include "ansi.h"
#include "dos.h"
#include "kernel.h"
#include "windrv.h"

const std::string& winWinIniHostPath() {
  // Looked up once per prefix: drivers ask at every look at their input.
  static std::string prefix;
  static std::string host;
  if (dosPrefixDir() == prefix) return host;
  prefix = dosPrefixDir();
  host.clear();
  if (prefix.empty()) return host;
  char directory[kPathBytes] = {};
  GetWindowsDirectory(directory, sizeof directory);
  if (!dosDosToHostPath(std::string(directory) + "\\WIN.INI", host)) host.clear();
  return host;
}

namespace {

// Ports that name a device, not a file.
bool isDevicePort(const std::string& upper) {
  if (upper.empty() || upper == "NUL" || upper == "NUL:" || upper == "PRN" || upper == "PRN:") return true;
  for (const char* device : {"LPT", "COM"}) {
    const std::string_view view(upper);
    if (view.substr(0, 3) == device && view.size() <= 5) return true;
  }
  return false;
}

}  // namespace

std::string winPrintFileOfPort(const std::string& port) {
  std::string trimmed = port;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(trimmed.begin());
  const std::string upper = AnsiUpper(trimmed);
  if (isDevicePort(upper)) return {};
  // FILE: asks Windows for a name; here the job goes to a fixed file beside
  // the program.
  const std::string dosPath = upper == "FILE:" ? std::string("C:\\ZEKWIN\\PRINT.PDF") : trimmed;
  if (!dosPath.empty() && dosPath.front() == '/') return ansiToUtf8(dosPath);  // a host path
  std::string host;
  if (dosDosToHostPath(dosPath, host)) return host;
  return {};
}
