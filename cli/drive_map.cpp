/*
 * Keeps the drive map as symbolic links in one folder, and stores nothing of its own: listing,
 * adding and removing each look the links up again by letter. Listing resolves every link found
 * and falls back to splitting off a partition suffix when the plain target leads nowhere. Adding
 * checks all its arguments before it touches the folder, then makes the links, has the DOS layer
 * rescan and takes the links back if no drive came of them. Removing checks both links of a letter
 * before it deletes either.
 */
#include "drive_map.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli_paths.h"
#include "dos.h"

namespace fs = std::filesystem;

namespace {

// The letter must be upper case, since the arithmetic shifts it from 'A' to 'a': 'D' gives "d:"
// for files and "d::" for sectors. New links get the lower-case name.
std::string linkName(char letter, bool sectors) {
  std::string name(1, static_cast<char>(letter - 'A' + 'a'));
  name += sectors ? "::" : ":";
  return name;
}

// The link of `letter` in either case, as the DOS layer takes both.
fs::path findLink(const std::string& mapDirectory, char letter, bool sectors) {
  // The lower-case name wins when both exist.
  for (const char c : {static_cast<char>(letter - 'A' + 'a'), letter}) {
    std::string name(1, c);
    name += sectors ? "::" : ":";
    const fs::path path = fs::path(mapDirectory) / name;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone is still found and
    // its letter still counts as taken.
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec) return path;
  }
  return {};
}

// canonical needs an existing target, so a dangling link gives an empty string here, while
// storedTarget still returns its text.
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

// The messages of the DOS layer's last reading of the map that `before`
// does not hold yet.
std::vector<std::string> newProblems(const std::vector<std::string>& before) {
  // Messages are compared by their whole text, so one that was already there before the rescan is
  // not reported again as news of the added drive.
  std::vector<std::string> fresh;
  for (const std::string& problem : dosDriveMapProblems())
    if (std::find(before.begin(), before.end(), problem) == before.end()) fresh.push_back(problem);
  return fresh;
}

}  // namespace

