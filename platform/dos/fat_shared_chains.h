// Cross-linked chains: clusters that the chains of two entries (files or
// directories) both reach, as a damaged image or another program's fault
// leaves them. Freeing, cutting, extending or overwriting such a chain would
// take clusters from the other entry, so the writers refuse it.
//
// One scan of every directory finds them, the first time a write asks after
// the volume was mounted (the image changing under the volume mounts it
// again, and so scans again); reads never scan. The volume's own writes keep
// the counts right afterwards: a cluster it allocates has one owner, one it
// frees has none, and a shared chain is never changed.
#pragma once

#include <cstdint>

#include "fat_volume.h"

// Counts the owners of every cluster, unless that was done on this mount.
// A directory that cannot be listed is passed over (its own chain still
// counts); the scan is bounded by the directories and chains of the image.
void fatScanSharedChains(FatVolume& vol);

// Error 19 (as a write-protected disk) when the chain from `first` reaches
// a cluster that another entry's chain reaches too; 0 otherwise, and for
// a first cluster of 0. Scans first when needed.
std::uint16_t fatRefuseSharedChain(FatVolume& vol, std::uint32_t first);
// The same for the chain of a directory (0: the root).
std::uint16_t fatRefuseSharedDirectory(FatVolume& vol, std::uint32_t dir);
// The same for an entry: its chain, and the cluster its 32 bytes lie in.
std::uint16_t fatRefuseSharedEntry(FatVolume& vol, const FatDirEntry& entry);
