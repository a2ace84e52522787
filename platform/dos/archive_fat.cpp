// Disk images inside archives (archive_fat.h). The volume code reaches its
// image through a FatIo record over a descriptor; here the record's
// procedures read the disk of the walk in progress on this thread (the
// descriptor is a placeholder): the entry's bytes in memory or in the
// temporary file, or the disk a container library reads from them.
#include "archive_fat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <memory>
#include <set>

#include "ansi.h"
#include "block_source.h"
#include "fat_directory.h"
#include "fat_files.h"
#include "fat_partitions.h"
#include "fat_volume.h"
#include "host_calls.h"

namespace {

constexpr int kPlaceholderFd = -2;
constexpr std::uint64_t kSector = kFatSectorSize;

// The disk under the walk: the entry's bytes, and the container library
// over them when they are a VHD, VMDK or QCOW2 file.
struct Disk {
  const ArchiveSource* source = nullptr;
  BlockSourcePtr container;
  std::uint64_t size = 0;  // bytes of the disk (a container's: its declared media size)
  // Bytes a container's disk may give in one probe, listing or unpacking:
  // a compressed container of a few megabytes can claim terabytes of
  // directory clusters. Past it every read fails and `overRead` says why.
  std::uint64_t readsLeft = kArchiveFatMaxDiskReads;
  bool overRead = false;
};
thread_local Disk* gDisk = nullptr;

// Makes `disk` the image of the volume procedures while it lives.
class DiskInUse {
 public:
  explicit DiskInUse(Disk& disk) : previous_(gDisk) { gDisk = &disk; }
  ~DiskInUse() { gDisk = previous_; }
  DiskInUse(const DiskInUse&) = delete;
  DiskInUse& operator=(const DiskInUse&) = delete;

 private:
  Disk* previous_;
};

// Up to `count` bytes of the entry's own bytes at `at`.
ssize_t sourceRead(const ArchiveSource& s, void* buffer, std::size_t count, std::uint64_t at) {
  if (at >= s.size) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, s.size - at));
  if (s.bytes != nullptr) {
    std::copy_n(s.bytes + at, n, static_cast<unsigned char*>(buffer));
    return static_cast<ssize_t>(n);
  }
  return hostPread(s.fd, buffer, n, static_cast<off_t>(s.offset + at));
}

ssize_t diskPread(int, void* buffer, std::size_t count, off_t offset) {
  Disk* d = gDisk;
  if (d == nullptr || offset < 0) {
    errno = EBADF;
    return -1;
  }
  const auto at = static_cast<std::uint64_t>(offset);
  if (d->container == nullptr) return sourceRead(*d->source, buffer, count, at);
  if (at >= d->size) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, d->size - at));
  if (n > d->readsLeft) {
    d->overRead = true;
    errno = EIO;
    return -1;
  }
  d->readsLeft -= n;
  if (!blockRead(*d->container, at, buffer, n)) {
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(n);
}

ssize_t diskPwrite(int, const void*, std::size_t, off_t) {
  errno = EROFS;
  return -1;
}

int diskFsync(int) { return 0; }

// A regular file of the disk's size whose times never change: the
// entry's bytes do not change while the level lives.
int diskFstat(int, struct stat* st) {
  if (gDisk == nullptr) {
    errno = EBADF;
    return -1;
  }
  *st = {};
  st->st_mode = S_IFREG | 0400;
  st->st_size = static_cast<off_t>(std::min<std::uint64_t>(gDisk->size, INT64_MAX));
  return 0;
}

const FatIo kDiskIo{diskPread, diskPwrite, diskFsync, diskFstat};

std::string overReadText() {
  std::string text = "its disk gives more than ";
  text += std::to_string(kArchiveFatMaxDiskReads >> 30);
  text += " GiB to be read: an archive bomb; what was read before is shown";
  return text;
}

