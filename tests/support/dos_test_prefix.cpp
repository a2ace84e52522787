/*
 * Builds a throw-away directory tree laid out as a DOS prefix, starts DOS on it and takes both
 * down again. Drives are symbolic links in dosdevices: a letter with one colon leads to a
 * directory, a letter with two colons to a file of sectors. C:'s link is made before dosStartup,
 * and each later change of a link is followed by dosRescanDrives. File system errors land in an
 * error_code that is not looked at, so a failed step shows only in its effects.
 */
#include "dos_test_prefix.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

char lowerLetter(char letter) { return static_cast<char>(std::tolower(static_cast<unsigned char>(letter))); }

}  // namespace

DosTestPrefix::DosTestPrefix(const std::vector<DosInstallFile>& defaults) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/zekwin-test-XXXXXX";
  // mkdtemp replaces the six X in place, so pattern is the directory's name afterwards. On failure
  // dir_ stays empty, which tells the destructor that there is nothing to remove.
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "mkdtemp failed";
    return;
  }
  dir_ = pattern;
  std::error_code ec;
  std::filesystem::create_directories(dir_ + "/drive_c", ec);
  std::filesystem::create_directories(dir_ + "/dosdevices", ec);
  // The target is relative to the link's own directory, so dosdevices/c: leads to PREFIX/drive_c.
  std::filesystem::create_directory_symlink("../drive_c", dir_ + "/dosdevices/c:", ec);
  ok_ = dosStartup(dir_, defaults, &error_);
}

DosTestPrefix::~DosTestPrefix() {
  dosShutdown();
  if (dir_.empty()) return;
  std::error_code ec;
  // Read-only directories would keep their entries from removal.
  for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(dir_, ec);
}

std::string DosTestPrefix::addDrive(char letter, std::string hostDir) {
  const char lower = lowerLetter(letter);
  if (hostDir.empty()) hostDir = dir_ + "/drive_" + std::string(1, lower);
  std::error_code ec;
  std::filesystem::create_directories(hostDir, ec);
  const std::string link = dir_ + "/dosdevices/" + std::string(1, lower) + ":";
  // A link cannot be made under a name that is taken, so an earlier mapping of the letter, C:
  // included, goes first.
  std::filesystem::remove(link, ec);
  std::filesystem::create_directory_symlink(hostDir, link, ec);
  dosRescanDrives();
  return hostDir;
}

void DosTestPrefix::addSectorSource(char letter, const std::string& hostFile) {
  const std::string link = dir_ + "/dosdevices/" + std::string(1, lowerLetter(letter)) + "::";
  std::error_code ec;
  std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(hostFile, link, ec);
  dosRescanDrives();
}

std::string DosTestPrefix::hostPath(const std::string& path) const {
  return !path.empty() && path[0] == '/' ? path : driveC() + "/" + path;
}

std::string DosTestPrefix::writeFile(const std::string& path, std::string_view bytes) {
  const std::string host = hostPath(path);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return host;
}

std::string DosTestPrefix::makeDir(const std::string& path) {
  const std::string host = hostPath(path);
  std::error_code ec;
  std::filesystem::create_directories(host, ec);
  return host;
}
