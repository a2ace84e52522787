// Fuzz target of the archive drive itself: any bytes as an archive file
// made into a drive backend, its tree built, the archives and disk images
// among its entries opened as directories, every file read and every DOS
// path named with its chain. Every listing ends and holds unique, non-empty
// DOS names; an entry's state agrees with its listing; a file reads exactly
// the bytes its size says, within the bound of the drive; every write is
// refused; a system sector belongs to a directory only; and the chain of a
// path is the path with "::" after the archives only (never more of them
// than the levels allowed).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive_reader.h"
#include "dos_backend.h"
#include "dos_internal.h"
#include "fuzz_support.h"

namespace {

// Levels of archives the drive opens below its own (dos_archive_backend.cpp).
constexpr std::size_t kLevels = 3;

const std::string& archivePath() {
  static const std::string path = fuzzPrefix().dir() + "/fuzz.zip";
  return path;
}

std::uint32_t crc32Of(const std::vector<std::uint8_t>& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A ZIP of stored entries (the names as given, "/" between directories).
std::vector<std::uint8_t> zipOf(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
  std::vector<std::uint8_t> out, central;
  for (const auto& [name, data] : files) {
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32Of(data);
    const auto size = static_cast<std::uint32_t>(data.size());
    put32(out, 0x04034b50);
    put16(out, 10), put16(out, 0), put16(out, 0), put16(out, 0x6000), put16(out, 0x5A21);
    put32(out, crc), put32(out, size), put32(out, size);
    put16(out, static_cast<std::uint32_t>(name.size())), put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    put32(central, 0x02014b50);
    put16(central, 20), put16(central, 10), put16(central, 0), put16(central, 0);
    put16(central, 0x6000), put16(central, 0x5A21);
    put32(central, crc), put32(central, size), put32(central, size);
    put16(central, static_cast<std::uint32_t>(name.size()));
    put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0);
    put32(central, 0), put32(central, offset);
    central.insert(central.end(), name.begin(), name.end());
  }
  const auto centralAt = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054b50);
  put16(out, 0), put16(out, 0);
  put16(out, static_cast<std::uint32_t>(files.size())), put16(out, static_cast<std::uint32_t>(files.size()));
  put32(out, static_cast<std::uint32_t>(central.size())), put32(out, centralAt), put16(out, 0);
  return out;
}

// A TAR (ustar) of the files: unlike a ZIP it keeps no check value of its
// entries' bytes, so a mutation inside a disk image still unpacks.
std::vector<std::uint8_t> tarOf(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
  std::vector<std::uint8_t> out;
  // `width` - 1 octal digits and a NUL, as the header's fields hold them.
  const auto octal = [](std::uint8_t* at, std::size_t width, std::uint64_t value) {
    for (std::size_t k = width - 1; k-- > 0; value >>= 3) at[k] = static_cast<std::uint8_t>('0' + (value & 7));
    at[width - 1] = 0;
  };

  for (const auto& [name, data] : files) {
    std::uint8_t header[512] = {};
    std::memcpy(header, name.data(), std::min<std::size_t>(name.size(), 99));
    octal(header + 100, 8, 0644);
    octal(header + 108, 8, 0);
    octal(header + 116, 8, 0);
    octal(header + 124, 12, data.size());
    octal(header + 136, 12, 0x30000000);
    header[156] = '0';
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (std::uint8_t b : header) sum += b;
    octal(header + 148, 7, sum);
    out.insert(out.end(), header, header + sizeof header);
    out.insert(out.end(), data.begin(), data.end());
    out.resize((out.size() + 511) / 512 * 512, 0);
  }
  out.resize(out.size() + 1024, 0);
  return out;
}

