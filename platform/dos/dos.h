// The emulated MS-DOS of the program: one process-wide DOS whose drives are
// directories (and optional sector sources) of the host, mapped through the
// prefix's dosdevices/ links. Every call answers as the DOS function it
// stands for: carry clear and its result, or carry set and the DOS error code.
//
// All texts are 8-bit Windows-1252; paths are DOS paths ("C:\DOS\FORMAT.COM",
// relative paths resolve against the current drive and directory).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Result of one DOS call: `carry` set on failure, then `value` is the DOS
// error code (INT 25h/26h: AL the device error code, AH the BIOS code);
// otherwise `value` is the call's AX result (handle, byte count, drive ...).
struct DosResult {
  bool carry = false;
  std::uint16_t value = 0;
  explicit operator bool() const { return !carry; }
};

// DOS error codes the layer answers with.
enum : std::uint16_t {
  kDosErrInvalidFunction = 1,
  kDosErrFileNotFound = 2,
  kDosErrPathNotFound = 3,
  kDosErrTooManyOpenFiles = 4,
  kDosErrAccessDenied = 5,
  kDosErrInvalidHandle = 6,
  kDosErrInvalidAccess = 12,
  kDosErrInvalidDrive = 15,
  kDosErrCurrentDirectory = 16,
  kDosErrNotSameDevice = 17,
  kDosErrNoMoreFiles = 18,
  kDosErrWriteProtect = 19,
  kDosErrNotReady = 21,
  kDosErrSectorNotFound = 27,
  kDosErrWriteFault = 29,  // "Write error.": the host could not take the write
  kDosErrReadFault = 30,
  kDosErrFileExists = 80,
};

// Device error codes of INT 25h/26h (AL).
enum : std::uint8_t {
  kDevErrWriteProtect = 0x00,
  kDevErrUnknownUnit = 0x01,
  kDevErrNotReady = 0x02,
  kDevErrUnknownMedia = 0x07,  // also: the classic form on a drive past 65535 sectors
  kDevErrSectorNotFound = 0x08,
  kDevErrWriteFault = 0x0A,
  kDevErrReadFault = 0x0B,
  kDevErrGeneral = 0x0C,
};

// File attributes.
enum : std::uint8_t {
  kDosAttrReadOnly = 0x01,
  kDosAttrHidden = 0x02,
  kDosAttrSystem = 0x04,
  kDosAttrVolume = 0x08,
  kDosAttrDirectory = 0x10,
  kDosAttrArchive = 0x20,
};

// The 43-byte find record (DTA) of functions 4Eh/4Fh.
constexpr std::size_t kDosFindRecordSize = 43;
constexpr std::size_t kDosFindAttribute = 21;  // byte
constexpr std::size_t kDosFindTime = 22;       // 16-bit, little endian
constexpr std::size_t kDosFindDate = 24;       // 16-bit, little endian
constexpr std::size_t kDosFindSize = 26;       // 32-bit, little endian
constexpr std::size_t kDosFindName = 30;       // 13 bytes, NUL-terminated

// Path limits of DOS: a directory path with its drive (function 47h's 64-byte
// buffer plus "C:\"), and a full path.
constexpr std::size_t kDosMaxDirectoryPath = 66;
constexpr std::size_t kDosMaxPath = 79;
// The deepest directory a directory path can name lies this many levels
// below its drive's root ("C:\A\B\...", one-letter names).
constexpr std::size_t kDosMaxDirectoryLevels = (kDosMaxDirectoryPath - 3 + 1) / 2;
static_assert(kDosMaxDirectoryLevels == 32);

constexpr std::size_t kDosSectorSize = 512;

// Open modes of function 3Dh (access in the low bits; sharing bits ignored).
enum : std::uint8_t { kDosOpenRead = 0, kDosOpenWrite = 1, kDosOpenReadWrite = 2 };
// Origins of function 42h.
enum : std::uint8_t { kDosSeekSet = 0, kDosSeekCurrent = 1, kDosSeekEnd = 2 };

// ---- Prefix and drive map ------------------------------------------------

// The prefix directory: $ZEKWIN_PREFIX, else $XDG_DATA_HOME/zekwin, else
// ~/.local/share/zekwin.
std::string dosDefaultPrefix();

// A file the program installs into a new prefix when it is missing there,
// given by its DOS path on drive C: ("C:\ZEKWIN\DEFAULT.VNL").
struct DosInstallFile {
  std::string dosPath;
  std::string_view bytes;
};

