#include "cli_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ansi.h"
#include "dos.h"

namespace {

// The mapped drive whose host root holds `real` (a resolved host path),
// the longest root winning; 0 when none does.
char driveHolding(const std::string& real) {
  char best = 0;
  std::size_t bestLength = 0;
  const std::uint32_t mask = dosDriveMask();
  for (int i = 0; i < 26; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    const char root[] = {static_cast<char>('A' + i), ':', '\\', '\0'};
    std::string host;
    if (!dosDosToHostPath(root, host)) continue;
    const bool inside = real == host || host == "/" || (real.starts_with(host) && real[host.size()] == '/');
    if (inside && host.size() >= bestLength) {
      best = static_cast<char>('A' + i);
      bestLength = host.size();
    }
  }
  return best;
}

// Why `argument`, a host path that is there, has no DOS path in drive
// `letter`, which holds it; empty when it is only too deep for DOS there.
std::string whyNotListed(const std::string& argument) {
  struct stat st {};
  if (lstat(argument.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(argument.c_str(), &st) == 0 &&
      S_ISDIR(st.st_mode))
    return "'" + argument + "' is a link to a directory, which the DOS drives never list";
  if (stat(argument.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
    return "'" + argument + "' is neither a file nor a directory (a device, a pipe or a socket)";
  return {};
}

}  // namespace

// A host file whose name starts like "a:" also matches; typed as "./a:b" it is taken as a host
// path.
bool looksLikeDosPath(const std::string& text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

std::string driveMapDirectory() { return dosPrefixDir() + "/dosdevices"; }

std::string notInDriveMap(char letter) {
  return std::string("drive ") + AnsiUpperChar(letter) + ": is not in the drive map " + driveMapDirectory() +
         " (see zekwin-cli drives)";
}

bool commandLineDosPath(const std::string& argument, std::string& dosPath, std::string& error, PathUse use) {
  if (argument.empty()) {
    error = "an empty path";
    return false;
  }
  if (!looksLikeDosPath(argument)) {
    if (dosHostToDosPath(argument, dosPath)) return true;
    // Say which of the reasons it is: not there, not readable, not listed
    // or too deep in its drive, or outside every drive.
    struct stat st {};
    if (stat(argument.c_str(), &st) != 0) {
      error = "'" + argument + "' " +
              (errno == ENOENT || errno == ENOTDIR ? std::string("does not exist")
                                                   : "cannot be reached: " + std::string(std::strerror(errno)));
      return false;
    }
    if (access(argument.c_str(), S_ISDIR(st.st_mode) ? R_OK | X_OK : R_OK) != 0) {
      error = "'" + argument + "' cannot be read: " + std::strerror(errno);
      return false;
    }
    // The directories above resolved, the last name kept (a link in a drive
    // is an entry of that drive, whatever it leads to).
    std::error_code ec;
    const std::filesystem::path given = std::filesystem::absolute(argument, ec).lexically_normal();
    std::string real;
    if (!ec) {
      const std::filesystem::path parent = std::filesystem::canonical(given.parent_path(), ec);
      real = given.has_filename() ? (parent / given.filename()).string() : parent.string();
    }
    if (const char letter = ec ? 0 : driveHolding(real); letter != 0) {
      if (error = whyNotListed(argument); !error.empty()) return false;
      if (use == PathUse::Record) {
        error = "'" + argument + "' lies in drive " + std::string(1, letter) +
                ": but is too deep for DOS paths there (at most " + std::to_string(kDosMaxDirectoryPath) +
                " characters for a directory, " + std::to_string(kDosMaxPath) +
                " for a file); map it, or a directory above it, as a drive of its own";
        return false;
      }
      // A search reaches it through a drive of its own, as below.
    } else if (use == PathUse::Record) {
      error = "'" + argument + "' is not inside any drive of the drive map " + driveMapDirectory() +
              "; make it one first: zekwin-cli drives add D: " + argument;
      return false;
    }
    // A search takes any path: through a drive of its own for this run.
    const std::string dir = S_ISDIR(st.st_mode) ? argument : std::filesystem::path(argument).parent_path().string();
    std::uint8_t drive = 0;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
      error = "'" + argument + "' is neither a file nor a directory (a device, a pipe or a socket)";
      return false;
    }
    if (!dosAddRunDrive(dir.empty() ? std::string(".") : dir, drive) || !dosHostToDosPath(argument, dosPath)) {
      error = "'" + argument + "' cannot be searched: no drive could be made for it for this run (a pseudo file " +
              "system, or no drive letter free)";
      return false;
    }
    return true;
  }
  if (!dosDriveExists(static_cast<std::uint8_t>(AnsiUpperChar(argument[0]) - 'A'))) {
    error = notInDriveMap(argument[0]);
    return false;
  }
  std::string ansi;
  if (!utf8ToAnsi(argument, ansi)) {
    error = "'" + argument + "' has characters the DOS drives cannot hold";
    return false;
  }
  for (char& c : ansi)
    if (c == '/') c = '\\';
  ansi = AnsiUpper(ansi);
  if (ansi.size() == 2) ansi += '\\';
  // No trailing backslash except after the drive.
  while (ansi.size() > 3 && ansi.back() == '\\') ansi.pop_back();
  dosPath = ansi;
  return true;
}
