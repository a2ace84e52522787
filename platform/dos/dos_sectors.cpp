// Sector services: the generic IOCTL read and write track (440Dh, minor
// codes 61h and 41h) and the absolute disk read and write (INT 25h/26h in
// both forms). A drive with a sector source (dosdevices/x::) reads and
// writes its sectors; any other drive shows one boot sector built from its
// size and refuses writes as write-protected.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "block_source.h"
#include "dos_internal.h"
#include "fat_partitions.h"
#include "host_calls.h"

namespace {

using Sector = std::array<std::uint8_t, kDosSectorSize>;

// INT 25h/26h errors: AH the BIOS code, AL the device error code.
constexpr std::uint16_t kAbsWriteProtect = 0x0300 | kDevErrWriteProtect;
constexpr std::uint16_t kAbsUnknownUnit = 0x0200 | kDevErrUnknownUnit;
constexpr std::uint16_t kAbsNotReady = 0x8000 | kDevErrNotReady;
constexpr std::uint16_t kAbsTooLargeForClassic = 0x0200 | kDevErrUnknownMedia;
constexpr std::uint16_t kAbsSectorNotFound = 0x0400 | kDevErrSectorNotFound;
constexpr std::uint16_t kAbsWriteFault = 0x2000 | kDevErrWriteFault;
constexpr std::uint16_t kAbsReadFault = 0x2000 | kDevErrReadFault;
constexpr std::uint16_t kAbsGeneral = 0x2000 | kDevErrGeneral;

// These stand in until a boot sector gives usable values. builtBootSector writes the same two
// numbers into its parameter block, so a drive without a source describes itself with the geometry
// that trackSector applies to it.
constexpr std::uint16_t kDefaultHeads = 255;
constexpr std::uint16_t kDefaultSectorsPerTrack = 63;

// On-disk fields are little-endian and may sit at odd offsets, so the four helpers go byte by byte
// instead of casting the pointer. Bytes 34 12 give 0x1234.
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// What a sector operation needs to know of a drive.
struct SectorDrive {
  bool hasSource = false;
  std::string source;
  // For a drive without a source this equals logicalSectors, so the physical and logical views of
  // such a drive are the same.
  std::uint64_t sourceSectors = 0;   // the whole source (partition sector = 0)
  // Counted from the start of the source; stays 0 when sector 0 holds no partition table.
  std::uint64_t logicalStart = 0;    // the boot sector
  std::uint64_t logicalSectors = 0;  // size of the logical drive
  std::uint16_t heads = kDefaultHeads;
  std::uint16_t sectorsPerTrack = kDefaultSectorsPerTrack;
  bool readOnly = false;  // an image that may not be written
};

enum class Failure { none, unknownUnit, notReady, readFault, writeFault, writeProtect, sectorNotFound };

// Needs both a jump opcode and the expected sector size at offset 11. A partition sector can begin
// with a jump too, so the opcode alone would not tell them apart.
bool looksLikeBootSector(const std::uint8_t* s) {
  const bool jump = s[0] == 0xEB || s[0] == 0xE9;
  return jump && get16(s + 11) == kDosSectorSize;
}

// A boot sector may end in 55 AA as well, so one that looks like a boot sector is ruled out before
// the table is considered. The decision rests on the first entry: status 00 or 80, a type other
// than 0, and a start above sector 0, since sector 0 is the table itself.
bool hasPartitionTable(const std::uint8_t* s) {
  if (s[510] != 0x55 || s[511] != 0xAA || looksLikeBootSector(s)) return false;
  const std::uint8_t* entry = s + 0x1BE;
  return (entry[0] == 0x00 || entry[0] == 0x80) && entry[4] != 0 && get32(entry + 8) > 0;
}

bool readAt(BlockSource& source, std::uint64_t sector, std::uint8_t* out, std::size_t count) {
  return blockRead(source, sector * kDosSectorSize, out, count * kDosSectorSize);
}

// Success includes the sync: data that was accepted but could not be flushed is reported to the
// caller as a write fault.
bool writeAt(BlockSource& source, std::uint64_t sector, const std::uint8_t* data, std::size_t count) {
  return blockWrite(source, sector * kDosSectorSize, data, count * kDosSectorSize) && blockSync(source);
}

// Gathers size, start and geometry afresh for each operation. `drive` counts from 0 for A:. On
// unknownUnit `out` is left as it was, and on a later failure it may be half filled, so callers
// use it only after Failure::none.
Failure describe(std::uint8_t drive, SectorDrive& out) {
  if (!dosDriveExists(drive)) return Failure::unknownUnit;
  const DosDrive& d = dosState().drives[drive];
  out = SectorDrive{};
  if (d.sectorSource.empty()) {
    std::uint64_t total = 0;
    if (!dosDriveDiskSectors(drive, &total, nullptr)) return Failure::notReady;
    // The boot sector's large size field has 32 bits. Without the cap, a drive of 0x100000005
    // sectors would be written there as 5.
    out.logicalSectors = out.sourceSectors = std::min<std::uint64_t>(total, 0xFFFFFFFFu);
    return Failure::none;
  }
  out.hasSource = true;
  out.source = d.sectorSource;
  out.readOnly = d.sectorsReadOnly;
  const BlockSourcePtr file = blockOpen(d.sectorSource, false, nullptr);
  if (file == nullptr) return Failure::notReady;
  // Rounds down, so a trailing piece shorter than a sector is not addressable.
  out.sourceSectors = file->size / kDosSectorSize;
  Sector first{};
  if (out.sourceSectors == 0 || !readAt(*file, 0, first.data(), 1)) return Failure::readFault;
  out.logicalSectors = out.sourceSectors;
  // Sector 0 is the boot sector of an unpartitioned source; with a partition table it is replaced
  // below by the first sector of the chosen partition.
  Sector boot = first;
  if (hasPartitionTable(first.data())) {
    // The first partition, or the one an image drive's file system is in
    // (a primary or a logical one).
    const unsigned used = d.partitionUsed >= 1 ? d.partitionUsed : 1;
    // Logical partitions are found by following sector numbers stored on the disk. The bound makes
    // a number past the end of the source a failed read.
    const FatSectorReader reader = [&](std::uint64_t at, std::uint8_t* sector) {
      return at < out.sourceSectors && readAt(*file, at, sector, 1);
    };
    // Points into `partitions`, so it is valid only while that vector lives and is unchanged.
    const FatPartition* entry = nullptr;
    const std::vector<FatPartition> partitions = fatListPartitions(first.data(), out.sourceSectors, reader);
    for (const FatPartition& p : partitions) {
      if (p.number == used) entry = &p;
    }
    if (entry == nullptr) return Failure::sectorNotFound;
    out.logicalStart = entry->first;
    // Must come before the subtraction below, which would wrap around for a start beyond the end.
    if (out.logicalStart >= out.sourceSectors) return Failure::sectorNotFound;
    const std::uint64_t length = entry->sectors;
    const std::uint64_t room = out.sourceSectors - out.logicalStart;
    // The table may claim more than the source holds. With 1000 sectors in the source, a start of
    // 63 and a length of 2000, room is 937 and the drive gets 937 sectors. This keeps logicalStart
    // + logicalSectors within sourceSectors, which the logical reads and writes rely on.
    out.logicalSectors = length == 0 ? room : std::min(length, room);
    if (!readAt(*file, out.logicalStart, boot.data(), 1)) return Failure::readFault;
  }
  // A source without a recognisable boot sector, such as an unformatted one, is no failure: it
  // keeps the default geometry and can still be read and written by sector. Values out of range
  // are passed over as a pair, because zero heads or zero sectors per track would make ioctlTrack
  // refuse every block.
  if (looksLikeBootSector(boot.data())) {
    const std::uint16_t perTrack = get16(boot.data() + 24);
    const std::uint16_t heads = get16(boot.data() + 26);
    if (perTrack >= 1 && perTrack <= 63 && heads >= 1 && heads <= 255) {
      out.sectorsPerTrack = perTrack;
      out.heads = heads;
    }
  }
  return Failure::none;
}

// The boot sector of a drive without system sectors: a FAT16 BIOS
// parameter block for the drive's size, and the same bytes every time.
Sector builtBootSector(std::uint64_t totalSectors) {
  Sector s{};
  // The displacement 0x3C counts from the end of the two-byte jump: 2 + 60 = 62, the offset where
  // the boot code is copied below. Moving that code means changing this byte.
  static constexpr std::uint8_t kJump[] = {0xEB, 0x3C, 0x90};
  std::memcpy(s.data(), kJump, sizeof kJump);
  std::memcpy(s.data() + 3, "ZEKWIN  ", 8);
  put16(s.data() + 11, kDosSectorSize);
  const std::uint16_t perCluster = dosSectorsPerCluster(totalSectors);
  s[13] = static_cast<std::uint8_t>(perCluster);
  put16(s.data() + 14, 1);    // reserved sectors
  s[16] = 2;                  // FATs
  put16(s.data() + 17, 512);  // root directory entries
  // The size goes into one of two fields and the other stays 0: 65535 sectors are stored here,
  // while 65536 leave 0 here and go into the 32-bit field at offset 32.
  put16(s.data() + 19, totalSectors <= 0xFFFF ? static_cast<std::uint16_t>(totalSectors) : 0);
  s[21] = 0xF8;  // fixed disk
  const std::uint64_t clusters = totalSectors / perCluster;
  // Sectors per FAT: two bytes per cluster plus two reserved entries, with 1 added to cover the
  // remainder. At 512 bytes a sector, 65000 clusters need 130004 bytes, which gives 253 + 1 = 254.
  // The cap keeps the cast to 16 bits from wrapping.
  put16(s.data() + 22,
        static_cast<std::uint16_t>(std::min<std::uint64_t>((clusters + 2) * 2 / kDosSectorSize + 1, 0xFFFF)));
  put16(s.data() + 24, kDefaultSectorsPerTrack);
  put16(s.data() + 26, kDefaultHeads);
  put32(s.data() + 28, 0);  // hidden sectors
  put32(s.data() + 32, totalSectors > 0xFFFF ? static_cast<std::uint32_t>(totalSectors) : 0);
  s[36] = 0x80;  // drive number
  s[38] = 0x29;  // extended boot signature
  // The serial is an FNV-1a hash of the size's eight bytes, lowest first. It stays the same from
  // call to call, and two drives of equal size share it.
  std::uint32_t serial = 2166136261u;
  for (int i = 0; i < 8; ++i) serial = (serial ^ static_cast<std::uint8_t>(totalSectors >> (8 * i))) * 16777619u;
  put32(s.data() + 39, serial);
  std::memcpy(s.data() + 43, "NO NAME    ", 11);
  std::memcpy(s.data() + 54, "FAT16   ", 8);
  // Boot code: halt. A message for whoever looks at the bytes.
  static constexpr std::uint8_t kHalt[] = {0xFA, 0xF4, 0xEB, 0xFD};
  std::memcpy(s.data() + 62, kHalt, sizeof kHalt);
  static constexpr char kText[] = "This drive has no system sectors.";
  std::memcpy(s.data() + 66, kText, sizeof kText - 1);
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// Reads `count` sectors from `first` on; physical: sector 0 is the
// partition sector, otherwise logical: sector 0 is the boot sector.
Failure readSectors(const SectorDrive& d, bool physical, std::uint64_t first, std::size_t count, std::uint8_t* out) {
  const std::uint64_t limit = physical ? d.sourceSectors : d.logicalSectors;
  // Compares with the room left instead of adding first and count, a sum that could wrap. With a
  // limit of 1000 and first 998, a count of 2 passes and 3 is refused. A request is refused whole,
  // never shortened.
  if (first > limit || count > limit - first) return Failure::sectorNotFound;
  if (!d.hasSource) {
    // Every sector reads as zeros, and the built boot sector is then laid over sector 0 if the
    // request begins there.
    std::memset(out, 0, count * kDosSectorSize);
    if (first == 0 && count > 0) {
      const Sector boot = builtBootSector(d.logicalSectors);
      std::memcpy(out, boot.data(), boot.size());
    }
    return Failure::none;
  }
  const BlockSourcePtr file = blockOpen(d.source, false, nullptr);
  if (file == nullptr) return Failure::notReady;
  // The range was checked relative to the chosen view, so the partition's start is added only now.
  return readAt(*file, (physical ? 0 : d.logicalStart) + first, out, count) ? Failure::none : Failure::readFault;
}

Failure writeSectors(const SectorDrive& d, bool physical, std::uint64_t first, std::size_t count,
                     const std::uint8_t* data) {
  // Tested before the range, so a write beyond the end of a protected drive still reports write
  // protection.
  if (!d.hasSource || d.readOnly) return Failure::writeProtect;
  const std::uint64_t limit = physical ? d.sourceSectors : d.logicalSectors;
  if (first > limit || count > limit - first) return Failure::sectorNotFound;
  const BlockSourcePtr file = blockOpen(d.source, true, nullptr);
  // errno has to be read straight after blockOpen, before another call can change it. A refusal
  // for lack of permission or a read-only file system counts as write protection, other causes as
  // a drive that is not ready.
  if (file == nullptr)
    return errno == EACCES || errno == EROFS || errno == EPERM ? Failure::writeProtect : Failure::notReady;
  return writeAt(*file, (physical ? 0 : d.logicalStart) + first, data, count) ? Failure::none : Failure::writeFault;
}

std::uint16_t dosErrorOf(Failure failure) {
  switch (failure) {
    case Failure::unknownUnit: return kDosErrInvalidDrive;
    case Failure::notReady: return kDosErrNotReady;
    case Failure::readFault: return kDosErrReadFault;
    case Failure::writeFault: return kDosErrWriteFault;
    case Failure::writeProtect: return kDosErrWriteProtect;
    case Failure::sectorNotFound: return kDosErrSectorNotFound;
    case Failure::none: break;
  }
  return 0;
}

// The INT 25h/26h counterpart of dosErrorOf. The two differ for Failure::none, which gives a
// general error here and 0 there; callers test for none before asking either.
std::uint16_t deviceErrorOf(Failure failure) {
  switch (failure) {
    case Failure::unknownUnit: return kAbsUnknownUnit;
    case Failure::notReady: return kAbsNotReady;
    case Failure::readFault: return kAbsReadFault;
    case Failure::writeFault: return kAbsWriteFault;
    case Failure::writeProtect: return kAbsWriteProtect;
    case Failure::sectorNotFound: return kAbsSectorNotFound;
    case Failure::none: break;
  }
  return kAbsGeneral;
}

// Track block to a sector of the source, with the drive's geometry.
std::uint64_t trackSector(const SectorDrive& d, const DosTrackBlock& block) {
  // Cylinder, head and sector all count from 0 here. With 255 heads and 63 sectors per track,
  // cylinder 1, head 2, sector 5 is (1 * 255 + 2) * 63 + 5 = 16196. The cast comes first so that
  // the product is formed in 64 bits.
  return (static_cast<std::uint64_t>(block.cylinder) * d.heads + block.head) * d.sectorsPerTrack + block.firstSector;
}

DosResult ioctlTrack(std::uint8_t driveNumber, const DosTrackBlock* block, bool write) {
  if (block == nullptr || block->buffer == nullptr) return dosFail(kDosErrInvalidFunction);
  // The IOCTL numbers drives from 1 for A:, with 0 for the current drive, while describe counts
  // from 0.
  const std::uint8_t drive = driveNumber == 0 ? dosState().currentDrive : static_cast<std::uint8_t>(driveNumber - 1);
  SectorDrive d;
  if (const Failure f = describe(drive, d); f != Failure::none) return dosFail(dosErrorOf(f));
  // A head or sector beyond the geometry would otherwise spill into a later track and reach a
  // wrong but existing sector. The cylinder and the count are left to the range check in
  // readSectors and writeSectors, so a transfer may run on past the end of its track.
  if (block->head >= d.heads || block->firstSector >= d.sectorsPerTrack) return dosFail(kDosErrSectorNotFound);
  const std::uint64_t first = trackSector(d, *block);
  const Failure f =
      write ? writeSectors(d, true, first, block->sectorCount, static_cast<const std::uint8_t*>(block->buffer))
            : readSectors(d, true, first, block->sectorCount, static_cast<std::uint8_t*>(block->buffer));
  return f == Failure::none ? dosOk() : dosFail(dosErrorOf(f));
}

// Serves both directions, hence the const buffer. A read casts the const away and fills it, so
// read callers must pass writable memory with room for `count` sectors. Sector numbers are
// relative to the boot sector, unlike those of ioctlTrack.
DosResult absolute(std::uint8_t drive, bool classic, std::uint64_t first, std::size_t count, const void* buffer,
                   bool write) {
  if (buffer == nullptr) return dosFail(kAbsGeneral);
  SectorDrive d;
  if (const Failure f = describe(drive, d); f != Failure::none) return dosFail(deviceErrorOf(f));
  // DOS 4 and later refuse the classic form on a drive it cannot address.
  if (classic && d.logicalSectors > 0xFFFF) return dosFail(kAbsTooLargeForClassic);
  const Failure f = write ? writeSectors(d, false, first, count, static_cast<const std::uint8_t*>(buffer))
                          : readSectors(d, false, first, count, static_cast<std::uint8_t*>(const_cast<void*>(buffer)));
  return f == Failure::none ? dosOk() : dosFail(deviceErrorOf(f));
}

}  // namespace

// Gives the size of the logical drive, not of the whole source. `sectors` must not be null and is
// written only on success.
bool dosSectorSourceSectors(std::uint8_t drive, std::uint64_t* sectors) {
  if (!dosDriveExists(drive) || dosState().drives[drive].sectorSource.empty()) return false;
  SectorDrive d;
  if (describe(drive, d) != Failure::none) return false;
  *sectors = d.logicalSectors;
  return true;
}

namespace {

void traceTrack(const char* call, std::uint8_t drive, const DosTrackBlock* block, DosResult r) {
  if (block == nullptr) {
    dosTraceCall(call, r, "drive %u", drive);
    return;
  }
  dosTraceCall(call, r, "drive %u head %u cylinder %u sector %u count %u", drive, block->head, block->cylinder,
               block->firstSector, block->sectorCount);
}

void traceAbsolute(const char* call, std::uint8_t drive, std::uint32_t sector, std::uint16_t count, DosResult r) {
  // The mask keeps the character printable for an invalid drive number: 2 shows as C, and the
  // highest result is 'A' + 31.
  dosTraceCall(call, r, "%c: sector %lu count %u", static_cast<char>('A' + (drive & 0x1F)),
               static_cast<unsigned long>(sector), count);
}

}  // namespace

DosResult dosIoctlReadTrack(std::uint8_t drive, DosTrackBlock* block) {
  const DosResult r = ioctlTrack(drive, block, false);
  if (traceOn(kTraceDos)) traceTrack("440Dh read track", drive, block, r);
  return r;
}

DosResult dosIoctlWriteTrack(std::uint8_t drive, const DosTrackBlock* block) {
  const DosResult r = ioctlTrack(drive, block, true);
  if (traceOn(kTraceDos)) traceTrack("440Dh write track", drive, block, r);
  return r;
}

DosResult dosAbsoluteReadClassic(std::uint8_t drive, std::uint16_t sector, std::uint16_t count, void* buffer) {
  // A count of 0FFFFh asks for the large form.
  const DosResult r = count == 0xFFFF ? dosFail(kAbsGeneral) : absolute(drive, true, sector, count, buffer, false);
  if (traceOn(kTraceDos)) traceAbsolute("INT 25h read", drive, sector, count, r);
  return r;
}

DosResult dosAbsoluteReadLarge(std::uint8_t drive, DosDiskPacket* packet) {
  const DosResult r = packet == nullptr
                          ? dosFail(kAbsGeneral)
                          : absolute(drive, false, packet->firstSector, packet->sectorCount, packet->buffer, false);
  if (traceOn(kTraceDos)) {
    // The packet may be null here, since that failure is traced too; zeros then stand for its
    // fields.
    traceAbsolute("INT 25h read (large)", drive, packet ? packet->firstSector : 0, packet ? packet->sectorCount : 0, r);
  }
  return r;
}

DosResult dosAbsoluteWriteClassic(std::uint8_t drive, std::uint16_t sector, std::uint16_t count, const void* buffer) {
  // The 0xFFFF test comes before the drive is looked at, so this count gives the general error
  // even for a drive that does not exist.
  const DosResult r = count == 0xFFFF ? dosFail(kAbsGeneral) : absolute(drive, true, sector, count, buffer, true);
  if (traceOn(kTraceDos)) traceAbsolute("INT 26h write", drive, sector, count, r);
  return r;
}

DosResult dosAbsoluteWriteLarge(std::uint8_t drive, const DosDiskPacket* packet) {
  const DosResult r = packet == nullptr
                          ? dosFail(kAbsGeneral)
                          : absolute(drive, false, packet->firstSector, packet->sectorCount, packet->buffer, true);
  if (traceOn(kTraceDos)) {
    traceAbsolute("INT 26h write (large)", drive, packet ? packet->firstSector : 0, packet ? packet->sectorCount : 0,
                  r);
  }
  return r;
}

DosResult dosNestedSystemSector(const char* dosDirectory, std::uint8_t* sector) {
  DosResolved r;
  DosParsedPath parsed;
  DosResult result = dosOk();
  if (dosDirectory == nullptr || sector == nullptr) {
    result = dosFail(kDosErrPathNotFound);
  } else if (const std::uint16_t error = dosParsePath(dosDirectory, false, parsed); error != 0) {
    result = dosFail(error);
  } else if (!dosState().drives[parsed.drive].backend->holdsNestedDisks()) {
    // The walk asks in every directory: a drive of no archive answers at
    // once, and leaves no line in the trace.
    return result;
  } else if (const std::uint16_t error = dosResolve(dosDirectory, false, r); error != 0) {
    result = dosFail(error);
  } else if (!r.parsed.name.empty() && (r.entry == nullptr || !r.entry->directory)) {
    result = dosFail(kDosErrPathNotFound);
  } else {
    // An empty parsed name gets here without a directory entry; any other path must name a listed
    // directory. The backend's answer becomes the value of the result.
    result = dosOk(r.backend->nestedSystemSector(r.path, sector));
  }
  if (traceOn(kTraceDos)) dosTraceCall("nested system sector", result, "%s", dosTraceText(dosDirectory));
  return result;
}
