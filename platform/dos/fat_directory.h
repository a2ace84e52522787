// The directories of a FAT volume as DOS reads them: 00h ends a directory,
// E5h marks a free entry, 05h stands for a first character E5h; long-name
// slots are passed over (and remembered, so that a rename or delete frees
// them); the volume label only in the root; "." and ".." in subdirectories,
// where ".." with cluster 0 is the root.
//
// Each other entry's name is its DOS name: the stored 8.3 name when DOS can
// open it, else an alias (a name DOS cannot open: blanks, wildcards, path
// characters, control bytes, a second entry of one name). An entry without
// a free alias has an empty name and cannot be looked up.
//
// A directory is named by its first cluster, 0 being the root (also on
// FAT32, whose root lies in a chain of its own).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos_names.h"
#include "fat_volume.h"

constexpr std::size_t kFatEntrySize = 32;
// DOS's largest directory: 65536 entries.
constexpr std::uint32_t kFatMaxDirectoryEntries = 65536;

// The entries of a directory (kept by the volume until the directory or the
// image changes). A damaged chain ends the listing where the damage begins.
std::uint16_t fatListDirectory(FatVolume& vol, std::uint32_t dir, const std::vector<FatDirEntry>** entries);

// The entry named `name` (Windows-1252, upper case) in a directory; the
// label is never found by name. Null when there is none.
const FatDirEntry* fatFindEntry(const std::vector<FatDirEntry>& entries, std::string_view name);

// The directory of a path of directory names below the root ("DOS",
// "UTIL"): error 3 when one is missing, is no directory, or leads back to a
// directory on the way (a damaged directory that contains itself).
std::uint16_t fatResolveDirectory(FatVolume& vol, const std::vector<std::string>& dirs, std::uint32_t& dir);

// The 11 name bytes of a DOS name ("README.TXT") in the volume's code page;
// false when it has no such form.
bool fatEncodeName(const FatCodePage& cp, std::string_view name, std::uint8_t raw[11]);
// The stored name bytes, their stem and their extension (dosMapStoredNames).
DosStoredName fatStoredName(const FatCodePage& cp, const std::uint8_t raw[11]);
// The name of stored name bytes, in Windows-1252 and upper case.
std::string fatDecodeName(const FatCodePage& cp, const std::uint8_t raw[11], bool label);

// Field access on an entry's 32 bytes (the first cluster's high word counts
// on FAT32 only).
std::uint32_t fatEntryCluster(const FatVolume& vol, const std::uint8_t* bytes);
void fatSetEntryFields(const FatVolume& vol, FatDirEntry& entry);

// Writes the entry's 32 bytes where it lies; the directory is read again
// next time.
std::uint16_t fatWriteEntry(FatVolume& vol, const FatDirEntry& entry);
// Marks the entry and its long-name slots free (E5h).
std::uint16_t fatFreeEntry(FatVolume& vol, const FatDirEntry& entry);

// A free place for a new entry in a directory: a free entry, or a new
// cluster (zeroed, linked, FAT written) for a directory in a chain. Error 5
// when a fixed root directory, or any directory at DOS's limit, is full.
std::uint16_t fatFindFreeSlot(FatVolume& vol, std::uint32_t dir, std::uint64_t& offset);

// Drops the directories the volume holds (after a write into one).
void fatForgetDirectories(FatVolume& vol);

// The DOS date and time of a host time (local time, 1980 to 2107).
void fatDosDateTime(std::int64_t unixSeconds, std::uint16_t& date, std::uint16_t& time);
