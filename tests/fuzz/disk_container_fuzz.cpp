// Fuzz targets of the disks of emulators and virtual machines, one per
// format (ZEK_FUZZ_CONTAINER: 0 VHD, 1 VHDX, 2 VMDK, 3 QCOW2). The input
// overlays the start (for VHD, as often the end, where a fixed disk keeps
// its footer) of a small disk of that format that qemu-img made from a FAT
// floppy, so that mutations land in the headers and tables. Whatever the
// bytes: the block source either refuses the image with a message or gives
// a disk whose every read stays within its size, a read past the end fails,
// the partition table and the FAT volume on it can be walked, and a write
// is refused.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "block_source.h"
#include "fat_directory.h"
#include "fat_files.h"
#include "fat_partitions.h"
#include "fat_volume.h"
#include "fuzz_support.h"

#ifndef ZEK_FUZZ_CONTAINER
#define ZEK_FUZZ_CONTAINER 0
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const kQemuFormats[] = {"vpc", "vhdx", "vmdk", "qcow2"};
const char* const kQemuOptions[] = {"", "-o block_size=1M,log_size=1M", "", "-o cluster_size=512"};
const BlockFormat kFormats[] = {BlockFormat::kVhd, BlockFormat::kVhdx, BlockFormat::kVmdk, BlockFormat::kQcow2};

const std::string& workDir() {
  static const std::string dir = fuzzPrefix().dir();
  return dir;
}

Bytes readWhole(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  require(in != nullptr, "cannot read a made disk");
  Bytes bytes;
  std::uint8_t buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  return bytes;
}

// The disk the inputs overlay: a 160 KB floppy with two files, converted.
const Bytes& baseDisk() {
  static const Bytes base = [] {
    const std::string raw = workDir() + "/base.img";
    const std::string disk = workDir() + "/base.disk";
    const std::string file = workDir() + "/file.txt";
    {
      std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.c_str(), "wb"), std::fclose);
      require(out != nullptr, "cannot write a file");
      for (int i = 0; i < 300; ++i) std::fputs("a line of the file inside the disk\n", out.get());
    }
    const std::string command = "rm -f '" + raw + "' && mkfs.fat -C '" + raw + "' 160 >/dev/null && mcopy -i '" + raw +
                                "' '" + file + "' ::FILE.TXT && mmd -i '" + raw + "' ::SUB && mcopy -i '" + raw +
                                "' '" + file + "' ::SUB/INNER.TXT && qemu-img convert -f raw -O " +
                                kQemuFormats[ZEK_FUZZ_CONTAINER] + " " + kQemuOptions[ZEK_FUZZ_CONTAINER] + " '" + raw +
                                "' '" + disk + "'";
    require(std::system(command.c_str()) == 0, "mkfs.fat, mtools or qemu-img failed (qemu-utils installed?)");
    return readWhole(disk);
  }();
  return base;
}

const std::string& diskPath() {
  static const std::string path = workDir() + "/fuzz.disk";
  return path;
}

void writeDisk(const Bytes& bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(diskPath().c_str(), "wb"), std::fclose);
  require(out != nullptr, "cannot write the disk");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out.get());
}

void walk(FatVolume& vol, const std::vector<std::string>& dirs, std::size_t& files) {
  if (dirs.size() > 8) return;
  std::uint32_t dir = 0;
  if (fatResolveDirectory(vol, dirs, dir) != 0) return;
  const std::vector<FatDirEntry>* listed = nullptr;
  if (fatListDirectory(vol, dir, &listed) != 0) return;
  const std::vector<FatDirEntry> entries = *listed;
  for (const FatDirEntry& e : entries) {
    if (e.label || e.name == "." || e.name == ".." || ++files > 200) continue;
    std::vector<std::string> path = dirs;
    if (e.attributes & kDosAttrDirectory) {
      path.push_back(e.name);
      walk(vol, path, files);
      continue;
    }
    FatFile f;
    if (fatOpenFile(vol, FatPath{dirs, e.name}, kDosOpenRead, f) != 0) continue;
    std::vector<std::uint8_t> buffer(16384);
    for (int chunk = 0; chunk < 64; ++chunk) {
      std::uint32_t got = 0;
      if (fatReadFile(vol, f, buffer.data(), static_cast<std::uint32_t>(buffer.size()), got) != 0 || got == 0) break;
    }
    fatCloseFile(vol, f);
  }
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  const Bytes& base = baseDisk();
  seeds.emplace_back(base.begin(),
                     base.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(base.size(), 16384)));
  if (ZEK_FUZZ_CONTAINER == 0 && base.size() >= 512) seeds.emplace_back(base.end() - 512, base.end());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024 * 1024) return 0;
  const std::uint32_t choice = fuzzHash(std::string_view(reinterpret_cast<const char*>(data), size));
  Bytes disk = baseDisk();
  if (size > disk.size()) disk.resize(size);
  // VHD: every other input overlays the end (the footer of a fixed disk).
  const bool atEnd = ZEK_FUZZ_CONTAINER == 0 && (choice & 1) != 0;
  std::memcpy(disk.data() + (atEnd ? disk.size() - size : 0), data, size);
  writeDisk(disk);

  std::string error;
  BlockSourcePtr source = blockOpen(diskPath(), false, &error);
  if (source == nullptr) {
    require(!error.empty(), "a refused disk without a message");
    return 0;
  }
  require(source->readOnly, "a container that may be written");
  // Reads at spread offsets, the last sector, and past the end.
  std::uint8_t sector[512];
  if (source->size >= sizeof sector) {
    for (std::uint64_t i = 0; i < 32; ++i) {
      const std::uint64_t at = (source->size - sizeof sector) / 31 * i;
      blockRead(*source, at, sector, sizeof sector);
    }
  }
  require(!blockRead(*source, source->size, sector, 1), "a read past the end of the disk");
  require(!blockRead(*source, UINT64_MAX - 10, sector, 20), "a read whose end wraps");
  require(!blockWrite(*source, 0, sector, sizeof sector) && errno == EROFS, "a write to a container");

  if (source->size >= sizeof sector && blockRead(*source, 0, sector, sizeof sector) && fatHoldsPartitionTable(sector)) {
    const std::uint64_t sectors = source->size / 512;
    std::uint8_t mbr[512];
    std::memcpy(mbr, sector, sizeof mbr);
    const FatSectorReader reader = [&](std::uint64_t at, std::uint8_t* out) {
      return at < sectors && blockRead(*source, at * 512, out, 512);
    };
    const std::vector<FatPartition> parts = fatListPartitions(mbr, sectors, reader);
    require(parts.size() <= 4 + kFatMaxLogicalPartitions, "more partitions than the table can give");
  }
  FatVolume vol;
  if (fatMount(vol, source->fd, blockFatIo(*source), false, 0, &error)) {
    require(vol.base + vol.limit <= source->size, "a volume larger than its disk");
    std::size_t files = 0;
    walk(vol, {}, files);
    FatFile f;
    require(fatCreateFile(vol, fatSplitPath("NEW.TXT"), 0, f) != 0, "a file created on a read-only disk");
  }
  return 0;
}
