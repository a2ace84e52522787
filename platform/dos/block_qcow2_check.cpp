/*
 * Walks a QCOW2 file's two-level cluster map and stops with a reason at the first thing it
 * refuses. The header gives the cluster size and the L1 table, nonzero L1 entries lead to L2
 * tables, and L2 entries name plain or compressed clusters. The cluster size and the L1 table's
 * extent are bounded before they set shift counts and buffer sizes. The contents of data clusters
 * are not read.
 */
#include "block_qcow2_check.h"

#include <set>
#include <vector>

namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint64_t be64(const std::uint8_t* p) { return static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4); }

bool fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

constexpr std::uint64_t kOffsetMask = 0x00FFFFFFFFFFFE00ull;  // bits 9-55
constexpr std::uint64_t kCompressed = 1ull << 62;

// [offset, offset + length) inside a file of `size` bytes.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // Subtracts rather than adds, since offset + length could wrap past 2^64 and look small.
  return offset <= size && length <= size - offset;
}

}  // namespace

bool blockCheckQcow2(const BlockFileReader& readFile, std::uint64_t fileSize, std::string* error) {
  std::uint8_t header[104] = {};
  // A file of 72 to 103 bytes gives only its first 72, and the rest of the header stays zero.
  if (fileSize < 72 || !readFile(0, header, fileSize >= sizeof header ? sizeof header : 72))
    return fail(error, "its header is cut short");
  const std::uint32_t version = be32(header + 4);
  if (be64(header + 8) != 0) return fail(error, "it has a backing file, which is not read");
  const std::uint32_t clusterBits = be32(header + 20);
  if (clusterBits < 9 || clusterBits > 21) return fail(error, "its cluster size is out of range");
  const std::uint64_t clusterSize = 1ull << clusterBits;
  const std::uint64_t diskSize = be64(header + 24);
  const std::uint32_t l1Size = be32(header + 36);
  const std::uint64_t l1Offset = be64(header + 40);
  if (version >= 3 && fileSize >= sizeof header && (be64(header + 72) & ~0x1ull) != 0)
    return fail(error, "it uses features that are not read");
  const std::uint64_t l2Entries = clusterSize / 8;
  // The L1 table covers the disk, and lies in the file.
  const std::uint64_t needed = (diskSize + clusterSize * l2Entries - 1) / (clusterSize * l2Entries);
  // With 64 KiB clusters an L2 table covers 8192 * 64 KiB = 512 MiB, so a 1 GiB disk needs 2 L1
  // entries. Testing the range first also keeps the buffer below no larger than the file.
  if (l1Size < needed || !inside(l1Offset, static_cast<std::uint64_t>(l1Size) * 8, fileSize))
    return fail(error, "its L1 table is damaged");
  std::vector<std::uint8_t> l1(static_cast<std::size_t>(l1Size) * 8);
  if (!l1.empty() && !readFile(l1Offset, l1.data(), l1.size())) return fail(error, "its L1 table cannot be read");
  std::set<std::uint64_t> checked;
  std::vector<std::uint8_t> l2(static_cast<std::size_t>(clusterSize));
  // Where a compressed entry splits into offset and sector count: 64 KiB clusters give 62 - (16 -
  // 8) = 54 offset bits and 8 count bits.
  const unsigned compressedBits = 62 - (clusterBits - 8);
  for (std::size_t i = 0; i < l1Size; ++i) {
    const std::uint64_t table = be64(l1.data() + 8 * i) & kOffsetMask;
    if (table == 0 || !checked.insert(table).second) continue;
    if (!inside(table, clusterSize, fileSize) || !readFile(table, l2.data(), l2.size()))
      return fail(error, "an L2 table lies outside the file");
    for (std::size_t j = 0; j < l2Entries; ++j) {
      const std::uint64_t entry = be64(l2.data() + 8 * j);
      if ((entry & kCompressed) != 0) {
        const std::uint64_t offset = entry & ((1ull << compressedBits) - 1);
        const std::uint64_t sectors = (entry >> compressedBits) & ((1ull << (62 - compressedBits)) - 1);
        // The count leaves out the sector the data starts in: offset 1000 with a count of 2 ends
        // at 512 + 3 * 512 = 2048.
        const std::uint64_t end = (offset & ~511ull) + (sectors + 1) * 512;
        // The end is rounded up to a sector, so it may pass the file's end by up to 511 bytes.
        if (offset >= fileSize || end > fileSize + 511 || end - offset > 2 * clusterSize)
          return fail(error, "a compressed cluster lies outside the file");
        continue;
      }
      const std::uint64_t cluster = entry & kOffsetMask;
      // Zero marks a cluster with no data in this file.
      if (cluster != 0 && (cluster % clusterSize != 0 || !inside(cluster, clusterSize, fileSize)))
        return fail(error, "a data cluster lies outside the file");
    }
  }
  return true;
}
