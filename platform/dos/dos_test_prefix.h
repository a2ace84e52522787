// Test fixture: a fresh temporary prefix for one test, started as the DOS of
// the process and removed again afterwards.
//
//   DosTestPrefix prefix;                       // C: = PREFIX/drive_c
//   prefix.writeFile("ZEKWIN/DEFAULT.VNL", ...); // host file under C:
//   prefix.addDrive('D');                       // D: = PREFIX/drive_d
//   prefix.addDrive('E', "/some/dir");          // E: = an existing directory
//   prefix.addSectorSource('D', imagePath);     // D:'s sectors from an image
//   ... DOS calls ...
//   // the destructor calls dosShutdown() and removes the prefix
//
// The prefix lives under $TMPDIR (else /tmp). Unlike a prefix made on first
// use it maps no H: (the tester's home stays out of the tests).
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "dos.h"

class DosTestPrefix {
 public:
  explicit DosTestPrefix(const std::vector<DosInstallFile>& defaults = {}) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/zekwin-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      error_ = "mkdtemp failed";
      return;
    }
    dir_ = pattern;
    std::error_code ec;
    std::filesystem::create_directories(dir_ + "/drive_c", ec);
    std::filesystem::create_directories(dir_ + "/dosdevices", ec);
    std::filesystem::create_directory_symlink("../drive_c", dir_ + "/dosdevices/c:", ec);
    ok_ = dosStartup(dir_, defaults, &error_);
  }

  ~DosTestPrefix() {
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

  DosTestPrefix(const DosTestPrefix&) = delete;
  DosTestPrefix& operator=(const DosTestPrefix&) = delete;

  // False when dosStartup failed; error() says why.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& dir() const { return dir_; }
  // Host directory of drive C:.
  std::string driveC() const { return dir_ + "/drive_c"; }

  // Maps drive `letter` to `hostDir` (made when missing), or to a new
  // PREFIX/drive_<letter>; returns the host directory.
  std::string addDrive(char letter, std::string hostDir = {}) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    if (hostDir.empty()) hostDir = dir_ + "/drive_" + std::string(1, lower);
    std::error_code ec;
    std::filesystem::create_directories(hostDir, ec);
    const std::string link = dir_ + "/dosdevices/" + std::string(1, lower) + ":";
    std::filesystem::remove(link, ec);
    std::filesystem::create_directory_symlink(hostDir, link, ec);
    dosRescanDrives();
    return hostDir;
  }

  // Gives drive `letter` the sector source `hostFile` (an image file).
  void addSectorSource(char letter, const std::string& hostFile) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const std::string link = dir_ + "/dosdevices/" + std::string(1, lower) + "::";
    std::error_code ec;
    std::filesystem::remove(link, ec);
    std::filesystem::create_symlink(hostFile, link, ec);
    dosRescanDrives();
  }

  // Host path of `path`: absolute paths stay, others are below drive C:.
  std::string hostPath(const std::string& path) const {
    return !path.empty() && path[0] == '/' ? path : driveC() + "/" + path;
  }

  // Writes a host file (directories made as needed); returns its host path.
  std::string writeFile(const std::string& path, std::string_view bytes) {
    const std::string host = hostPath(path);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return host;
  }

  // Makes a host directory (and its parents); returns its host path.
  std::string makeDir(const std::string& path) {
    const std::string host = hostPath(path);
    std::error_code ec;
    std::filesystem::create_directories(host, ec);
    return host;
  }

 private:
  std::string dir_;
  std::string error_;
  bool ok_ = false;
};