// Makes `prefixDir` (host path, UTF-8) the DOS of this process: creates a new
// prefix as documented (drive_c/WINDOWS, drive_c/ZEKWIN, dosdevices/c: and
// h:), installs the missing `defaults`, reads the drive map, and resets all
// DOS state (handles closed, current drive C:, current directory the root of
// every drive, caches dropped). Returns false with a message in `error` when
// the prefix cannot be made or read.
bool dosStartup(const std::string& prefixDir, const std::vector<DosInstallFile>& defaults,
                std::string* error = nullptr);
// Closes every handle and forgets the drive map (tests call it between cases).
void dosShutdown();
// The host path of the prefix in use (empty before dosStartup).
const std::string& dosPrefixDir();
// The name of the window program's one-instance lock file in the prefix.
constexpr char kDosInstanceLockName[] = "zekwin.lock";
// Re-reads dosdevices/ (drives added or removed while the program runs).
void dosRescanDrives();
// Whether the listings of host directories are kept true by watches
// (inotify), which a long-lived program needs across its engine calls; on
// by default. Off, each listing is checked against its directory's times
// once per engine call instead, and the process does not wait at its end
// for the kernel to release the watches (a grace period, up to ~15 ms on a
// busy machine): a program that makes one engine call per path and ends
// (zekwin-cli) turns them off.
void dosWatchHostDirectories(bool on);
// The stat-ahead of unwatched listings: in an engine call, `workers`
// threads read the directories the walk will come to next (at most 2; 0,
// the default, turns it off). A front end whose runs may use more than one
// thread turns it on.
void dosStatAheadSetWorkers(unsigned workers);

// Why links of the drive map were left out or ignored when it was last read
// (an image without a FAT file system the layer can read, an x:: link beside
// an image drive), one message each.
const std::vector<std::string>& dosDriveMapProblems();

// True when the host directory (a link followed) lies on a pseudo file
// system (proc, sysfs, cgroup, debugfs, ...), whose entries the layer never
// lists: such a directory can be no drive.
bool dosIsPseudoFileSystemDirectory(const std::string& hostDir);

// Maps the host directory as a drive for this process alone, on the
// highest letter that is free (Z: down to D:); nothing is written to the
// drive map, and a rescan of the map drops it. False when the directory
// cannot be a drive or no letter is free.
bool dosAddRunDrive(const std::string& hostDir, std::uint8_t& drive);

// The highest partition number of a drive link ("disk.img:N"): four
// primaries and up to 128 logical partitions.
constexpr unsigned kDosMaxPartitionNumber = 132;

// One partition of a disk image's partition table.
struct DosImagePartition {
  unsigned number = 0;  // 1-4 primary, 5 and up logical (as Linux numbers them)
  std::string type;     // "FAT12", "FAT16", "FAT32", "extended", or "83h"
  std::uint64_t firstSector = 0;
  std::uint64_t sectors = 0;
  bool fat = false;  // a FAT partition type: it can be a drive
};
// What a disk image is: its format by content ("raw", "VHD", "VHDX",
// "VMDK", "QCOW2"), whether it is read-only for that reason, and the
// partitions of its partition table (none for a floppy or a partition
// image). False with a message in `error` when it cannot be read; a
// damaged chain of logical partitions gives the partitions before the
// damage and the reason in `problem`. A container that cannot be read
// still gets its `format` ("unreadable" for one of no format read here).
struct DosImageInfo {
  std::string format;
  bool readOnlyFormat = false;
  std::vector<DosImagePartition> partitions;
  std::string problem;
};
bool dosDescribeImage(const std::string& image, DosImageInfo& info, std::string* error);
// True when the host file begins as an archive or CD image that an archive
// drive would show but cannot be read as one (cut short, damaged): `why`
// says what its reading found. False for a readable archive and for a file
// that is no archive at all.
bool dosArchiveIsDamaged(const std::string& path, std::string& why);
// The partition an image drive's file system is in (1-4, 5 and up), or 0
// for an image without a partition table, or a drive of no image.
unsigned dosDrivePartitionUsed(std::uint8_t drive);
// True when every write to the drive is refused (an image that may not be
// written or a read-only format).
bool dosDriveIsReadOnly(std::uint8_t drive);

// Maps the image (a file or block device; `partition` as in a drive link,
// 0 for the first FAT partition) as a drive for this process alone, on the
// highest free letter (Z: down to D:), or on `letter` (0 = A) when it is
// given and free. Nothing is written to the drive map, nor to the image:
// the drive is read-only. False with the reason in `error` when the image
// gives no drive or no letter is free.
bool dosAddRunImageDrive(const std::string& image, unsigned partition, std::uint8_t& drive, std::string* error,
                         int letter = -1);
