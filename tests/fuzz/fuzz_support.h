// What the fuzz targets share: the stop on a broken invariant, a hash of the
// input that picks the choices of a run, the DOS prefix of the process, and
// the seeds as libFuzzer's corpus (fuzz_seed_dir.h).
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "dos_test_prefix.h"
#include "fuzz_seed_dir.h"

// Aborts (the fuzzer's sign of a find) when `ok` is false.
inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline std::uint32_t fuzzHash(std::string_view data) {
  std::uint32_t h = 2166136261u;
  for (char c : data) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
  return h;
}

// One prefix for the whole process, made on first use and removed at exit.
// It lies in memory (/dev/shm) when the machine has that and TMPDIR is not
// set, since the profile writes sync every file.
inline DosTestPrefix& fuzzPrefix() {
  static DosTestPrefix& instance = []() -> DosTestPrefix& {
    struct stat st {};
    if (std::getenv("TMPDIR") == nullptr && ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode))
      setenv("TMPDIR", "/dev/shm", 0);
    static DosTestPrefix prefix;
    require(prefix.ok(), "no DOS prefix");
    return prefix;
  }();
  return instance;
}
