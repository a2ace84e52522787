#include "fat_shared_chains.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "dos.h"
#include "fat_directory.h"
#include "fat_table.h"

namespace {

// The first cluster of a directory's chain (none for the fixed root).
std::uint32_t chainOfDirectory(const FatVolume& vol, std::uint32_t dir) {
  if (dir != 0) return dir;
  return vol.type == FatType::kFat32 ? vol.rootCluster : 0;
}

void countOwner(FatVolume& vol, std::uint32_t first) {
  std::vector<std::uint32_t> chain;
  fatFollowChain(vol, first, chain);  // as far as it is sound
  for (std::uint32_t c : chain)
    if (vol.clusterOwners[c] < 2) ++vol.clusterOwners[c];
}

}  // namespace

void fatScanSharedChains(FatVolume& vol) {
  if (vol.chainsScanned) return;
  vol.chainsScanned = true;
  vol.clusterOwners.assign(static_cast<std::size_t>(vol.clusterCount) + 2, 0);
  // Every directory once, by its first cluster: a directory reached a
  // second time (two entries of one chain, or one that contains itself) is
  // counted as an owner again but not listed again.
  std::vector<bool> listed(vol.clusterOwners.size(), false);
  std::deque<std::uint32_t> pending{0};
  const std::uint32_t root = chainOfDirectory(vol, 0);
  countOwner(vol, root);
  if (fatIsDataCluster(vol, root)) listed[root] = true;
  while (!pending.empty()) {
    const std::uint32_t dir = pending.front();
    pending.pop_front();
    const std::vector<FatDirEntry>* listing = nullptr;
    if (fatListDirectory(vol, dir, &listing) != 0) continue;
    // The listing may go when a later directory is read: take what is needed.
    std::vector<std::pair<std::uint32_t, bool>> children;
    for (const FatDirEntry& e : *listing) {
      if (e.label || e.cluster == 0 || e.name == "." || e.name == "..") continue;
      children.emplace_back(e.cluster, (e.attributes & kDosAttrDirectory) != 0);
    }
    for (const auto& [cluster, directory] : children) {
      countOwner(vol, cluster);
      if (!directory || !fatIsDataCluster(vol, cluster) || listed[cluster]) continue;
      listed[cluster] = true;
      pending.push_back(cluster);
    }
  }
}

std::uint16_t fatRefuseSharedChain(FatVolume& vol, std::uint32_t first) {
  if (first == 0) return 0;
  fatScanSharedChains(vol);
  std::vector<std::uint32_t> chain;
  fatFollowChain(vol, first, chain);
  const bool shared =
      std::any_of(chain.begin(), chain.end(), [&](std::uint32_t c) { return vol.clusterOwners[c] > 1; });
  return shared ? kDosErrWriteProtect : 0;
}

std::uint16_t fatRefuseSharedDirectory(FatVolume& vol, std::uint32_t dir) {
  return fatRefuseSharedChain(vol, chainOfDirectory(vol, dir));
}

std::uint16_t fatRefuseSharedEntry(FatVolume& vol, const FatDirEntry& entry) {
  fatScanSharedChains(vol);
  if (std::uint16_t err = fatRefuseSharedChain(vol, entry.cluster)) return err;
  if (entry.offset < vol.dataOffset) return 0;  // the fixed root
  const std::uint64_t cluster = (entry.offset - vol.dataOffset) / vol.clusterBytes + 2;
  return cluster < vol.clusterOwners.size() && vol.clusterOwners[cluster] > 1 ? kDosErrWriteProtect : 0;
}
