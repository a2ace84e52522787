// What a disk image is, for the front ends: its format and the partitions
// of its partition table, primaries and logicals.
#include <algorithm>

#include "block_source.h"
#include "dos.h"
#include "fat_partitions.h"
#include "fat_volume.h"

// Clears `info` first, so nothing of an earlier image stays in it. False means the image did not
// open or its first sector could not be read, yet `info.format` may be set even then. True with no
// partitions includes an image without a partition table.
bool dosDescribeImage(const std::string& image, DosImageInfo& info, std::string* error) {
  info = DosImageInfo{};
  const BlockSourcePtr source = blockOpen(image, false, error);
  if (source == nullptr) {
    // Still say what it claims to be: a damaged container is a disk image.
    const BlockSourcePtr file = blockOpenRawOnly(image);
    std::uint8_t head[512] = {};
    const std::size_t length = file == nullptr ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(file->size, 512));
    BlockFormat format = BlockFormat::kRaw;
    if (file != nullptr && length >= 4 && blockRead(*file, 0, head, length)) {
      const bool known = blockSniff(head, length, nullptr, 0, format, nullptr);
      // A file sniffed as raw leaves the format empty, which tells it apart from a failed sniff.
      info.format = !known ? "unreadable" : format == BlockFormat::kRaw ? std::string() : blockFormatName(format);
    }
    return false;
  }
  info.format = blockFormatName(source->format);
  info.readOnlyFormat = source->format != BlockFormat::kRaw;
  std::uint8_t mbr[512];
  if (source->size < sizeof mbr || !blockRead(*source, 0, mbr, sizeof mbr)) {
    if (error != nullptr) *error = "The image is too small to hold a FAT file system.";
    return false;
  }
  if (!fatHoldsPartitionTable(mbr)) return true;
  const std::uint64_t sectors = source->size / 512;
  const FatSectorReader reader = [&](std::uint64_t at, std::uint8_t* out) {
    // Only whole sectors count: a 1300-byte image has 2, so sector 2 is refused before any read.
    return at < sectors && blockRead(*source, at * 512, out, 512);
  };
  // A problem found in the table goes into `info.problem`; the result stays true.
  for (const FatPartition& p : fatListPartitions(mbr, sectors, reader, &info.problem)) {
    DosImagePartition out;
    out.number = p.number;
    out.type = fatPartitionTypeName(p.type);
    out.firstSector = p.first;
    out.sectors = p.sectors;
    // An extended entry is still listed, but never as FAT.
    out.fat = !p.extended && fatIsFatPartitionType(p.type);
    info.partitions.push_back(out);
  }
  return true;
}
