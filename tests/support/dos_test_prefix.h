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

#include <string>
#include <string_view>
#include <vector>

#include "dos.h"

class DosTestPrefix {
 public:
  explicit DosTestPrefix(const std::vector<DosInstallFile>& defaults = {});
  ~DosTestPrefix();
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
  std::string addDrive(char letter, std::string hostDir = {});
  // Gives drive `letter` the sector source `hostFile` (an image file).
  void addSectorSource(char letter, const std::string& hostFile);
  // Host path of `path`: absolute paths stay, others are below drive C:.
  std::string hostPath(const std::string& path) const;
  // Writes a host file (directories made as needed); returns its host path.
  std::string writeFile(const std::string& path, std::string_view bytes);
  // Makes a host directory (and its parents); returns its host path.
  std::string makeDir(const std::string& path);

 private:
  std::string dir_;
  std::string error_;
  bool ok_ = false;
};
