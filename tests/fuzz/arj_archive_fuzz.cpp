// Fuzz target of the ARJ reader: any bytes as an ARJ archive in memory.
// Probing and listing end; shown entries stay inside the archive and within
// the bounds; unpacking (stored entries and those of the decoders) ends
// every wanted entry once, with exactly the bytes it claims or a reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive_arj.h"
#include "arj_fuzz_seeds.h"
#include "fuzz_seed_dir.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "arj archive: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  seeds.push_back(kArjSeedMethod0);
  seeds.push_back(kArjSeedMethod1);
  seeds.push_back(kArjSeedMethod4);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ArchiveSource source{-1, size, data, 0};
  if (!arjProbe(source)) return 0;
  ArchiveListing listing;
  check(arjList(source, listing), "a probed archive that cannot be listed");
  check(listing.entries.size() <= kArchiveMaxEntries, "more entries than the bound");
  for (const ArchiveEntry& e : listing.entries) {
    if (!e.leftOut.empty()) continue;
    check(!e.names.empty(), "a shown entry without a name");
    for (const std::string& name : e.names) check(!name.empty() && name != "..", "a name leads out");
  }
  std::vector<int> ends(listing.entries.size(), 0);
  std::vector<std::uint64_t> got(listing.entries.size(), 0);
  arjExtract(
      source, [&](std::size_t i) { return i < listing.entries.size() && listing.entries[i].leftOut.empty(); },
      [&](std::size_t i, const void* bytes, std::size_t count) {
        check(i < ends.size(), "bytes of an entry the listing does not have");
        got[i] += count;
        check(got[i] <= listing.entries[i].size, "more bytes than the entry claims");
        if (bytes == nullptr) {
          ++ends[i];
          check(listing.entries[i].directory || got[i] == listing.entries[i].size, "an entry ended short");
        }
        return true;
      },
      [&](std::size_t i, const std::string& why) {
        check(i < ends.size() && !why.empty(), "a failure without its reason");
        ++ends[i];
      });
  for (int n : ends) check(n <= 1, "an entry ended twice");
  return 0;
}
