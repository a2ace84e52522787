// The partition table of a hard disk image for the tests: the four entries
// at the end of sector 0 and its signature 55 AA, written in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

struct TestPartition {
  std::uint8_t status = 0;  // 80h: the active one
  std::uint8_t type = 0;    // 01h FAT12, 06h FAT16, 83h Linux ...
  std::uint32_t first = 0;  // its first sector
  std::uint32_t count = 0;  // its sectors
};

// Writes `partitions` as entries 1, 2, ... into the first sector of `disk`
// (made at least that long); the other entries and the bytes before them
// are left as they are.
inline void writePartitionTable(std::string& disk, std::initializer_list<TestPartition> partitions) {
  if (disk.size() < 512) disk.resize(512, '\0');
  std::size_t at = 446;
  for (const TestPartition& partition : partitions) {
    if (at + 16 > 510) break;
    disk[at] = static_cast<char>(partition.status);
    disk[at + 4] = static_cast<char>(partition.type);
    for (int k = 0; k < 4; ++k) {
      disk[at + 8 + k] = static_cast<char>(partition.first >> (8 * k));
      disk[at + 12 + k] = static_cast<char>(partition.count >> (8 * k));
    }
    at += 16;
  }
  disk[510] = '\x55';
  disk[511] = '\xAA';
}
