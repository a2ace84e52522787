// The drive backends that the DOS layer's tests run over. Each test of a
// backend fixture runs once per entry of dosTestBackends(); a new backend
// adds its entry there and so joins every test.
//
// A backend case gets the fresh prefix before the test (drive C: a host
// directory, as DosTestPrefix makes it) and may make drive C: its own. The
// fixture's writeFile and makeDir put files on the test's drive C: through
// the case. Tests that reach past the layer into host files (modes, links,
// extended attributes, pseudo file systems) ask for hostFiles and are
// skipped on a backend without them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dos_test_prefix.h"

struct DosTestBackend {
  const char* name;  // the test name's suffix
  bool hostFiles;    // drive C:'s files are host files below prefix.driveC()
  // Makes drive C: this backend's (nothing to do for the host directory).
  void (*prepare)(DosTestPrefix& prefix);
  // Puts a file (or a directory) at `path` below drive C:'s root; returns
  // its host path where it has one.
  std::string (*writeFile)(DosTestPrefix& prefix, const std::string& path, std::string_view bytes);
  std::string (*makeDir)(DosTestPrefix& prefix, const std::string& path);
  // Drive C: is an image, its own sector source (an x:: link beside it is
  // ignored).
  bool imageDrive = false;
};

// Drive C: as a FAT16 image (PREFIX/c.img) that mtools fills: the link
// dosdevices/c: leads to the image, as a user would set it up.
namespace dosfat {
inline std::string image(const DosTestPrefix& p) { return p.dir() + "/c.img"; }
inline int run(const std::string& command) {
  return std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1").c_str());
}
inline std::string quoted(const std::string& s) { return "'" + s + "'"; }
// mmd of each directory of `path` ("A/B/C") that is missing.
inline void makeParents(const DosTestPrefix& p, const std::string& path, bool withLast) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = path.find('/', at);
    if (slash == std::string::npos && !withLast) return;
    const std::string dir = path.substr(0, slash);
    run("mmd -D s -i " + quoted(image(p)) + " " + quoted("::/" + dir));
    if (slash == std::string::npos) return;
    at = slash + 1;
  }
}
inline void prepare(DosTestPrefix& p) {
  run("mkfs.fat -C -F 16 " + quoted(image(p)) + " 40960");
  makeParents(p, "WINDOWS", true);
  makeParents(p, "ZEKWIN", true);
  std::error_code ec;
  std::filesystem::remove(p.dir() + "/dosdevices/c:", ec);
  std::filesystem::create_symlink(image(p), p.dir() + "/dosdevices/c:", ec);
  dosRescanDrives();
}
inline std::string writeFile(DosTestPrefix& p, const std::string& path, std::string_view bytes) {
  makeParents(p, path, false);
  const std::string content = p.dir() + "/content.tmp";
  std::ofstream(content, std::ios::binary | std::ios::trunc) << bytes;
  run("mcopy -o -i " + quoted(image(p)) + " " + quoted(content) + " " + quoted("::/" + path));
  std::filesystem::remove(content);
  return {};
}
inline std::string makeDir(DosTestPrefix& p, const std::string& path) {
  makeParents(p, path, true);
  return {};
}
}  // namespace dosfat

// Test names and failure messages show the backend's name.
inline void PrintTo(const DosTestBackend& backend, std::ostream* out) { *out << backend.name; }

inline std::vector<DosTestBackend> dosTestBackends() {
  return {
      {"Host", true, [](DosTestPrefix&) {},
       [](DosTestPrefix& p, const std::string& path, std::string_view bytes) { return p.writeFile(path, bytes); },
       [](DosTestPrefix& p, const std::string& path) { return p.makeDir(path); }},
      {"Fat", false, dosfat::prepare, dosfat::writeFile, dosfat::makeDir, true},
  };
}

class DosBackendTest : public ::testing::TestWithParam<DosTestBackend> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    GetParam().prepare(prefix);
  }
  std::string writeFile(const std::string& path, std::string_view bytes) {
    return GetParam().writeFile(prefix, path, bytes);
  }
  std::string makeDir(const std::string& path) { return GetParam().makeDir(prefix, path); }
  // True when the test may reach into drive C:'s host files.
  bool hostFiles() const { return GetParam().hostFiles; }
  bool imageDrive() const { return GetParam().imageDrive; }

  DosTestPrefix prefix;
};

#define ZEK_DOS_BACKEND_TESTS(Suite)                           \
  INSTANTIATE_TEST_SUITE_P(                                    \
      Backends, Suite, ::testing::ValuesIn(dosTestBackends()), \
      [](const ::testing::TestParamInfo<DosTestBackend>& info) { return std::string(info.param.name); })

// At the start of a test that gives drive C: a sector source of its own.
#define ZEK_NEEDS_OWN_SECTOR_SOURCE()                                                \
  do {                                                                               \
    if (imageDrive()) GTEST_SKIP() << "drive C: is an image, its own sector source"; \
  } while (false)
// At the start of a test that reaches past the layer into host files.
#define ZEK_NEEDS_HOST_FILES()                                                 \
  do {                                                                         \
    if (!hostFiles()) GTEST_SKIP() << "the backend's files are no host files"; \
  } while (false)
