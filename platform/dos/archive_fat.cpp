// FAT images inside archives (archive_fat.h). The volume code reaches its
// image through a FatIo record over a descriptor; here the record's
// procedures read the ArchiveSource of the walk in progress on this thread
// (the descriptor is a placeholder), so the volume code reads an entry's
// bytes in memory or in the temporary file as it reads an image file.
#include "archive_fat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <set>

#include "ansi.h"
#include "fat_directory.h"
#include "fat_files.h"
#include "fat_volume.h"
#include "host_calls.h"

namespace {

constexpr int kPlaceholderFd = -2;
thread_local const ArchiveSource* gSource = nullptr;

// Makes `source` the image of the volume procedures while it lives.
class SourceInUse {
 public:
  explicit SourceInUse(const ArchiveSource& source) : previous_(gSource) { gSource = &source; }
  ~SourceInUse() { gSource = previous_; }
  SourceInUse(const SourceInUse&) = delete;
  SourceInUse& operator=(const SourceInUse&) = delete;

 private:
  const ArchiveSource* previous_;
};

ssize_t sourcePread(int, void* buffer, std::size_t count, off_t offset) {
  const ArchiveSource* s = gSource;
  if (s == nullptr || offset < 0) {
    errno = EBADF;
    return -1;
  }
  const auto at = static_cast<std::uint64_t>(offset);
  if (at >= s->size) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, s->size - at));
  if (s->bytes != nullptr) {
    std::copy_n(s->bytes + at, n, static_cast<unsigned char*>(buffer));
    return static_cast<ssize_t>(n);
  }
  return hostPread(s->fd, buffer, n, static_cast<off_t>(s->offset + at));
}

ssize_t sourcePwrite(int, const void*, std::size_t, off_t) {
  errno = EROFS;
  return -1;
}

int sourceFsync(int) { return 0; }

// A regular file of the source's size whose times never change: the
// entry's bytes do not change while the level lives.
int sourceFstat(int, struct stat* st) {
  if (gSource == nullptr) {
    errno = EBADF;
    return -1;
  }
  *st = {};
  st->st_mode = S_IFREG | 0400;
  st->st_size = static_cast<off_t>(gSource->size);
  return 0;
}

const FatIo kSourceIo{sourcePread, sourcePwrite, sourceFsync, sourceFstat};

bool mount(FatVolume& vol) { return fatMount(vol, kPlaceholderFd, kSourceIo, false, 0, nullptr, fatDefaultCodePage()); }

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
};

// Walks the volume from its root, directories before what follows them,
// within the bounds; `damage` says why the walk ended early.
void walk(FatVolume& vol, std::vector<WalkEntry>& out, std::string& damage) {
  struct Pending {
    std::uint32_t cluster;
    std::vector<std::string> dosNames;  // the directory's path as the volume names it
    std::vector<std::string> names;     // the same, as listing names
  };
  std::vector<Pending> stack{{0, {}, {}}};
  std::set<std::uint32_t> walked{0};
  while (!stack.empty()) {
    const Pending dir = std::move(stack.back());
    stack.pop_back();
    const std::vector<FatDirEntry>* entries = nullptr;
    if (fatListDirectory(vol, dir.cluster, &entries) != 0 || entries == nullptr) {
      WalkEntry bad;
      bad.entry.names = dir.names;
      bad.entry.directory = true;
      bad.entry.leftOut = "a directory that cannot be read";
      if (!dir.names.empty())
        out.push_back(std::move(bad));
      else
        damage = "its root directory cannot be read";
      continue;
    }
    for (const FatDirEntry& e : *entries) {
      if (e.label || e.name == "." || e.name == "..") continue;
      if (out.size() >= kArchiveMaxEntries) {
        damage = "more than " + std::to_string(kArchiveMaxEntries) + " entries: an archive bomb";
        return;
      }
      WalkEntry w;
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
        if (dir.names.size() >= kArchiveFatMaxDepth) {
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
}

}  // namespace

bool archiveFatProbe(const ArchiveSource& source) {
  const SourceInUse use(source);
  FatVolume vol;
  return mount(vol);
}

bool archiveFatList(const ArchiveSource& source, ArchiveListing& out) {
  const SourceInUse use(source);
  FatVolume vol;
  if (!mount(vol)) return false;
  out = ArchiveListing{};
  out.format = vol.type == FatType::kFat12   ? "FAT12 image"
               : vol.type == FatType::kFat16 ? "FAT16 image"
                                             : "FAT32 image";
  std::vector<WalkEntry> walked;
  walk(vol, walked, out.damage);
  for (WalkEntry& w : walked) out.entries.push_back(std::move(w.entry));
  return true;
}

void archiveFatExtract(const ArchiveSource& source, const std::function<bool(std::size_t)>& wanted,
                       const std::function<bool(std::size_t, const void*, std::size_t)>& sink,
                       const std::function<void(std::size_t, const std::string&)>& failed) {
  const SourceInUse use(source);
  FatVolume vol;
  if (!mount(vol)) return;
  std::vector<WalkEntry> walked;
  std::string damage;
  walk(vol, walked, damage);
  std::vector<unsigned char> buffer(64 * 1024);
  for (std::size_t i = 0; i < walked.size(); ++i) {
    const WalkEntry& w = walked[i];
    if (w.entry.directory || !w.entry.leftOut.empty() || !wanted(i)) continue;
    FatFile file;
    if (fatOpenFile(vol, w.path, kDosOpenRead, file) != 0) {
      failed(i, "damaged: the image's directory entry cannot be opened");
      continue;
    }
    bool ok = true;
    while (ok) {
      std::uint32_t got = 0;
      if (fatReadFile(vol, file, buffer.data(), static_cast<std::uint32_t>(buffer.size()), got) != 0) {
        failed(i, "damaged: its clusters cannot be read from the image");
        ok = false;
      } else if (got == 0) {
        break;
      } else if (!sink(i, buffer.data(), got)) {
        failed(i, "its bytes cannot be kept (no room for a temporary file)");
        ok = false;
      }
    }
    fatCloseFile(vol, file);
    if (ok) sink(i, nullptr, 0);
  }
}
