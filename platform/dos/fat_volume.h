// A FAT file system in a disk or floppy image: the boot sector's parameter
// block (or, on the oldest floppies, the media byte), the partition table of
// a hard disk image, the geometry and the FAT type. Every host call goes
// through the volume's FatIo record.
//
// Offsets below are bytes from the start of the volume (its boot sector)
// unless they say otherwise; every access is checked against the end of the
// image and of the volume, so a damaged image never leads a read or write
// outside it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dos.h"
#include "fat_codepage.h"
#include "fat_io.h"

enum class FatType : std::uint8_t { kFat12, kFat16, kFat32 };

// Cluster counts that set the FAT type (fewer than 4085 clusters: FAT12,
// fewer than 65525: FAT16, else FAT32).
constexpr std::uint32_t kFat12MaxClusters = 4084;
constexpr std::uint32_t kFat16MaxClusters = 65524;
constexpr std::uint32_t kFatSectorSize = 512;

// What the volume saw of its image last time: another program's write
// changes at least one of them.
struct FatImageStamp {
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  bool operator==(const FatImageStamp&) const = default;
};

// One entry of a directory as the volume found it.
struct FatDirEntry {
  std::string name;             // Windows-1252, upper case, "NAME.EXT"; ".", ".."
  std::uint8_t bytes[32] = {};  // the entry as stored (05h stays 05h)
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
  std::uint32_t cluster = 0;                 // first cluster (0: none)
  std::uint64_t offset = 0;                  // where the 32 bytes of the entry lie
  std::vector<std::uint64_t> longNameSlots;  // the long-name slots before it
  bool label = false;                        // the volume label (root only)
};

struct FatVolume {
  const FatIo* io = nullptr;
  int fd = -1;
  bool writable = false;  // writes allowed (else DOS error 19)
  FatCodePage codePage;

  // Where the volume lies in the image.
  std::uint64_t imageSize = 0;  // bytes
  std::uint64_t base = 0;       // byte offset of the boot sector in the image
  std::uint64_t limit = 0;      // bytes of the volume that the image holds
  unsigned partition = 0;       // as asked for: 1-4, 5.. logical, or 0 for the first FAT partition
  unsigned partitionUsed = 0;   // the partition mounted (1-4, 5..), or 0 without a partition table

  // Parameter block.
  bool fromMediaByte = false;  // no parameter block: the media byte gave it
  std::uint32_t bytesPerSector = kFatSectorSize;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reservedSectors = 0;
  std::uint32_t fatCount = 0;
  std::uint32_t rootEntries = 0;
  std::uint64_t totalSectors = 0;
  std::uint32_t sectorsPerFat = 0;
  std::uint16_t sectorsPerTrack = 0;
  std::uint16_t heads = 0;
  std::uint8_t media = 0;
  bool fat32Form = false;          // the 16-bit sectors per FAT are 0
  std::uint32_t rootCluster = 0;   // FAT32
  std::uint32_t fsInfoSector = 0;  // FAT32, 0 when there is none
  bool mirrored = true;            // every FAT copy is written
  std::uint32_t activeFat = 0;     // the copy that is read

  // Derived.
  FatType type = FatType::kFat12;
  std::uint32_t clusterCount = 0;  // data clusters, numbered 2 .. clusterCount + 1
  std::uint32_t clusterBytes = 0;
  std::uint64_t rootOffset = 0;  // FAT12/16: the fixed root directory
  std::uint32_t rootBytes = 0;
  std::uint64_t dataOffset = 0;  // cluster 2

  // The active FAT, as stored, with the sectors changed since the last flush.
  std::vector<std::uint8_t> fat;
  std::vector<bool> fatDirty;  // one flag per sector of `fat`
  bool fatChanged = false;
  std::uint32_t freeClusters = 0;
  std::uint32_t nextFree = 2;
  bool fsInfoValid = false;
  std::uint64_t generation = 0;   // bumped by every change of the FAT
  std::uint32_t mountNumber = 0;  // bumped when the image changed under the volume
  // Marks of the clusters a chain walk has passed (by walk number), so a
  // loop is seen at its first repeat.
  mutable std::vector<std::uint32_t> walkMarks;
  mutable std::uint32_t walkNumber = 0;

