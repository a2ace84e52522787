// The libarchive glue: one reader per pass over a source, fed by callbacks
// that read the source at offsets (so the same code reads a host file and
// an archive held in memory), with the formats the drives show and nothing
// more (no mtree or text formats that could take a plain file for an
// archive).
#include "archive_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "archive_arj.h"
#include "archive_mspack.h"
#include "host_calls.h"
#include "lib_archive_calls.h"
#include "lib_mspack_calls.h"

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

struct SourceCursor {
  ArchiveSource source;
  std::uint64_t position = 0;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(kReadChunk);
};

la_ssize_t readSource(struct archive* a, void* data, const void** out) {
  auto* cursor = static_cast<SourceCursor*>(data);
  const ArchiveSource& s = cursor->source;
  if (cursor->position >= s.size) return 0;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, s.size - cursor->position));
  if (s.bytes != nullptr) {
    *out = s.bytes + cursor->position;
    cursor->position += want;
    return static_cast<la_ssize_t>(want);
  }
  const ssize_t n = hostPread(s.fd, cursor->buffer.data(), want, static_cast<off_t>(s.offset + cursor->position));
  if (n < 0) {
    ARCHIVE_CALL(archive_set_error)(a, EIO, "the archive cannot be read");
    return -1;
  }
  *out = cursor->buffer.data();
  cursor->position += static_cast<std::uint64_t>(n);
  return n;
}

la_int64_t skipSource(struct archive*, void* data, la_int64_t request) {
  auto* cursor = static_cast<SourceCursor*>(data);
  if (request <= 0) return 0;
  const std::uint64_t left = cursor->source.size - std::min(cursor->position, cursor->source.size);
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), left);
  cursor->position += n;
  return static_cast<la_int64_t>(n);
}

la_int64_t seekSource(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* cursor = static_cast<SourceCursor*>(data);
  const auto size = static_cast<la_int64_t>(cursor->source.size);
  la_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<la_int64_t>(cursor->position);
  if (whence == SEEK_END) base = size;
  const la_int64_t target = base + offset;
  if (target < 0) return ARCHIVE_FATAL;
  cursor->position = static_cast<std::uint64_t>(std::min(target, size));
  return static_cast<la_int64_t>(cursor->position);
}

