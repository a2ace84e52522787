// FAT disk and floppy images that are entries of an archive (a DISK1.IMA in
// a ZIP), read as one more archive level: the volume's files and
// directories become the level's entries, named by their DOS names, and
// their bytes are read through a FAT volume over the entry's own bytes (an
// ArchiveSource, in memory or in the archive drive's temporary file).
//
// The image is outside input like any archive: the walk is bounded by
// kArchiveMaxEntries and kArchiveFatMaxDepth, a directory reached twice
// (a loop of clusters) is not walked again, and a file whose chain is
// damaged is named as left out.
#pragma once

#include "archive_reader.h"

// Directory levels of an image walked below its root.
constexpr unsigned kArchiveFatMaxDepth = 64;

// True when the source holds a FAT file system (a floppy or a partitioned
// disk) that the volume code mounts.
bool archiveFatProbe(const ArchiveSource& source);

// The image's files and directories in the order of a walk from the root.
// False when the source holds no FAT file system.
bool archiveFatList(const ArchiveSource& source, ArchiveListing& out);

// As archiveExtract (archive_reader.h), over the entries of archiveFatList.
void archiveFatExtract(const ArchiveSource& source, const std::function<bool(std::size_t)>& wanted,
                       const std::function<bool(std::size_t, const void*, std::size_t)>& sink,
                       const std::function<void(std::size_t, const std::string&)>& failed);
