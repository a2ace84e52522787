// The FAT backend: a drive whose files are the FAT file system in a disk or
// floppy image (a regular file or a block device). Backend paths are the
// DOS paths below the root ("" the root, "SUB\\FILE.TXT"). Whatever the
// volume holds is dropped when another program changes the image (its size,
// modification or change time differ at the next DOS call).
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <unordered_set>

#include "block_source.h"
#include "dos_backend.h"
#include "dos_internal.h"
#include "dos_names.h"
#include "fat_directory.h"
#include "fat_files.h"
#include "host_calls.h"

namespace {

// setAttributes refuses a request with any bit outside this set, such as the directory bit, rather
// than dropping the extra bits.
constexpr std::uint8_t kSettable = kDosAttrReadOnly | kDosAttrHidden | kDosAttrSystem | kDosAttrArchive;

// The image and its volume, shared by the backend and its open files.
struct FatDrive {
  std::string image;
  // Owned: the destructor closes it, also when dosMakeFatBackend gives up halfway.
  int fd = -1;
  FatVolume vol;
  std::uint64_t identity = 0;  // the image's device and inode, folded
  bool usable = true;          // false while the image holds no volume
  // Listings by backend directory path, "" for the root. FatBackend::list fills the map; changes
  // through the backend, the close of a file that could write and a changed image empty it whole.
  std::map<std::string, DosListingRef> listings;
  BlockSourcePtr source;  // the disk in the image (it does not own `fd`)

  ~FatDrive() {
    // Members are destroyed only after this body has run, so without the explicit reset the source
    // would outlive the descriptor it reads through.
    source.reset();  // before its descriptor closes
    if (fd >= 0) hostClose(fd);
  }
};
using FatDrivePtr = std::shared_ptr<FatDrive>;

// An open file shares ownership of the drive, so the volume and descriptor last until the last
// file is gone, even if the backend goes first. Each read or write sets the position anew from its
// offset; nothing relies on where the previous call left it.
class FatBackendFile final : public DosBackendFile {
 public:
  FatBackendFile(FatDrivePtr drive, const FatFile& file) : drive_(std::move(drive)), file_(file) {}
  ~FatBackendFile() override {
    // Closes a file dropped without closeFile; `open_` keeps it from being closed twice.
    if (open_) fatCloseFile(drive_->vol, file_);
  }
  FatBackendFile(const FatBackendFile&) = delete;
  FatBackendFile& operator=(const FatBackendFile&) = delete;

  std::int64_t readAt(void* buffer, std::size_t count, std::uint64_t offset) override {
    // Besides answering 0 at the end of the file, this makes the cast below lossless, because a
    // FAT file size has 32 bits.
    if (offset >= file_.entry.size) return 0;
    file_.position = static_cast<std::uint32_t>(offset);
    std::uint32_t got = 0;
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, 0xFFFFFFFFu));
    if (fatReadFile(drive_->vol, file_, buffer, n, got) != 0) return -1;
    return got;
  }
  std::int64_t writeAt(const void* buffer, std::size_t count, std::uint64_t offset) override {
    // Without this check an offset of 100000010h would be cut to 10h and the write would land near
    // the start of the file.
    if (offset > 0xFFFFFFFFu) return -1;
    file_.position = static_cast<std::uint32_t>(offset);
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, 0xFFFFFFFFu));
    const std::uint16_t error = fatWriteFile(drive_->vol, file_, buffer, n);
    // The count comes from how far the position moved. A write at 1000 that fails with the
    // position at 1300 returns 300; only a failure that moved nothing returns -1.
    const std::int64_t written = static_cast<std::int64_t>(file_.position) - static_cast<std::int64_t>(offset);
    return error != 0 && written == 0 ? -1 : written;
  }
  bool truncate(std::uint64_t length) override {
    if (length > 0xFFFFFFFFu) return false;
    file_.position = static_cast<std::uint32_t>(length);
    // A write of no bytes sets the file's length to the current position, as in DOS, so this can
    // lengthen a file as well as shorten it.
    return fatWriteFile(drive_->vol, file_, nullptr, 0) == 0;
  }
  bool size(std::uint64_t& bytes) override {
    bytes = file_.entry.size;
    return true;
  }
  bool sync() override { return fatCommitFile(drive_->vol, file_) == 0; }
  std::uint16_t closeFile() override {
    // Cleared before the close, so that the destructor does not try again even when the close
    // reports an error.
    open_ = false;
    // Only a handle that could write can have changed a directory entry; a
    // search closes every file it reads, and keeps the drive's listings.
    const bool couldChange = file_.canWrite || file_.written;
    const std::uint16_t error = fatCloseFile(drive_->vol, file_);
    if (couldChange) drive_->listings.clear();
    return error;
  }
  // The directory entry's offset takes the inode's part, and the folded number of the image tells
  // images apart.
  DosFileIdentity identity() const override { return {drive_->identity, file_.entry.offset}; }

 private:
  FatDrivePtr drive_;
  FatFile file_;
  bool open_ = true;
};

