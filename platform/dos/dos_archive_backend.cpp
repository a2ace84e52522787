// The archive backend: a drive whose files are the entries of an archive or
// CD image (archive_reader.h), read-only. Backend paths are the entries'
// stored names joined by "/" ("" the root, "GAMES/DOOM.EXE"); each
// directory's names get their DOS names by the host drives' rules
// (dos_names.h), so an entry keeps its DOS name from run to run and a
// control file on the host checks the archive against its baseline.
//
// Invariants: the tree is listed once, at the first listing the drive is
// asked for, and the entries' bytes are unpacked once, all in one pass, at
// the first open of a file; a change of the archive (size, modification or
// change time) drops both. An entry's bytes are kept in memory up to
// kArchiveInMemory (and while all kept bytes stay under kArchiveMemoryTotal),
// else in one unnamed temporary file of the drive. Entries that cannot be
// shown or read are counted as left out, with their reason, in every run
// that lists their directory or opens them.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "archive_reader.h"
#include "dos_attrib.h"
#include "dos_backend.h"
#include "dos_internal.h"
#include "dos_names.h"
#include "host_calls.h"

namespace {

constexpr std::uint64_t kArchiveInMemory = 8ull << 20;       // one entry's bytes in memory
constexpr std::uint64_t kArchiveMemoryTotal = 128ull << 20;  // all the drive's bytes in memory

struct ArchiveNode {
  std::string name;  // as stored
  bool directory = false;
  std::size_t entry = SIZE_MAX;  // its archive entry (files, and directories with a header)
  std::vector<std::size_t> children;
  std::vector<std::string> leftOut;  // entries of this directory not shown, with their reasons
};

// Where a file's bytes are once unpacked.
struct ArchiveBytes {
  bool ready = false;
  std::string failure;  // why they cannot be had
  std::vector<unsigned char> memory;
  bool inTempFile = false;
  std::uint64_t offset = 0;  // in the temporary file
  std::uint64_t length = 0;
};

struct ArchiveDrive {
  std::string image;
  int fd = -1;
  int tempFd = -1;
  std::uint64_t tempSize = 0;
  std::uint64_t memoryKept = 0;
  struct stat seen {};
  std::uint64_t identity = 0;
  bool listed = false;
  bool extracted = false;
  ArchiveListing listing;
  std::vector<ArchiveNode> nodes;                // nodes[0] the root
  std::map<std::string, std::size_t> byPath;     // backend path to node
  std::vector<ArchiveBytes> bytes;               // by archive entry
  std::map<std::string, DosListingRef> listings;

