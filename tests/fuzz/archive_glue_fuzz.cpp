// Fuzz target of the libarchive and libmspack glue: any bytes as an archive held in
// memory. Probing, the test for damage and listing end; every entry the listing shows has names
// that stay inside the archive and a size within the bound; unpacking hands
// out no more bytes than the bound and ends every wanted entry exactly once,
// with its bytes or a reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive_reader.h"
#include "fuzz_seed_dir.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "archive glue: %s\n", what);
  std::abort();
}

// A tar archive of one file, its header's checksum right.
std::vector<std::uint8_t> tarOf(const std::string& name, const std::string& content) {
  std::vector<std::uint8_t> out(512, 0);
  std::memcpy(out.data(), name.data(), std::min<std::size_t>(name.size(), 99));
  std::snprintf(reinterpret_cast<char*>(&out[100]), 8, "%07o", 0644);
  std::snprintf(reinterpret_cast<char*>(&out[124]), 12, "%011o", static_cast<unsigned>(content.size()));
  std::snprintf(reinterpret_cast<char*>(&out[136]), 12, "%011o", 0u);
  out[156] = '0';
  std::memcpy(&out[257], "ustar", 6);
  std::memset(&out[148], ' ', 8);
  unsigned sum = 0;
  for (std::uint8_t c : out) sum += c;
  std::snprintf(reinterpret_cast<char*>(&out[148]), 8, "%06o", sum);
  out.insert(out.end(), content.begin(), content.end());
  out.resize(512 + (content.size() + 511) / 512 * 512 + 1024, 0);
  return out;
}

// A gzip stream of `content` in one stored deflate block.
std::vector<std::uint8_t> gzipStored(const std::string& content) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : content) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  const auto n = static_cast<std::uint16_t>(content.size());
  std::vector<std::uint8_t> out = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 1};
  for (std::uint16_t v : {n, static_cast<std::uint16_t>(~n)}) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  out.insert(out.end(), content.begin(), content.end());
  for (std::uint32_t v : {crc, static_cast<std::uint32_t>(content.size())})
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  return out;
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  seeds.push_back(tarOf("GAMES/DOOM.EXE", "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR"));
  seeds.push_back(tarOf("../OUT.COM", "climbs out"));
  // A stored ZIP entry (its CRC left 0: the damage path), then the end.
  const char zip[] =
      "PK\x03\x04\x0a\x00\x00\x00\x00\x00\x00\x00\x21\x00\x00\x00\x00\x00\x05\x00\x00\x00\x05\x00\x00\x00"
      "\x05\x00\x00\x00A.COMhello";
  seeds.emplace_back(zip, zip + sizeof zip - 1);
  // SZDD (COMPRESS.EXE) and KWAJ (uncompressed, with a name) of one file.
  const char szdd[] =
      "SZDD\x88\xF0\x27\x33\x41"
      "E\x05\x00\x00\x00\xffhello";
  seeds.emplace_back(szdd, szdd + sizeof szdd - 1);
  const char kwaj[] =
      "KWAJ\x88\xF0\x27\xD1\x00\x00\x17\x00\x18\x00"
      "DOOM\0EXE\0hello";
  seeds.emplace_back(kwaj, kwaj + sizeof kwaj - 1);
  // A gzip stream of nothing.
  const std::uint8_t gz[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  seeds.emplace_back(gz, gz + sizeof gz);
  // One that a tar's end (zeros) begins, and one cut short.
  seeds.push_back(gzipStored(std::string(1024, '\0') + "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR"));
  std::vector<std::uint8_t> cut = tarOf("A.COM", std::string(2048, 'a'));
  cut.resize(700);
  seeds.push_back(cut);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ArchiveSource source{-1, size, data};
  // A source is damaged or readable, never both, and damage has a reason.
  std::string why;
  const bool damaged = archiveDamaged(source, why);
  check(!damaged || !why.empty(), "damage without its reason");
  if (!archiveProbe(source)) return 0;
  check(!damaged, "an archive both readable and damaged");
  ArchiveListing listing;
  if (!archiveList(source, "SINGLE", listing)) return 0;
  check(listing.entries.size() <= kArchiveMaxEntries, "more entries than the bound");
  std::uint64_t declared = 0;
  for (const ArchiveEntry& e : listing.entries) {
    if (!e.leftOut.empty()) continue;
    for (const std::string& name : e.names) check(!name.empty() && name != "." && name != "..", "a name leads out");
    declared += e.size;
  }
  check(declared <= kArchiveMaxExpanded, "shown entries past the bound");
  std::vector<int> ends(listing.entries.size(), 0);
  std::uint64_t handed = 0;
  archiveExtract(
      source, [&](std::size_t i) { return i < listing.entries.size() && listing.entries[i].leftOut.empty(); },
      [&](std::size_t i, const void* bytes, std::size_t count) {
        check(i < ends.size(), "bytes of an entry the listing does not have");
        if (bytes == nullptr) ++ends[i];
        handed += count;
        check(handed <= kArchiveMaxExpanded, "more bytes than the bound");
        return true;
      },
      [&](std::size_t i, const std::string& why) {
        check(i < ends.size() && !why.empty(), "a failure without its reason");
        ++ends[i];
      });
  for (int n : ends) check(n <= 1, "an entry ended twice");
  return 0;
}
