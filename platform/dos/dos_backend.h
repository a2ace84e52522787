// The drive backend: what a drive's files are made of. The DOS calls parse
// and resolve paths, keep handles, searches and read buffers, and leave to
// the drive's backend the listing of a directory, the state of an entry
// (attributes, size, date, time) and everything that reads or changes the
// files. A host directory is one backend (dos_host_backend.cpp); another
// plugs in by giving a drive another DosDriveBackend.
//
// A backend names its directories and entries by *backend paths*: the host
// path on a host drive, whatever the backend likes elsewhere. The layer only
// passes them back (DosResolved::dir and ::path, from list() and join()).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dos.h"
#include "dos_listing.h"

struct DosResolved;

// An entry as a find record and function 4300h show it.
struct DosEntryState {
  bool directory = false;
  bool regular = true;  // false for an entry that is neither file nor directory now
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;  // bytes, not yet clamped to 32 bits; 0 for a directory
  std::uint16_t date = 0;  // packed as a DOS directory entry holds them
  std::uint16_t time = 0;
};

// Which file an open file is, so that a write drops the read buffers of
// other handles on the same file.
struct DosFileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t object = 0;
  bool operator==(const DosFileIdentity&) const = default;
};

// An open file of a backend. The layer keeps the position and the read
// buffer; the file reads and writes at offsets. Destroying it closes it
// without a word (closeFile reports the close's own error).
class DosBackendFile {
 public:
  virtual ~DosBackendFile() = default;
  // Bytes read at `offset` (0 at the end), or -1 on a read error.
  virtual std::int64_t readAt(void* buffer, std::size_t count, std::uint64_t offset) = 0;
  // Bytes written at `offset`; fewer than `count` (or -1) when the backend
  // could not take them all. The first write of a handle marks the file
  // archived, as DOS does.
  virtual std::int64_t writeAt(const void* buffer, std::size_t count, std::uint64_t offset) = 0;
  // Sets the file's end; false on failure.
  virtual bool truncate(std::uint64_t length) = 0;
  // The file's size now; false on failure.
  virtual bool size(std::uint64_t& bytes) = 0;
  // Makes the data durable; false on failure.
  virtual bool sync() = 0;
  // Closes the file: 0, or the DOS error of the close (29 for a lost write).
  virtual std::uint16_t closeFile() = 0;
  virtual DosFileIdentity identity() const = 0;
  // The host descriptor the file reads through, or -1 when the backend has
  // none (a reader that bypasses the layer may use it only for reading).
  virtual int hostDescriptor() const { return -1; }
};
using DosBackendFilePtr = std::unique_ptr<DosBackendFile>;

// The backend of one drive. Every method that answers std::uint16_t gives 0
// or the DOS error code of the call it serves.
class DosDriveBackend {
 public:
  virtual ~DosDriveBackend() = default;

  // A short name for traces and test names ("host").
  virtual const char* kind() const = 0;
  // The backend path of the drive's root.
  virtual const std::string& root() const = 0;
  // The backend path of `name` (as listed, DosListEntry::hostName) in `dir`.
  virtual std::string join(const std::string& dir, const std::string& name) const = 0;
  // The backend path a create of the DOS name `dosName` in `dir` makes.
  virtual std::string pathForNewName(const std::string& dir, const std::string& dosName) const = 0;

  // ---- Listing and entry state ----
  // Takes in changes made by others since the last call; every DOS call
  // that uses listings calls it once first.
  virtual void refresh() = 0;
  // The listing of the directory `dir`, or null when it cannot be read.
  virtual DosListingRef list(const std::string& dir) = 0;
  // The state of a listed entry of `dir` now; error 2 when it is gone, 30
  // when the host cannot tell.
  virtual std::uint16_t entryState(const std::string& dir, const DosListing& listing, const DosListEntry& entry,
                                   DosEntryState& out) = 0;
  // The state of the directory `dir` itself (".") or of its parent ("..").
  virtual std::uint16_t directoryState(const std::string& dir, bool parent, DosEntryState& out) = 0;