  ~ArchiveDrive() {
    if (fd >= 0) hostClose(fd);
    if (tempFd >= 0) hostClose(tempFd);
  }
  ArchiveSource source() const { return ArchiveSource{fd, static_cast<std::uint64_t>(seen.st_size), nullptr}; }
  void forget() {
    listed = extracted = false;
    listing = ArchiveListing{};
    nodes.clear();
    byPath.clear();
    bytes.clear();
    listings.clear();
    memoryKept = 0;
    if (tempFd >= 0) hostClose(tempFd);
    tempFd = -1;
    tempSize = 0;
  }
};
using ArchiveDrivePtr = std::shared_ptr<ArchiveDrive>;

std::string joinPath(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

// How a left-out entry is named: the archive, "::" and the stored path with
// backslashes, and why.
std::string leftOutName(const std::string& image, std::string path, const std::string& why) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return image + "::\\" + path + " (" + why + ")";
}

void countLeftOut(const std::string& text) {
  if (dosRunGeneration() != 0) dosCountLeftOut(false, text);
}

// The tree of the listing: every stored path's directories, made where the
// archive has no header of their own.
void buildTree(ArchiveDrive& d) {
  d.nodes.assign(1, ArchiveNode{});
  d.nodes[0].directory = true;
  d.byPath.clear();
  d.byPath.emplace("", 0);
  d.bytes.assign(d.listing.entries.size(), ArchiveBytes{});
  for (std::size_t i = 0; i < d.listing.entries.size(); ++i) {
    const ArchiveEntry& e = d.listing.entries[i];
    if (e.names.empty()) continue;  // the root itself ("./")
    std::size_t parent = 0;
    std::string path;
    bool blocked = false;
    for (std::size_t k = 0; k + 1 < e.names.size() && !blocked; ++k) {
      path = joinPath(path, e.names[k]);
      auto it = d.byPath.find(path);
      if (it == d.byPath.end()) {
        ArchiveNode dir;
        dir.name = e.names[k];
        dir.directory = true;
        d.nodes.push_back(std::move(dir));
        it = d.byPath.emplace(path, d.nodes.size() - 1).first;
        d.nodes[parent].children.push_back(it->second);
      }
      if (!d.nodes[it->second].directory) blocked = true;
      parent = it->second;
    }
    std::string whole = joinPath(path, e.names.back());
    std::string why = e.leftOut;
    if (blocked) why = "a file of the same name holds its place";
    const auto existing = d.byPath.find(whole);
    if (why.empty() && existing != d.byPath.end()) {
      ArchiveNode& node = d.nodes[existing->second];
      if (node.directory && e.directory && node.entry == SIZE_MAX) {
        node.entry = i;  // the header of a directory made for an earlier path
        continue;
      }
      why = "the archive holds another entry of the same name";
    }
    if (!why.empty()) {
      d.nodes[parent].leftOut.push_back(leftOutName(d.image, whole, why));
      continue;
    }
    ArchiveNode node;
    node.name = e.names.back();
    node.directory = e.directory;
    node.entry = i;
    d.nodes.push_back(std::move(node));
    d.byPath.emplace(whole, d.nodes.size() - 1);
    d.nodes[parent].children.push_back(d.nodes.size() - 1);
  }
  if (!d.listing.damage.empty()) d.nodes[0].leftOut.push_back(d.image + " (" + d.listing.damage + ")");
}

bool ensureListed(ArchiveDrive& d) {
  if (d.listed) return true;
  if (!archiveList(d.source(), d.image.substr(d.image.rfind('/') + 1), d.listing)) return false;
  buildTree(d);
  d.listed = true;
  return true;
}

// Keeps one piece of an entry's bytes: in memory while small, else appended
// to the drive's temporary file.
bool keep(ArchiveDrive& d, ArchiveBytes& b, const void* data, std::size_t count) {
  const std::uint64_t declared = d.listing.entries[static_cast<std::size_t>(&b - d.bytes.data())].size;
  if (!b.inTempFile && b.memory.size() + count <= kArchiveInMemory && declared <= kArchiveInMemory &&
      d.memoryKept + count <= kArchiveMemoryTotal) {
    const auto* p = static_cast<const unsigned char*>(data);
    b.memory.insert(b.memory.end(), p, p + count);
    d.memoryKept += count;
    b.length += count;
    return true;
  }
  if (d.tempFd < 0) {
    const char* dir = std::getenv("TMPDIR");
    d.tempFd = hostOpen(dir != nullptr && dir[0] == '/' ? dir : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (d.tempFd < 0) return false;
  }
  if (!b.inTempFile) {
    // Move what was kept in memory so far.
    b.inTempFile = true;
    b.offset = d.tempSize;
    std::vector<unsigned char> moved;
    moved.swap(b.memory);
    d.memoryKept -= moved.size();
    b.length = 0;
    if (!moved.empty() && !keep(d, b, moved.data(), moved.size())) return false;
  }
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = hostPwrite(d.tempFd, p + done, count - done, static_cast<off_t>(d.tempSize));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
    d.tempSize += static_cast<std::uint64_t>(n);
  }
  b.length += count;
  return true;
}

void ensureExtracted(ArchiveDrive& d) {
  if (d.extracted) return;
  d.extracted = true;
  std::vector<bool> want(d.bytes.size(), false);
  for (const ArchiveNode& node : d.nodes) {
    if (!node.directory && node.entry != SIZE_MAX) want[node.entry] = true;
  }
  archiveExtract(
      d.source(), [&](std::size_t i) { return i < want.size() && want[i]; },
      [&](std::size_t i, const void* data, std::size_t count) {
        ArchiveBytes& b = d.bytes[i];
        if (data == nullptr) {
          b.ready = true;
          return true;
        }
        return keep(d, b, data, count);
      },
      [&](std::size_t i, const std::string& why) {
        ArchiveBytes& b = d.bytes[i];
        d.memoryKept -= b.memory.size();
        b = ArchiveBytes{};
        b.failure = why;
      });
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] && !d.bytes[i].ready && d.bytes[i].failure.empty()) d.bytes[i].failure = "the archive ends before it";
  }
}

