// State and helpers that the files of the DOS layer share.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dos.h"
#include "dos_backend.h"
#include "dos_listing.h"
#include "trace.h"

constexpr int kDosDriveCount = 26;

struct DosDrive {
  bool mapped = false;
  std::string root;              // host directory, symbolic links resolved
  DosDriveBackendPtr backend;    // what the drive's files are made of
  std::string sectorSource;      // host path of the x:: link's target (or the image), or empty
  std::string image;             // an image drive's image, symbolic links resolved
  std::string imageName;         // a run drive's image as the user named it (results name it so)
  unsigned partition = 0;        // and the partition named by the link (0: the first FAT one)
  unsigned partitionUsed = 0;    // the partition table entry mounted (1-4; 0: no table)
  bool sectorsReadOnly = false;  // sector writes refused (an image that may not be written)
  std::string currentDir;        // DOS path below the root, no leading backslash
};

struct DosState {
  std::string prefix;
  std::array<DosDrive, kDosDriveCount> drives;
  std::uint8_t currentDrive = 2;
  std::uint8_t* dta = nullptr;
  std::vector<std::uint8_t> memory;        // the memory image, if any
  std::vector<std::string> driveProblems;  // links of the drive map that could not be used
};

DosState& dosState();

// Maps `drive` (0 = A) to `backend` until the drive map is read again: the
// way into the layer for a backend that no link of the drive map names yet
// (tests give a drive a backend of their own this way).
void dosSetDriveBackend(std::uint8_t drive, DosDriveBackendPtr backend);

inline DosResult dosOk(std::uint16_t value = 0) { return {false, value}; }
inline DosResult dosFail(std::uint16_t error) { return {true, error}; }
// A missing last name where a directory must exist is a missing path.
inline std::uint16_t dosPathError(std::uint16_t error) {
  return error == kDosErrFileNotFound ? std::uint16_t{kDosErrPathNotFound} : error;
}

// Host path of `name` inside host directory `dir`.
std::string dosHostJoin(const std::string& dir, const std::string& name);

// ---- DOS paths ---------------------------------------------------------------

// A DOS path taken apart: drive, the directories from the root, and the last
// name (empty for a directory path ending in a backslash, or the root).
struct DosParsedPath {
  std::uint8_t drive = 0;
  std::vector<std::string> dirs;  // upper case
  std::string name;               // upper case, may hold wildcards
};

// Parses `path` against the current drive and directory. Error 15 for an
// unmapped drive, 3 for a malformed path or one beyond DOS's limits; a last
// name that is no DOS name (or holds wildcards when `wildcards` is false)
// gives 2.
std::uint16_t dosParsePath(const char* path, bool wildcards, DosParsedPath& out);
// "C:\DOS\UTIL" for the directories of a parsed path ("C:\" for the root).
std::string dosDirectoryText(std::uint8_t drive, const std::vector<std::string>& dirs);
// Length a name adds to a directory's DOS path.
std::size_t dosChildPathLength(const std::string& dirText, std::string_view name);

// A parsed path resolved through its drive's backend.
struct DosResolved {
  DosParsedPath parsed;
  DosDriveBackend* backend = nullptr;  // the drive's
  std::string dosDir;                  // DOS path of the directory that holds the name
  std::string dir;                     // its backend path
  DosListingRef listing;
  const DosListEntry* entry = nullptr;  // the named entry, when it exists
  // Backend path of the entry (or of the entry a create would make); the
  // directory itself when the name is empty.
  std::string path;
};

// Resolves the directories of `path` (error 3 when one is missing) and looks
// up its last name (entry null when there is none; listed only within the
// path limits).
std::uint16_t dosResolve(const char* path, bool wildcards, DosResolved& out);

// Size and free space of a drive (its backend's figures), in 512-byte
// sectors.
bool dosDriveDiskSectors(std::uint8_t drive, std::uint64_t* total, std::uint64_t* available);
// Size of a drive's sector source as a logical drive (the first partition
// when it has a partition table); false without a readable source.
bool dosSectorSourceSectors(std::uint8_t drive, std::uint64_t* sectors);
// Cluster size (in sectors) that function 36h reports for a disk.
std::uint16_t dosSectorsPerCluster(std::uint64_t totalSectors);

// ---- Shared by files and entries -------------------------------------------

// Closes every handle.
void dosCloseAllHandles();
// An entry that a backend has named as left out itself, with its reason,
// when it refused to open it (an archive entry that cannot be unpacked):
// the caller's own count of the failed open (dosCountLeftOutDosPath) then
// names it no second time. Forgotten at the next dosBeginRun.
void dosNoteLeftOutNamed(const DosDriveBackend* backend, const std::string& path);
// Drops the read buffers of other handles on the same file after a write
// through `writer` (0: through none of them).
void dosFilesChanged(std::uint16_t writer, const DosFileIdentity& file);
// The files that this process made with 5Ah or 5Bh and has not yet put in
// another's place or deleted: only these may replace a file (dosSyncReplace).
// A host file is known by its number and by its change time when its
// handle was closed, so that a file put in its place under a number the
// host gave again is told apart.
void dosNoteMadeFile(const DosFileIdentity& file);
void dosNoteMadeFileClosed(const DosFileIdentity& file, const struct stat& st);
// `st`: the candidate's lstat.
bool dosIsMadeFile(const struct stat& st);
void dosForgetMadeFile(const DosFileIdentity& file);
void dosForgetMadeFiles();
// Releases every lock and search.
void dosReleaseLocks();
void dosForgetSearches();
// Loads PREFIX/memory.img.
void dosLoadMemoryImage();

// ---- Trace -----------------------------------------------------------------

// One trace line for a DOS call and its result, for example
// "3Dh open C:\X.TXT mode 0: ok 5". Call it only behind traceOn(kTraceDos).
void dosTraceCall(const char* call, DosResult result, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A path argument as a trace shows it ("(null)" for none).
inline const char* dosTraceText(const char* text) { return text != nullptr ? text : "(null)"; }