struct ArchiveCloser {
  void operator()(struct archive* a) const { ARCHIVE_CALL(archive_read_free)(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveCloser>;

// A reader over `cursor` with the drives' formats (with `rawOnly`, only a
// single compressed file), open; null when libarchive finds no format it
// knows.
ArchivePtr openReader(SourceCursor& cursor, bool rawOnly) {
  ArchivePtr a(ARCHIVE_CALL(archive_read_new)());
  if (!a) return nullptr;
  ARCHIVE_CALL(archive_read_support_filter_all)(a.get());
  if (!rawOnly) {
    ARCHIVE_CALL(archive_read_support_format_zip)(a.get());
    ARCHIVE_CALL(archive_read_support_format_7zip)(a.get());
    ARCHIVE_CALL(archive_read_support_format_cab)(a.get());
    ARCHIVE_CALL(archive_read_support_format_lha)(a.get());
    ARCHIVE_CALL(archive_read_support_format_tar)(a.get());
    ARCHIVE_CALL(archive_read_support_format_cpio)(a.get());
    ARCHIVE_CALL(archive_read_support_format_iso9660)(a.get());
  }
  // Last: a single compressed file, whatever it holds.
  ARCHIVE_CALL(archive_read_support_format_raw)(a.get());
  ARCHIVE_CALL(archive_read_set_callback_data)(a.get(), &cursor);
  ARCHIVE_CALL(archive_read_set_read_callback)(a.get(), readSource);
  ARCHIVE_CALL(archive_read_set_skip_callback)(a.get(), skipSource);
  ARCHIVE_CALL(archive_read_set_seek_callback)(a.get(), seekSource);
  if (ARCHIVE_CALL(archive_read_open1)(a.get()) != ARCHIVE_OK) return nullptr;
  return a;
}

// True when the reader's first header shows an archive: a format of its
// own, or raw data under a compression filter (raw alone is any file).
bool isArchive(struct archive* a) {
  if (ARCHIVE_CALL(archive_format)(a) != ARCHIVE_FORMAT_RAW) return true;
  return ARCHIVE_CALL(archive_filter_count)(a) > 0 && ARCHIVE_CALL(archive_filter_code)(a, 0) != ARCHIVE_FILTER_NONE;
}

// A reader over `cursor` that has read the first header (its result in
// `r`, the header in `header`). The content of a compressed file is bid
// for like any file: one that begins with zeros reads as an empty tar, and
// one whose first bytes look like a format it is not fails as that format.
// Either would hide what the file holds, so a compressed file that shows
// no first entry is read again as one file.
ArchivePtr openFirstHeader(SourceCursor& cursor, struct archive_entry*& header, int& r) {
  header = nullptr;
  r = ARCHIVE_FATAL;
  ArchivePtr a = openReader(cursor, false);
  if (!a) return nullptr;
  r = ARCHIVE_CALL(archive_read_next_header)(a.get(), &header);
  if (r == ARCHIVE_OK || r == ARCHIVE_WARN) return a;
  const bool compressed = ARCHIVE_CALL(archive_filter_count)(a.get()) > 0 &&
                          ARCHIVE_CALL(archive_filter_code)(a.get(), 0) != ARCHIVE_FILTER_NONE;
  if (!compressed) return a;
  a.reset();
  cursor.position = 0;
  ArchivePtr single = openReader(cursor, true);
  if (!single) return nullptr;
  r = ARCHIVE_CALL(archive_read_next_header)(single.get(), &header);
  return single;
}

std::string errorOf(struct archive* a, const char* fallback) {
  const char* text = ARCHIVE_CALL(archive_error_string)(a);
  return text != nullptr && text[0] != '\0' ? std::string(text) : std::string(fallback);
}

// True when the source begins as a format that libarchive reads here (or
// one of its compression filters): what may be an archive, for the runs
// that have no libarchive to ask.
bool looksLikeArchive(const ArchiveSource& source) {
  const auto at = [&source](std::uint64_t offset, const char* magic, std::size_t length) {
    unsigned char bytes[8] = {};
    if (length > sizeof bytes || offset > source.size || length > source.size - offset) return false;
    if (source.bytes != nullptr) return std::memcmp(source.bytes + offset, magic, length) == 0;
    return hostPread(source.fd, bytes, length, static_cast<off_t>(source.offset + offset)) ==
               static_cast<ssize_t>(length) &&
           std::memcmp(bytes, magic, length) == 0;
  };
  static const struct {
    std::uint64_t offset;
    const char* magic;
    std::size_t length;
  } kMagics[] = {
      {0, "PK\x03\x04", 4},
      {0, "PK\x05\x06", 4},
      {0, "PK\x07\x08", 4},  // ZIP
      {0, "7z\xBC\xAF\x27\x1C", 6},
      {0, "MSCF", 4},
      {2, "-lh", 3},
      {2, "-lz", 3},
      {257, "ustar", 5},
      {0, "07070", 5},  // CPIO
      {0, "\xC7\x71", 2},
      {0, "\x71\xC7", 2},
      {32769, "CD001", 5},
      {0, "\x1F\x8B", 2},
      {0, "\x1F\x9D", 2},
      {0, "BZh", 3},
      {0,
       "\xFD"
       "7zXZ",
       5},
      {0, "\x28\xB5\x2F\xFD", 4},
      {0, "\x04\x22\x4D\x18", 4},
      {0, "LZIP", 4},
  };
  for (const auto& m : kMagics)
    if (at(m.offset, m.magic, m.length)) return true;
  return false;
}

}  // namespace

bool archiveLibraryMissing(const ArchiveSource& source, std::string& why) {
  why.clear();
  if (arjProbe(source)) return false;
  if (mspackProbe(source)) return mspackCalls(&why) == nullptr;
  if (archiveCalls(&why) != nullptr) return false;
  return looksLikeArchive(source);
}

bool archiveSplitNames(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  bool inside = true;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") inside = false;
    names.push_back(std::move(name));
  }
  return inside;
}

// The name a single compressed file's one entry gets: the archive's name
// without its compression suffix.
std::string singleNameOf(const std::string& fileName) {
  for (const char* suffix : {".gz", ".bz2", ".xz", ".GZ", ".BZ2", ".XZ", ".z", ".Z"}) {
    const std::size_t n = std::strlen(suffix);
    if (fileName.size() > n && fileName.compare(fileName.size() - n, n, suffix) == 0)
      return fileName.substr(0, fileName.size() - n);
  }
  return fileName + ".DAT";
}

bool archiveProbe(const ArchiveSource& source) {
  if (arjProbe(source)) return true;
  if (mspackProbe(source)) return mspackCalls() != nullptr;
  if (archiveCalls() == nullptr) return false;  // named by archiveLibraryMissing
  SourceCursor cursor{source};
  struct archive_entry* entry = nullptr;
  int r = ARCHIVE_FATAL;
  ArchivePtr a = openFirstHeader(cursor, entry, r);
  if (!a) return false;
  // No entry at all is no archive: a file of zeros reads as an empty tar.
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return false;
  return isArchive(a.get());
}

bool archiveDamaged(const ArchiveSource& source, std::string& why) {
  if (archiveLibraryMissing(source, why)) return true;
  if (arjProbe(source) || mspackProbe(source) || archiveCalls() == nullptr) return false;
  SourceCursor cursor{source};
  struct archive_entry* entry = nullptr;
  int r = ARCHIVE_FATAL;
  ArchivePtr a = openFirstHeader(cursor, entry, r);
  if (!a || r == ARCHIVE_OK || r == ARCHIVE_WARN || r == ARCHIVE_EOF) return false;
  if (!isArchive(a.get())) return false;
  const char* format = ARCHIVE_CALL(archive_format_name)(a.get());
  why = std::string(format != nullptr && format[0] != '\0' ? format : "archive") + ": " +
        errorOf(a.get(), "the archive is damaged");
  return true;
}

bool archiveList(const ArchiveSource& source, const std::string& fileName, ArchiveListing& out) {
  if (arjProbe(source)) return arjList(source, out);
  if (mspackProbe(source)) return mspackList(source, fileName, out);
  out = ArchiveListing{};
  if (archiveCalls() == nullptr) return false;
  const std::string singleName = singleNameOf(fileName);
  SourceCursor cursor{source};
  struct archive_entry* header = nullptr;
  int r = ARCHIVE_FATAL;
  ArchivePtr a = openFirstHeader(cursor, header, r);
  if (!a) return false;
  std::uint64_t expanded = 0;
  for (std::size_t index = 0;; ++index) {
    if (index != 0) r = ARCHIVE_CALL(archive_read_next_header)(a.get(), &header);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      if (index == 0) return false;
      out.damage = errorOf(a.get(), "the archive is damaged");
      break;
    }
    if (index == 0) {
      if (!isArchive(a.get())) return false;
      const char* format = ARCHIVE_CALL(archive_format_name)(a.get());
      out.format = format != nullptr ? format : "";
    }
    if (index >= kArchiveMaxEntries) {
      out.damage = "more than " + std::to_string(kArchiveMaxEntries) + " entries: an archive bomb";
      break;
    }
    ArchiveEntry entry;
    const bool raw = ARCHIVE_CALL(archive_format)(a.get()) == ARCHIVE_FORMAT_RAW;
    const char* utf8 = ARCHIVE_CALL(archive_entry_pathname_utf8)(header);
    const char* bytes = utf8 != nullptr ? utf8 : ARCHIVE_CALL(archive_entry_pathname)(header);
    const std::string path = raw ? singleName : (bytes != nullptr ? bytes : "");
    const mode_t type = ARCHIVE_CALL(archive_entry_filetype)(header);
    entry.directory = type == AE_IFDIR;
    if (!archiveSplitNames(path, entry.names)) entry.leftOut = "its path leads out of the archive";
    if (entry.names.empty() && entry.leftOut.empty() && !entry.directory) entry.leftOut = "it has no name";
    if (entry.leftOut.empty() && type != AE_IFDIR && type != AE_IFREG && !raw) {
      // A hard link's bytes are those of the entry it names, searched there.
      const char* linked = ARCHIVE_CALL(archive_entry_hardlink)(header);
      entry.leftOut = type == AE_IFLNK                         ? "a symbolic link"
                      : linked != nullptr && linked[0] != '\0' ? std::string("a hard link to ") + linked
                                                               : "neither a file nor a directory";
    }
    if (ARCHIVE_CALL(archive_entry_mtime_is_set)(header) != 0) entry.mtime = ARCHIVE_CALL(archive_entry_mtime)(header);
    entry.readOnly =
        (ARCHIVE_CALL(archive_entry_perm)(header) & 0200) == 0 && ARCHIVE_CALL(archive_entry_perm)(header) != 0;
    if (!entry.directory) {
      entry.size = ARCHIVE_CALL(archive_entry_size_is_set)(header) != 0 && ARCHIVE_CALL(archive_entry_size)(header) > 0
                       ? static_cast<std::uint64_t>(ARCHIVE_CALL(archive_entry_size)(header))
                       : 0;
      if (entry.leftOut.empty() && ARCHIVE_CALL(archive_entry_is_encrypted)(header) != 0) entry.leftOut = "encrypted";
      if (entry.leftOut.empty()) {
        if (entry.size > kArchiveMaxExpanded - std::min(expanded, kArchiveMaxExpanded)) {
          entry.leftOut = "it expands past the bound of 1 GiB for one archive: an archive bomb";
        } else {
          expanded += entry.size;
        }
      }
    }
    out.entries.push_back(std::move(entry));
  }
  return true;
}

