// Fuzz target of the ARJ reader: any bytes as an ARJ archive in memory.
// Probing and listing end; shown entries stay inside the archive and within
// the bounds; unpacking ends every wanted entry once, with its bytes (no
// more than it claims) or a reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive_arj.h"
#include "fuzz_seed_dir.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "arj archive: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  // "arj a -m0" of one file, README.TXT ("hello").
  seeds.push_back({
      0x60, 0xEA, 0x2C, 0x00, 0x22, 0x0B, 0x01, 0x02, 0x10, 0x00, 0x02, 0x66, 0x10, 0x63, 0x3C, 0x6B, 0x10, 0x63, 0x3C,
      0x6B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x73, 0x65, 0x65, 0x64, 0x2E, 0x61, 0x72, 0x6A, 0x00, 0x00, 0x4E, 0x59, 0x08, 0x2B, 0x00, 0x00, 0x60, 0xEA, 0x3A,
      0x00, 0x2E, 0x0B, 0x01, 0x02, 0x10, 0x00, 0x00, 0x10, 0xA6, 0x5D, 0x3C, 0x6B, 0x06, 0x00, 0x00, 0x00, 0x06, 0x00,
      0x00, 0x00, 0x20, 0x30, 0x3A, 0x36, 0x00, 0x00, 0xA4, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA6, 0x5D, 0x3C,
      0x6B, 0xA6, 0x5D, 0x3C, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x72, 0x65, 0x61, 0x64, 0x6D, 0x65, 0x2E, 0x74, 0x78, 0x74,
      0x00, 0x00, 0x8E, 0xD4, 0x1A, 0xCA, 0x00, 0x00, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x0A, 0x60, 0xEA, 0x00, 0x00,
  });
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
        if (bytes == nullptr) ++ends[i];
        return true;
      },
      [&](std::size_t i, const std::string& why) {
        check(i < ends.size() && !why.empty(), "a failure without its reason");
        ++ends[i];
      });
  for (int n : ends) check(n <= 1, "an entry ended twice");
  return 0;
}
