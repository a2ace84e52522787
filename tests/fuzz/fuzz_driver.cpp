// A stand-alone driver for the fuzz targets, so that every build (and above
// all the sanitizer build) runs them as ordinary tests: each seed as it is,
// then a fixed number of mutations of the seeds with a fixed random seed, so
// a failure repeats. With clang and -DZEK_FUZZ=ON the same targets link
// against libFuzzer instead, for open-ended runs.
//
// Usage: fuzz_<name> [SEED_FILE...]; ZEK_FUZZ_RUNS sets the number of
// mutated inputs (default 3000).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Targets may provide built-in seeds (weak: none by default).
extern "C" __attribute__((weak)) void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds);

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes mutate(const Bytes& base, const std::vector<Bytes>& seeds, std::mt19937& rng) {
  Bytes out = base;
  const int steps = 1 + static_cast<int>(rng() % 8);
  for (int s = 0; s < steps; ++s) {
    const std::size_t n = out.size();
    switch (rng() % 7) {
      case 0:  // flip a bit
        if (n) out[rng() % n] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 1:  // set a byte to an interesting value
        if (n) {
          static const std::uint8_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, '\r', '\n', '?', '%', ';', '[', ']'};
          out[rng() % n] = interesting[rng() % sizeof interesting];
        }
        break;
      case 2:  // insert random bytes
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(n ? rng() % (n + 1) : 0), 1 + rng() % 16,
                   static_cast<std::uint8_t>(rng()));
        break;
      case 3:  // erase a run
        if (n) {
          const std::size_t at = rng() % n;
          const std::size_t len = 1 + rng() % (n - at);
          out.erase(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(at + len));
        }
        break;
      case 4:  // truncate
        if (n) out.resize(rng() % n);
        break;
      case 5:  // splice part of another seed
        if (!seeds.empty()) {
          const Bytes& other = seeds[rng() % seeds.size()];
          if (!other.empty()) {
            const std::size_t at = rng() % other.size();
            const std::size_t len = 1 + rng() % (other.size() - at);
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(n ? rng() % (n + 1) : 0),
                       other.begin() + static_cast<std::ptrdiff_t>(at),
                       other.begin() + static_cast<std::ptrdiff_t>(at + len));
          }
        }
        break;
      default:  // duplicate a run (lengthens lines and records)
        if (n) {
          const std::size_t at = rng() % n;
          const std::size_t len = 1 + rng() % std::min<std::size_t>(n - at, 300);
          Bytes run(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(at + len));
          out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
        }
        break;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Bytes> seeds;
  if (zekFuzzSeeds) zekFuzzSeeds(seeds);
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read seed %s\n", argv[i]);
      return 2;
    }
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) seeds.emplace_back();

  long runs = 3000;
  if (const char* env = std::getenv("ZEK_FUZZ_RUNS")) runs = std::strtol(env, nullptr, 10);

  for (const Bytes& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
  std::mt19937 rng(20261222u);
  for (long r = 0; r < runs; ++r) {
    const Bytes input = mutate(seeds[rng() % seeds.size()], seeds, rng);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("%zu seeds and %ld mutated inputs ran without a fault\n", seeds.size(), runs);
  return 0;
}
