// The directory text of the file dialog: the current directory of a drive,
// and a selection of the directory list applied to it.
#pragma once

#include <cstdint>

namespace dirpik {

// "C:\" or "C:\DOS\SUB" for drive 1 = A, 2 = B ..., or 0 for the current
// drive, into `out` of 128 bytes. False (and `out` empty) when DOS does not
// know the drive.
bool currentDirectoryOfDrive(std::uint8_t drive, char* out);

// Applies selection `selection` of the directory list ("NAME\", "..\" or a
// drive "c:"; empty only normalises) to `directory` (128 bytes): afterwards
// it ends with a backslash. A result that would not fit leaves it as it was.
void applySelection(char* directory, const char* selection);

}  // namespace dirpik
