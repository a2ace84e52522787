// The host backend: a drive whose files are the files of a host directory.
// Backend paths are host paths; listings come from the cache of host
// listings (dos_listing.cpp); the attributes a host file system has no place
// for live in the extended attribute user.DOSATTRIB (dos_attrib.cpp).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>

#include "ansi.h"
#include "dos_attrib.h"
#include "dos_backend.h"
#include "dos_dir_fds.h"
#include "dos_entry_states.h"
#include "dos_internal.h"
#include "host_calls.h"

namespace {

constexpr std::uint8_t kSettable = kDosAttrReadOnly | kDosAttrHidden | kDosAttrSystem | kDosAttrArchive;

std::uint16_t errorOfOpen(int error) {
  switch (error) {
    case ENOENT: return kDosErrFileNotFound;
    case ENOTDIR: return kDosErrPathNotFound;
    case EMFILE:
    case ENFILE: return kDosErrTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO: return kDosErrWriteFault;
    default: return kDosErrAccessDenied;
  }
}

std::uint16_t errorOfChange(int error) {
  switch (error) {
    case ENOENT: return kDosErrFileNotFound;
    case ENOTDIR: return kDosErrPathNotFound;
    case EXDEV: return kDosErrNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EIO: return kDosErrWriteFault;
    default: return kDosErrAccessDenied;
  }
}

bool isReadOnly(const std::string& hostPath) {
  struct stat st {};
  return hostStat(hostPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

int syncPath(const std::string& path, int flags) {
  const int fd = hostOpen(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  int result = hostFsync(fd) == 0 ? 0 : errno;
  if (hostClose(fd) != 0 && result == 0 && errno == EIO) result = EIO;
  return result;
}

// rename(2) that refuses an existing target, with a fallback for file
// systems that lack RENAME_NOREPLACE.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (hostRenameAt2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (hostAccess(to.c_str(), F_OK) == 0 || errno != ENOENT) return EEXIST;
  return hostRename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// An entry that is gone (or never was) is no failure of the host; any other
// failure to read its state is a read fault.
std::uint16_t errorOfState(int error) {
  return error == ENOENT || error == ENOTDIR ? std::uint16_t{kDosErrFileNotFound} : std::uint16_t{kDosErrReadFault};
}

DosEntryState stateOf(const struct stat& st, const std::string& hostName, int stored) {
  DosEntryState state;
  state.directory = S_ISDIR(st.st_mode);
  state.regular = S_ISREG(st.st_mode);
  state.attributes = dosAttributesOf(st, hostName, stored);
  state.size = state.directory ? 0 : static_cast<std::uint64_t>(st.st_size);
  dosPackTime(st.st_mtime, &state.date, &state.time);
  return state;
}

// An open host file.
class HostFile final : public DosBackendFile {
 public:
  // `st`: the file's state at the open.
  HostFile(int fd, std::string hostPath, const struct stat& st)
      : fd_(fd),
        hostPath_(std::move(hostPath)),
        identity_{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
        size_(static_cast<std::uint64_t>(st.st_size)),
        sizeVersion_(dosEntryStatesVersion()) {}
  ~HostFile() override {
    if (fd_ >= 0) hostClose(fd_);
  }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  std::int64_t readAt(void* buffer, std::size_t count, std::uint64_t offset) override {
    return hostPread(fd_, buffer, count, static_cast<off_t>(offset));
  }

  std::int64_t writeAt(const void* buffer, std::size_t count, std::uint64_t offset) override {
    dosEntryStatesChanged();  // its size and time are new
    if (!written_) {
      written_ = true;
      markArchived();
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = hostPwrite(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
  }

  bool truncate(std::uint64_t length) override {
    dosEntryStatesChanged();
    if (!written_) {
      written_ = true;
      markArchived();
    }
    return hostFtruncate(fd_, static_cast<off_t>(length)) == 0;
  }

  // Within an engine call, the size at the open holds until the layer
  // changes a file (then, and outside a call, the host is asked).
  bool size(std::uint64_t& bytes) override {
    const std::uint64_t version = dosEntryStatesVersion();
    if (version == 0 || version != sizeVersion_) {
      struct stat st {};
      if (hostFstat(fd_, &st) != 0) return false;
      size_ = static_cast<std::uint64_t>(st.st_size);
      sizeVersion_ = version;
    }
    bytes = size_;
    return true;
  }

  bool sync() override { return hostFsync(fd_) == 0; }

  std::uint16_t closeFile() override {
    const int fd = fd_;
    fd_ = -1;
    if (hostClose(fd) != 0 && errno == EIO) return kDosErrWriteFault;
    return 0;
  }

  DosFileIdentity identity() const override { return identity_; }
  int hostDescriptor() const override { return fd_; }

 private:
  // Marks the file archived after its first write, where the host keeps the
  // attribute (with no stored attributes every file is archived already).
  void markArchived() {
    const int stored = dosReadStoredAttributes(hostPath_);
    if (stored >= 0 && (stored & kDosAttrArchive) == 0) {
      dosWriteStoredAttributes(hostPath_, static_cast<std::uint8_t>(stored | kDosAttrArchive));
    }
  }

  int fd_;
  std::string hostPath_;
  DosFileIdentity identity_;
  std::uint64_t size_ = 0;
  std::uint64_t sizeVersion_ = 0;  // of the entry states when size_ was taken
  bool written_ = false;
};

// The descriptor an open of a listed entry gave, kept when it is a regular
// file; a file that turned into something else (a pipe would block) since
// it was listed is refused. `st` gets the file's state at the open.
// `keepNonBlocking`: a file read from a local file system keeps the flag,
// which Linux does not look at for regular files there; everywhere else
// (writing, remote and FUSE file systems, whose servers are told the
// flags) it is cleared.
int keptIfRegular(int fd, struct stat& st, bool keepNonBlocking) {
  if (fd < 0) return -1;
  if (hostFstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    hostClose(fd);
    errno = EACCES;
    return -1;
  }
  // Reads of a regular file never block; the flag only kept the open safe.
  // The open set no other status flag, so none is lost by setting them all.
  if (!keepNonBlocking) hostFcntl(fd, F_SETFL, 0);
  return fd;
}

// Opens the host file of a listed entry by its path.
int openRegular(const std::string& hostPath, int flags, struct stat& st, mode_t mode = 0666,
                bool keepNonBlocking = false) {
  return keptIfRegular(hostOpen(hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode), st,
                       keepNonBlocking);
}

// Opens the entry `name` of the directory open as `dirFd` to read it, as
// openRegular does by path: the directory is the one the walk opened, the
// entry's own link (a link to a file lists as that file) is followed.
int openToRead(int dirFd, const std::string& name, struct stat& st, bool keepNonBlocking) {
  return keptIfRegular(hostOpenAt(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY), st,
                       keepNonBlocking);
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Opens an existing file for writing under the rule of links, checks that
// it is a regular file before anything is written or cut, and names the file
// reached in `target`. No O_TRUNC: the caller cuts it once it is known.
int openForWriting(const std::string& path, int flags, struct stat& st, std::string& target) {
  if (!dosWriteTarget(path, target)) return -1;
  // A link put in the place of the file since it was resolved is refused.
  return openRegular(target, (flags & ~O_TRUNC) | O_NOFOLLOW, st);
}

class HostBackend final : public DosDriveBackend {
 public:
  explicit HostBackend(std::string root) : root_(std::move(root)) {}

  const char* kind() const override { return "host"; }
  const std::string& root() const override { return root_; }
  std::string join(const std::string& dir, const std::string& name) const override { return dosHostJoin(dir, name); }
  std::string pathForNewName(const std::string& dir, const std::string& dosName) const override {
    return dosHostJoin(dir, ansiToUtf8(dosName));
  }

  void refresh() override { dosRefreshListings(); }
  DosListingRef list(const std::string& dir) override {
    if (DosDirFds* fds = dosRunDirFds()) return dosListDirectory(dir, fds, &root_);
    DosDirFds own;
    return dosListDirectory(dir, &own, &root_);
  }

  std::uint16_t entryState(const std::string& dir, const DosListing& listing, const DosListEntry& entry,
                           DosEntryState& out) override {
    const std::string hostName(listing.hostName(entry));
    const std::string hostPath = dosHostJoin(dir, hostName);
    // One stat per entry and engine call: the first lookup's (or the
    // listing's) serves the rest of the call, from the entry-state table.
    assert(&entry >= listing.entries.data() && &entry < listing.entries.data() + listing.entries.size());
    DosEntryStat* const states = dosListedEntryStates(listing.number, listing.entries.size());
    DosEntryStat* const kept = states != nullptr ? states + (&entry - listing.entries.data()) : nullptr;
    struct stat st {};
    if (kept != nullptr && kept->taken()) {
      st = kept->asStat();
    } else {
      // Relative to the directory listed (links to files followed, as the
      // listing follows them).
      DosDirFds own;
      DosDirFds* const fds = dosRunDirFds();
      const int dirFd = dosDirFd(fds != nullptr ? *fds : own, root_, dir);
      if (dirFd < 0 || hostFstatAt(dirFd, hostName.c_str(), &st, 0) != 0) return errorOfState(errno);
      if (kept != nullptr) *kept = DosEntryStat::of(st);
    }
    // A watched listing's stored attributes are current; others are read
    // once per engine call, with the entry's state.
    int stored = entry.stored;
    if (!listing.watched) {
      if (kept != nullptr && kept->stored != DosEntryStat::kStoredUnread) {
        stored = kept->stored;
      } else {
        stored = dosReadStoredAttributes(hostPath);
        if (kept != nullptr) kept->stored = static_cast<std::int16_t>(stored);
      }
    }
    out = stateOf(st, hostName, stored);
    return 0;
  }

  std::uint16_t directoryState(const std::string& dir, bool parent, DosEntryState& out) override {
    struct stat st {};
    if (!dosEntryStat(parent ? dir + "/.." : dir, st)) {
      return errno == ENOENT || errno == ENOTDIR ? std::uint16_t{kDosErrPathNotFound} : std::uint16_t{kDosErrReadFault};
    }
    out = DosEntryState{};
    out.directory = true;
    out.regular = false;
    out.attributes = kDosAttrDirectory;
    dosPackTime(st.st_mtime, &out.date, &out.time);
    return 0;
  }

  std::uint16_t open(const DosResolved& r, std::uint8_t access, DosBackendFilePtr& out) override {
    if (access != kDosOpenRead) {
      struct stat st {};
      if (hostStat(r.path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
        return kDosErrAccessDenied;  // the read-only attribute
      }
    }
    const int flags = access == kDosOpenRead ? O_RDONLY : access == kDosOpenWrite ? O_WRONLY : O_RDWR;
    struct stat st {};
    std::string target = r.path;
    const bool local = r.listing != nullptr && !r.listing->remote;
    int fd = -1;
    if (access == kDosOpenRead && r.entry != nullptr) {
      DosDirFds own;
      DosDirFds* const fds = dosRunDirFds();
      const int dirFd = dosDirFd(fds != nullptr ? *fds : own, root_, r.dir);
      if (dirFd >= 0) fd = openToRead(dirFd, std::string(r.listing->hostName(*r.entry)), st, local);
    } else {
      fd = access == kDosOpenRead ? openRegular(r.path, flags, st, 0666, local)
                                  : openForWriting(r.path, flags, st, target);
    }
    if (fd < 0) return errorOfOpen(errno);
    out = std::make_unique<HostFile>(fd, target, st);
    return 0;
  }

  std::uint16_t create(const DosResolved& r, std::uint16_t attributes, DosBackendFilePtr& out) override {
    int fd = -1;
    struct stat st {};
    std::string target = r.path;
    if (r.entry != nullptr) {
      if (isReadOnly(r.path)) return kDosErrAccessDenied;
      fd = openForWriting(r.path, O_RDWR, st, target);
      if (fd >= 0 && hostFtruncate(fd, 0) != 0) {
        const int error = errno;
        hostClose(fd);
        return errorOfChange(error);
      }
      st.st_size = 0;
    } else {
      // A name the directory does not list: never an existing host entry
      // (an unlisted device, pipe or link stays untouched).
      fd = openRegular(r.path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, st);
    }
    if (fd < 0) return errorOfOpen(errno);
    dosForgetListing(r.dir);
    auto file = std::make_unique<HostFile>(fd, target, st);

    const std::uint8_t wanted = attributes & (kDosAttrHidden | kDosAttrSystem | kDosAttrArchive);
    const int stored = dosReadStoredAttributes(target);
    if (stored >= 0 || (wanted & (kDosAttrHidden | kDosAttrSystem)) != 0) {
      dosWriteStoredAttributes(target, static_cast<std::uint8_t>(wanted | kDosAttrArchive));
    }
    if ((attributes & kDosAttrReadOnly) != 0) hostFchmod(fd, 0444);
    out = std::move(file);
    return 0;
  }

  std::uint16_t remove(const DosResolved& r) override {
    if (isReadOnly(r.path)) return kDosErrAccessDenied;
    const int result = hostUnlink(r.path.c_str());
    const int error = errno;
    dosForgetListing(r.dir);
    return result != 0 ? errorOfChange(error) : 0;
  }

  std::uint16_t rename(const DosResolved& from, const DosResolved& to) override {
    const int result = renameNoReplace(from.path, to.path);
    dosForgetListing(from.dir);
    dosForgetListing(to.dir);
    if (result != 0) return result == EEXIST ? std::uint16_t{kDosErrAccessDenied} : errorOfChange(result);
    return 0;
  }

  std::uint16_t setAttributes(const DosResolved& r, std::uint8_t attributes) override {
    if ((attributes & ~kSettable) != 0) return kDosErrAccessDenied;
    // Attributes are written to the file a link leads to, under the rule
    // of links.
    std::string host;
    if (!dosWriteTarget(r.path, host)) return errorOfChange(errno);
    const std::string name(r.listing->hostName(*r.entry));
    struct stat st {};
    if (hostStat(host.c_str(), &st) != 0) return kDosErrFileNotFound;
    const bool dotName = name.front() == '.';
    if (dotName && (attributes & kDosAttrHidden) == 0) return kDosErrAccessDenied;

    // Hidden, system and archive go into the stored attributes, unless the
    // host's own answer (hidden for a dot, archive for a file) is the same.
    const std::uint8_t special = attributes & (kDosAttrHidden | kDosAttrSystem | kDosAttrArchive);
    const std::uint8_t unstored =
        static_cast<std::uint8_t>((dotName ? kDosAttrHidden : 0) | (S_ISDIR(st.st_mode) ? 0 : kDosAttrArchive));
    if (dosReadStoredAttributes(host) >= 0 || special != unstored) {
      if (dosWriteStoredAttributes(host, special) != 0) return kDosErrAccessDenied;
    }
    if (!S_ISDIR(st.st_mode)) {
      mode_t mode = st.st_mode & 07777;
      if ((attributes & kDosAttrReadOnly) != 0) {
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
      } else if ((mode & S_IWUSR) == 0) {
        mode |= S_IWUSR;
      }
      if (mode != (st.st_mode & 07777) && hostChmod(host.c_str(), mode) != 0) return kDosErrAccessDenied;
    }
    dosForgetListing(r.dir);
    return 0;
  }

  // The new file must be the very file this process made (a link or
  // another file put in its place is never moved anywhere); a `to` that is
  // a link is followed under the rule of links, so the link stays and the
  // file it leads to is replaced.
  std::uint16_t replace(const DosResolved& from, const DosResolved& to) override {
    if (to.entry != nullptr && (to.entry->directory || isReadOnly(to.path))) return kDosErrAccessDenied;
    struct stat made {};
    if (hostLstat(from.path.c_str(), &made) != 0) return errorOfChange(errno);
    const DosFileIdentity identity{static_cast<std::uint64_t>(made.st_dev), static_cast<std::uint64_t>(made.st_ino)};
    if (!S_ISREG(made.st_mode) || !dosIsMadeFile(made)) return kDosErrAccessDenied;
    std::string target = to.path;
    if (to.entry != nullptr && !dosWriteTarget(to.path, target)) return errorOfChange(errno);
    if (syncPath(from.path, O_RDONLY | O_NOFOLLOW) != 0) return kDosErrWriteFault;
    const int result = hostRename(from.path.c_str(), target.c_str()) == 0 ? 0 : errno;
    dosForgetListing(from.dir);
    dosForgetListing(to.dir);
    if (result != 0) return errorOfChange(result);
    dosForgetMadeFile(identity);
    // The rename itself is durable once the directory is.
    const std::string targetDir = target == to.path ? to.dir : parentOf(target);
    if (targetDir != to.dir) dosForgetListing(targetDir);
    if (syncPath(targetDir, O_RDONLY | O_DIRECTORY) != 0) return kDosErrWriteFault;
    if (from.dir != targetDir) syncPath(from.dir, O_RDONLY | O_DIRECTORY);
    return 0;
  }

  bool diskSectors(std::uint64_t* total, std::uint64_t* available) override {
    struct statvfs fs {};
    if (hostStatvfs(root_.c_str(), &fs) != 0) return false;
    const std::uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    *total = static_cast<std::uint64_t>(fs.f_blocks) * unit / kDosSectorSize;
    if (available != nullptr) *available = static_cast<std::uint64_t>(fs.f_bavail) * unit / kDosSectorSize;
    return true;
  }

  std::string hostPath(const std::string& path) const override { return path; }
  std::string lockFile(const DosResolved& r) const override { return r.dir; }
  bool isOwnRegularFile(const DosResolved& r) override {
    struct stat st {};
    return hostLstat(r.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
  }

 private:
  std::string root_;
};

}  // namespace

DosDriveBackendPtr dosMakeHostBackend(const std::string& root) { return std::make_shared<HostBackend>(root); }
