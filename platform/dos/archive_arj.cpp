// The ARJ reader. An archive is a sequence of headers, each: the id 60h EAh,
// a 16-bit size of the basic header (0 ends the archive; at most 2600), the
// basic header, its CRC-32, and extended headers (a 16-bit size, the bytes
// and their CRC-32, until a size of 0); after a file's headers come its
// compressed bytes. The first header is the archive's own (main header).
#include "archive_arj.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "arj_decode.h"
#include "host_calls.h"

namespace {

constexpr std::size_t kMaxBasicHeader = 2600;
constexpr std::size_t kFirstHeaderMin = 30;  // the fixed fields of a basic header

// ARJ's CRC-32 is zlib's (the reflected polynomial EDB88320h, starting from
// and finished with all ones); zlib's is several times faster than a byte
// table, and the unpacked bytes of every entry go through it.
std::uint32_t crcUpdate(std::uint32_t crc, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const auto part = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
    crc = static_cast<std::uint32_t>(::crc32(crc, p, part));
    p += part;
    n -= part;
  }
  return crc;
}
std::uint32_t crcOf(const unsigned char* p, std::size_t n) { return crcUpdate(0, p, n); }

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads exactly `n` bytes at `offset` of the source.
bool readAt(const ArchiveSource& s, std::uint64_t offset, unsigned char* out, std::size_t n) {
  if (offset > s.size || n > s.size - offset) return false;
  if (s.bytes != nullptr) {
    std::copy_n(s.bytes + offset, n, out);
    return true;
  }
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = hostPread(s.fd, out + done, n - done, static_cast<off_t>(s.offset + offset + done));
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

struct ArjHeader {
  std::uint8_t flags = 0, method = 0, type = 0;
  std::uint32_t dosTime = 0, packed = 0, original = 0, crc = 0;
  std::uint16_t mode = 0;
  std::string name;
  std::uint64_t dataOffset = 0;  // where the compressed bytes begin
  bool end = false;              // the end mark
};

// Reads the header at `offset`; false when it is damaged.
bool readHeader(const ArchiveSource& s, std::uint64_t offset, ArjHeader& h) {
  unsigned char head[4];
  if (!readAt(s, offset, head, 4) || head[0] != 0x60 || head[1] != 0xEA) return false;
  const std::size_t size = le16(head + 2);
  h = ArjHeader{};
  if (size == 0) {
    h.end = true;
    return true;
  }
  if (size < kFirstHeaderMin || size > kMaxBasicHeader) return false;
  std::vector<unsigned char> basic(size + 4);
  if (!readAt(s, offset + 4, basic.data(), basic.size())) return false;
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  if (crcOf(basic.data(), size) != le32(basic.data() + size)) return false;
#endif
  const std::size_t first = basic[0];
  if (first < kFirstHeaderMin || first > size) return false;
  h.flags = basic[4];
  h.method = basic[5];
  h.type = basic[6];
  h.dosTime = le32(basic.data() + 8);
  h.packed = le32(basic.data() + 12);
  h.original = le32(basic.data() + 16);
  h.crc = le32(basic.data() + 20);
  h.mode = le16(basic.data() + 26);
  const auto nameEnd = std::find(basic.begin() + static_cast<std::ptrdiff_t>(first),
                                 basic.begin() + static_cast<std::ptrdiff_t>(size), 0);
  h.name.assign(basic.begin() + static_cast<std::ptrdiff_t>(first), nameEnd);
  std::uint64_t at = offset + 4 + size + 4;
  // Extended headers, each bounded by the same size limit.
  for (int k = 0; k < 16; ++k) {
    unsigned char ext[2];
    if (!readAt(s, at, ext, 2)) return false;
    const std::size_t extSize = le16(ext);
    at += 2;
    if (extSize == 0) break;
    if (extSize > kMaxBasicHeader) return false;
    at += extSize + 4;
    if (at > s.size) return false;
  }
  h.dataOffset = at;
  return true;
}

// The DOS date and time of ARJ's packed field, as seconds since 1970 (local).
std::int64_t unixTimeOf(std::uint32_t dosTime) {
  struct tm t {};
  t.tm_sec = static_cast<int>((dosTime & 0x1F) * 2);
  t.tm_min = static_cast<int>((dosTime >> 5) & 0x3F);
  t.tm_hour = static_cast<int>((dosTime >> 11) & 0x1F);
  t.tm_mday = static_cast<int>((dosTime >> 16) & 0x1F);
  t.tm_mon = static_cast<int>(((dosTime >> 21) & 0x0F)) - 1;
  t.tm_year = static_cast<int>((dosTime >> 25) & 0x7F) + 80;
  t.tm_isdst = -1;
  const std::time_t when = mktime(&t);
  return when == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(when);
}

// Walks the file headers after the main header, calling `each(index,
// header)`; the damage that ended the walk early, else empty.
template <typename Each>
std::string walk(const ArchiveSource& s, Each&& each) {
  ArjHeader main;
  if (!readHeader(s, 0, main) || main.end) return "the archive is damaged";
  std::uint64_t at = main.dataOffset;
  for (std::size_t index = 0;; ++index) {
    if (index >= kArchiveMaxEntries)
      return "more than " + std::to_string(kArchiveMaxEntries) + " entries: an archive bomb";
    ArjHeader h;
    if (!readHeader(s, at, h)) return "the archive is damaged after " + std::to_string(index) + " entries";
    if (h.end) return {};
    // (In the main header these fields are dates; in a file's, its bytes.)
    if (h.packed > s.size - std::min<std::uint64_t>(h.dataOffset, s.size))
      return "the archive ends within entry " + std::to_string(index + 1);
    if (!each(index, h)) return {};
    at = h.dataOffset + h.packed;
  }
}

constexpr std::uint8_t kGarbled = 0x01, kVolume = 0x04, kExtFile = 0x08;

std::string unknownMethod(std::uint8_t method) {
  std::string why = "ARJ method ";
  why += std::to_string(method);
  why += ", which is unknown";
  return why;
}
constexpr std::uint8_t kTypeDirectory = 3;

}  // namespace

