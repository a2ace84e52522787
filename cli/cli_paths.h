// Paths on zekwin-cli's command line: a DOS path ("C:\DOS", "a:\") is
// upper-cased as the window program turns a list entry into a path; any
// other argument is a host path that must lie inside a mapped drive.
#pragma once

#include <string>

// Answers the DOS path (Windows-1252) of `argument` (UTF-8), or false with
// a message (UTF-8) in `error`.
bool commandLineDosPath(const std::string& argument, std::string& dosPath, std::string& error);