  // How many entries' chains reach each cluster (0, 1, or 2 for two or
  // more), once fatScanSharedChains has run on this mount.
  bool chainsScanned = false;
  std::vector<std::uint8_t> clusterOwners;

  // Directories read so far, by first cluster (0: the fixed root).
  std::map<std::uint32_t, std::vector<FatDirEntry>> directories;

  FatImageStamp stamp;
};

// A FAT partition type of the partition table (FAT12, FAT16, FAT32, their
// LBA and hidden forms).
bool fatIsFatPartitionType(std::uint8_t type);

// Splits a drive link's target into the image path and a partition number:
// "disk.img" -> partition 0 (the first FAT partition), "disk.img:3" ->
// partition 3, "disk.img:5" -> the first logical partition, when
// "disk.img:3" itself does not exist. False when a suffix of one or two
// digits is no partition number (1 to kFatMaxPartitionNumber).
constexpr unsigned kFatMaxPartitionNumber = kDosMaxPartitionNumber;
bool fatSplitImageTarget(const std::string& target, std::string& path, unsigned& partition);

// Mounts the FAT file system of an open image: `partition` 0 takes the
// volume at sector 0 or, with a partition table, the first FAT partition
// (primaries first, then the logicals); 1 to 4 name a primary partition, 5
// and up a logical one (fat_partitions.h). The volume keeps `fd` (it does not
// own it). False with a message in `error` when the image holds no FAT file
// system the volume can read (sector sizes other than 512 bytes among them).
bool fatMount(FatVolume& vol, int fd, const FatIo& io, bool writable, unsigned partition, std::string* error,
              const FatCodePage& codePage = fatDefaultCodePage());

// The image's size, modification and change times now.
bool fatTakeStamp(const FatVolume& vol, FatImageStamp& stamp);
// Compares the image with what the volume saw last; when another program
// has changed it, drops everything the volume holds and mounts it again.
// True when the volume is usable afterwards (`changed` says whether it was
// mounted again).
bool fatRefreshIfChanged(FatVolume& vol, bool* changed = nullptr, std::string* error = nullptr);

// Byte access inside the volume, checked against its end and the image's:
// DOS error 30 (read) or 29 (write) when it cannot be done, 19 for a write
// to a volume that may not be written or into a cluster that two entries
// share (fat_shared_chains.h).
std::uint16_t fatReadBytes(FatVolume& vol, std::uint64_t offset, void* buffer, std::size_t count);
std::uint16_t fatWriteBytes(FatVolume& vol, std::uint64_t offset, const void* buffer, std::size_t count);
// Makes the image durable (the commit points of the writers).
std::uint16_t fatSync(FatVolume& vol);

// Byte offset of a data cluster inside the volume (the cluster must be valid).
inline std::uint64_t fatClusterOffset(const FatVolume& vol, std::uint32_t cluster) {
  return vol.dataOffset + static_cast<std::uint64_t>(cluster - 2) * vol.clusterBytes;
}

// Sectors of the image as a whole (the sector source of the drive): whole
// 512-byte sectors from image sector `first`. Error 27 beyond the image, 30
// or 29 for a host failure, 19 for a write to a volume that may not be
// written. A write drops what the volume holds and mounts it again, so a new
// parameter block counts at once.
std::uint16_t fatReadImageSectors(FatVolume& vol, std::uint64_t first, std::uint32_t count, void* buffer);
std::uint16_t fatWriteImageSectors(FatVolume& vol, std::uint64_t first, std::uint32_t count, const void* buffer);

// Why writes to an image must be refused: 19 (write-protected) when the file
// cannot be opened for writing by this process, when it is a block device
// that is mounted (an exclusive open fails with EBUSY), or when it backs a
// loop device (looked up under `sysBlock`, /sys/block on a real system);
// otherwise 0.
std::uint16_t fatWriteRefusal(const std::string& imagePath, const std::string& sysBlock = "/sys/block");