void archiveExtract(const ArchiveSource& source, const std::function<bool(std::size_t)>& wanted,
                    const std::function<bool(std::size_t, const void*, std::size_t)>& sink,
                    const std::function<void(std::size_t, const std::string&)>& failed) {
  if (arjProbe(source)) return arjExtract(source, wanted, sink, failed);
  if (mspackProbe(source)) {
    if (wanted(0)) mspackExtract(source, sink, failed);
    return;
  }
  if (archiveCalls() == nullptr) return;  // nothing was listed without it
  SourceCursor cursor{source};
  struct archive_entry* header = nullptr;
  int r = ARCHIVE_FATAL;
  ArchivePtr a = openFirstHeader(cursor, header, r);
  if (!a) return;
  std::uint64_t expanded = 0;
  for (std::size_t index = 0; index < kArchiveMaxEntries; ++index) {
    if (index != 0) r = ARCHIVE_CALL(archive_read_next_header)(a.get(), &header);
    if (r == ARCHIVE_EOF) return;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return;  // the listing named the damage
    if (!wanted(index)) continue;
    if (ARCHIVE_CALL(archive_entry_is_encrypted)(header) != 0) {
      failed(index, "encrypted");
      continue;
    }
    std::uint64_t got = 0;
    bool ok = true;
    for (;;) {
      const void* data = nullptr;
      std::size_t count = 0;
      la_int64_t offset = 0;
      const int d = ARCHIVE_CALL(archive_read_data_block)(a.get(), &data, &count, &offset);
      if (d == ARCHIVE_EOF) break;
      if (d != ARCHIVE_OK && d != ARCHIVE_WARN) {
        failed(index, errorOf(a.get(), "damaged"));
        ok = false;
        if (d == ARCHIVE_FATAL) return;
        break;
      }
      // Sparse entries: the holes are zeros up to the block's offset.
      static const unsigned char zeros[4096] = {};
      while (ok && offset >= 0 && static_cast<std::uint64_t>(offset) > got) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, offset - got));
        if (expanded + n > kArchiveMaxExpanded) {
          failed(index, "it expands past the bound of 1 GiB for one archive: an archive bomb");
          ok = false;
        } else if (!sink(index, zeros, n)) {
          failed(index, "its bytes cannot be kept (no room for a temporary file)");
          ok = false;
        }
        got += n;
        expanded += n;
      }
      if (ok && expanded + count > kArchiveMaxExpanded) {
        failed(index, "it expands past the bound of 1 GiB for one archive: an archive bomb");
        ok = false;
      } else if (ok && count > 0 && !sink(index, data, count)) {
        failed(index, "its bytes cannot be kept (no room for a temporary file)");
        ok = false;
      }
      if (!ok) break;
      got += count;
      expanded += count;
    }
    if (ok) sink(index, nullptr, 0);
  }
}
