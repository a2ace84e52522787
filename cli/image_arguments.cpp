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
    // A container this program cannot read is still a disk image.
    if ((info.format.empty() || info.format == "raw") && partition == 0) return ImageKind::NotImage;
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
  std::uint8_t drive = 0;
  std::string mountError;
  if (dosAddRunImageDrive(image, 0, drive, &mountError)) {
    dosRemoveRunDrive(drive);
    return ImageKind::Image;
  }
  return ImageKind::NotImage;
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

bool findImages(const std::string& dir, std::vector<std::string>& images, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    error = "'" + dir + "' is not a directory";
    return false;
  }
  std::vector<std::string> found;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    error = "'" + dir + "' cannot be walked: " + ec.message();
    return false;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      error = "'" + dir + "' cannot be walked: " + ec.message();
      return false;
    }
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    const std::string path = it->path().lexically_normal().string();
    std::string image, why;
    unsigned partition = 0;
    if (imageKindOf(path, image, partition, why) != ImageKind::NotImage) found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  images.insert(images.end(), found.begin(), found.end());
  return true;
}

RunImageDrive::RunImageDrive(const std::string& image, unsigned partition, std::string& error, int letter) {
  ok_ = dosAddRunImageDrive(image, partition, drive_, &error, letter);
}

RunImageDrive::~RunImageDrive() {
  if (ok_) dosRemoveRunDrive(drive_);
}

std::string RunImageDrive::root() const { return std::string(1, static_cast<char>('A' + drive_)) + ":\\"; }