  // ---- Files ----
  // Opens the listed file `r.entry` (3Dh) with the DOS access code.
  virtual std::uint16_t open(const DosResolved& r, std::uint8_t access, DosBackendFilePtr& out) = 0;
  // Creates or truncates `r`'s file (3Ch) for reading and writing.
  virtual std::uint16_t create(const DosResolved& r, std::uint16_t attributes, DosBackendFilePtr& out) = 0;

  // ---- Entries ----
  virtual std::uint16_t remove(const DosResolved& r) = 0;  // 41h
  // 56h: `to` does not exist (the layer has checked the DOS rules).
  virtual std::uint16_t rename(const DosResolved& from, const DosResolved& to) = 0;
  virtual std::uint16_t setAttributes(const DosResolved& r, std::uint8_t attributes) = 0;  // 4301h
  // Makes the closed file `from` durable and puts it in the place of `to`
  // (which may exist) in one step that a crash cannot leave half done.
  virtual std::uint16_t replace(const DosResolved& from, const DosResolved& to) = 0;

  // ---- The drive ----
  // Size and free space in 512-byte sectors; false when unknown.
  virtual bool diskSectors(std::uint64_t* total, std::uint64_t* available) = 0;
  // The host path of a backend path, or empty when the backend's files are
  // not host files (no host read path).
  virtual std::string hostPath(const std::string& path) const = 0;
  // The host path of what a write lock on `r`'s file flocks: the
  // directory that holds it, or the image; empty for a drive whose files
  // live in this process only (the lock then excludes nobody).
  virtual std::string lockFile(const DosResolved& r) const = 0;
  // True when the listed `r.entry` is a regular file of the process's own
  // user, which a leftover may be (a drive without owners: any file).
  virtual bool isOwnRegularFile(const DosResolved& r);
  // How people are told the place of the DOS path `inside` ("\\GAMES\\X.COM",
  // below the root) after the drive's image and "::": the path itself, or
  // with "::" after each archive inside the drive that it passes through.
  virtual std::string insideName(std::string_view inside) { return std::string(inside); }
  // The system sector that directory `dir` stands for when it shows a disk
  // image inside an archive, read into `sector` (dosNestedSystemSector):
  // kDosNestedPartitionSector, kDosNestedBootSector, or 0.
  virtual std::uint16_t nestedSystemSector(const std::string&, std::uint8_t*) { return 0; }
  // Whether any directory may show such a disk image (an archive drive).
  virtual bool holdsNestedDisks() const { return false; }
};
using DosDriveBackendPtr = std::shared_ptr<DosDriveBackend>;

// The backend of a host directory `root` (absolute, symbolic links resolved).
DosDriveBackendPtr dosMakeHostBackend(const std::string& root);
// The backend of the FAT file system in the image `image` (a regular file
// or block device; `partition` 0 for the first FAT partition or the whole
// image, 1-4 for a partition table entry). Writes are refused (error 19)
// where the image may not be written. Null with a message in `error` when
// the image holds no FAT file system the layer can read. `used` gets the
// partition table entry mounted (1-4), or 0 for an image without a table.
// The OEM code page of the names is 850, or the one ZEKWIN_CODEPAGE names
// ("437", "CP437"); an unknown one gives a message in `warning` and 850.
// With `readOnly` the image is opened for reading only and every write is
// refused, whatever the image would allow.
DosDriveBackendPtr dosMakeFatBackend(const std::string& image, unsigned partition, std::string* error,
                                     unsigned* used = nullptr, std::string* warning = nullptr, bool readOnly = false);
// The backend of an archive or CD image `image` (a regular file) whose
// entries are the drive's files, read-only (archive_reader.h says which
// formats). Null with a message in `error` when it is none of them.
DosDriveBackendPtr dosMakeArchiveBackend(const std::string& image, std::string* error);