class ArchiveFile final : public DosBackendFile {
 public:
  ArchiveFile(ArchiveDrivePtr drive, std::size_t entry) : drive_(std::move(drive)), entry_(entry) {}

  std::int64_t readAt(void* buffer, std::size_t count, std::uint64_t offset) override {
    const ArchiveBytes& b = drive_->bytes[entry_];
    if (offset >= b.length) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, b.length - offset));
    if (!b.inTempFile) {
      std::copy_n(b.memory.data() + offset, n, static_cast<unsigned char*>(buffer));
      return static_cast<std::int64_t>(n);
    }
    const ssize_t got = hostPread(drive_->tempFd, buffer, n, static_cast<off_t>(b.offset + offset));
    return got < 0 ? -1 : got;
  }
  std::int64_t writeAt(const void*, std::size_t, std::uint64_t) override { return -1; }
  bool truncate(std::uint64_t) override { return false; }
  bool size(std::uint64_t& bytes) override {
    bytes = drive_->bytes[entry_].length;
    return true;
  }
  bool sync() override { return true; }
  std::uint16_t closeFile() override { return 0; }
  DosFileIdentity identity() const override { return {drive_->identity, entry_}; }

 private:
  ArchiveDrivePtr drive_;
  std::size_t entry_;
};

class ArchiveBackend final : public DosDriveBackend {
 public:
  explicit ArchiveBackend(ArchiveDrivePtr drive) : drive_(std::move(drive)) {}

  const char* kind() const override { return "archive"; }
  const std::string& root() const override { return root_; }
  std::string join(const std::string& dir, const std::string& name) const override { return joinPath(dir, name); }
  std::string pathForNewName(const std::string& dir, const std::string& dosName) const override {
    return joinPath(dir, dosName);
  }

  void refresh() override {
    struct stat st {};
    if (hostFstat(drive_->fd, &st) != 0) return;
    const ArchiveDrive& d = *drive_;
    if (st.st_size != d.seen.st_size || st.st_mtim.tv_sec != d.seen.st_mtim.tv_sec ||
        st.st_mtim.tv_nsec != d.seen.st_mtim.tv_nsec || st.st_ctim.tv_sec != d.seen.st_ctim.tv_sec ||
        st.st_ctim.tv_nsec != d.seen.st_ctim.tv_nsec) {
      drive_->forget();
      drive_->seen = st;
    }
  }

  DosListingRef list(const std::string& dir) override {
    ArchiveDrive& d = *drive_;
    if (!ensureListed(d)) return nullptr;
    const auto node = d.byPath.find(dir);
    if (node == d.byPath.end() || !d.nodes[node->second].directory) return nullptr;
    for (const std::string& text : d.nodes[node->second].leftOut) countLeftOut(text);
    if (auto it = d.listings.find(dir); it != d.listings.end()) return it->second;
    const ArchiveNode& parent = d.nodes[node->second];
    std::vector<std::string> names;
    for (std::size_t child : parent.children) names.push_back(d.nodes[child].name);
    const std::vector<std::string> dosNames = dosMapNames(names);
    auto listing = std::make_shared<DosListing>();
    for (std::size_t k = 0; k < parent.children.size(); ++k) {
      if (dosNames[k].empty()) {
        countLeftOut(leftOutName(d.image, joinPath(dir, names[k]), "no DOS name"));
        continue;
      }
      DosListEntry entry;
      entry.hostName = names[k];
      entry.dosName = dosNames[k];
      entry.directory = d.nodes[parent.children[k]].directory;
      listing->entries.push_back(std::move(entry));
    }
    listing->index();
    d.listings.emplace(dir, listing);
    return listing;
  }

  std::uint16_t entryState(const std::string& dir, const DosListing&, const DosListEntry& entry,
                           DosEntryState& out) override {
    const auto it = drive_->byPath.find(joinPath(dir, entry.hostName));
    if (it == drive_->byPath.end()) return kDosErrFileNotFound;
    out = stateOf(drive_->nodes[it->second]);
    return 0;
  }