// Takes a drive made for the run out again (the next run-only drive may
// take its letter).
void dosRemoveRunDrive(std::uint8_t drive);

// True when the drive (0 = A) is mapped.
bool dosDriveExists(std::uint8_t drive);
// Bit n set when drive n (0 = A) is mapped.
std::uint32_t dosDriveMask();

// Host path (UTF-8, absolute or relative to the host's working directory) to
// its DOS path, upper case with 8.3 names, through the drive whose root is
// the longest match (then the lower letter). False when no drive holds it,
// or when the DOS path would exceed its limits.
bool dosHostToDosPath(const std::string& hostPath, std::string& dosPath);
// DOS path to the host path of the existing entry (or of the entry that a
// create would make), UTF-8. False when it does not resolve, or when its
// drive's files are no host files.
bool dosDosToHostPath(std::string_view dosPath, std::string& hostPath);
// The name of a DOS path's file for people: its host path on a host drive;
// on a drive made from an image, the image's host path (":N" after it for
// a partition it names), "::" and the path inside the drive
// ("/srv/disk.img::\GAMES\X.COM"). False when the path names no drive of
// the map. The path need not exist (a missing file has a name too).
bool dosHostNameOf(std::string_view dosPath, std::string& hostName);
// True when the files of the drive (0 = A) are host files, which a reader
// may also open read-only by their host path (dosDosToHostPath).
bool dosDriveHasHostFiles(std::uint8_t drive);

// ---- INT 21h ---------------------------------------------------------------

// 1Ah. A null record goes back to the default one. The search state lives in
// the record's reserved bytes 0-20, so searches with different records may
// interleave, as in DOS.
DosResult dosSetDta(std::uint8_t* findRecord);
// 4Eh: error 3 for a missing directory, 2 when a name without wildcards is
// not there, 18 when a pattern matches nothing. The attribute mask adds
// hidden, system and directory entries to the normal ones; 08h adds the
// volume label of a root that has one (an image drive's), and 08h alone
// finds the label only (nothing on a host drive, which has none).
DosResult dosFindFirst(const char* pattern, std::uint16_t attributes);
// 4Fh: error 18 at the end. Both end with error 30 when the host cannot
// tell an entry's state (rather than leave the entry out unseen).
DosResult dosFindNext();
// 0Eh, 0 = A; value: the number of drive letters (26). An unmapped drive
// stays unselected and gives carry with error 15 (MS-DOS itself reports
// nothing; its callers check with 19h).
DosResult dosSelectDisk(std::uint8_t drive);
DosResult dosGetCurrentDisk();  // 19h, value 0 = A
// 47h: drive 0 = default, 1 = A. Writes the path without drive and leading
// backslash (empty for the root) into `buffer` of 64 bytes.
DosResult dosGetCurrentDirectory(std::uint8_t drive, char* buffer);
DosResult dosChangeDirectory(const char* path);                   // 3Bh
DosResult dosCreate(const char* path, std::uint16_t attributes);  // 3Ch
// 5Bh, create new file: as 3Ch, but error 80 when the name exists (a file,
// a directory, or on a host drive any entry, a symbolic link too), and what
// is there stays untouched.
DosResult dosCreateNew(const char* path, std::uint16_t attributes);
// 5Ah, create unique file: `path` names a directory and ends in a
// backslash; a new file of a name that no entry of it has (eight hexadecimal
// digits, no extension, as DOS makes them) is created there as by 5Bh, and
// its name is appended to `path`, which holds `size` bytes (13 more than the
// directory's path and its NUL, as DOS asks). Error 3 for a missing
// directory, 80 when no free name was found.
DosResult dosCreateUnique(char* path, std::size_t size, std::uint16_t attributes);
DosResult dosOpen(const char* path, std::uint8_t mode);                             // 3Dh
DosResult dosClose(std::uint16_t handle);                                           // 3Eh
DosResult dosRead(std::uint16_t handle, void* buffer, std::uint16_t count);         // 3Fh
DosResult dosWrite(std::uint16_t handle, const void* buffer, std::uint16_t count);  // 40h
DosResult dosDelete(const char* path);                                              // 41h
// 42h: the new position goes into `position`. A position before the start
// of the file or past 4 GiB - 1 is refused with error 1.
DosResult dosSeek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset, std::uint32_t* position);
DosResult dosGetAttributes(const char* path);                            // 4300h
DosResult dosSetAttributes(const char* path, std::uint16_t attributes);  // 4301h
// 56h: error 5 when the target exists, 17 for another drive. A directory
// is renamed only in its own parent.
DosResult dosRename(const char* from, const char* to);

