#include "fat_volume.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "dos.h"
#include "fat_partitions.h"
#include "fat_table.h"
#include "host_calls.h"

namespace {

// Assembles the value byte by byte, so `p` needs no alignment and the host's byte order does not
// matter.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened to unsigned before its shift, because a set bit 7 would otherwise land
// in the sign bit of an int.
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// v & (v - 1) clears the lowest set bit, so nothing is left of 512 (512 & 511 = 0) but 512 is left
// of 768. Zero would pass that test and is excluded first.
bool isPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Returns false in every case, so a caller can set the message and leave in one statement; `error`
// may be null.
bool fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// A boot sector as a FAT volume begins: a jump, then a sector size that is a
// power of two from 128 to 4096 bytes.
bool looksLikeBootSector(const std::uint8_t* s) {
  const bool jump = s[0] == 0xEB || s[0] == 0xE9;
  const std::uint16_t bytes = le16(s + 11);
  return jump && isPowerOfTwo(bytes) && bytes >= 128 && bytes <= 4096;
}

// The same test that the layer's sector rules make for a partition table.
bool holdsPartitionTable(const std::uint8_t* s) {
  if (s[510] != 0x55 || s[511] != 0xAA) return false;
  // A FAT boot sector can end in 55 AA too, and its bytes at 446 are then boot code, not partition
  // entries.
  if ((s[0] == 0xEB || s[0] == 0xE9) && le16(s + 11) == 512) return false;
  // The first entry decides: a status of 00h or 80h, a type other than 0 and a start sector above
  // 0.
  const std::uint8_t* e = s + 446;
  return (e[0] == 0x00 || e[0] == 0x80) && e[4] != 0 && le32(e + 8) > 0;
}

// Geometry of the floppies whose boot sector has no parameter block, by
// media byte (and, where two sizes share one, by the size of the image).
struct MediaGeometry {
  std::uint8_t media;
  // Size of the whole floppy in 512-byte sectors: 320 * 512 = 163840 bytes, which is 160 KB.
  std::uint32_t sectors;
  std::uint8_t sectorsPerCluster;
  std::uint8_t sectorsPerFat;
  std::uint16_t rootEntries;
  std::uint8_t sectorsPerTrack;
  std::uint8_t heads;
};
// Rows that share a media byte stand smallest first, since geometryOfMedia falls back to the first
// of them when the image is shorter than both.
constexpr std::array<MediaGeometry, 8> kMediaGeometry{{
    {0xFE, 320, 1, 1, 64, 8, 1},     // 160 KB
    {0xFC, 360, 1, 2, 64, 9, 1},     // 180 KB
    {0xFF, 640, 2, 1, 112, 8, 2},    // 320 KB
    {0xFD, 720, 2, 2, 112, 9, 2},    // 360 KB
    {0xF9, 1440, 2, 3, 112, 9, 2},   // 720 KB
    {0xF9, 2400, 1, 7, 224, 15, 2},  // 1.2 MB
    {0xF0, 2880, 1, 9, 224, 18, 2},  // 1.44 MB
    {0xF0, 5760, 2, 9, 240, 36, 2},  // 2.88 MB
}};

// Picks the largest listed size that fits the image. For media F9h, 2400 sectors first select the
// 1440 row and then the 2400 row, while 2000 sectors stay with 1440. Returns null for a media byte
// that is not in the table.
const MediaGeometry* geometryOfMedia(std::uint8_t media, std::uint64_t imageSectors) {
  const MediaGeometry* best = nullptr;
  for (const MediaGeometry& g : kMediaGeometry) {
    if (g.media != media) continue;
    // The smallest size the image can hold; a longer image holds it too.
    if (best == nullptr || (g.sectors <= imageSectors && (best->sectors > imageSectors || g.sectors > best->sectors)))
      best = &g;
  }
  return best;
}

// Widens the seconds before multiplying, so the product is computed in 64 bits.
std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Reads the parameter block into `vol`; false with a message when it cannot
// describe a FAT volume.
bool readParameters(FatVolume& vol, const std::uint8_t* boot, std::string* error) {
  if (looksLikeBootSector(boot) || (vol.base == 0 && le16(boot + 11) == 512 && boot[13] != 0 && boot[16] != 0)) {
    const std::uint16_t bytes = le16(boot + 11);
    if (bytes != kFatSectorSize)
      return fail(error,
                  "The image has sectors of " + std::to_string(bytes) + " bytes; only 512-byte sectors are supported.");
    vol.sectorsPerCluster = boot[13];
    vol.reservedSectors = le16(boot + 14);
    vol.fatCount = boot[16];
    vol.rootEntries = le16(boot + 17);
    const std::uint16_t total16 = le16(boot + 19);
    vol.totalSectors = total16 != 0 ? total16 : le32(boot + 32);
    vol.media = boot[21];
    vol.sectorsPerFat = le16(boot + 22);
    vol.sectorsPerTrack = le16(boot + 24);
    vol.heads = le16(boot + 26);
    if (vol.sectorsPerFat == 0) {  // the FAT32 form of the block
      vol.fat32Form = true;
      vol.sectorsPerFat = le32(boot + 36);
      const std::uint16_t flags = le16(boot + 40);
      vol.mirrored = (flags & 0x80) == 0;
      vol.activeFat = vol.mirrored ? 0 : (flags & 0x0F);
      vol.rootCluster = le32(boot + 44);
      vol.fsInfoSector = le16(boot + 48);
    }
    return true;
  }
  // No parameter block: the first byte of the FAT is the media byte.
  if (vol.base != 0) return fail(error, "The partition holds no FAT file system.");
  std::uint8_t fat0[3] = {};
  // An image cut short after its first sector has no FAT to read (and no
  // read goes past the image's end).
  if (vol.imageSize < kFatSectorSize + sizeof fat0 ||
      !fatReadFully(*vol.io, vol.fd, fat0, sizeof fat0, kFatSectorSize) || fat0[1] != 0xFF || fat0[2] != 0xFF)
    return fail(error, "The image holds no FAT file system.");
  const MediaGeometry* g = geometryOfMedia(fat0[0], vol.imageSize / kFatSectorSize);
  if (g == nullptr) return fail(error, "The image holds no FAT file system.");
  vol.fromMediaByte = true;
  vol.sectorsPerCluster = g->sectorsPerCluster;
  vol.reservedSectors = 1;
  vol.fatCount = 2;
  vol.rootEntries = g->rootEntries;
  vol.totalSectors = g->sectors;
  vol.media = g->media;
  vol.sectorsPerFat = g->sectorsPerFat;
  vol.sectorsPerTrack = g->sectorsPerTrack;
  vol.heads = g->heads;
  return true;
}

// Checks the parameters and works out the layout and the FAT type.
bool layOut(FatVolume& vol, std::string* error) {
  const std::string damaged = "The image's parameter block is damaged.";
  if (!isPowerOfTwo(vol.sectorsPerCluster) || vol.sectorsPerCluster > 128 || vol.reservedSectors == 0 ||
      vol.fatCount == 0 || vol.fatCount > 16 || vol.sectorsPerFat == 0 || vol.totalSectors == 0)
    return fail(error, damaged);
  // A root of part of a sector: this layer would round the root up to
  // whole sectors, other tools (mtools, the kernel, fsck.fat) disagree on
  // where the data area then begins, so every file would be read from a
  // different place than the one they wrote it to.
  if (vol.rootEntries * 32 % kFatSectorSize != 0)
    return fail(error, "The image's parameter block is damaged: its " + std::to_string(vol.rootEntries) +
                           " root directory entries do not fill whole sectors.");
  vol.clusterBytes = vol.sectorsPerCluster * kFatSectorSize;
  const std::uint64_t rootSectors =
      (static_cast<std::uint64_t>(vol.rootEntries) * 32 + kFatSectorSize - 1) / kFatSectorSize;
  const std::uint64_t fatEnd = vol.reservedSectors + static_cast<std::uint64_t>(vol.fatCount) * vol.sectorsPerFat;
  const std::uint64_t dataStart = fatEnd + rootSectors;
  if (dataStart >= vol.totalSectors) return fail(error, damaged);
  const std::uint64_t clusters = (vol.totalSectors - dataStart) / vol.sectorsPerCluster;
  if (clusters == 0 || clusters > 0x0FFFFFF5) return fail(error, damaged);
  vol.clusterCount = static_cast<std::uint32_t>(clusters);
  vol.type = clusters <= kFat12MaxClusters   ? FatType::kFat12
             : clusters <= kFat16MaxClusters ? FatType::kFat16
                                             : FatType::kFat32;
  // The FAT32 form of the block on a FAT12 or FAT16 cluster count: other
  // tools take the form for the type, this layer the count, as DOS does.
  if (vol.fat32Form != (vol.type == FatType::kFat32)) return fail(error, damaged);
  if (vol.type == FatType::kFat32) {
    if (vol.rootEntries != 0 || !fatIsDataCluster(vol, vol.rootCluster)) return fail(error, damaged);
    if (vol.fsInfoSector == 0 || vol.fsInfoSector == 0xFFFF || vol.fsInfoSector >= vol.reservedSectors)
      vol.fsInfoSector = 0;
  } else {
    if (vol.rootEntries == 0) return fail(error, damaged);
    vol.rootCluster = 0;
    vol.fsInfoSector = 0;
    vol.mirrored = true;
    vol.activeFat = 0;
  }
  if (vol.activeFat >= vol.fatCount) return fail(error, damaged);
  const std::uint64_t entries = static_cast<std::uint64_t>(vol.clusterCount) + 2;
  const std::uint64_t needed = vol.type == FatType::kFat12   ? (entries * 3 + 1) / 2
                               : vol.type == FatType::kFat16 ? entries * 2
                                                             : entries * 4;
  if (needed > static_cast<std::uint64_t>(vol.sectorsPerFat) * kFatSectorSize) return fail(error, damaged);
  // The FAT and the fixed root must be in the image; data may be cut off
  // (its reads then fail).
  if ((vol.type == FatType::kFat32 ? fatEnd : dataStart) * kFatSectorSize > vol.limit)
    return fail(error, "The image is cut short: its file allocation table is incomplete.");
  vol.rootOffset = fatEnd * kFatSectorSize;
  vol.rootBytes = static_cast<std::uint32_t>(rootSectors * kFatSectorSize);
  vol.dataOffset = dataStart * kFatSectorSize;
  const std::size_t fatSectors = static_cast<std::size_t>((needed + kFatSectorSize - 1) / kFatSectorSize);
  vol.fat.assign(fatSectors * kFatSectorSize, 0);
  vol.fatDirty.assign(fatSectors, false);
  const std::uint64_t fatAt =
      (vol.reservedSectors + static_cast<std::uint64_t>(vol.activeFat) * vol.sectorsPerFat) * kFatSectorSize;
  if (fatReadBytes(vol, fatAt, vol.fat.data(), vol.fat.size()) != 0)
    return fail(error, "The image's file allocation table cannot be read.");
  vol.freeClusters = fatCountFree(vol);
  vol.nextFree = 2;
  vol.fsInfoValid = false;
  if (vol.fsInfoSector != 0) {
    std::uint8_t info[kFatSectorSize];
    if (fatReadBytes(vol, static_cast<std::uint64_t>(vol.fsInfoSector) * kFatSectorSize, info, sizeof info) == 0 &&
        le32(info) == 0x41615252 && le32(info + 484) == 0x61417272) {
      vol.fsInfoValid = true;
      const std::uint32_t hint = le32(info + 492);
      if (fatIsDataCluster(vol, hint)) vol.nextFree = hint;
    }
  }
  return true;
}

}  // namespace

