// The partitions of a hard disk image's MBR: the four primary entries and
// the logical partitions in the chain of extended boot records, numbered as
// Linux numbers them (primaries 1-4 by their slot, logicals from 5 in the
// order of the chain).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct FatPartition {
  unsigned number = 0;        // 1-4 primary, 5 and up logical
  std::uint8_t type = 0;      // the partition type byte
  std::uint64_t first = 0;    // first sector on the disk
  std::uint64_t sectors = 0;  // length in sectors
  bool extended = false;      // a primary that holds the logicals
};

// Most logical partitions a chain may give (a chain that goes on is cut there).
constexpr unsigned kFatMaxLogicalPartitions = 128;

// Reads one 512-byte sector of the disk; false when it cannot.
using FatSectorReader = std::function<bool(std::uint64_t sector, std::uint8_t* out)>;

// True when `s` (sector 0) holds a partition table: it ends in 55 AA, does
// not begin as a FAT boot sector with 512-byte sectors, and its first entry
// has status 00 or 80, a type and a start sector above 0.
bool fatHoldsPartitionTable(const std::uint8_t* s);

// The partitions of the table in `mbr` (sector 0 of a disk of
// `diskSectors`), primaries and logicals. A chain of extended boot records
// that leaves the extended partition or the disk, repeats itself, cannot be
// read or runs past kFatMaxLogicalPartitions ends there, with the reason in
// `problem` (the partitions found before stay).
std::vector<FatPartition> fatListPartitions(const std::uint8_t* mbr, std::uint64_t diskSectors,
                                            const FatSectorReader& readSector, std::string* problem = nullptr);

// "FAT12", "FAT16", "FAT32", "extended", or the type in hexadecimal ("83h").
std::string fatPartitionTypeName(std::uint8_t type);
