// Paths on zekwin-cli's command line: a DOS path ("C:\DOS", "a:\") is
// upper-cased as the window program turns a list entry into a path, and its
// drive must be in the drive map; any other argument is a host path that
// must lie inside a mapped drive.
#pragma once

#include <string>

// Answers the DOS path (Windows-1252) of `argument` (UTF-8), or false with
// a message (UTF-8) in `error`.
bool commandLineDosPath(const std::string& argument, std::string& dosPath, std::string& error);

// The host directory of the drive map (PREFIX/dosdevices).
std::string driveMapDirectory();
// The error for a drive letter that the drive map does not hold; it names
// the map.
std::string notInDriveMap(char letter);
