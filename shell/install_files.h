// The files that the program installs into a new prefix.
#pragma once

#include <vector>

#include "dos.h"

// DEFAULT.VNL beside the program file, C:\ZEKWIN\DEFAULT.VNL.
std::vector<DosInstallFile> shellInstallFiles();