// A FAT12 floppy of one-sector clusters holding GAMES\<name>: at least 16
// KB, more as the file needs.
std::vector<std::uint8_t> floppyOf(const char name[11], const std::vector<std::uint8_t>& data) {
  const std::size_t clusters = (data.size() + 511) / 512;
  const std::size_t sectors = std::max<std::size_t>(32, 5 + 1 + clusters + 2);
  std::vector<std::uint8_t> img(sectors * 512, 0);
  const std::uint8_t boot[] = {0xEB,
                               0x3C,
                               0x90,
                               'Z',
                               'E',
                               'K',
                               'W',
                               'I',
                               'N',
                               ' ',
                               ' ',
                               0x00,
                               0x02,
                               0x01,
                               0x01,
                               0x00,
                               0x02,
                               0x20,
                               0x00,
                               static_cast<std::uint8_t>(sectors),
                               static_cast<std::uint8_t>(sectors >> 8),
                               0xF8,
                               0x01,
                               0x00,
                               0x20,
                               0x00,
                               0x02,
                               0x00};
  std::memcpy(img.data(), boot, sizeof boot);
  img[38] = 0x29;
  std::memcpy(img.data() + 43, "NO NAME    FAT12   ", 19);
  img[510] = 0x55;
  img[511] = 0xAA;
  // Cluster 2 is GAMES, the file's chain runs from cluster 3.
  const auto link = [&](std::size_t fat, std::size_t cluster, std::uint16_t next) {
    std::uint8_t* p = img.data() + fat + cluster * 3 / 2;
    if (cluster % 2 == 0) {
      p[0] = static_cast<std::uint8_t>(next);
      p[1] = static_cast<std::uint8_t>((p[1] & 0xF0) | (next >> 8));
    } else {
      p[0] = static_cast<std::uint8_t>((p[0] & 0x0F) | ((next & 0x0F) << 4));
      p[1] = static_cast<std::uint8_t>(next >> 4);
    }
  };
  for (std::size_t fat : {512u, 1024u}) {
    img[fat] = 0xF8, img[fat + 1] = 0xFF, img[fat + 2] = 0xFF;
    link(fat, 2, 0xFFF);
    for (std::size_t k = 0; k < clusters; ++k)
      link(fat, 3 + k, k + 1 == clusters ? 0xFFF : static_cast<std::uint16_t>(4 + k));
  }
  const auto entry = [&](std::size_t at, const char* stored, std::uint8_t attributes, std::uint16_t cluster,
                         std::uint32_t size) {
    std::memcpy(img.data() + at, stored, 11);
    img[at + 11] = attributes;
    img[at + 24] = 0x21, img[at + 25] = 0x5A;
    img[at + 26] = static_cast<std::uint8_t>(cluster), img[at + 27] = static_cast<std::uint8_t>(cluster >> 8);
    for (int k = 0; k < 4; ++k) img[at + 28 + k] = static_cast<std::uint8_t>(size >> (8 * k));
  };
  const std::size_t root = 3 * 512, data2 = 5 * 512, data3 = 6 * 512;
  entry(root, "GAMES      ", 0x10, 2, 0);
  entry(data2, ".          ", 0x10, 2, 0);
  entry(data2 + 32, "..         ", 0x10, 0, 0);
  entry(data2 + 64, name, 0x20, clusters == 0 ? 0 : 3, static_cast<std::uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), img.begin() + static_cast<std::ptrdiff_t>(data3));
  return img;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

void putBig32(std::uint8_t* at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}
void putBig64(std::uint8_t* at, std::uint64_t v) {
  putBig32(at, static_cast<std::uint32_t>(v >> 32));
  putBig32(at + 4, static_cast<std::uint32_t>(v));
}

// A hard disk of a partition table: partition 1 the floppy (FAT12), then
// partition 2 of eight sectors of type 83h (no FAT file system).
std::vector<std::uint8_t> partitionedOf(const std::vector<std::uint8_t>& floppy) {
  const auto sectors = static_cast<std::uint32_t>(floppy.size() / 512);
  std::vector<std::uint8_t> disk(512, 0);
  const auto entry = [&](std::size_t slot, std::uint8_t type, std::uint32_t first, std::uint32_t count) {
    std::uint8_t* e = disk.data() + 446 + slot * 16;
    e[0] = slot == 0 ? 0x80 : 0x00;
    e[4] = type;
    for (int k = 0; k < 4; ++k) {
      e[8 + k] = static_cast<std::uint8_t>(first >> (8 * k));
      e[12 + k] = static_cast<std::uint8_t>(count >> (8 * k));
    }
  };
  entry(0, 0x01, 1, sectors);
  entry(1, 0x83, 1 + sectors, 8);
  disk[510] = 0x55, disk[511] = 0xAA;
  disk.insert(disk.end(), floppy.begin(), floppy.end());
  disk.resize(disk.size() + 8 * 512, 0);
  return disk;
}