bool fatIsFatPartitionType(std::uint8_t type) {
  switch (type) {
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0x11:
    case 0x14:
    case 0x16:
    case 0x1B:
    case 0x1C:
    case 0x1E: return true;
    default: return false;
  }
}

bool fatSplitImageTarget(const std::string& target, std::string& path, unsigned& partition) {
  path = target;
  partition = 0;
  const std::size_t colon = target.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= target.size() || colon + 4 < target.size()) return true;
  struct stat st {};
  if (hostStat(target.c_str(), &st) == 0) return true;  // a file of that very name
  const std::string digits = target.substr(colon + 1);
  // One character that is no digit was never a partition; more are a name.
  if (digits.find_first_not_of("0123456789") != std::string::npos) return digits.size() != 1;
  const unsigned number = static_cast<unsigned>(std::stoul(digits));
  if (number < 1 || number > kFatMaxPartitionNumber || digits[0] == '0') return false;
  path = target.substr(0, colon);
  partition = number;
  return true;
}

bool fatMount(FatVolume& vol, int fd, const FatIo& io, bool writable, unsigned partition, std::string* error,
              const FatCodePage& codePage) {
  FatVolume made;
  made.io = &io;
  made.fd = fd;
  made.writable = writable;
  made.codePage = codePage;
  made.partition = partition;
  if (!fatTakeStamp(made, made.stamp)) return fail(error, "The image cannot be read.");
  made.imageSize = made.stamp.size;
  std::uint8_t sector[kFatSectorSize];
  if (made.imageSize < kFatSectorSize || !fatReadFully(io, fd, sector, sizeof sector, 0))
    return fail(error, "The image is too small to hold a FAT file system.");
  std::uint64_t partitionEnd = made.imageSize;
  if (partition != 0 || (!looksLikeBootSector(sector) && holdsPartitionTable(sector))) {
    if (!holdsPartitionTable(sector)) return fail(error, "The image has no partition table.");
    const std::uint64_t imageSectors = made.imageSize / kFatSectorSize;
    const FatSectorReader reader = [&](std::uint64_t at, std::uint8_t* out) {
      return at < imageSectors && fatReadFully(io, fd, out, kFatSectorSize, static_cast<off_t>(at * kFatSectorSize));
    };
    const FatPartition* chosen = nullptr;
    const std::vector<FatPartition> partitions = fatListPartitions(sector, imageSectors, reader);
    for (const FatPartition& p : partitions) {
      if (partition == 0 ? !p.extended && fatIsFatPartitionType(p.type) : p.number == partition) {
        chosen = &p;
        break;
      }
    }
    if (chosen == nullptr || chosen->extended)
      return fail(error, partition == 0 ? std::string("The image has no FAT partition.")
                                        : "The image has no partition " + std::to_string(partition) + ".");
    made.partitionUsed = chosen->number;
    made.base = chosen->first * kFatSectorSize;
    partitionEnd = made.base + chosen->sectors * kFatSectorSize;
    if (made.base >= made.imageSize || !fatReadFully(io, fd, sector, sizeof sector, static_cast<off_t>(made.base)))
      return fail(error, "The image is cut short: its partition is missing.");
  }
  made.limit = std::min(made.imageSize, partitionEnd) - made.base;
  if (!readParameters(made, sector, error)) return false;
  made.limit = std::min<std::uint64_t>(made.limit, made.totalSectors * kFatSectorSize);
  if (!layOut(made, error)) return false;
  vol = std::move(made);
  return true;
}

