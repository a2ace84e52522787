// The files of MS-DOS's COMPRESS.EXE and its kin, read through Debian's
// libmspack: SZDD (SETUP.EX_, the last letter of the name kept in the
// header) and KWAJ (a name of its own in the header, where it has one).
// Each holds one file, which archive_reader.h shows as the archive's only
// entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive_reader.h"

// True when the source begins as an SZDD or KWAJ file does.
bool mspackProbe(const ArchiveSource& source);
// The one entry: its name (from `fileName`, the source's own name, and the
// header), its size. False when libmspack cannot read the header.
bool mspackList(const ArchiveSource& source, const std::string& fileName, ArchiveListing& out);
// Unpacks the entry as archiveExtract does (index 0).
void mspackExtract(const ArchiveSource& source, const std::function<bool(std::size_t, const void*, std::size_t)>& sink,
                   const std::function<void(std::size_t, const std::string&)>& failed);