// A fixed VHD of the disk: its bytes and a 512-byte footer.
std::vector<std::uint8_t> fixedVhdOf(const std::vector<std::uint8_t>& disk) {
  std::uint8_t footer[512] = {};
  std::memcpy(footer, "conectix", 8);
  putBig32(footer + 8, 2);            // features
  putBig32(footer + 12, 0x00010000);  // version
  putBig64(footer + 16, ~0ull);       // no data offset: a fixed disk
  std::memcpy(footer + 28, "zek ", 4);
  putBig64(footer + 40, disk.size());
  putBig64(footer + 48, disk.size());
  putBig32(footer + 56, (20u << 16) | (16u << 8) | 63u);  // geometry
  putBig32(footer + 60, 2);                               // fixed
  std::uint32_t sum = 0;
  for (std::uint8_t b : footer) sum += b;
  putBig32(footer + 64, ~sum);
  std::vector<std::uint8_t> vhd = disk;
  vhd.insert(vhd.end(), footer, footer + sizeof footer);
  return vhd;
}

// The disk as a QCOW2 of 512-byte clusters, made by qemu-img (as the
// container targets make their disks); empty when it is not there.
std::vector<std::uint8_t> qcow2Of(const std::vector<std::uint8_t>& disk) {
  const std::string raw = fuzzPrefix().dir() + "/seed.raw";
  const std::string made = fuzzPrefix().dir() + "/seed.qcow2";
  {
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(raw.c_str(), "wb"), std::fclose);
    if (out == nullptr || std::fwrite(disk.data(), 1, disk.size(), out.get()) != disk.size()) return {};
  }
  const std::string command =
      "qemu-img convert -f raw -O qcow2 -o cluster_size=512 '" + raw + "' '" + made + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(made.c_str(), "rb"), std::fclose);
  if (in == nullptr) return {};
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  return bytes;
}

struct Walk {
  DosDriveBackend& backend;
  std::uint64_t bytesRead = 0;
  std::size_t nodes = 0;
};

