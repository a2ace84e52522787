// The file allocation table of a volume: FAT12's packed entries, FAT16's and
// FAT32's (whose top four bits are kept as they are), cluster chains,
// allocation, and the flush of every FAT copy and of FAT32's FSInfo sector.
#pragma once

#include <cstdint>
#include <vector>

#include "fat_volume.h"

// The table as it stands: entry values are masked to the FAT's width
// (28 bits for FAT32).
std::uint32_t fatGetEntry(const FatVolume& vol, std::uint32_t cluster);
// Sets an entry in memory; FAT32 keeps the top four bits of the stored entry.
void fatSetEntry(FatVolume& vol, std::uint32_t cluster, std::uint32_t value);

// The value that ends a chain, and the tests on entry values.
std::uint32_t fatEndOfChain(const FatVolume& vol);
bool fatIsEndOfChain(const FatVolume& vol, std::uint32_t value);
inline bool fatIsDataCluster(const FatVolume& vol, std::uint32_t cluster) {
  return cluster >= 2 && cluster - 2 < vol.clusterCount;
}

// The clusters of the chain that starts at `first` (none for 0), in order.
// A chain that leaves the disk, reaches a free, bad or reserved entry, or
// loops ends with error 30 (read fault); `chain` then holds the clusters up
// to the damage. `maxClusters` stops early once that many are known.
std::uint16_t fatFollowChain(const FatVolume& vol, std::uint32_t first, std::vector<std::uint32_t>& chain,
                             std::uint32_t maxClusters = UINT32_MAX);

// Allocates a free cluster, marks it as the end of a chain and links it
// after `previous` (0: a new chain). Error 29 ("Write error.", as a full
// disk) when no cluster is free. Once the chains are scanned, a free entry
// that some chain still reaches is passed over.
std::uint16_t fatAllocateCluster(FatVolume& vol, std::uint32_t previous, std::uint32_t& cluster);
// Frees the chain from `first` on (as far as it is sound).
void fatFreeChain(FatVolume& vol, std::uint32_t first);

// Counts the free clusters (at mount).
std::uint32_t fatCountFree(const FatVolume& vol);

// Writes the changed sectors into every FAT copy (only the active one when
// FAT32 mirroring is off) and FAT32's FSInfo free count. No sync.
std::uint16_t fatFlushTable(FatVolume& vol);