bool splitDrivePartition(const std::string& text, std::string& path, unsigned& partition) {
  path = text;
  partition = 0;
  // The last colon counts, so earlier colons stay in the path. A colon at the very start or end is
  // part of the name and not a suffix.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return true;
  const std::string digits = text.substr(colon + 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  struct stat info {};
  if (stat(text.c_str(), &info) == 0) return true;  // a file of that very name
  // The length is tested first, which keeps stoul from overflowing on a long run of digits. A
  // leading zero is refused too, so "disk.img:0" and "disk.img:02" both fail, while "disk.img:2"
  // gives the path "disk.img" and partition 2.
  if (digits.size() > 3 || digits[0] == '0' || std::stoul(digits) > kDosMaxPartitionNumber) return false;
  path = text.substr(0, colon);
  partition = static_cast<unsigned>(std::stoul(digits));
  return true;
}

DrivePathKind drivePathKind(const std::string& hostPath) {
  struct stat info {};
  // stat follows links, and any failure of it counts as Missing, a path that may not be reached
  // included.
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
    // One link is enough for an entry: a letter with only its sector link is listed with an empty
    // root and the kind Missing.
    if (files.empty() && sectors.empty()) continue;
    DriveMapEntry entry;
    entry.letter = letter;
    if (!files.empty()) {
      entry.target = storedTarget(files);
      entry.root = resolved(files);
      if (entry.root.empty()) {
        // "disk.img:2" resolves only without its partition.
        std::string image;
        if (splitDrivePartition(entry.target, image, entry.partition) && entry.partition != 0) {
          // A relative target is meant from the folder that holds the link, as the file system
          // reads it, and not from the current directory.
          const fs::path imagePath = fs::path(image).is_absolute() ? fs::path(image) : files.parent_path() / image;
          entry.root = resolved(imagePath);
          // Only an image has partitions, so a suffix after a directory leaves the entry without a
          // root.
          if (!entry.root.empty() && drivePathKind(entry.root) != DrivePathKind::Image) entry.root.clear();
        }
        // Keeps the rule that a partition other than 0 comes only with a resolved root.
        if (entry.root.empty()) entry.partition = 0;
      }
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
                   const std::string& sectorImage, std::string& error, std::vector<std::string>& warnings) {
  const std::string drive = std::string(1, letter) + ":";
  if (letter == 'C') return fail(error, "C: is the program's own drive and cannot be changed");
  const fs::path taken = findLink(mapDirectory, letter, false);
  const fs::path takenSectors = findLink(mapDirectory, letter, true);
  // Either link alone makes the letter taken, so a leftover sector link also has to be removed
  // first.
  if (!taken.empty() || !takenSectors.empty()) {
    const fs::path& link = taken.empty() ? takenSectors : taken;
    return fail(error, drive + " is already in the drive map (" + link.string() + " leads to " + storedTarget(link) +
                           "); remove it first with zekwin-cli drives remove " + drive);
  }
  std::string path;
  unsigned partition = 0;
  if (!splitDrivePartition(hostPath, path, partition))
    return fail(error, "'" + hostPath +
                           "' names no partition: a disk image's partitions are numbered 1 to 4 (primary) and " +
                           std::to_string(5) + " to " + std::to_string(kDosMaxPartitionNumber) + " (logical)");
  const DrivePathKind kind = drivePathKind(path);
  switch (kind) {
    case DrivePathKind::Missing: return fail(error, "'" + path + "' does not exist");
    case DrivePathKind::Other: return fail(error, "'" + path + "' is neither a directory nor a disk image");
    case DrivePathKind::Image:
      if (!sectorImage.empty())
        return fail(error, "'" + path +
                               "' is a disk image, which gives the drive its partition and boot sectors "
                               "itself: --sectors goes only with a directory");
      break;
    case DrivePathKind::Directory:
      if (partition != 0)
        return fail(error, "'" + path + "' is a directory: a partition number goes only after a disk image");
      if (dosIsPseudoFileSystemDirectory(path))
        return fail(error, "'" + path +
                               "' lies on a pseudo file system (such as /proc or /sys), whose entries are "
                               "no files: it cannot be a drive");
      break;
  }
  // Only a directory drive gets here with a sector image, as the switch has refused one beside an
  // image.
  if (!sectorImage.empty()) {
    const DrivePathKind sectorKind = drivePathKind(sectorImage);
    if (sectorKind == DrivePathKind::Missing) return fail(error, "'" + sectorImage + "' does not exist");
    if (sectorKind != DrivePathKind::Image)
      return fail(error, "'" + sectorImage + "' is not a disk image (a file or a block device)");
  }

  std::error_code ec;
  const fs::path files = fs::path(mapDirectory) / linkName(letter, false);
  const fs::path sectors = fs::path(mapDirectory) / linkName(letter, true);
  // The target is stored absolute because a relative one would be read from the map folder. Run in
  // /home/u, "img/a.img:2" becomes "/home/u/img/a.img:2".
  std::string target = hostAbsolute(path);
  if (partition != 0) {
    target += ':';
    target += std::to_string(partition);
  }
  // The link may name a path that does not exist as such, which is the case with a partition
  // suffix; making a link does not check its target.
  fs::create_symlink(target, files, ec);
  if (ec) return fail(error, "cannot make " + files.string() + ": " + ec.message());
  // Removing a link that was never made is no error, so this serves both failures below, with or
  // without a sector link.
  const auto takeBack = [&] {
    std::error_code ignored;
    fs::remove(files, ignored);
    fs::remove(sectors, ignored);
  };
  if (!sectorImage.empty()) {
    fs::create_symlink(hostAbsolute(sectorImage), sectors, ec);
    if (ec) {
      takeBack();
      return fail(error, "cannot make " + sectors.string() + ": " + ec.message());
    }
  }
  // The DOS layer judges whether it can read the image, with its own words.
  const std::vector<std::string> before = dosDriveMapProblems();
  // The messages had to be copied before this call, as the list holds only those of the last
  // reading.
  dosRescanDrives();
  const std::vector<std::string> said = newProblems(before);
  if (!dosDriveExists(static_cast<std::uint8_t>(letter - 'A'))) {
    takeBack();
    // The DOS layer has just read the map with the links in it, so it must read it again without
    // them. The reasons were collected in `said` before this second reading.
    dosRescanDrives();
    std::string why;
    for (const std::string& problem : said) why += (why.empty() ? "" : " ") + problem;
    return fail(error, why.empty() ? "'" + hostPath + "' gives no drive the program can use" : why);
  }
  warnings = said;
  return true;
}

bool removeDriveLinks(const std::string& mapDirectory, char letter, std::string& error) {
  if (letter == 'C') return fail(error, "C: is the program's own drive and cannot be removed");
  const fs::path files = findLink(mapDirectory, letter, false);
  const fs::path sectors = findLink(mapDirectory, letter, true);
  if (files.empty() && sectors.empty()) return fail(error, notInDriveMap(letter));
  // Only links are taken away, never what they lead to.
  for (const fs::path& link : {files, sectors}) {
    // Both links are checked in a loop of their own, so an entry that is not a link stops the
    // removal while both are still in place.
    std::error_code ec;
    if (!link.empty() && !fs::is_symlink(fs::symlink_status(link, ec)))
      return fail(error, link.string() + " is not a link; the drive map holds only links, so it stays");
  }
  for (const fs::path& link : {files, sectors}) {
    std::error_code ec;
    // remove deletes the link itself and does not follow it. If the second removal fails, the
    // first link is already gone.
    if (!link.empty() && !fs::remove(link, ec))
      return fail(error, "cannot remove " + link.string() + ": " + ec.message());
  }
  return true;
}
