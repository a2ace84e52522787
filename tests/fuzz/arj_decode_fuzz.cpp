// Fuzz target of the ARJ decoders: any bytes as a packed stream. The first
// byte picks the method (1 to 4, its low bits) and the size of the pieces
// of a second run (1 to 64 bytes), the next two the original size (up to
// 64 KiB); the rest is the stream. A run ends; it never hands the sink more
// than the original size, and exactly that when it succeeds; and the
// stream read in pieces through a read procedure unpacks as the same stream
// in memory does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arj_decode.h"
#include "arj_fuzz_seeds.h"
#include "arj_test_archive.h"
#include "fuzz_seed_dir.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "arj decode: %s\n", what);
  std::abort();
}

struct Run {
  ArjDecodeResult result;
  std::string bytes;
};

Run decode(std::uint8_t method, const ArjPackedInput& input, std::uint64_t original) {
  Run run;
  run.result = arjDecode(method, input, original, [&](const unsigned char* p, std::size_t n) {
    run.bytes.append(reinterpret_cast<const char*>(p), n);
    check(run.bytes.size() <= original, "more bytes than the original size");
    return true;
  });
  return run;
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  // The packed streams of the archive seeds, behind their method and size.
  for (const std::vector<std::uint8_t>* archive : {&kArjSeedMethod1, &kArjSeedMethod4}) {
    const std::string bytes(archive->begin(), archive->end());
    for (const ArjTestEntry& e : arjTestEntries(bytes)) {
      std::vector<std::uint8_t> seed = {static_cast<std::uint8_t>(e.method - 1),
                                        static_cast<std::uint8_t>(e.original & 0xFF),
                                        static_cast<std::uint8_t>(e.original >> 8)};
      seed.insert(seed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(e.data),
                  bytes.begin() + static_cast<std::ptrdiff_t>(e.data + e.packed));
      seeds.push_back(seed);
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto method = static_cast<std::uint8_t>(1 + (data[0] & 3));
  const std::uint64_t original = data[1] | (data[2] << 8);
  const std::vector<unsigned char> stream(data + 3, data + size);

  ArjPackedInput inMemory;
  inMemory.size = stream.size();
  inMemory.bytes = stream.data();
  const Run a = decode(method, inMemory, original);
  if (a.result.status == ArjDecodeStatus::kOk) check(a.bytes.size() == original, "an end short of the original size");
  if (a.result.status == ArjDecodeStatus::kDamaged) check(!a.result.why.empty(), "damage without its reason");
  check(a.result.status == ArjDecodeStatus::kOk || a.result.status == ArjDecodeStatus::kDamaged,
        "a stream in memory that cannot be read or kept");

  ArjPackedInput inPieces;
  inPieces.size = stream.size();
  inPieces.piece = 1 + (data[0] >> 2);
  inPieces.read = [&](std::uint64_t at, unsigned char* out, std::size_t n) {
    check(at + n <= stream.size(), "a read outside the stream");
    std::copy_n(stream.data() + at, n, out);
    return true;
  };
  const Run b = decode(method, inPieces, original);
  check(b.result.status == a.result.status && b.result.why == a.result.why && b.bytes == a.bytes,
        "the stream in pieces unpacks otherwise than in memory");
  return 0;
}
