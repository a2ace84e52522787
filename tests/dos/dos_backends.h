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
};

// Test names and failure messages show the backend's name.
inline void PrintTo(const DosTestBackend& backend, std::ostream* out) { *out << backend.name; }

inline std::vector<DosTestBackend> dosTestBackends() {
  return {
      {"Host", true, [](DosTestPrefix&) {},
       [](DosTestPrefix& p, const std::string& path, std::string_view bytes) { return p.writeFile(path, bytes); },
       [](DosTestPrefix& p, const std::string& path) { return p.makeDir(path); }},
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

  DosTestPrefix prefix;
};

#define ZEK_DOS_BACKEND_TESTS(Suite)                                                    \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(dosTestBackends()),     \
                           [](const ::testing::TestParamInfo<DosTestBackend>& info) {   \
                             return std::string(info.param.name);                       \
                           })

// At the start of a test that reaches past the layer into host files.
#define ZEK_NEEDS_HOST_FILES()                                                          \
  do {                                                                                  \
    if (!hostFiles()) GTEST_SKIP() << "the backend's files are no host files";         \
  } while (false)
