// ARJ archives, read natively: no Debian library reads them, and running
// the arj program on archives that others made (as root, on its own
// parser) would put a larger unaudited parser in the way than these few
// header records. The headers are read in full; entries stored without
// compression (method 0) and those in ARJ's own methods 1 to 4
// (arj_decode.h) are unpacked and their CRC-32 checked. Encrypted
// ("garbled") entries, entries continued in another volume and entries in
// any other method are named as left out.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "archive_reader.h"

// True when the source begins with an ARJ main header whose CRC holds.
bool arjProbe(const ArchiveSource& source);
// The entries, as archiveList gives them. False when the source is no ARJ
// archive.
bool arjList(const ArchiveSource& source, ArchiveListing& out);
// Unpacks the wanted entries as archiveExtract does.
void arjExtract(const ArchiveSource& source, const std::function<bool(std::size_t)>& wanted,
                const std::function<bool(std::size_t, const void*, std::size_t)>& sink,
                const std::function<void(std::size_t, const std::string&)>& failed);
