#include "drive_map.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "cli_paths.h"

namespace fs = std::filesystem;

namespace {

// Whether a drive's files may come from a disk image. The checks below are
// the only place that asks.
constexpr bool kImageDrives = false;

std::string linkName(char letter, bool sectors) {
  std::string name(1, static_cast<char>(letter - 'A' + 'a'));
  name += sectors ? "::" : ":";
  return name;
}

// The link of `letter` in either case, as the DOS layer takes both.
fs::path findLink(const std::string& mapDirectory, char letter, bool sectors) {
  for (const char c : {static_cast<char>(letter - 'A' + 'a'), letter}) {
    std::string name(1, c);
    name += sectors ? "::" : ":";
    const fs::path path = fs::path(mapDirectory) / name;
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec) return path;
  }
  return {};
}

std::string resolved(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::canonical(link, ec);
  return ec ? std::string() : target.string();
}

std::string storedTarget(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.string();
}

bool fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

std::string hostAbsolute(const std::string& hostPath) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(hostPath, ec);
  return ec ? hostPath : absolute.lexically_normal().string();
}

}  // namespace

DrivePathKind drivePathKind(const std::string& hostPath) {
  struct stat info {};
  if (stat(hostPath.c_str(), &info) != 0) return DrivePathKind::Missing;
  if (S_ISDIR(info.st_mode)) return DrivePathKind::Directory;
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return DrivePathKind::Image;
  return DrivePathKind::Other;
}

std::vector<DriveMapEntry> readDriveMapLinks(const std::string& mapDirectory) {
  std::vector<DriveMapEntry> entries;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const fs::path files = findLink(mapDirectory, letter, false);
    const fs::path sectors = findLink(mapDirectory, letter, true);
    if (files.empty() && sectors.empty()) continue;
    DriveMapEntry entry;
    entry.letter = letter;
    if (!files.empty()) {
      entry.target = storedTarget(files);
      entry.root = resolved(files);
      entry.kind = entry.root.empty() ? DrivePathKind::Missing : drivePathKind(entry.root);
    }
    if (!sectors.empty()) {
      entry.sectorTarget = storedTarget(sectors);
      entry.sectorSource = resolved(sectors);
    }
    entries.push_back(entry);
  }
  return entries;
}

bool addDriveLinks(const std::string& mapDirectory, char letter, const std::string& hostPath,
                   const std::string& sectorImage, std::string& error) {
  const std::string drive = std::string(1, letter) + ":";
  if (letter == 'C') return fail(error, "C: is the program's own drive and cannot be changed");
  const fs::path taken = findLink(mapDirectory, letter, false);
  const fs::path takenSectors = findLink(mapDirectory, letter, true);
  if (!taken.empty() || !takenSectors.empty()) {
    const fs::path& link = taken.empty() ? takenSectors : taken;
    return fail(error, drive + " is already in the drive map (" + link.string() + " leads to " +
                           storedTarget(link) + "); remove it first with zekwin-cli drives remove " + drive);
  }
  switch (drivePathKind(hostPath)) {
    case DrivePathKind::Missing: return fail(error, "'" + hostPath + "' does not exist");
    case DrivePathKind::Other: return fail(error, "'" + hostPath + "' is neither a directory nor a disk image");
    case DrivePathKind::Image:
      if (!kImageDrives)
        return fail(error, "'" + hostPath + "' is a file: this version takes a drive's files from a directory "
                           "only; give a directory as PATH, and the image with --sectors IMAGE for the drive's "
                           "partition and boot sectors");
      if (!sectorImage.empty())
        return fail(error, "'" + hostPath + "' is a disk image and gives its own partition and boot sectors: "
                           "--sectors cannot go beside it");
      break;
    case DrivePathKind::Directory: break;
  }
  if (!sectorImage.empty()) {
    const DrivePathKind kind = drivePathKind(sectorImage);
    if (kind == DrivePathKind::Missing) return fail(error, "'" + sectorImage + "' does not exist");
    if (kind != DrivePathKind::Image)
      return fail(error, "'" + sectorImage + "' is not a disk image (a file or a block device)");
  }

  std::error_code ec;
  const fs::path files = fs::path(mapDirectory) / linkName(letter, false);
  fs::create_symlink(hostAbsolute(hostPath), files, ec);
  if (ec) return fail(error, "cannot make " + files.string() + ": " + ec.message());
  if (!sectorImage.empty()) {
    const fs::path sectors = fs::path(mapDirectory) / linkName(letter, true);
    fs::create_symlink(hostAbsolute(sectorImage), sectors, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(files, ignored);
      return fail(error, "cannot make " + sectors.string() + ": " + ec.message());
    }
  }
  return true;
}

bool removeDriveLinks(const std::string& mapDirectory, char letter, std::string& error) {
  if (letter == 'C') return fail(error, "C: is the program's own drive and cannot be removed");
  const fs::path files = findLink(mapDirectory, letter, false);
  const fs::path sectors = findLink(mapDirectory, letter, true);
  if (files.empty() && sectors.empty()) return fail(error, notInDriveMap(letter));
  // Only links are taken away, never what they lead to.
  for (const fs::path& link : {files, sectors}) {
    std::error_code ec;
    if (!link.empty() && !fs::is_symlink(fs::symlink_status(link, ec)))
      return fail(error, link.string() + " is not a link; the drive map holds only links, so it stays");
  }
  for (const fs::path& link : {files, sectors}) {
    std::error_code ec;
    if (!link.empty() && !fs::remove(link, ec))
      return fail(error, "cannot remove " + link.string() + ": " + ec.message());
  }
  return true;
}
