// The built-in seeds of a fuzz target as libFuzzer's starting corpus. Every
// target includes this (through fuzz_support.h, or alone where it needs no
// DOS prefix) and defines zekFuzzSeeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

// The built-in seeds of the target (the stand-alone driver calls them too).
extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds);

// libFuzzer calls this before it reads its corpus: with ZEK_FUZZ_SEED_DIR
// set, the built-in seeds are written there as files (the folder is made
// when missing), so that a run
//   ZEK_FUZZ_SEED_DIR=corpus ./fuzz_<name> corpus -max_total_time=60
// starts from them. A seed that cannot be written stops the run: a fuzzer
// started from nothing would say nothing about it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("ZEK_FUZZ_SEED_DIR");
  if (dir == nullptr || dir[0] == '\0') return 0;
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  std::vector<std::vector<std::uint8_t>> seeds;
  zekFuzzSeeds(seeds);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = std::string(dir) + "/seed-" + std::to_string(i);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "cannot write the seed %s\n", path.c_str());
      std::exit(2);
    }
  }
  return 0;
}