FatPath pathOf(const std::string& path) { return fatSplitPath(path); }

// Counts directories read from an image, over all FAT drives; a listing served from the map does
// not add to it.
std::size_t gImageListingReads = 0;

class FatBackend final : public DosDriveBackend {
 public:
  explicit FatBackend(FatDrivePtr drive) : drive_(std::move(drive)) {}

  const char* kind() const override { return "fat"; }
  const std::string& root() const override { return root_; }
  std::string join(const std::string& dir, const std::string& name) const override {
    // The root is "", so its entries get no leading backslash: "" and "A.TXT" give "A.TXT", while
    // "SUB" and "FILE.TXT" give "SUB\FILE.TXT".
    return dir.empty() ? name : dir + "\\" + name;
  }
  std::string pathForNewName(const std::string& dir, const std::string& dosName) const override {
    return join(dir, dosName);
  }

  void refresh() override {
    bool changed = false;
    // Cached listings describe the volume as it was, so they go whenever the image is found
    // changed. While `usable` is false, list and diskSectors answer with failure.
    drive_->usable = fatRefreshIfChanged(drive_->vol, &changed);
    if (changed) drive_->listings.clear();
  }

  // Null means that the image holds no volume or the directory cannot be read. Failures are not
  // cached, so the next call tries the image again.
  DosListingRef list(const std::string& dir) override {
    if (!drive_->usable) return nullptr;
    if (auto it = drive_->listings.find(dir); it != drive_->listings.end()) return it->second;
    const FatPath path = pathOf(dir);
    std::vector<std::string> dirs = path.dirs;
    // The split sets the last component apart as a name, but here it is a directory too, so it
    // goes back on the end: SUB\DEEP becomes SUB, DEEP. The root leaves the list empty.
    if (!path.name.empty()) dirs.push_back(path.name);
    std::uint32_t cluster = 0;
    if (fatResolveDirectory(drive_->vol, dirs, cluster) != 0) return nullptr;
    const std::vector<FatDirEntry>* entries = nullptr;
    if (fatListDirectory(drive_->vol, cluster, &entries) != 0) return nullptr;
    auto listing = std::make_shared<DosListing>();
    std::unordered_set<std::string> names;  // a damaged directory may repeat one
    for (const FatDirEntry& e : *entries) {
      if (e.label) {
        // The first label wins. Label entries are never listed as files, whether they are used or
        // not.
        if (listing->label.empty()) {
          listing->label = e.name;
          listing->labelDate = e.date;
          listing->labelTime = e.time;
        }
        continue;
      }
      if (e.name.empty()) {
        // No alias was free (README: File names): counted where a search would find it.
        const std::string shown = fatDecodeName(drive_->vol.codePage, e.bytes, false);
        listing->unlisted.push_back({shown, dosStoredAlias(fatStoredName(drive_->vol.codePage, e.bytes), 0),
                                     (e.attributes & kDosAttrDirectory) != 0, DosLeftOutReason::kNoDosName});
        continue;
      }
      // The insertion is part of the test: the first entry of a name is kept and later ones are
      // skipped. The dot entries are left out here and answered by directoryState.
      if (e.name == "." || e.name == ".." || !names.insert(e.name).second) continue;
      const bool directory = (e.attributes & kDosAttrDirectory) != 0;
      if (!listing->add(e.name, e.name, directory, e.attributes))
        listing->unlisted.push_back({e.name, e.name, directory, DosLeftOutReason::kNoDosName});
    }
    // Done once all entries are added, and before the listing is shared through the map.
    listing->index();
    ++gImageListingReads;
    drive_->listings.emplace(dir, listing);
    return listing;
  }

