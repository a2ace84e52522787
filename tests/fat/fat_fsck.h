// What fsck.fat may say about an image after a crash in the middle of a
// write: lost clusters only.
#pragma once

#include <regex>
#include <sstream>
#include <string>

#include "fat_test_image.h"

// What fsck.fat may say after a crash: lost clusters, and (FAT32) a free
// count that the crash left unknown or behind; nothing else.
inline bool onlyLostClusters(const std::string& report) {
  static const std::regex allowed(
      R"(^(fsck\.fat \d.*|Reclaimed \d+ unused clusters? \(\d+ bytes\)( in \d+ chains?)?\.|Free cluster summary (wrong|uninitialized).*|  Auto-correcting\.|Leaving filesystem unchanged\.|.*: \d+ files, \d+/\d+ clusters|)$)");
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    if (!std::regex_match(line, allowed)) return false;
  return true;
}

// A crash between the writes of two FAT copies leaves them different: then
// each copy on its own must show at most lost clusters too.
inline bool eachCopyOnlyLostClusters(const FatFsckReport& r, const std::string& image) {
  if (r.text.find("FATs differ but appear to be intact.\n  Using first FAT.\n") == std::string::npos)
    return onlyLostClusters(r.text);
  std::string stripped = r.text;
  stripped.erase(stripped.find("FATs differ"),
                 std::string("FATs differ but appear to be intact.\n  Using first FAT.\n").size());
  if (!onlyLostClusters(stripped)) return false;
  std::uint64_t fat0 = 0, fatBytes = 0;
  {
    FatMounted m(image, false);
    if (!m.ok()) return false;
    fatBytes = static_cast<std::uint64_t>(m.vol.sectorsPerFat) * 512;
    fat0 = static_cast<std::uint64_t>(m.vol.reservedSectors) * 512;
  }
  // The second copy in the place of the first, checked, then put back.
  const std::string bytes = fatReadHostFile(image);
  const auto overwrite = [&](const std::string& with) {
    std::FILE* f = std::fopen(image.c_str(), "r+b");
    if (f == nullptr) return;
    std::fseek(f, static_cast<long>(fat0), SEEK_SET);
    std::fwrite(with.data(), 1, with.size(), f);
    std::fclose(f);
  };
  overwrite(bytes.substr(fat0 + fatBytes, fatBytes));
  const FatFsckReport other = fatFsck(image);
  overwrite(bytes.substr(fat0, fatBytes));
  return onlyLostClusters(other.text) && other.text.find("FATs differ") == std::string::npos;
}