  std::uint16_t directoryState(const std::string& dir, bool, DosEntryState& out) override {
    if (dir.empty()) return kDosErrPathNotFound;
    const auto it = drive_->byPath.find(dir);
    if (it == drive_->byPath.end()) return kDosErrPathNotFound;
    out = stateOf(drive_->nodes[it->second]);
    return 0;
  }

  std::uint16_t open(const DosResolved& r, std::uint8_t access, DosBackendFilePtr& out) override {
    if ((access & 3) != kDosOpenRead) return kDosErrAccessDenied;
    ArchiveDrive& d = *drive_;
    const auto it = d.byPath.find(r.path);
    if (it == d.byPath.end() || d.nodes[it->second].directory) return kDosErrFileNotFound;
    ensureExtracted(d);
    const std::size_t entry = d.nodes[it->second].entry;
    if (!d.bytes[entry].ready) {
      countLeftOut(leftOutName(d.image, r.path, d.bytes[entry].failure));
      return kDosErrReadFault;
    }
    out = std::make_unique<ArchiveFile>(drive_, entry);
    return 0;
  }

  // Every write is refused, as on a write-protected disk.
  std::uint16_t create(const DosResolved&, std::uint16_t, DosBackendFilePtr&) override { return kDosErrWriteProtect; }
  std::uint16_t remove(const DosResolved&) override { return kDosErrWriteProtect; }
  std::uint16_t rename(const DosResolved&, const DosResolved&) override { return kDosErrWriteProtect; }
  std::uint16_t setAttributes(const DosResolved&, std::uint8_t) override { return kDosErrWriteProtect; }
  std::uint16_t replace(const DosResolved&, const DosResolved&) override { return kDosErrWriteProtect; }

  bool diskSectors(std::uint64_t* total, std::uint64_t* available) override {
    if (!ensureListed(*drive_)) return false;
    std::uint64_t bytes = 0;
    for (const ArchiveEntry& e : drive_->listing.entries) bytes += e.leftOut.empty() ? e.size : 0;
    *total = std::max<std::uint64_t>(1, (bytes + kDosSectorSize - 1) / kDosSectorSize);
    if (available != nullptr) *available = 0;
    return true;
  }

  std::string hostPath(const std::string&) const override { return {}; }
  std::string lockName(const std::string& path) const override { return drive_->image + "::" + path; }

 private:
  DosEntryState stateOf(const ArchiveNode& node) const {
    DosEntryState state;
    state.directory = node.directory;
    state.regular = !node.directory;
    state.attributes = node.directory ? kDosAttrDirectory : kDosAttrArchive;
    std::int64_t mtime = 0;
    if (node.entry != SIZE_MAX) {
      const ArchiveEntry& e = drive_->listing.entries[node.entry];
      mtime = e.mtime;
      if (!node.directory) state.size = e.size;
      if (e.readOnly) state.attributes |= kDosAttrReadOnly;
    }
    // A directory without a header of its own gets the archive's time.
    dosPackTime(static_cast<std::time_t>(mtime != 0 ? mtime : drive_->seen.st_mtim.tv_sec), &state.date,
                &state.time);
    return state;
  }

  ArchiveDrivePtr drive_;
  std::string root_;
};

}  // namespace

DosDriveBackendPtr dosMakeArchiveBackend(const std::string& image, std::string* error) {
  auto drive = std::make_shared<ArchiveDrive>();
  drive->image = image;
  drive->fd = hostOpen(image.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (drive->fd < 0 || hostFstat(drive->fd, &drive->seen) != 0 || !S_ISREG(drive->seen.st_mode)) {
    if (error != nullptr) *error = "The archive " + image + " cannot be opened.";
    return nullptr;
  }
  drive->identity = (static_cast<std::uint64_t>(drive->seen.st_dev) << 40) ^
                    static_cast<std::uint64_t>(drive->seen.st_ino);
  if (!archiveProbe(drive->source())) {
    if (error != nullptr) *error = image + " is no archive or CD image that the layer can read.";
    return nullptr;
  }
  return std::make_shared<ArchiveBackend>(std::move(drive));
}
