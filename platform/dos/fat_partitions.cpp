/*
 * Decodes the partition table of a disk's first sector and follows the linked extended boot
 * records behind it. The four primary slots are read straight from the caller's buffer, while each
 * further record is fetched through the caller's sector reader into one reused buffer. Damage in
 * the chain ends the walk but keeps what was found, so a caller learns of it only through the
 * problem text.
 */
#include "fat_partitions.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  // The top byte is widened to unsigned first, since shifting a value of 0x80 or more by 24 would
  // overflow an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool isExtendedType(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

constexpr std::size_t kTableOffset = 446;

void note(std::string* problem, const std::string& text) {
  // The first reason stays; a string that the caller passes in non-empty is not overwritten.
  if (problem != nullptr && problem->empty()) *problem = text;
}

}  // namespace

bool fatHoldsPartitionTable(const std::uint8_t* s) {
  if (s[510] != 0x55 || s[511] != 0xAA) return false;
  if ((s[0] == 0xEB || s[0] == 0xE9) && le16(s + 11) == 512) return false;
  const std::uint8_t* e = s + kTableOffset;
  return (e[0] == 0x00 || e[0] == 0x80) && e[4] != 0 && le32(e + 8) > 0;
}

std::vector<FatPartition> fatListPartitions(const std::uint8_t* mbr, std::uint64_t diskSectors,
                                            const FatSectorReader& readSector, std::string* problem) {
  std::vector<FatPartition> out;
  const FatPartition* extended = nullptr;
  for (unsigned n = 1; n <= 4; ++n) {
    const std::uint8_t* e = mbr + kTableOffset + 16 * (n - 1);
    // An empty slot is skipped but keeps its number, so slots 1 and 3 in use give partitions 1 and
    // 3.
    if (e[4] == 0 || le32(e + 8) == 0) continue;
    FatPartition p;
    p.number = n;
    p.type = e[4];
    p.first = le32(e + 8);
    p.sectors = le32(e + 12);
    p.extended = isExtendedType(p.type);
    out.push_back(p);
  }
  // A pointer into the vector is taken only now, because push_back could have moved the elements.
  for (const FatPartition& p : out) {
    if (p.extended) {
      extended = &p;
      break;  // one extended partition holds the chain
    }
  }
  if (extended == nullptr) return out;
  const std::uint64_t start = extended->first;
  const std::uint64_t end = std::min<std::uint64_t>(diskSectors, start + extended->sectors);
  std::set<std::uint64_t> seen;
  std::uint64_t ebr = start;
  unsigned number = 5;
  std::uint8_t sector[512];
  std::vector<FatPartition> logicals;
  for (;;) {
    if (ebr < start || ebr >= end) {
      note(problem, "The chain of logical partitions leaves the extended partition.");
      break;
    }
    if (!seen.insert(ebr).second) {
      note(problem, "The chain of logical partitions leads back to itself.");
      break;
    }
    if (logicals.size() >= kFatMaxLogicalPartitions) {
      note(problem, "The chain of logical partitions is longer than " + std::to_string(kFatMaxLogicalPartitions) +
                        " partitions.");
      break;
    }
    if (!readSector(ebr, sector) || sector[510] != 0x55 || sector[511] != 0xAA) {
      note(problem, "An extended boot record of the disk cannot be read.");
      break;
    }
    const std::uint8_t* e = sector + kTableOffset;
    // A record with an empty first entry uses up no number, and its link is still followed.
    if (e[4] != 0 && le32(e + 8) != 0) {
      FatPartition p;
      p.number = number++;
      p.type = e[4];
      p.first = ebr + le32(e + 8);
      p.sectors = le32(e + 12);
      logicals.push_back(p);
    }
    const std::uint8_t* next = sector + kTableOffset + 16;
    if (!isExtendedType(next[4]) || le32(next + 8) == 0) break;
    // Links count from the start of the extended partition, but a logical's start counts from its
    // own record. With the extended partition at 1000, a link of 500 leads to the record at 1500,
    // and a start of 63 there gives sector 1563.
    ebr = start + le32(next + 8);
  }
  out.insert(out.end(), logicals.begin(), logicals.end());
  return out;
}

std::string fatPartitionTypeName(std::uint8_t type) {
  switch (type) {
    case 0x01:
    case 0x11: return "FAT12";
    case 0x04:
    case 0x06:
    case 0x0E:
    case 0x14:
    case 0x16:
    case 0x1E: return "FAT16";
    case 0x0B:
    case 0x0C:
    case 0x1B:
    case 0x1C: return "FAT32";
    case 0x05:
    case 0x0F:
    case 0x85: return "extended";
    default: break;
  }
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", type);
  return text;
}
