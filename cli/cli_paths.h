// Paths on zekwin-cli's command line: a DOS path ("C:\DOS", "a:\") is
// upper-cased as the window program turns a list entry into a path, and its
// drive must be in the drive map; any other argument is a host path that
// must lie inside a mapped drive (a search also takes one outside them).
#pragma once

#include <string>

// What a path is for: a search takes a host path outside every drive
// through a drive made for the run; a path to record must lie in a drive
// of the drive map, where its control file finds it again.
enum class PathUse { Record, Search };

// True when `text` begins with a drive letter and a colon ("C:", "d:\DOS"):
// a DOS path; anything else on the command line is a host path.
bool looksLikeDosPath(const std::string& text);

// Answers the DOS path (Windows-1252) of `argument` (UTF-8), or false with
// a message (UTF-8) in `error` that names it and says why: it does not
// exist, cannot be read, is too deep for DOS in its drive, is not listed
// (a link to a directory, a device), or (to record) lies outside the map.
bool commandLineDosPath(const std::string& argument, std::string& dosPath, std::string& error,
                        PathUse use = PathUse::Record);

// The host directory of the drive map (PREFIX/dosdevices).
std::string driveMapDirectory();
// The error for a drive letter that the drive map does not hold; it names
// the map.
std::string notInDriveMap(char letter);
