// Files on a FAT volume: open, read, write, truncate, seek, close, create,
// delete, rename, replace and the attribute byte, with DOS's answers.
//
// Writers keep the order that lets a crash leave at worst lost clusters,
// never an entry that points at another file's clusters, and sync the image
// only at these commit points:
// - a new file's entry (cluster 0, size 0) when it is created; its data and
//   its FAT entries as it is written; on close (or commit) the data and the
//   FAT, a sync, then the entry with its chain, size, date and time (and the
//   archive bit), and a sync;
// - a delete or truncation: the entry first, a sync, then the FAT;
// - a replace of one file by another: the new file's entry marked free, a
//   sync, the target's entry rewritten in place with the new chain, size and
//   time, a sync, then the old chain freed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fat_directory.h"
#include "fat_volume.h"

// A path below the volume's root: directory names and the last name, all
// Windows-1252 in upper case ("DOS", "FORMAT.COM").
struct FatPath {
  std::vector<std::string> dirs;
  std::string name;
};
// "DOS\\FORMAT.COM" (no drive, no leading backslash) as a FatPath.
FatPath fatSplitPath(std::string_view path);

struct FatFile {
  FatDirEntry entry;  // size, chain and fields as this handle sees them
  bool canRead = false;
  bool canWrite = false;
  bool written = false;
  std::uint32_t position = 0;
  // The mount the file was opened on: once another program has changed the
  // image, what this handle would write no longer fits it (error 29).
  std::uint32_t mountNumber = 0;
  bool unsharedChecked = false;      // no other entry shares its clusters
  std::vector<std::uint32_t> chain;  // clusters as far as they are known
  std::uint64_t chainGeneration = UINT64_MAX;
};

// Looks up an entry (a file or a directory; not the label). Error 3 for a
// missing directory, 2 for a missing name.
std::uint16_t fatLookup(FatVolume& vol, const FatPath& path, FatDirEntry& entry);

// 3Dh: error 5 for a directory, or for writing to a read-only file; 19 for
// writing on a volume that may not be written.
std::uint16_t fatOpenFile(FatVolume& vol, const FatPath& path, std::uint8_t mode, FatFile& file);
// 3Ch: creates the file, or empties an existing one (error 5 when it is
// read-only or a directory, or when the directory is full).
std::uint16_t fatCreateFile(FatVolume& vol, const FatPath& path, std::uint8_t attributes, FatFile& file);
// 3Fh: up to `count` bytes from the position; `got` says how many. Error 30
// when the file's chain is damaged where the bytes should be.
std::uint16_t fatReadFile(FatVolume& vol, FatFile& file, void* buffer, std::uint32_t count, std::uint32_t& got);
// 40h: writes at the position (a count of 0 cuts or extends the file to
// it). Error 29 when the disk is full or the file would pass 4 GiB - 1.
std::uint16_t fatWriteFile(FatVolume& vol, FatFile& file, const void* buffer, std::uint32_t count);
// 42h. A position before the start or past 4 GiB - 1 gives error 1.
std::uint16_t fatSeekFile(FatFile& file, std::uint8_t origin, std::int32_t offset, std::uint32_t& position);
// Makes what was written durable and stamps the entry (commit, and close).
std::uint16_t fatCommitFile(FatVolume& vol, FatFile& file);
std::uint16_t fatCloseFile(FatVolume& vol, FatFile& file);

// 41h: error 5 for a read-only file or a directory.
std::uint16_t fatDeleteFile(FatVolume& vol, const FatPath& path);
// 56h: error 5 when the target exists; a directory moves only within its
// parent.
std::uint16_t fatRenameFile(FatVolume& vol, const FatPath& from, const FatPath& to);
// Puts the closed file `from` in the place of `to` (which may be missing),
// as one step a crash cannot split. Error 5 when `to` is a directory or
// read-only.
std::uint16_t fatReplaceFile(FatVolume& vol, const FatPath& from, const FatPath& to);
// 4301h (setting the directory or label bit gives error 5).
std::uint16_t fatSetAttributes(FatVolume& vol, const FatPath& path, std::uint8_t attributes);