void walk(Walk& w, const std::string& dir, const std::string& dosPath, std::size_t depth) {
  if (depth > 12 || ++w.nodes > 4096) return;
  const DosListingRef listing = w.backend.list(dir);
  if (listing == nullptr) return;
  std::set<std::string> seen;
  for (const DosListEntry& e : listing->entries) {
    const std::string dosName(e.dosName());
    require(!dosName.empty() && dosName.size() <= 12, "a DOS name that is no 8.3 name");
    require(seen.insert(dosName).second, "two entries of one DOS name in a directory");
    require(listing->findDos(dosName) != nullptr, "a DOS name the listing does not find");
    DosEntryState state;
    require(w.backend.entryState(dir, *listing, e, state) == 0, "a listed entry without a state");
    require(state.directory == e.directory, "a state that disagrees with the listing");
    const std::string path = w.backend.join(dir, std::string(listing->hostName(e)));
    const std::string dosChild = dosPath + "\\" + dosName;
    // The chain is the DOS path with "::" after the archives on it.
    const std::string chain = w.backend.insideName(dosChild);
    std::string plain;
    std::size_t marks = 0;
    for (std::size_t k = 0; k < chain.size(); ++k) {
      if (chain.compare(k, 3, "::\\") == 0) {
        ++marks;
        ++k;
        continue;
      }
      plain += chain[k];
    }
    require(plain == dosChild, "a chain that is not the path it names");
    require(marks <= kLevels, "a chain deeper than the levels allowed");
    DosResolved r;
    r.dir = dir;
    r.path = path;
    r.listing = listing;
    r.entry = &e;
    DosBackendFilePtr file;
    require(w.backend.create(r, 0, file) != 0 && file == nullptr, "a create on an archive drive");
    require(w.backend.remove(r) != 0, "a delete on an archive drive");
    require(w.backend.open(r, kDosOpenReadWrite, file) != 0 && file == nullptr, "an open for writing");
    std::uint8_t sector[512];
    const std::uint16_t area = w.backend.nestedSystemSector(path, sector);
    require(area <= kDosNestedBootSector, "a system sector of no kind");
    require(area == 0 || e.directory, "a system sector of a file");
    if (e.directory) {
      walk(w, path, dosChild, depth + 1);
      continue;
    }
    if (w.backend.open(r, kDosOpenRead, file) != 0) continue;
    require(file != nullptr, "an open without a file");
    std::uint64_t size = 0;
    require(file->size(size), "an open file without a size");
    require(file->writeAt("x", 1, 0) < 0, "a write to an archive entry");
    std::vector<std::uint8_t> buffer(65536);
    std::uint64_t at = 0;
    for (;;) {
      const std::int64_t got = file->readAt(buffer.data(), buffer.size(), at);
      require(got >= 0, "a read of an unpacked entry fails");
      if (got == 0) break;
      at += static_cast<std::uint64_t>(got);
      require(at <= size, "a file reads past its size");
    }
    require(at == size, "a file reads short of its size");
    w.bytesRead += at;
    require(w.bytesRead <= kArchiveMaxExpanded * (kLevels + 1), "more bytes than the drive's bound");
    file->closeFile();
  }
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  const std::vector<std::uint8_t> eicar =
      bytesOf("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*");
  const std::vector<std::uint8_t> inner = zipOf({{"X.COM", eicar}});
  // A ZIP inside a floppy image inside a ZIP.
  seeds.push_back(zipOf({{"DISK1.IMA", floppyOf("INNER   ZIP", inner)}, {"README.TXT", bytesOf("read me")}}));
  // ZIPs nested past the levels allowed.
  seeds.push_back(zipOf({{"A.ZIP", zipOf({{"B.ZIP", zipOf({{"C.ZIP", zipOf({{"D.ZIP", inner}})}})}})}}));
  // Paths that collide, climb out, and come twice; a long name needing an alias.
  seeds.push_back(zipOf({{"GAMES", bytesOf("a file")},
                         {"GAMES/DOOM.EXE", eicar},
                         {"../OUT.COM", eicar},
                         {"DUP.COM", eicar},
                         {"DUP.COM", eicar},
                         {"Long program name.com", eicar},
                         {"sub/dir/", {}}}));
  // A floppy image on a floppy image inside a ZIP.
  seeds.push_back(zipOf({{"OUTER.IMG", floppyOf("DISK2   IMA", floppyOf("X       COM", eicar))}}));
  // A partitioned disk, raw and in the containers of emulators, beside
  // the EICAR file: a FAT partition and one of another file system.
  const std::vector<std::uint8_t> disk = partitionedOf(floppyOf("X       COM", eicar));
  seeds.push_back(zipOf({{"DISK.IMG", disk}, {"X.COM", eicar}}));
  seeds.push_back(zipOf({{"DISK.VHD", fixedVhdOf(disk)}, {"X.COM", eicar}}));
  const std::vector<std::uint8_t> qcow = qcow2Of(disk);
  if (!qcow.empty())
    seeds.push_back(zipOf({{"DISK.QCOW2", qcow}, {"FLOPPY.VHD", fixedVhdOf(floppyOf("INNER   ZIP", inner))}}));
  // The same in TARs, whose mutations reach the containers' headers.
  seeds.push_back(tarOf({{"DISK.VHD", fixedVhdOf(disk)}}));
  seeds.push_back(tarOf({{"DISK.IMG", disk}}));
  if (!qcow.empty()) seeds.push_back(tarOf({{"DISK.QCOW2", qcow}}));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(archivePath().c_str(), "wb"), std::fclose);
    require(f != nullptr, "cannot write the archive");
    if (size > 0) std::fwrite(data, 1, size, f.get());
  }
  std::string error;
  const DosDriveBackendPtr backend = dosMakeArchiveBackend(archivePath(), &error);
  if (backend == nullptr) {
    require(!error.empty(), "no drive and no reason");
    return 0;
  }
  backend->refresh();
  Walk w{*backend};
  walk(w, "", "", 0);
  std::uint64_t total = 0;
  backend->diskSectors(&total, nullptr);
  return 0;
}