// A sentence of the block source ("The image is a damaged ... disk (...).")
// as the part of a reason in parentheses.
std::string reasonText(std::string text) {
  if (text.rfind("The image is ", 0) == 0) text.erase(0, 13);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// Finds out whether the source is a container and opens it. False, with
// why, when its bytes name a container that cannot be read.
bool openDisk(const ArchiveSource& source, Disk& disk, std::string& why) {
  disk.source = &source;
  disk.size = source.size;
  std::uint8_t head[kSector] = {};
  std::uint8_t tail[kSector] = {};
  const ssize_t headSize = sourceRead(source, head, sizeof head, 0);
  const bool tailRead =
      source.size >= kSector && sourceRead(source, tail, sizeof tail, source.size - kSector) == kSector;
  BlockFormat format = BlockFormat::kRaw;
  std::string error;
  if (!blockSniff(head, headSize > 0 ? static_cast<std::size_t>(headSize) : 0, tail, tailRead ? kSector : 0, format,
                  &error)) {
    why = reasonText(error);
    return false;
  }
  if (format == BlockFormat::kRaw) return true;
  disk.container = blockOpenRange(format, source.bytes, source.fd, source.offset, source.size, &error);
  if (disk.container == nullptr) {
    why = reasonText(error);
    return false;
  }
  disk.size = disk.container->size;
  return true;
}

bool readSector(std::uint64_t offset, std::uint8_t* out) {
  return fatReadFully(kDiskIo, kPlaceholderFd, out, kSector, static_cast<off_t>(offset));
}

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Mounts the volume of `partition` (0: the one at the disk's start), whose
// boot sector lies at `base`. The volume holds its FAT in memory, so the
// FAT that the boot sector claims must fit kArchiveFatMaxTable: a
// container's size is only declared (a sparse disk of a terabyte takes a
// few bytes to make), and a gigabyte of zeros packs into a megabyte. A
// claim past the disk's end is refused by the volume code before it
// allocates (so a floppy of DOS 1, whose boot sector holds no parameters,
// is never refused here).
bool mountAt(FatVolume& vol, unsigned partition, std::uint64_t base, std::string* error) {
  if (gDisk != nullptr) {
    std::uint8_t boot[kSector] = {};
    if (!readSector(base, boot)) {
      if (error != nullptr) *error = "its boot sector cannot be read";
      return false;
    }
    const std::uint32_t short16 = static_cast<std::uint32_t>(boot[22] | boot[23] << 8);
    const std::uint64_t table = static_cast<std::uint64_t>(short16 != 0 ? short16 : le32(boot + 36)) * kSector;
    if (table > kArchiveFatMaxTable && table <= gDisk->size) {
      if (error != nullptr)
        *error = "its FAT of " + std::to_string(table) + " bytes passes the bound of " +
                 std::to_string(kArchiveFatMaxTable >> 20) + " MiB for a disk inside an archive";
      return false;
    }
  }
  return fatMount(vol, kPlaceholderFd, kDiskIo, false, partition, error, fatDefaultCodePage());
}

std::int64_t unixTimeOf(std::uint16_t date, std::uint16_t time) {
  if (date == 0) return 0;
  std::tm tm{};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return t == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(t);
}

// One entry of the walk: its listing form and where the volume finds it.
struct WalkEntry {
  ArchiveEntry entry;
  FatPath path;
  unsigned partition = 0;  // the volume that holds it (0: the one at the disk's start)
  std::uint64_t base = 0;  // that volume's boot sector
};

// Walks the volume from its root, directories before what follows them,
// within the bounds; every name begins with `prefix` (a partition's
// directory). `damage` says why the walk ended early. False when the root
// itself cannot be read.
bool walk(FatVolume& vol, const std::vector<std::string>& prefix, unsigned partition, std::uint64_t base,
          std::vector<WalkEntry>& out, std::string& damage) {
  struct Pending {
    std::uint32_t cluster;
    std::vector<std::string> dosNames;  // the directory's path as the volume names it
    std::vector<std::string> names;     // the same, as listing names
  };
  std::vector<Pending> stack{{0, {}, prefix}};
  std::set<std::uint32_t> walked{0};
  while (!stack.empty()) {
    const Pending dir = std::move(stack.back());
    stack.pop_back();
    const std::vector<FatDirEntry>* entries = nullptr;
    if (fatListDirectory(vol, dir.cluster, &entries) != 0 || entries == nullptr) {
      if (dir.dosNames.empty()) return false;
      WalkEntry bad;
      bad.entry.names = dir.names;
      bad.entry.directory = true;
      bad.entry.leftOut = "a directory that cannot be read";
      out.push_back(std::move(bad));
      continue;
    }
    for (const FatDirEntry& e : *entries) {
      if (e.label || e.name == "." || e.name == "..") continue;
      if (out.size() >= kArchiveMaxEntries) {
        damage = "more than " + std::to_string(kArchiveMaxEntries) + " entries: an archive bomb";
        return true;
      }
      WalkEntry w;
      w.partition = partition;
      w.base = base;
      w.entry.names = dir.names;
      w.entry.names.push_back(ansiToUtf8(e.name));
      w.entry.directory = (e.attributes & kDosAttrDirectory) != 0;
      w.entry.size = w.entry.directory ? 0 : e.size;
      w.entry.mtime = unixTimeOf(e.date, e.time);
      w.entry.readOnly = (e.attributes & kDosAttrReadOnly) != 0;
      w.path.dirs = dir.dosNames;
      w.path.name = e.name;
      if (e.name.empty()) {
        w.entry.names.back() = "?";
        w.entry.leftOut = "a name that DOS cannot open";
      } else if (w.entry.directory) {
        if (dir.dosNames.size() >= kArchiveFatMaxDepth) {
          w.entry.leftOut = "directories nested deeper than " + std::to_string(kArchiveFatMaxDepth) + " levels";
        } else if (e.cluster < 2 || !walked.insert(e.cluster).second) {
          w.entry.leftOut = "a damaged directory (no clusters of its own, or another directory's)";
        } else {
          std::vector<std::string> dosNames = dir.dosNames;
          dosNames.push_back(e.name);
          stack.push_back({e.cluster, std::move(dosNames), w.entry.names});
        }
      }
      out.push_back(std::move(w));
    }
  }
  return true;
}

const char* typeName(const FatVolume& vol) {
  return vol.type == FatType::kFat12 ? "FAT12" : vol.type == FatType::kFat16 ? "FAT16" : "FAT32";
}

// Sector 0 of the disk in progress, and its partitions when it holds a
// partition table.
struct Layout {
  std::uint8_t sector0[kSector] = {};
  bool partitioned = false;
  std::vector<FatPartition> partitions;
  std::string problem;  // why the chain of logical partitions ended early
};

bool readLayout(Layout& layout) {
  if (gDisk->size < kSector || !readSector(0, layout.sector0)) return false;
  layout.partitioned = fatHoldsPartitionTable(layout.sector0);
  if (layout.partitioned)
    layout.partitions = fatListPartitions(
        layout.sector0, gDisk->size / kSector,
        [](std::uint64_t sector, std::uint8_t* out) { return readSector(sector * kSector, out); }, &layout.problem);
  return true;
}

// Built by appending: GCC 12 takes "literal" + std::string for an
// overlapping copy.
std::string partitionDirectory(const FatPartition& p) {
  std::string name = "P";
  name += std::to_string(p.number);
  return name;
}

// The disk in progress as the level's entries: the volume at its start,
// or a directory per partition. `sectors` and `format` (when given) get
// its system sectors and what it is. False when it shows nothing: no FAT
// volume at its start, and (on a raw disk) none in its partitions.
bool listDisk(std::vector<WalkEntry>& out, std::string& damage, std::vector<ArchiveSystemSector>* sectors,
              std::string* format) {
  Layout layout;
  if (!readLayout(layout)) return false;
  const std::string container =
      gDisk->container != nullptr ? std::string(blockFormatName(gDisk->container->format)) + " " : std::string();
  ArchiveSystemSector first;
  std::copy_n(layout.sector0, kSector, first.bytes.begin());
  if (!layout.partitioned) {
    FatVolume vol;
    if (!mountAt(vol, 0, 0, nullptr)) return false;
    if (format != nullptr) *format = container + typeName(vol) + " image";
    if (sectors != nullptr) sectors->push_back(first);
    if (!walk(vol, {}, 0, 0, out, damage)) damage = "its root directory cannot be read";
    return true;
  }
  bool shown = false;
  first.partitionSector = true;
  if (sectors != nullptr) sectors->push_back(first);
  for (const FatPartition& p : layout.partitions) {
    if (p.extended) continue;  // its logical partitions follow in the list
    if (out.size() >= kArchiveMaxEntries) {
      damage = "more than " + std::to_string(kArchiveMaxEntries) + " entries: an archive bomb";
      break;
    }
    const std::string name = partitionDirectory(p);
    WalkEntry dir;
    dir.entry.names = {name};
    dir.entry.directory = true;
    dir.partition = p.number;
    dir.base = p.first * kSector;
    FatVolume vol;
    std::string why;
    if (!fatIsFatPartitionType(p.type)) {
      dir.entry.leftOut = "a partition of type " + fatPartitionTypeName(p.type) +
                          ", not a FAT file system: its files and boot sector are not searched";
    } else if (!mountAt(vol, p.number, dir.base, &why)) {
      dir.entry.leftOut = "a FAT partition that cannot be read as a drive: " + reasonText(why);
    }
    const bool mounted = dir.entry.leftOut.empty();
    const std::size_t at = out.size();
    out.push_back(std::move(dir));
    if (!mounted) continue;
    shown = true;
    if (sectors != nullptr) {
      ArchiveSystemSector boot;
      boot.directory = name;
      if (readSector(out[at].base, boot.bytes.data())) sectors->push_back(boot);
    }
    if (!walk(vol, {name}, p.number, out[at].base, out, damage))
      out[at].entry.leftOut = "a FAT partition whose root directory cannot be read";
    if (!damage.empty()) break;
  }
  // A raw file whose first sector merely looks like a partition table
  // stays a file; a container is a disk whatever it holds.
  if (!shown && gDisk->container == nullptr) return false;
  if (damage.empty() && !layout.problem.empty()) damage = layout.problem;
  if (format != nullptr) *format = container + "partitioned disk";
  return true;
}

}  // namespace

ArchiveDiskKind archiveFatProbe(const ArchiveSource& source, std::string& why) {
  Disk disk;
  if (!openDisk(source, disk, why)) return ArchiveDiskKind::kDamaged;
  const DiskInUse use(disk);
  Layout layout;
  const bool container = disk.container != nullptr;
  const char* name = container ? blockFormatName(disk.container->format) : "";
  if (!readLayout(layout)) {
    why = std::string("a ") + name + " disk whose first sector cannot be read";
    return container ? ArchiveDiskKind::kDamaged : ArchiveDiskKind::kNone;
  }
  if (!layout.partitioned) {
    FatVolume vol;
    std::string error;
    if (mountAt(vol, 0, 0, &error)) return ArchiveDiskKind::kDisk;
    if (disk.overRead) error = overReadText();
    // Why the volume at its start was refused, unless it was only not there.
    const std::string refused = reasonText(error);
    why = std::string("a ") + name + " disk that holds no FAT file system the layer reads, nor a partition table";
    if (refused.find("no FAT file system") == std::string::npos) why += " (" + refused + ")";
    return container ? ArchiveDiskKind::kDamaged : ArchiveDiskKind::kNone;
  }
  if (container) return ArchiveDiskKind::kDisk;
  for (const FatPartition& p : layout.partitions) {
    FatVolume vol;
    if (!p.extended && fatIsFatPartitionType(p.type) && mountAt(vol, p.number, p.first * kSector, nullptr))
      return ArchiveDiskKind::kDisk;
  }
  return ArchiveDiskKind::kNone;
}

bool archiveFatList(const ArchiveSource& source, ArchiveListing& out) {
  Disk disk;
  std::string why;
  if (!openDisk(source, disk, why)) return false;
  const DiskInUse use(disk);
  out = ArchiveListing{};
  std::vector<WalkEntry> walked;
  if (!listDisk(walked, out.damage, &out.sectors, &out.format)) return false;
  if (disk.overRead) out.damage = overReadText();
  for (WalkEntry& w : walked) out.entries.push_back(std::move(w.entry));
  return true;
}

void archiveFatExtract(const ArchiveSource& source, const std::function<bool(std::size_t)>& wanted,
                       const std::function<bool(std::size_t, const void*, std::size_t)>& sink,
                       const std::function<void(std::size_t, const std::string&)>& failed) {
  Disk disk;
  std::string why;
  if (!openDisk(source, disk, why)) return;
  const DiskInUse use(disk);
  std::vector<WalkEntry> walked;
  std::string damage;
  if (!listDisk(walked, damage, nullptr, nullptr)) return;
  std::vector<unsigned char> buffer(64 * 1024);
  // The walk gives each volume's entries together: one mount at a time.
  std::unique_ptr<FatVolume> vol;
  unsigned mounted = UINT_MAX;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    const WalkEntry& w = walked[i];
    if (w.entry.directory || !w.entry.leftOut.empty() || !wanted(i)) continue;
    if (vol == nullptr || w.partition != mounted) {
      vol = std::make_unique<FatVolume>();
      mounted = w.partition;
      if (!mountAt(*vol, w.partition, w.base, nullptr)) vol.reset();
    }
    FatFile file;
    if (vol == nullptr || fatOpenFile(*vol, w.path, kDosOpenRead, file) != 0) {
      failed(i, "damaged: the image's directory entry cannot be opened");
      continue;
    }
    bool ok = true;
    while (ok) {
      std::uint32_t got = 0;
      if (fatReadFile(*vol, file, buffer.data(), static_cast<std::uint32_t>(buffer.size()), got) != 0) {
        failed(i, "damaged: its clusters cannot be read from the image");
        ok = false;
      } else if (got == 0) {
        break;
      } else if (!sink(i, buffer.data(), got)) {
        failed(i, "its bytes cannot be kept (no room for a temporary file)");
        ok = false;
      }
    }
    fatCloseFile(*vol, file);
    if (ok) sink(i, nullptr, 0);
  }
}
