// Fuzz target of FAT images: any bytes as a disk or floppy image. Mounting
// either fails with a message or gives a volume whose whole tree can be
// walked and read; every walk ends; no read or write goes outside the image
// (nor makes it longer); and writes on a copy that fsck.fat finds clean
// leave it clean (fsck.fat runs on a share of the inputs, picked by their
// hash, to keep the run short).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dos.h"
#include "fat_directory.h"
#include "fat_files.h"
#include "fat_volume.h"
#include "fat_watched_io.h"
#include "fuzz_support.h"

namespace {

const std::string& imagePath() {
  static const std::string path = fuzzPrefix().dir() + "/fuzz.img";
  return path;
}

void writeImage(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(imagePath().c_str(), "wb"), std::fclose);
  require(f != nullptr, "cannot write the image");
  if (size > 0) std::fwrite(data, 1, size, f.get());
}

// True when fsck.fat -n finds nothing (banner and summary only).
bool fsckClean() {
  const std::string command = "fsck.fat -n '" + imagePath() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return false;
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text.append(buffer, n);
  const int status = ::pclose(pipe.release());
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && lines == 2 && text.find(" files, ") != std::string::npos;
}

// Walks the tree (as deep as DOS paths go) and reads every file.
void walk(FatVolume& vol, const std::vector<std::string>& dirs, std::size_t& files) {
  if (dirs.size() > 30) return;
  std::uint32_t dir = 0;
  if (fatResolveDirectory(vol, dirs, dir) != 0) return;
  const std::vector<FatDirEntry>* listed = nullptr;
  if (fatListDirectory(vol, dir, &listed) != 0) return;
  const std::vector<FatDirEntry> entries = *listed;  // reads may drop the listing
  require(entries.size() <= kFatMaxDirectoryEntries, "directory longer than DOS allows");
  for (const FatDirEntry& e : entries) {
    if (e.label || e.name == "." || e.name == "..") continue;
    std::vector<std::string> path = dirs;
    if (e.attributes & kDosAttrDirectory) {
      path.push_back(e.name);
      walk(vol, path, files);
      continue;
    }
    if (++files > 2000) return;
    FatFile f;
    if (fatOpenFile(vol, FatPath{dirs, e.name}, kDosOpenRead, f) != 0) continue;
    std::vector<std::uint8_t> buffer(32768);
    std::uint32_t total = 0;
    for (;;) {
      std::uint32_t got = 0;
      if (fatReadFile(vol, f, buffer.data(), static_cast<std::uint32_t>(buffer.size()), got) != 0 || got == 0) break;
      total += got;
      require(total <= e.size, "read past the file's size");
    }
    fatCloseFile(vol, f);
  }
}

// The writes of a control file update, and a delete, a rename, an attribute.
void writeSome(FatVolume& vol, std::uint32_t choice) {
  FatFile f;
  if (fatCreateFile(vol, fatSplitPath("ZEK.TMP"), 0, f) == 0) {
    std::vector<std::uint8_t> bytes(1000 + choice % 9000, static_cast<std::uint8_t>(choice));
    fatWriteFile(vol, f, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    fatCloseFile(vol, f);
    fatReplaceFile(vol, fatSplitPath("ZEK.TMP"), fatSplitPath("DEFAULT.ZEK"));
  }
  const std::vector<FatDirEntry>* listed = nullptr;
  if (fatListDirectory(vol, 0, &listed) != 0) return;
  const std::vector<FatDirEntry> root = *listed;
  for (std::size_t i = 0; i < root.size(); ++i) {
    const FatDirEntry& e = root[i];
    if (e.label || (e.attributes & kDosAttrDirectory)) continue;
    const FatPath path{{}, e.name};
    switch ((choice >> (i % 16)) % 4) {
      case 0: fatDeleteFile(vol, path); break;
      case 1: fatRenameFile(vol, path, fatSplitPath("R" + std::to_string(i) + ".NEW")); break;
      case 2: fatSetAttributes(vol, path, kDosAttrArchive | kDosAttrHidden); break;
      default:
        if (fatOpenFile(vol, path, kDosOpenReadWrite, f) == 0) {
          std::uint32_t pos = 0;
          fatSeekFile(f, kDosSeekSet, static_cast<std::int32_t>(choice % 3000), pos);
          fatWriteFile(vol, f, nullptr, 0);
          fatCloseFile(vol, f);
        }
    }
  }
}

}  // namespace

