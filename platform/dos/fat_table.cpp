/*
 * Works on the copy of the file allocation table held in memory and writes its changed part back
 * to the image on request. Chain walks, allocation, freeing and counting all go through one getter
 * and one setter, which hide the three entry widths. The setter also keeps the free count, the
 * marks of changed sectors and the generation number in step, so writing the table bytes directly
 * would leave these wrong. Changes reach the image only when the table is flushed.
 */
#include "fat_table.h"

#include <algorithm>

#include "dos.h"

namespace {

void markDirty(FatVolume& vol, std::size_t byteIndex) {
  const std::size_t sector = byteIndex / kFatSectorSize;
  if (sector < vol.fatDirty.size()) vol.fatDirty[sector] = true;
  vol.fatChanged = true;
}

std::uint32_t load32(const std::vector<std::uint8_t>& b, std::size_t i) {
  return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (static_cast<std::uint32_t>(b[i + 3]) << 24);
}

}  // namespace

std::uint32_t fatGetEntry(const FatVolume& vol, std::uint32_t cluster) {
  const auto& b = vol.fat;
  switch (vol.type) {
    case FatType::kFat12: {
      // Two FAT12 entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12 bits
      // of bytes 6 and 7; cluster 5 starts at byte 7 and takes the high 12 bits of bytes 7 and 8.
      const std::size_t i = cluster + cluster / 2;
      // An entry beyond the table reads as the bad-cluster mark, which is neither free nor an end
      // of chain, so it is never counted or allocated.
      if (i + 1 >= b.size()) return 0x0FF7;
      const std::uint32_t pair = b[i] | (b[i + 1] << 8);
      return (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
    }
    case FatType::kFat16: {
      const std::size_t i = static_cast<std::size_t>(cluster) * 2;
      if (i + 1 >= b.size()) return 0xFFF7;
      return b[i] | (b[i + 1] << 8);
    }
    case FatType::kFat32: {
      const std::size_t i = static_cast<std::size_t>(cluster) * 4;
      if (i + 3 >= b.size()) return 0x0FFFFFF7;
      return load32(b, i) & 0x0FFFFFFF;
    }
  }
  return 0;
}

void fatSetEntry(FatVolume& vol, std::uint32_t cluster, std::uint32_t value) {
  auto& b = vol.fat;
  // The old value must be read before the bytes change, as the free count below depends on the
  // transition.
  const std::uint32_t before = fatGetEntry(vol, cluster);
  switch (vol.type) {
    case FatType::kFat12: {
      const std::size_t i = cluster + cluster / 2;
      if (i + 1 >= b.size()) return;
      value &= 0x0FFF;
      if ((cluster & 1) != 0) {
        // The low half of this byte belongs to the even neighbour and is kept. Setting cluster 5
        // to 0xABC puts C in the high half of byte 7 and AB in byte 8.
        b[i] = static_cast<std::uint8_t>((b[i] & 0x0F) | ((value << 4) & 0xF0));
        b[i + 1] = static_cast<std::uint8_t>(value >> 4);
      } else {
        b[i] = static_cast<std::uint8_t>(value);
        b[i + 1] = static_cast<std::uint8_t>((b[i + 1] & 0xF0) | ((value >> 8) & 0x0F));
      }
      markDirty(vol, i);
      // An entry can straddle two sectors: cluster 341 lies in bytes 511 and 512. The wider
      // entries are aligned and need one mark.
      markDirty(vol, i + 1);
      break;
    }
    case FatType::kFat16: {
      const std::size_t i = static_cast<std::size_t>(cluster) * 2;
      if (i + 1 >= b.size()) return;
      b[i] = static_cast<std::uint8_t>(value);
      b[i + 1] = static_cast<std::uint8_t>(value >> 8);
      markDirty(vol, i);
      break;
    }
    case FatType::kFat32: {
      const std::size_t i = static_cast<std::size_t>(cluster) * 4;
      if (i + 3 >= b.size()) return;
      const std::uint32_t stored = (load32(b, i) & 0xF0000000u) | (value & 0x0FFFFFFFu);
      for (int k = 0; k < 4; ++k) b[i + k] = static_cast<std::uint8_t>(stored >> (8 * k));
      markDirty(vol, i);
      break;
    }
  }
  // Entries 0 and 1 stand for no cluster, so changing them leaves the free count alone. Replacing
  // one nonzero value by another does not alter it either.
  if (fatIsDataCluster(vol, cluster)) {
    const std::uint32_t after = fatGetEntry(vol, cluster);
    if (before == 0 && after != 0 && vol.freeClusters > 0) --vol.freeClusters;
    if (before != 0 && after == 0) ++vol.freeClusters;
  }
  // Raised even when the value stays the same, but not when the entry lies outside the table.
  ++vol.generation;
}

std::uint32_t fatEndOfChain(const FatVolume& vol) {
  switch (vol.type) {
    case FatType::kFat12: return 0x0FFF;
    case FatType::kFat16: return 0xFFFF;
    case FatType::kFat32: return 0x0FFFFFFF;
  }
  return 0;
}

// A whole range ends a chain, not just the value written here: on FAT12 that is 0xFF8 to 0xFFF.
bool fatIsEndOfChain(const FatVolume& vol, std::uint32_t value) {
  switch (vol.type) {
    case FatType::kFat12: return value >= 0x0FF8;
    case FatType::kFat16: return value >= 0xFFF8;
    case FatType::kFat32: return value >= 0x0FFFFFF8;
  }
  return true;
}

std::uint16_t fatFollowChain(const FatVolume& vol, std::uint32_t first, std::vector<std::uint32_t>& chain,
                             std::uint32_t maxClusters) {
  chain.clear();
  if (first == 0) return 0;
  if (vol.walkMarks.size() != static_cast<std::size_t>(vol.clusterCount) + 2)
    vol.walkMarks.assign(vol.clusterCount + 2, 0);
  // Each walk has its own number, so a mark equal to it means "visited in this walk" and the marks
  // need no clearing between walks. They are written even through a const volume, so walks of one
  // volume must not overlap.
  if (++vol.walkNumber == 0) {  // the numbers wrapped: start the marks afresh
    std::fill(vol.walkMarks.begin(), vol.walkMarks.end(), 0);
    vol.walkNumber = 1;
  }
  std::uint32_t cluster = first;
  // Stopping at the limit also returns 0, so success alone does not show that the end was reached.
  while (chain.size() < maxClusters) {
    // The range test comes first because it guards the index into the marks. A chain 5, 6, 5 stops
    // here at the second 5 with 5 and 6 collected.
    if (!fatIsDataCluster(vol, cluster) || vol.walkMarks[cluster] == vol.walkNumber) return kDosErrReadFault;
    vol.walkMarks[cluster] = vol.walkNumber;
    chain.push_back(cluster);
    const std::uint32_t next = fatGetEntry(vol, cluster);
    if (fatIsEndOfChain(vol, next)) return 0;
    cluster = next;
  }
  return 0;
}

std::uint16_t fatAllocateCluster(FatVolume& vol, std::uint32_t previous, std::uint32_t& cluster) {
  if (vol.freeClusters == 0) return kDosErrWriteFault;
  std::uint32_t start = vol.nextFree;
  if (!fatIsDataCluster(vol, start)) start = 2;
  std::uint32_t c = start;
  // Starts at the hint and wraps from the last cluster to 2, so each data cluster is tried at most
  // once.
  for (std::uint32_t n = 0; n < vol.clusterCount; ++n) {
    // A free entry that a damaged chain still reaches is not given out: the
    // new file would share it with that chain.
    const bool owned = !vol.clusterOwners.empty() && vol.clusterOwners[c] != 0;
    if (fatGetEntry(vol, c) == 0 && !owned) {
      fatSetEntry(vol, c, fatEndOfChain(vol));
      // This replaces the link of the previous cluster, which must therefore be the last of its
      // chain; otherwise the clusters after it would be cut off.
      if (previous != 0) fatSetEntry(vol, previous, c);
      if (!vol.clusterOwners.empty()) vol.clusterOwners[c] = 1;
      cluster = c;
      vol.nextFree = fatIsDataCluster(vol, c + 1) ? c + 1 : 2;
      return 0;
    }
    c = fatIsDataCluster(vol, c + 1) ? c + 1 : 2;
  }
  // Free entries may remain that other chains still reach. With the count at 0, later calls fail
  // at the first test until an entry is freed.
  vol.freeClusters = 0;
  return kDosErrWriteFault;
}

void fatFreeChain(FatVolume& vol, std::uint32_t first) {
  std::vector<std::uint32_t> chain;
  // The chain is collected before anything is freed, since clearing an entry destroys the link to
  // the next.
  fatFollowChain(vol, first, chain);
  for (std::uint32_t c : chain) {
    fatSetEntry(vol, c, 0);
    if (!vol.clusterOwners.empty()) vol.clusterOwners[c] = 0;
  }
}

std::uint32_t fatCountFree(const FatVolume& vol) {
  std::uint32_t free = 0;
  // Cluster numbers begin at 2, so a count of 3 covers clusters 2, 3 and 4.
  for (std::uint32_t c = 2; c - 2 < vol.clusterCount; ++c)
    if (fatGetEntry(vol, c) == 0) ++free;
  return free;
}

std::uint16_t fatFlushTable(FatVolume& vol) {
  if (!vol.fatChanged) return 0;
  if (!vol.writable) return kDosErrWriteProtect;
  // The distance between copies comes from the volume's parameters, because the table in memory
  // holds just the sectors that its entries need.
  const std::uint64_t fatBytes = static_cast<std::uint64_t>(vol.sectorsPerFat) * kFatSectorSize;
  // FSInfo's count says "unknown" while the copies change, so that a crash
  // in between leaves no wrong count.
  const std::uint64_t fsInfoCount = static_cast<std::uint64_t>(vol.fsInfoSector) * kFatSectorSize + 488;
  const bool withFsInfo = vol.type == FatType::kFat32 && vol.fsInfoValid;
  if (withFsInfo) {
    static constexpr std::uint8_t kUnknown[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (std::uint16_t err = fatWriteBytes(vol, fsInfoCount, kUnknown, sizeof kUnknown)) return err;
  }
  // Each copy in one write, from the first changed sector to the last, in
  // the order of the copies: a crash between two writes leaves the first
  // copy (the one DOS and fsck.fat read) with the new table and the later
  // ones whole with the old one, never a copy of which some runs are new
  // and others old.
  const auto first = std::find(vol.fatDirty.begin(), vol.fatDirty.end(), true);
  if (first != vol.fatDirty.end()) {
    const auto last = std::find(vol.fatDirty.rbegin(), vol.fatDirty.rend(), true);
    const std::size_t from = static_cast<std::size_t>(first - vol.fatDirty.begin()) * kFatSectorSize;
    // The reverse search gives the position just past the last changed sector. With sectors 2 and
    // 5 of 9 marked, bytes 1024 to 3071 are written, unchanged sectors 3 and 4 included.
    const std::size_t to =
        std::min(static_cast<std::size_t>(vol.fatDirty.rend() - last) * kFatSectorSize, vol.fat.size());
    for (std::uint32_t copy = 0; copy < vol.fatCount; ++copy) {
      if (!vol.mirrored && copy != vol.activeFat) continue;
      const std::uint64_t at =
          static_cast<std::uint64_t>(vol.reservedSectors) * kFatSectorSize + copy * fatBytes + from;
      // On failure the marks stay set, so the next flush writes the same range to the copies again
      // from the first.
      if (std::uint16_t err = fatWriteBytes(vol, at, vol.fat.data() + from, to - from)) return err;
    }
    std::fill(vol.fatDirty.begin(), vol.fatDirty.end(), false);
  }
  vol.fatChanged = false;
  if (withFsInfo) {
    std::uint8_t counts[8];
    for (int k = 0; k < 4; ++k) counts[k] = static_cast<std::uint8_t>(vol.freeClusters >> (8 * k));
    for (int k = 0; k < 4; ++k) counts[4 + k] = static_cast<std::uint8_t>(vol.nextFree >> (8 * k));
    // One write covers the free count at byte 488 and, right behind it at 492, the search hint
    // that a mount reads back.
    if (std::uint16_t err = fatWriteBytes(vol, fsInfoCount, counts, sizeof counts)) return err;
  }
  return 0;
}
