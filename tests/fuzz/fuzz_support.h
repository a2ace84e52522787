// What the fuzz targets share: the stop on a broken invariant, a hash of the
// input that picks the choices of a run, and the DOS prefix of the process.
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

// The built-in seeds of the target (the stand-alone driver calls them).
extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds);

// libFuzzer calls this before it reads its corpus: with ZEK_FUZZ_SEED_DIR
// set, the built-in seeds are written there as files, so that a run
//   ZEK_FUZZ_SEED_DIR=corpus ./fuzz_<name> corpus -max_total_time=60
// starts from them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("ZEK_FUZZ_SEED_DIR");
  if (dir == nullptr || dir[0] == '\0') return 0;
  std::vector<std::vector<std::uint8_t>> seeds;
  zekFuzzSeeds(seeds);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(std::string(dir) + "/seed-" + std::to_string(i), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
  }
  return 0;
}