// Small volumes the seeds start from: a 64 KB FAT12 volume made here, with
// files and a directory written through the volume itself.
extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  for (int variant = 0; variant < 2; ++variant) {
    std::vector<std::uint8_t> img(64 * 1024, 0);
    const std::uint8_t boot[] = {0xEB, 0x3C, 0x90, 'Z',  'E',  'K',  'W',
                                 'I',  'N',  ' ',  ' ',  0x00, 0x02, static_cast<std::uint8_t>(variant == 0 ? 1 : 2),
                                 0x01, 0x00, 0x02, 0x20, 0x00, 0x80, 0x00,
                                 0xF8, 0x01, 0x00, 0x20, 0x00, 0x02, 0x00};
    std::memcpy(img.data(), boot, sizeof boot);
    img[38] = 0x29;  // the extended block: serial, label, type
    img[39] = 0x12;
    std::memcpy(img.data() + 43, "NO NAME    FAT12   ", 19);
    img[510] = 0x55;
    img[511] = 0xAA;
    for (std::size_t fat : {512u, 1024u}) {
      img[fat] = 0xF8;
      img[fat + 1] = img[fat + 2] = 0xFF;
    }
    writeImage(img.data(), img.size());
    fatImageWatch() = FatImageWatch{img.size(), false};
    const int fd = ::open(imagePath().c_str(), O_RDWR | O_CLOEXEC);
    require(fd >= 0, "cannot open the seed image");
    FatVolume vol;
    std::string error;
    require(fatMount(vol, fd, fatWatchedIo(), true, 0, &error), "the seed does not mount");
    FatFile f;
    const auto put = [&](const std::string& path, std::size_t size) {
      if (fatCreateFile(vol, fatSplitPath(path), 0, f) != 0) return;
      std::vector<std::uint8_t> bytes(size, static_cast<std::uint8_t>(size));
      fatWriteFile(vol, f, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
      fatCloseFile(vol, f);
    };
    put("DEFAULT.ZEK", 3000);
    put("COMMAND.COM", 1500);
    put("EMPTY.TXT", 0);
    // A directory, made as DOS makes one: "." and ".." in a zeroed cluster.
    if (fatCreateFile(vol, fatSplitPath("SUB"), 0, f) == 0) {
      fatWriteFile(vol, f, std::vector<std::uint8_t>(vol.clusterBytes, 0).data(), vol.clusterBytes);
      fatCloseFile(vol, f);
      FatDirEntry sub;
      if (fatLookup(vol, fatSplitPath("SUB"), sub) == 0) {
        std::uint8_t dots[64] = {};
        std::memset(dots, ' ', 11);
        dots[0] = '.';
        dots[11] = kDosAttrDirectory;
        dots[26] = static_cast<std::uint8_t>(sub.cluster);
        std::memset(dots + 32, ' ', 11);
        dots[32] = dots[33] = '.';
        dots[43] = kDosAttrDirectory;
        fatWriteBytes(vol, fatClusterOffset(vol, sub.cluster), dots, sizeof dots);
        sub.bytes[11] = kDosAttrDirectory;
        sub.bytes[28] = sub.bytes[29] = 0;
        fatWriteEntry(vol, sub);
      }
    }
    put("SUB\\INNER.EXE", 700 + variant * 2000);
    ::close(fd);
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(imagePath().c_str(), "rb"), std::fclose);
    std::vector<std::uint8_t> made(img.size());
    require(in && std::fread(made.data(), 1, made.size(), in.get()) == made.size(), "cannot read the seed back");
    seeds.push_back(std::move(made));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4 * 1024 * 1024) return 0;
  const std::uint32_t choice = fuzzHash(std::string_view(reinterpret_cast<const char*>(data), size));
  writeImage(data, size);
  fatImageWatch() = FatImageWatch{size, false};
  const bool withFsck = choice % 4 == 0;
  const bool cleanBefore = withFsck && fsckClean();
  const int fd = ::open(imagePath().c_str(), O_RDWR | O_CLOEXEC);
  require(fd >= 0, "cannot open the image");
  {
    FatVolume vol;
    std::string error;
    if (fatMount(vol, fd, fatWatchedIo(), true, 0, &error)) {
      std::size_t files = 0;
      walk(vol, {}, files);
      require(!fatImageWatch().outside, "a read outside the image");
      writeSome(vol, choice);
      require(vol.freeClusters <= vol.clusterCount, "more free clusters than clusters");
      files = 0;
      walk(vol, {}, files);
    } else {
      require(!error.empty(), "a failed mount without a message");
    }
  }
  ::close(fd);
  require(!fatImageWatch().outside, "an access outside the image");
  struct stat st {};
  require(::stat(imagePath().c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) == size,
          "the image changed size");
  if (cleanBefore) require(fsckClean(), "writes left fsck.fat findings on a clean image");
  return 0;
}
