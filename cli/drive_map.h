// The drive map as zekwin-cli shows and edits it: the links of the prefix's
// dosdevices/ folder, "x:" to a drive's files (a directory, or a FAT disk or
// floppy image, "disk.img:2" naming its partition 2) and "x::" to the image
// that gives a directory drive's partition and boot sectors. The DOS layer
// reads the same links at every start.
#pragma once

#include <string>
#include <vector>

// What a host path names, as a drive link's target.
enum class DrivePathKind { Missing, Directory, Image, Other };

DrivePathKind drivePathKind(const std::string& hostPath);

// Splits a partition suffix off a drive's path as the DOS layer reads a
// link's target: "disk.img:2" is partition 2 (1 to 4 primary, 5 and up
// logical) of disk.img, unless a
// file of that very name exists. Without a suffix `path` is `text` and
// `partition` 0 (the first FAT partition of a hard disk image). False for a
// suffix of digits that names no partition (":0", ":200").
bool splitDrivePartition(const std::string& text, std::string& path, unsigned& partition);

struct DriveMapEntry {
  char letter = 0;     // 'A' to 'Z'
  std::string target;  // what the x: link names as stored (empty without one)
  std::string root;    // that target resolved, empty when it leads nowhere
  DrivePathKind kind = DrivePathKind::Missing;
  unsigned partition = 0;    // an image's partition named by the link, 0 for none
  std::string sectorTarget;  // what the x:: link names (empty without one)
  std::string sectorSource;  // resolved, empty when it leads nowhere
};

// The letters that have an x: or x:: link, in letter order.
std::vector<DriveMapEntry> readDriveMapLinks(const std::string& mapDirectory);

// Adds drive `letter` for `hostPath` (a directory, or an image with an
// optional ":N"), with its sectors from `sectorImage` when that is not
// empty. The DOS layer then reads the map again, so the drive is in use at
// once. False with the reason in `error` when the letter is C:, already in
// the map, a path is missing or of a kind that cannot serve, a sector image
// is given beside an image drive, or the DOS layer cannot make a drive of
// the image (its own message); then nothing has changed. `warnings` gets
// what the DOS layer said about a drive it did make.
bool addDriveLinks(const std::string& mapDirectory, char letter, const std::string& hostPath,
                   const std::string& sectorImage, std::string& error, std::vector<std::string>& warnings);

// Removes the x: and x:: links of `letter`. False with the reason when the
// letter is C:, not in the map, or an entry is not a link.
bool removeDriveLinks(const std::string& mapDirectory, char letter, std::string& error);
