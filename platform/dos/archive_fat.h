// Disk and floppy images that are entries of an archive (a DISK1.IMA or a
// DISK.VHD in a ZIP), read as one more archive level: the volume's files
// and directories become the level's entries, named by their DOS names,
// and their bytes are read through a FAT volume over the entry's own bytes
// (an ArchiveSource, in memory or in the archive drive's temporary file).
// The disk is raw or in a container (VHD, VHDX, VMDK, QCOW2: read through
// the block source's libraries over those bytes). A disk with a partition
// table shows each partition as a directory P1, P2, ... (numbered as the
// image drives number them); one that holds no FAT file system, or whose
// file system cannot be read, is named as left out. The listing keeps the
// disk's partition sector and the boot sectors of the image or of each
// partition shown (ArchiveListing::sectors), for the virus search.
//
// The image is outside input like any archive: the walk is bounded by
// kArchiveMaxEntries and kArchiveFatMaxDepth, a directory reached twice
// (a loop of clusters) is not walked again, a file whose chain is damaged
// is named as left out, and a container's declared size is never a reason
// to allocate (a FAT larger than kArchiveFatMaxTable is refused).
#pragma once

#include "archive_reader.h"

// Directory levels of an image walked below its root.
constexpr unsigned kArchiveFatMaxDepth = 64;
// Bytes of one FAT a volume inside an archive may hold in memory (a
// FAT32 of four million clusters).
constexpr std::uint64_t kArchiveFatMaxTable = 16ull << 20;
// Bytes the disk inside a container may give in one probe, listing or
// unpacking of the image (its FAT, directories and files together).
constexpr std::uint64_t kArchiveFatMaxDiskReads = 2 * kArchiveMaxExpanded;

enum class ArchiveDiskKind : std::uint8_t {
  kNone,     // no disk image: a FAT file system neither at its start nor in a partition table
  kDisk,     // a disk image that archiveFatList lists
  kDamaged,  // a container (VHD, ...) that cannot be read, or holds no disk the level can show
};

// What the source holds; for kDamaged, why in `why` ("a damaged or
// unsupported VHD disk (...)").
ArchiveDiskKind archiveFatProbe(const ArchiveSource& source, std::string& why);

// The image's partitions, files and directories in the order of a walk
// from the root, and its system sectors. False when the source holds no
// disk image.
bool archiveFatList(const ArchiveSource& source, ArchiveListing& out);

// As archiveExtract (archive_reader.h), over the entries of archiveFatList.
void archiveFatExtract(const ArchiveSource& source, const std::function<bool(std::size_t)>& wanted,
                       const std::function<bool(std::size_t, const void*, std::size_t)>& sink,
                       const std::function<void(std::size_t, const std::string&)>& failed);
