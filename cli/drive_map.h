// The drive map as zekwin-cli shows and edits it: the links of the prefix's
// dosdevices/ folder, "x:" to a drive's files and "x::" to the image that
// gives its partition and boot sectors. The DOS layer reads the same links
// at every start.
#pragma once

#include <string>
#include <vector>

// What a host path names, as a drive link's target.
enum class DrivePathKind { Missing, Directory, Image, Other };

DrivePathKind drivePathKind(const std::string& hostPath);

struct DriveMapEntry {
  char letter = 0;           // 'A' to 'Z'
  std::string target;        // what the x: link names as stored (empty without one)
  std::string root;          // that target resolved, empty when it leads nowhere
  DrivePathKind kind = DrivePathKind::Missing;
  std::string sectorTarget;  // what the x:: link names (empty without one)
  std::string sectorSource;  // resolved, empty when it leads nowhere
};

// The letters that have an x: or x:: link, in letter order.
std::vector<DriveMapEntry> readDriveMapLinks(const std::string& mapDirectory);

// Adds drive `letter` for `hostPath`, with its sectors from `sectorImage`
// when that is not empty. False with the reason in `error` when the letter
// is C:, already in the map, or a path is missing or of a kind that cannot
// serve; then nothing has changed.
bool addDriveLinks(const std::string& mapDirectory, char letter, const std::string& hostPath,
                   const std::string& sectorImage, std::string& error);

// Removes the x: and x:: links of `letter`. False with the reason when the
// letter is C:, not in the map, or an entry is not a link.
bool removeDriveLinks(const std::string& mapDirectory, char letter, std::string& error);