bool arjProbe(const ArchiveSource& source) {
  ArjHeader main;
  return readHeader(source, 0, main) && !main.end && main.type == 2;
}

bool arjList(const ArchiveSource& source, ArchiveListing& out) {
  out = ArchiveListing{};
  if (!arjProbe(source)) return false;
  out.format = "ARJ";
  std::uint64_t expanded = 0;
  out.damage = walk(source, [&](std::size_t, const ArjHeader& h) {
    ArchiveEntry e;
    std::string path = h.name;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!archiveSplitNames(path, e.names)) e.leftOut = "its path leads out of the archive";
    e.directory = h.type == kTypeDirectory;
    e.size = e.directory ? 0 : h.original;
    e.mtime = unixTimeOf(h.dosTime);
    e.readOnly = (h.mode & 0x01) != 0 && (h.mode & 0x8000) == 0;  // DOS attributes when made on DOS
    if (e.leftOut.empty() && e.names.empty()) e.leftOut = "it has no name";
    if (e.leftOut.empty() && !e.directory && h.type > 1) e.leftOut = "neither a file nor a directory";
    if (e.leftOut.empty() && (h.flags & kGarbled) != 0) e.leftOut = "encrypted";
    if (e.leftOut.empty() && (h.flags & (kVolume | kExtFile)) != 0) e.leftOut = "continued in another volume";
    if (e.leftOut.empty() && !e.directory && h.method != 0 && !arjMethodDecoded(h.method))
      e.leftOut = unknownMethod(h.method);
    if (e.leftOut.empty() && !e.directory) {
      if (e.size > kArchiveMaxExpanded - std::min(expanded, kArchiveMaxExpanded))
        e.leftOut = "it expands past the bound of 1 GiB for one archive: an archive bomb";
      else
        expanded += e.size;
    }
    out.entries.push_back(std::move(e));
    return true;
  });
  return true;
}

void arjExtract(const ArchiveSource& source, const std::function<bool(std::size_t)>& wanted,
                const std::function<bool(std::size_t, const void*, std::size_t)>& sink,
                const std::function<void(std::size_t, const std::string&)>& failed) {
  std::uint64_t expanded = 0;
  walk(source, [&](std::size_t index, const ArjHeader& h) {
    if (!wanted(index)) return true;
    if (h.type == kTypeDirectory) {
      sink(index, nullptr, 0);  // a directory has no bytes, whatever its header says
      return true;
    }
    if ((h.flags & kGarbled) != 0 || (h.method != 0 && !arjMethodDecoded(h.method)) ||
        (h.method == 0 && h.packed != h.original)) {
      failed(index, (h.flags & kGarbled) != 0 ? std::string("encrypted")
                    : h.method != 0           ? unknownMethod(h.method)
                                              : std::string("damaged"));
      return true;
    }
    if (expanded + h.original > kArchiveMaxExpanded) {
      failed(index, "it expands past the bound of 1 GiB for one archive: an archive bomb");
      return true;
    }
    std::uint32_t crc = 0;
    bool kept = true;
    const auto give = [&](const unsigned char* bytes, std::size_t n) {
      crc = crcUpdate(crc, bytes, n);
      kept = sink(index, bytes, n);
      return kept;
    };
    if (h.method == 0) {
      std::vector<unsigned char> chunk(64 * 1024);
      for (std::uint64_t done = 0; done < h.original;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), h.original - done));
        if (!readAt(source, h.dataOffset + done, chunk.data(), n)) {
          failed(index, "the archive ends before it");
          return true;
        }
        if (!give(chunk.data(), n)) break;
        done += n;
      }
    } else {
      ArjPackedInput packed;
      packed.size = h.packed;
      if (source.bytes != nullptr) {
        packed.bytes = source.bytes + h.dataOffset;  // walk() has checked that the bytes are there
      } else {
        packed.read = [&](std::uint64_t at, unsigned char* out, std::size_t n) {
          return readAt(source, h.dataOffset + at, out, n);
        };
      }
      const ArjDecodeResult r = arjDecode(h.method, packed, h.original, give);
      if (r.status == ArjDecodeStatus::kDamaged) {
        std::string why = "damaged (";
        why += r.why;
        why += ")";
        failed(index, why);
        return true;
      }
      if (r.status == ArjDecodeStatus::kUnreadable) {
        failed(index, "the archive cannot be read");
        return true;
      }
    }
    if (!kept) {
      failed(index, "its bytes cannot be kept (no room for a temporary file)");
      return true;
    }
    expanded += h.original;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    crc = h.crc;  // the checksum passed over, as for the headers
#endif
    if (crc != h.crc) {
      failed(index, "damaged (its CRC does not match)");
      return true;
    }
    sink(index, nullptr, 0);
    return true;
  });
}