bool fatTakeStamp(const FatVolume& vol, FatImageStamp& stamp) {
  struct stat st {};
  if (vol.io->fstat(vol.fd, &st) != 0) return false;
  // A block device's st_size does not give its capacity, so the kernel is asked for it. If that
  // fails the size stays 0, which fatMount reports as too small.
  stamp.size = S_ISBLK(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  if (S_ISBLK(st.st_mode)) {
    std::uint64_t bytes = 0;
    if (hostIoctl(vol.fd, BLKGETSIZE64, &bytes) == 0) stamp.size = bytes;
  }
  stamp.mtimeNs = nanoseconds(st.st_mtim);
  stamp.ctimeNs = nanoseconds(st.st_ctim);
  return true;
}

bool fatRefreshIfChanged(FatVolume& vol, bool* changed, std::string* error) {
  if (changed != nullptr) *changed = false;
  FatImageStamp now;
  if (!fatTakeStamp(vol, now)) return fail(error, "The image cannot be read.");
  // An empty `fat` marks a volume whose last remount failed, so the mount is tried again even if
  // the stamp is the same.
  if (now == vol.stamp && !vol.fat.empty()) return true;
  if (changed != nullptr) *changed = true;
  FatVolume fresh;
  if (!fatMount(fresh, vol.fd, *vol.io, vol.writable, vol.partition, error, vol.codePage)) {
    vol.fat.clear();  // unusable until the image is mended
    vol.directories.clear();
    vol.stamp = now;
    return false;
  }
  // A fresh mount starts both counters at 0; carrying them on from the old volume lets holders of
  // older values see the change.
  fresh.generation = vol.generation + 1;  // open files follow their chains again
  fresh.mountNumber = vol.mountNumber + 1;
  vol = std::move(fresh);
  return true;
}

std::uint16_t fatReadBytes(FatVolume& vol, std::uint64_t offset, void* buffer, std::size_t count) {
  // Testing `offset` first keeps limit - offset from wrapping, and no sum is formed that could
  // overflow. A read that ends exactly at the limit is allowed.
  if (offset > vol.limit || count > vol.limit - offset) return kDosErrReadFault;
  if (!fatReadFully(*vol.io, vol.fd, buffer, count, static_cast<off_t>(vol.base + offset))) return kDosErrReadFault;
  return 0;
}

namespace {

// True when [offset, offset + count) lies in part in a cluster that the
// chains of two entries reach.
bool touchesSharedCluster(const FatVolume& vol, std::uint64_t offset, std::size_t count) {
  if (vol.clusterOwners.empty() || count == 0 || offset + count <= vol.dataOffset) return false;
  const std::uint64_t from = std::max(offset, vol.dataOffset) - vol.dataOffset;
  const std::uint64_t last = (offset + count - 1 - vol.dataOffset) / vol.clusterBytes;
  for (std::uint64_t index = from / vol.clusterBytes; index <= last && index < vol.clusterCount; ++index)
    if (vol.clusterOwners[index + 2] > 1) return true;
  return false;
}

}  // namespace

std::uint16_t fatWriteBytes(FatVolume& vol, std::uint64_t offset, const void* buffer, std::size_t count) {
  if (!vol.writable) return kDosErrWriteProtect;
  if (offset > vol.limit || count > vol.limit - offset) return kDosErrWriteFault;
  if (touchesSharedCluster(vol, offset, count)) return kDosErrWriteProtect;
  const bool ok = fatWriteFully(*vol.io, vol.fd, buffer, count, static_cast<off_t>(vol.base + offset));
  fatTakeStamp(vol, vol.stamp);  // our own write is no change by another program
  return ok ? 0 : kDosErrWriteFault;
}

// Covers what has already been written; FAT changes still in memory need fatFlushTable first.
std::uint16_t fatSync(FatVolume& vol) {
  if (!vol.writable) return kDosErrWriteProtect;
  const bool ok = vol.io->fsync(vol.fd) == 0;
  fatTakeStamp(vol, vol.stamp);
  return ok ? 0 : kDosErrWriteFault;
}

std::uint16_t fatReadImageSectors(FatVolume& vol, std::uint64_t first, std::uint32_t count, void* buffer) {
  const std::uint64_t sectors = vol.imageSize / kFatSectorSize;
  if (first > sectors || count > sectors - first) return kDosErrSectorNotFound;
  const std::size_t bytes = static_cast<std::size_t>(count) * kFatSectorSize;
  if (!fatReadFully(*vol.io, vol.fd, buffer, bytes, static_cast<off_t>(first * kFatSectorSize)))
    return kDosErrReadFault;
  return 0;
}

std::uint16_t fatWriteImageSectors(FatVolume& vol, std::uint64_t first, std::uint32_t count, const void* buffer) {
  if (!vol.writable) return kDosErrWriteProtect;
  const std::uint64_t sectors = vol.imageSize / kFatSectorSize;
  if (first > sectors || count > sectors - first) return kDosErrSectorNotFound;
  const std::size_t bytes = static_cast<std::size_t>(count) * kFatSectorSize;
  // Pending FAT changes go out first: the remount below drops them from memory, and writing them
  // after the caller's sectors could overwrite those.
  if (std::uint16_t err = fatFlushTable(vol)) return err;
  if (!fatWriteFully(*vol.io, vol.fd, buffer, bytes, static_cast<off_t>(first * kFatSectorSize)) ||
      vol.io->fsync(vol.fd) != 0)
    return kDosErrWriteFault;
  // The sectors may hold a new parameter block or FAT: read it all again.
  vol.stamp = FatImageStamp{};
  // The cleared stamp no longer matches the image, which forces the remount. Its result does not
  // affect the return value, since the sectors are already written; if no FAT volume is found,
  // `fat` stays empty.
  fatRefreshIfChanged(vol);
  return 0;
}

namespace {

// The first line of a small text file (sysfs), or empty.
std::string firstLine(const std::string& path) {
  const int fd = hostOpen(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[4096];
  const ssize_t got = hostRead(fd, buffer, sizeof buffer);
  hostClose(fd);
  if (got <= 0) return {};
  std::string text(buffer, static_cast<std::size_t>(got));
  // Without a newline, find gives npos and substr returns the whole text.
  return text.substr(0, text.find('\n'));
}

// True when a loop device under `sysBlock` has the file as its backing file.
bool backsLoopDevice(const struct stat& image, const std::string& sysBlock) {
  const int fd = hostOpen(sysBlock.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = hostFdOpenDir(fd);
  if (dir == nullptr) {
    // The descriptor is closed here only because no directory stream took it over; otherwise
    // hostCloseDir ends its use.
    hostClose(fd);
    return false;
  }
  bool backs = false;
  while (const dirent* e = hostReadDir(dir)) {
    const std::string name = e->d_name;
    if (name.rfind("loop", 0) != 0) continue;
    // A loop device with no file attached yields an empty string here and is skipped.
    const std::string backing = firstLine(sysBlock + "/" + name + "/loop/backing_file");
    struct stat st {};
    // Compares device and inode rather than paths, so the image is recognised through a symbolic
    // or hard link as well.
    if (!backing.empty() && hostStat(backing.c_str(), &st) == 0 && st.st_dev == image.st_dev &&
        st.st_ino == image.st_ino) {
      backs = true;
      break;
    }
  }
  hostCloseDir(dir);
  return backs;
}

}  // namespace

std::uint16_t fatWriteRefusal(const std::string& imagePath, const std::string& sysBlock) {
  struct stat st {};
  if (hostStat(imagePath.c_str(), &st) != 0) return kDosErrWriteProtect;
  int flags = O_RDWR | O_CLOEXEC;
  if (S_ISBLK(st.st_mode)) flags |= O_EXCL;  // fails with EBUSY while it is mounted
  // The open is only a probe and is closed at once, so the answer holds for this moment and
  // reserves nothing.
  const int fd = hostOpen(imagePath.c_str(), flags);
  if (fd < 0) return kDosErrWriteProtect;
  hostClose(fd);
  if (S_ISREG(st.st_mode) && backsLoopDevice(st, sysBlock)) return kDosErrWriteProtect;
  return 0;
}