// 36h: drive 0 = default, 1 = A. DOS answers AX = FFFFh for an invalid
// drive; here that is carry with error 15.
struct DosDiskFree {
  std::uint16_t sectorsPerCluster = 0;
  std::uint16_t freeClusters = 0;
  std::uint16_t bytesPerSector = 0;
  std::uint16_t totalClusters = 0;
};
DosResult dosGetDiskFreeSpace(std::uint8_t drive, DosDiskFree* out);

// 440Dh category 08h, minor 61h (read) and 41h (write track on logical
// drive): drive 0 = default, 1 = A; parameter block in MS-DOS layout.
struct DosTrackBlock {
  std::uint8_t specialFunctions = 0;
  std::uint16_t head = 0;
  std::uint16_t cylinder = 0;
  std::uint16_t firstSector = 0;
  std::uint16_t sectorCount = 1;
  void* buffer = nullptr;
};
DosResult dosIoctlReadTrack(std::uint8_t drive, DosTrackBlock* block);
DosResult dosIoctlWriteTrack(std::uint8_t drive, const DosTrackBlock* block);

// INT 25h / 26h, drive 0 = A. The classic form takes a 16-bit start sector
// and fails (AX 0207h) on a drive of more than 65535 sectors, as in DOS 4
// and later; the large-partition form (count 0FFFFh and a packet) takes a
// 32-bit one. The error values are listed in README.md.
struct DosDiskPacket {
  std::uint32_t firstSector = 0;
  std::uint16_t sectorCount = 1;
  void* buffer = nullptr;
};
DosResult dosAbsoluteReadClassic(std::uint8_t drive, std::uint16_t sector, std::uint16_t count, void* buffer);
DosResult dosAbsoluteReadLarge(std::uint8_t drive, DosDiskPacket* packet);
DosResult dosAbsoluteWriteClassic(std::uint8_t drive, std::uint16_t sector, std::uint16_t count, const void* buffer);
DosResult dosAbsoluteWriteLarge(std::uint8_t drive, const DosDiskPacket* packet);

// The system sectors of disk images inside archives (README: Archive
// drives). A directory of an archive drive that shows a disk image stands
// for the image's partition sector (a partitioned disk) or boot sector, a
// directory of one of its partitions for that partition's boot sector: the
// value says which (kDosNestedPartitionSector, kDosNestedBootSector) and
// `sector` gets its 512 bytes. 0 for every other directory (and every
// directory of other drives); error 3 for a path that is no directory.
constexpr std::uint16_t kDosNestedPartitionSector = 1;
constexpr std::uint16_t kDosNestedBootSector = 2;
DosResult dosNestedSystemSector(const char* dosDirectory, std::uint8_t* sector);

// ---- Layer extensions --------------------------------------------------------

// Makes the data of `handle`'s file durable (fsync).
DosResult dosCommit(std::uint16_t handle);
// Syncs the closed file `from` and renames it over `to` in one step (both on
// one drive); the directory is synced too. `to` may or may not exist. On a
// host drive `from` must be a file that this process made with 5Ah or 5Bh
// (error 5 otherwise: never a link or a file put in its place), and a `to`
// that is a symbolic link is followed under the rule of links (README.md),
// so the link stays and its file is replaced.
DosResult dosSyncReplace(const char* from, const char* to);
// The rule of links for writes: a write follows a symbolic link only when
// the link's owner is the process's user or the owner of the directory that
// holds it (the kernel's protected_symlinks, in every directory), link by
// link. Resolves the host path `path` into the file a write reaches
// (`target`: `path` itself when it is no link); false with errno EACCES when
// a link breaks the rule, ELOOP after 40 links, or the lookup's error.
bool dosWriteTarget(const std::string& path, std::string& target);
// Deletes `path` only when it is a regular file (not a link) of the
// process's own user: what a killed run of this user left behind. Error 5
// for anything else.
DosResult dosDeleteLeftover(const char* path);
// True when the two DOS paths name one existing file or directory: one host
// file seen through two drives ("C:\WINDOWS\DEFAULT.ZEK" and
// "H:\LOC~...\DEFAULT.ZEK"), or one path of one drive.
bool dosSameFile(const char* a, const char* b);
// Takes an exclusive write lock on the DOS path: an flock of the directory
// that holds it (host drives) or of the image (image drives), so it holds
// across processes, prefixes and users and adds no file anywhere. Error 5
// when another writer holds it (a writer of another file of that directory
// too). The value is a lock token for dosUnlockPath.
DosResult dosLockPath(const char* path);
void dosUnlockPath(std::uint16_t token);

