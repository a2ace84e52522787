#include "image_arguments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "dos.h"
#include "drive_map.h"

namespace fs = std::filesystem;

namespace {

// The first sector of a regular file, or false.
bool firstSector(const std::string& path, std::uint8_t (&sector)[512]) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < sizeof sector) {
    const ssize_t n = pread(fd, sector + got, sizeof sector - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return got == sizeof sector;
}

bool isRegular(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file that holds no boot sector: an image when a drive can be made of
// it (a FAT file system, an archive or CD image), passed over when it is
// an archive that cannot be read, else a plain file.
ImageKind archiveKindOf(const std::string& file, std::string& error) {
  std::uint8_t drive = 0;
  std::string mountError;
  if (dosAddRunImageDrive(file, 0, drive, &mountError)) {
    dosRemoveRunDrive(drive);
    return ImageKind::Image;
  }
  std::string why;
  if (!dosArchiveIsDamaged(file, why)) return ImageKind::NotImage;
  error = file + ": " + why + ". It is passed over as an archive.";
  return ImageKind::DamagedArchive;
}

}  // namespace

ImageKind imageKindOf(const std::string& argument, std::string& image, unsigned& partition, std::string& error) {
  image = argument;
  partition = 0;
  if (!isRegular(argument)) {
    // IMAGE:N, when no file has that very name.
    if (!splitDrivePartition(argument, image, partition) || partition == 0 || !isRegular(image))
      return ImageKind::NotImage;
  }
  DosImageInfo info;
  std::string why;
  if (!dosDescribeImage(image, info, &why)) {
    // A container this program cannot read is still a disk image; so is
    // an archive too short to hold a FAT file system.
    if ((info.format.empty() || info.format == "raw") && partition == 0) return archiveKindOf(image, error);
    error = argument + ": " + why + " It is passed over.";
    return ImageKind::Damaged;
  }
  if (info.readOnlyFormat || partition != 0) return ImageKind::Image;
  std::uint8_t sector[512];
  // A boot sector or a partition table ends in 55 AA; a program seldom does.
  // Floppies of DOS 1 have neither: their FAT shows them (FF FF after the
  // media byte in the second sector), which the drive itself checks; nor do
  // archives, which may be shorter than a sector.
  if (firstSector(image, sector) && sector[510] == 0x55 && sector[511] == 0xAA) return ImageKind::Image;
  return archiveKindOf(image, error);
}

std::vector<unsigned> imagePartitions(const std::string& image, unsigned partition, std::string& problem) {
  problem.clear();
  DosImageInfo info;
  if (partition != 0 || !dosDescribeImage(image, info, nullptr)) return {partition};
  std::vector<unsigned> parts;
  for (const DosImagePartition& p : info.partitions)
    if (p.fat) parts.push_back(p.number);
  problem = info.problem;
  return parts.empty() ? std::vector<unsigned>{0} : parts;
}

bool findImages(const std::string& dir, std::vector<std::string>& images, std::vector<DosLeftOutEntry>& unreadable,
                std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    error = "'" + dir + "' is not a directory";
    return false;
  }
  std::vector<std::string> found;
  std::vector<DosLeftOutEntry> cannotRead;
  // Depth first, every directory once: links are not followed, so the walk
  // stays in the tree and ends. A directory or file that cannot be read is
  // named, never passed over in silence: it may be an image.
  std::vector<fs::path> pending = {fs::path(dir)};
  while (!pending.empty()) {
    const fs::path folder = pending.back();
    pending.pop_back();
    fs::directory_iterator it(folder, ec);
    if (ec) {
      cannotRead.push_back({folder.lexically_normal().string() + " (" + ec.message() + ")", true});
      continue;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code typeError;
      const fs::file_status status = it->symlink_status(typeError);
      if (typeError) continue;  // gone meanwhile
      if (fs::is_directory(status)) {
        pending.push_back(it->path());
        continue;
      }
      if (!fs::is_regular_file(status)) continue;
      const std::string path = it->path().lexically_normal().string();
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd < 0) {
        if (errno != ENOENT) cannotRead.push_back({path + " (" + std::strerror(errno) + ")", false});
        continue;
      }
      close(fd);
      std::string image, why;
      unsigned partition = 0;
      if (imageKindOf(path, image, partition, why) != ImageKind::NotImage) found.push_back(path);
    }
    if (ec) {
      cannotRead.push_back({folder.lexically_normal().string() + " (" + ec.message() + ")", true});
      ec.clear();
    }
  }
  std::sort(found.begin(), found.end());
  images.insert(images.end(), found.begin(), found.end());
  std::sort(cannotRead.begin(), cannotRead.end(),
            [](const DosLeftOutEntry& a, const DosLeftOutEntry& b) { return a.path < b.path; });
  unreadable.insert(unreadable.end(), cannotRead.begin(), cannotRead.end());
  return true;
}

RunImageDrive::RunImageDrive(const std::string& image, unsigned partition, std::string& error, int letter) {
  ok_ = dosAddRunImageDrive(image, partition, drive_, &error, letter);
}

RunImageDrive::~RunImageDrive() {
  if (ok_) dosRemoveRunDrive(drive_);
}

std::string RunImageDrive::root() const { return std::string(1, static_cast<char>('A' + drive_)) + ":\\"; }
