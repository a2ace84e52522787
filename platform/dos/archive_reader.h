// Archives and CD images read through libarchive: ZIP, LZH/LHA, CAB, 7z,
// TAR, CPIO, ISO 9660 (Joliet and Rock Ridge names where present), and
// single files packed by gzip, bzip2 or xz; and through libmspack the SZDD
// and KWAJ files of COMPRESS.EXE (archive_mspack.h). The reader sees its bytes only
// through an ArchiveSource (a host descriptor read at offsets, or bytes in
// memory), never by a path.
//
// Everything the archive says is outside input: entry counts and sizes are
// bounded here (kArchive*), and an entry past a bound, an encrypted one, one
// in a method libarchive cannot unpack, or one that is damaged, is named
// with its reason in ArchiveEntry::leftOut, never dropped in silence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The bounds against archive bombs and hostile headers.
constexpr std::size_t kArchiveMaxEntries = 65536;
// Bytes one archive may expand to, all its entries together, and one entry.
constexpr std::uint64_t kArchiveMaxExpanded = 1ull << 30;  // 1 GiB

struct ArchiveSource {
  int fd = -1;                           // read with pread from `offset`
  std::uint64_t size = 0;                // bytes of the source
  const unsigned char* bytes = nullptr;  // or the source in memory
  std::uint64_t offset = 0;              // where the source begins in `fd`
};

struct ArchiveEntry {
  std::vector<std::string> names;  // the path's names from the top, as stored (UTF-8)
  bool directory = false;
  std::uint64_t size = 0;  // as the header says (files)
  std::int64_t mtime = 0;  // seconds since 1970, 0 when the header has none
  bool readOnly = false;   // no owner write bit in the stored mode
  std::string leftOut;     // why the entry is not shown ("encrypted"), else empty
};

// A system sector of a disk image read as a level (archive_fat.h): the
// image's partition sector, or the boot sector of the image or of one of
// its partitions.
struct ArchiveSystemSector {
  std::string directory;         // the level's directory it belongs to: "" the image, "P1" its partition 1
  bool partitionSector = false;  // else a boot sector
  std::array<std::uint8_t, 512> bytes{};
};

struct ArchiveListing {
  std::string format;                        // libarchive's name of the format ("ZIP 2.0 (deflation)")
  std::vector<ArchiveEntry> entries;         // in the archive's order
  std::string damage;                        // why the listing ended early, else empty
  std::vector<ArchiveSystemSector> sectors;  // a disk image's, read with the listing
};

// The names of a stored path ("GAMES/DOOM.EXE"): "/", "." and empty names
// dropped; false for a path that climbs out of the archive (a ".." among
// the names, which are kept to name the entry).
bool archiveSplitNames(const std::string& path, std::vector<std::string>& names);

// True when the source is an archive or image that the reader lists: a
// known format, or a single compressed file (a gzip, bzip2 or xz stream).
bool archiveProbe(const ArchiveSource& source);

// True when the source begins as an archive or CD image of a format read
// here but shows no first entry (cut short, a directory that contains
// itself, a damaged header): `why` names the format and what was wrong.
bool archiveDamaged(const ArchiveSource& source, std::string& why);
// True when the source is, by its first bytes, an archive of a format read
// here whose library (libarchive.so.13, libmspack.so.0) cannot be loaded:
// `why` says which and why ("libarchive.so.13 cannot be loaded: ..."). The
// other calls take such a source for no archive; this names it.
bool archiveLibraryMissing(const ArchiveSource& source, std::string& why);

// Lists the source's entries in order. `fileName` is the source's own name:
// the one file of a single compressed file is named after it (without .gz,
// .bz2, .xz), and so is that of an SZDD or KWAJ file (archive_mspack.h).
// False when the source is no archive at all.
bool archiveList(const ArchiveSource& source, const std::string& fileName, ArchiveListing& out);

// Unpacks the entries whose `wanted(index)` is true, in order, handing each
// entry's bytes to `sink(index, data, count)` in pieces (a null data with
// count 0 at its end). `failed(index, why)` is called for an entry whose
// bytes cannot be had (damaged, an unknown method, encrypted, past
// kArchiveMaxExpanded), after the bytes given so far: the caller drops
// them. A sink that answers false stops the entry as a failure of the
// sink's own ("the temporary file cannot be written").
void archiveExtract(const ArchiveSource& source, const std::function<bool(std::size_t)>& wanted,
                    const std::function<bool(std::size_t, const void*, std::size_t)>& sink,
                    const std::function<void(std::size_t, const std::string&)>& failed);