// Main memory: real mode only when the prefix holds a memory image
// (PREFIX/memory.img, up to 704 KB). Copies up to `count` bytes from the
// real-mode linear address; returns the bytes copied.
std::size_t dosReadMainMemory(std::uint32_t address, void* buffer, std::size_t count);
std::uint32_t dosMainMemorySize();

// Number of handles open now (tests check that a run leaves none behind).
std::size_t dosOpenHandleCount();

// ---- One engine call -------------------------------------------------------

// Starts what lives for one engine call only: the entries' states (one stat
// of each entry per call) and the tally of the entries it left out. The engine frame calls dosBeginRun at every entry
// and dosEndRun when the call returns; outside a call every lookup asks the host.
void dosBeginRun();
void dosEndRun();
// The number of the engine call under way, 0 outside one.
std::uint64_t dosRunGeneration();

// The entries a run left out, by reason, each counted once per run however
// often it is listed, by host path (on an image drive, or for an entry that
// is gone, by DOS path). Which reasons change a front end's exit status is part of the
// reason: the entries the run could not read (or could not name) might hold
// what it looks for; the others it leaves out by design, or they are gone.
enum class DosLeftOutReason : std::uint8_t {
  kUnreadable,    // could not be opened or read: permission denied, an I/O error
  kNoDosName,     // no DOS name within the alias attempts (README: File names)
  kVanished,      // listed, but gone when the run came to it
  kTooDeep,       // its DOS path would pass DOS's limits (directory 66, path 79)
  kNotAFile,      // a pipe, a socket or a device: no file DOS could read
  kArchiveBound,  // inside an archive past the bounds against archive bombs
  kDamagedImage,  // a disk image (or a partition of one) that could not be read as a drive
};
constexpr std::size_t kDosLeftOutReasons = 7;
// True for the reasons that make a run's exit status 2 (unless it found
// something): kUnreadable, kNoDosName, kArchiveBound and kDamagedImage.
bool dosLeftOutIsFailure(DosLeftOutReason reason);

// The entries of one reason, in the order counted.
struct DosLeftOutEntry {
  std::string path;
  bool directory = false;
  bool operator==(const DosLeftOutEntry&) const = default;
};
struct DosLeftOutGroup {
  std::vector<DosLeftOutEntry> entries;
  bool empty() const { return entries.empty(); }
  std::uint32_t directories() const {
    std::uint32_t n = 0;
    for (const DosLeftOutEntry& e : entries) n += e.directory ? 1 : 0;
    return n;
  }
  std::uint32_t files() const { return static_cast<std::uint32_t>(entries.size()) - directories(); }
};
struct DosLeftOut {
  std::array<DosLeftOutGroup, kDosLeftOutReasons> groups;
  DosLeftOutGroup& operator[](DosLeftOutReason r) { return groups[static_cast<std::size_t>(r)]; }
  const DosLeftOutGroup& operator[](DosLeftOutReason r) const { return groups[static_cast<std::size_t>(r)]; }
};
// Counts `path` (its host path, or the path as the caller has it) as left
// out for `reason`; a path already counted for that reason in this run is
// not counted again.
void dosCountLeftOut(DosLeftOutReason reason, bool directory, std::string_view path);
// The same for a DOS path ("C:\DIR\FILE.COM"): counted under its host path
// on a drive of host files, else under the DOS path.
void dosCountLeftOutDosPath(DosLeftOutReason reason, bool directory, const char* dosPath);
// What the run since the last dosBeginRun left out.
const DosLeftOut& dosLeftOut();
// True when `dosPath` names an entry that its directory leaves out as one
// the user may not read: it is there, although no search shows it (a check
// must not take it for missing).
bool dosIsUnreadableEntry(const char* dosPath);
// The run's extension masks (a 610-byte mask table: 12-byte slots up to the
// first empty one; null for none): a file that is not listed counts as left
// out only when one of them matches it, so that a run is not told of files
// it would not have searched anyway. Directories always count. dosBeginRun
// clears them (every file counts).
void dosSetLeftOutMasks(const std::uint8_t* maskTable);