  std::uint16_t entryState(const std::string& dir, const DosListing& listing, const DosListEntry& entry,
                           DosEntryState& out) override {
    // Read from the volume again, not from the listing, so that size, date and attributes are
    // those of the entry now.
    FatDirEntry e;
    if (const std::uint16_t error = fatLookup(drive_->vol, pathOf(join(dir, std::string(listing.hostName(entry)))), e);
        error != 0) {
      // The entry was listed, so a directory missing on the way means the same to the caller as a
      // missing file; both become file not found. Other errors keep their code.
      return error == kDosErrFileNotFound || error == kDosErrPathNotFound ? std::uint16_t{kDosErrFileNotFound} : error;
    }
    out = stateOf(e);
    return 0;
  }

  // Gives the state of "." or, with `parent`, of "..". The root has neither and is refused. When
  // the dot entry cannot be looked up, the directory's own entry stands in for it.
  std::uint16_t directoryState(const std::string& dir, bool parent, DosEntryState& out) override {
    if (dir.empty()) return kDosErrPathNotFound;
    FatDirEntry e;
    if (fatLookup(drive_->vol, pathOf(join(dir, parent ? ".." : ".")), e) != 0 &&
        fatLookup(drive_->vol, pathOf(dir), e) != 0) {
      return kDosErrPathNotFound;
    }
    out = stateOf(e);
    // Set whatever the entry says, so that a dot entry without the directory bit does not pass for
    // a file with a size.
    out.size = 0;
    out.regular = false;
    return 0;
  }

  std::uint16_t open(const DosResolved& r, std::uint8_t access, DosBackendFilePtr& out) override {
    FatFile file;
    if (const std::uint16_t error = fatOpenFile(drive_->vol, pathOf(r.path), access, file); error != 0) return error;
    out = std::make_unique<FatBackendFile>(drive_, file);
    return 0;
  }

  std::uint16_t create(const DosResolved& r, std::uint16_t attributes, DosBackendFilePtr& out) override {
    FatFile file;
    const std::uint16_t error = fatCreateFile(drive_->vol, pathOf(r.path), static_cast<std::uint8_t>(attributes), file);
    // Emptied before the error is looked at, so no listing from before the attempt is served after
    // it, whether it succeeded or not.
    drive_->listings.clear();
    if (error != 0) return error;
    out = std::make_unique<FatBackendFile>(drive_, file);
    return 0;
  }

  std::uint16_t remove(const DosResolved& r) override { return changed(fatDeleteFile(drive_->vol, pathOf(r.path))); }
  std::uint16_t rename(const DosResolved& from, const DosResolved& to) override {
    return changed(fatRenameFile(drive_->vol, pathOf(from.path), pathOf(to.path)));
  }
  std::uint16_t setAttributes(const DosResolved& r, std::uint8_t attributes) override {
    if ((attributes & ~kSettable) != 0) return kDosErrAccessDenied;
    return changed(fatSetAttributes(drive_->vol, pathOf(r.path), attributes));
  }
  std::uint16_t replace(const DosResolved& from, const DosResolved& to) override {
    // An absent target is fine and goes on to the volume code; only an existing directory is
    // refused.
    if (to.entry != nullptr && to.entry->directory) return kDosErrAccessDenied;
    return changed(fatReplaceFile(drive_->vol, pathOf(from.path), pathOf(to.path)));
  }

  // `total` must not be null, while `available` may be. Free space is kept in clusters and
  // returned in sectors, widened first so that the product is formed in 64 bits.
  bool diskSectors(std::uint64_t* total, std::uint64_t* available) override {
    if (!drive_->usable) return false;
    const FatVolume& vol = drive_->vol;
    *total = vol.totalSectors;
    if (available != nullptr) *available = static_cast<std::uint64_t>(vol.freeClusters) * vol.sectorsPerCluster;
    return true;
  }

