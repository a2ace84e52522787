// Fuzz target of partition tables: any bytes as a hard disk with an MBR and
// a chain of extended boot records. The listing ends (a chain that loops,
// leaves its extended partition or the disk, or runs long is cut), numbers
// the primaries 1-4 and the logicals from 5 without gaps, and every FAT
// partition it names either mounts within the disk or is refused with a
// message.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fat_directory.h"
#include "fat_partitions.h"
#include "fat_volume.h"
#include "fuzz_support.h"

namespace {

const std::string& diskPath() {
  static const std::string path = fuzzPrefix().dir() + "/fuzz-partitions.img";
  return path;
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void entry(std::uint8_t* sector, int slot, std::uint8_t type, std::uint32_t first, std::uint32_t count) {
  std::uint8_t* e = sector + 446 + 16 * slot;
  e[4] = type;
  put32(e + 8, first);
  put32(e + 12, count);
}

}  // namespace

// A disk of 96 sectors: a primary FAT partition, an extended one with two
// logicals (the chain as fdisk writes it), and a chain that leads back to
// its start.
extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  for (int variant = 0; variant < 2; ++variant) {
    std::vector<std::uint8_t> disk(96 * 512, 0);
    std::uint8_t* mbr = disk.data();
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    entry(mbr, 0, 0x01, 1, 31);
    entry(mbr, 1, 0x05, 32, 64);
    for (std::uint32_t ebr : {32u, 64u}) {
      std::uint8_t* s = disk.data() + ebr * 512;
      s[510] = 0x55;
      s[511] = 0xAA;
      entry(s, 0, 0x06, 1, 31);
      if (ebr == 32) entry(s, 1, 0x05, variant == 0 ? 32 : 0, 32);
    }
    seeds.push_back(std::move(disk));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 512 || size > 512 * 1024) return 0;
  const std::uint64_t sectors = size / 512;
  const FatSectorReader reader = [&](std::uint64_t at, std::uint8_t* out) {
    if (at >= sectors) return false;
    std::memcpy(out, data + at * 512, 512);
    return true;
  };
  std::string problem;
  const std::vector<FatPartition> parts = fatListPartitions(data, sectors, reader, &problem);
  require(parts.size() <= 4 + kFatMaxLogicalPartitions, "more partitions than a table gives");
  std::set<unsigned> numbers;
  unsigned nextLogical = 5;
  for (const FatPartition& p : parts) {
    require(numbers.insert(p.number).second, "a partition number given twice");
    if (p.number >= 5)
      require(p.number == nextLogical++, "a gap in the numbers of the logicals");
    else
      require(p.number >= 1, "a primary numbered 0");
  }
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(diskPath().c_str(), "wb"), std::fclose);
  require(out != nullptr, "cannot write the disk");
  std::fwrite(data, 1, size, out.get());
  out.reset();
  const int fd = ::open(diskPath().c_str(), O_RDONLY | O_CLOEXEC);
  require(fd >= 0, "cannot open the disk");
  for (unsigned number = 0; number <= 8; ++number) {
    FatVolume vol;
    std::string error;
    if (!fatMount(vol, fd, fatHostIo(), false, number, &error)) {
      require(!error.empty(), "a refusal without a message");
      continue;
    }
    require(vol.base + vol.limit <= size, "a volume beyond the disk");
    const std::vector<FatDirEntry>* listed = nullptr;
    fatListDirectory(vol, 0, &listed);
  }
  ::close(fd);
  return 0;
}