  // Empty tells callers that no host file stands behind the path: delete then takes no stat, and
  // the comparison of two paths falls back to backend and path.
  std::string hostPath(const std::string&) const override { return {}; }
  // Every file on the drive gets the same lock file, the image itself.
  std::string lockFile(const DosResolved&) const override { return drive_->image; }

 private:
  static DosEntryState stateOf(const FatDirEntry& e) {
    DosEntryState state;
    state.directory = (e.attributes & kDosAttrDirectory) != 0;
    state.regular = !state.directory;
    state.attributes = e.attributes;
    state.size = state.directory ? 0 : e.size;
    state.date = e.date;
    state.time = e.time;
    return state;
  }
  // Wraps the result of a change: the argument has run by the time the listings are dropped, and
  // the error code passes through untouched. A failed change drops them too.
  std::uint16_t changed(std::uint16_t error) {
    drive_->listings.clear();
    return error;
  }

  FatDrivePtr drive_;
  std::string root_;
};

}  // namespace

namespace {

// The code page of ZEKWIN_CODEPAGE, or 850.
const FatCodePage& codePageOfEnvironment(std::string* warning) {
  // The last code page loaded, kept with its name so that further drives with the same setting do
  // not load it again. Being static, it can be returned by reference.
  static std::string loadedName;
  static FatCodePage loaded;
  const char* value = std::getenv("ZEKWIN_CODEPAGE");
  if (value == nullptr || value[0] == '\0') return fatDefaultCodePage();
  std::string name = value;
  // A bare number gets the prefix: "437" becomes "CP437". Other names are used as given.
  if (name.find_first_not_of("0123456789") == std::string::npos) name = "CP" + name;
  if (name == loadedName) return loaded;
  std::string why;
  if (!fatLoadCodePage(name, loaded, &why)) {
    if (warning != nullptr) *warning = "ZEKWIN_CODEPAGE: " + why + " Code page 850 is used.";
    // The failed load was given `loaded` to fill, so the name is forgotten; otherwise a later call
    // with the earlier name could return its contents as good.
    loadedName.clear();
    return fatDefaultCodePage();
  }
  loadedName = name;
  return loaded;
}

}  // namespace

DosDriveBackendPtr dosMakeFatBackend(const std::string& image, unsigned partition, std::string* error, unsigned* used,
                                     std::string* warning, bool readOnly) {
  auto drive = std::make_shared<FatDrive>();
  drive->image = image;
  // Write access is settled in steps: the caller's wish and the refusal test here, then the kind
  // of disk found in the image, which can still turn it off before the mount.
  bool writable = !readOnly && fatWriteRefusal(image) == 0;
  drive->fd = hostOpen(image.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (drive->fd < 0) {
    if (error != nullptr) *error = "The image " + image + " cannot be opened.";
    return nullptr;
  }
  // A raw image, or a virtual machine's disk (read-only), by its content.
  std::string why;
  // From here on each failure just returns: the FatDrive goes out of scope, and its destructor
  // drops the source and closes the descriptor.
  drive->source = blockOpenFd(drive->fd, writable, false, &why);
  if (drive->source == nullptr) {
    if (error != nullptr) *error = image + ": " + why;
    return nullptr;
  }
  writable = !drive->source->readOnly;
  struct stat st {};
  if (hostFstat(drive->fd, &st) == 0) {
    // The device number sits above bit 40, clear of inodes smaller than that: device 1 with inode
    // 5 gives 10000000005h. If the stat fails the identity stays 0.
    drive->identity = (static_cast<std::uint64_t>(st.st_dev) << 40) ^ static_cast<std::uint64_t>(st.st_ino);
  }
  if (!fatMount(drive->vol, drive->fd, blockFatIo(*drive->source), writable, partition, &why,
                codePageOfEnvironment(warning))) {
    if (error != nullptr) *error = image + ": " + why;
    return nullptr;
  }
  // Reported only after a successful mount; on failure the caller's variable is left alone.
  if (used != nullptr) *used = drive->vol.partitionUsed;
  return std::make_shared<FatBackend>(std::move(drive));
}

std::size_t dosImageListingReads() { return gImageListingReads; }
