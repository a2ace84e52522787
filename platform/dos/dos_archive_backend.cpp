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

#include "archive_fat.h"
#include "archive_reader.h"
#include "dos_attrib.h"
#include "dos_backend.h"
#include "dos_internal.h"
#include "dos_names.h"
#include "host_calls.h"

namespace {

constexpr std::uint64_t kArchiveInMemory = 8ull << 20;       // one entry's bytes in memory
constexpr std::uint64_t kArchiveMemoryTotal = 128ull << 20;  // all the drive's bytes in memory
// Archives, CD images and FAT disk images inside the drive's archive are
// opened to this many levels below it.
constexpr unsigned kArchiveMaxDepth = 3;

struct ArchiveNode {
  std::string name;    // as stored
  std::string inside;  // its stored path within its own archive
  bool directory = false;
  std::size_t level = 0;         // the archive whose entry it is
  std::size_t entry = SIZE_MAX;  // its archive entry (files, and directories with a header)
  std::size_t inner = 0;         // an archive entry opened as a directory: its level (0: none)
  bool probed = false;           // a file: whether it was looked at as an archive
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

// One archive of the drive: the drive's own (level 0), or an entry of
// another that is an archive itself.
struct ArchiveLevel {
  ArchiveSource source;
  std::string fileName;  // its own name
  std::string chain;     // how people are told its place: "/x/cd.iso::\GAMES\DOOM.ZIP"
  unsigned depth = 0;
  bool fatImage = false;  // a disk or floppy image read through a FAT volume (archive_fat.h)
  ArchiveListing listing;
  std::vector<ArchiveBytes> bytes;  // by archive entry; never resized once listed
  bool extracted = false;
};

struct ArchiveDrive {
  std::string image;
  int fd = -1;
  int tempFd = -1;
  std::uint64_t tempSize = 0;
  std::uint64_t memoryKept = 0;
  std::uint64_t expanded = 0;  // every level's bytes kept, together
  bool overBudget = false;     // the last keep passed kArchiveMaxExpanded
  std::size_t entryCount = 0;  // every level's entries, together
  struct stat seen {};
  std::uint64_t identity = 0;
  bool listed = false;
  std::vector<std::unique_ptr<ArchiveLevel>> levels;
  std::vector<ArchiveNode> nodes;             // nodes[0] the root
  std::map<std::string, std::size_t> byPath;  // backend path to node
  std::map<std::string, DosListingRef> listings;

  ~ArchiveDrive() {
    if (fd >= 0) hostClose(fd);
    if (tempFd >= 0) hostClose(tempFd);
  }
  void forget() {
    listed = false;
    levels.clear();
    nodes.clear();
    byPath.clear();
    listings.clear();
    memoryKept = expanded = 0;
    entryCount = 0;
    if (tempFd >= 0) hostClose(tempFd);
    tempFd = -1;
    tempSize = 0;
  }
};
using ArchiveDrivePtr = std::shared_ptr<ArchiveDrive>;

std::string joinPath(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

std::string backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Ends the name of a disk image inside the archive that could not be read
// as one.
constexpr const char* kDiskLeftOut = ": its disk is not searched, its bytes are searched as a file)";

// How a left-out entry is named: its archive's chain, "::" and the stored
// path with backslashes, and why.
std::string leftOutName(const std::string& chain, const std::string& path, const std::string& why) {
  return chain + "::\\" + backslashed(path) + " (" + why + ")";
}

// The tally's reason for a text of leftOutName: the bounds against bombs,
// entries that are no files, and every other entry that could not be had.
DosLeftOutReason reasonOf(const std::string& text) {
  if (text.find("bomb") != std::string::npos || text.find("nested deeper") != std::string::npos)
    return DosLeftOutReason::kArchiveBound;
  // A partition of another file system is no drive DOS reads: left out by
  // design, as a link is; a disk or FAT partition that cannot be read is
  // a damaged image.
  if (text.find("not a FAT file system") != std::string::npos) return DosLeftOutReason::kNotAFile;
  if (text.find(kDiskLeftOut) != std::string::npos || text.find("a FAT partition") != std::string::npos)
    return DosLeftOutReason::kDamagedImage;
  if (text.find("(a symbolic link)") != std::string::npos || text.find("(a hard link to ") != std::string::npos ||
      text.find("neither a file") != std::string::npos)
    return DosLeftOutReason::kNotAFile;
  return DosLeftOutReason::kUnreadable;
}

void countLeftOut(const std::string& text) {
  if (dosRunGeneration() != 0) dosCountLeftOut(reasonOf(text), false, text);
}

// Adds the tree of level `levelIndex`'s listing below node `base` (backend
// path `basePath`): every stored path's directories, made where the archive
// has no header of their own.
void buildTree(ArchiveDrive& d, std::size_t levelIndex, std::size_t base, const std::string& basePath) {
  ArchiveLevel& level = *d.levels[levelIndex];
  level.bytes.assign(level.listing.entries.size(), ArchiveBytes{});
  for (std::size_t i = 0; i < level.listing.entries.size(); ++i) {
    const ArchiveEntry& e = level.listing.entries[i];
    if (!e.leftOut.empty() && (e.names.empty() || std::find(e.names.begin(), e.names.end(), "..") != e.names.end())) {
      // No place in the tree: named at the top of its archive.
      std::string stored;
      for (const std::string& name : e.names) stored = joinPath(stored, name);
      d.nodes[base].leftOut.push_back(leftOutName(level.chain, stored, e.leftOut));
      continue;
    }
    if (e.names.empty()) continue;  // the root itself ("./")
    std::size_t parent = base;
    std::string path = basePath;
    std::string inside;
    bool blocked = false;
    for (std::size_t k = 0; k + 1 < e.names.size() && !blocked; ++k) {
      path = joinPath(path, e.names[k]);
      inside = joinPath(inside, e.names[k]);
      auto it = d.byPath.find(path);
      if (it == d.byPath.end()) {
        ArchiveNode dir;
        dir.name = e.names[k];
        dir.inside = inside;
        dir.directory = true;
        dir.level = levelIndex;
        d.nodes.push_back(std::move(dir));
        it = d.byPath.emplace(path, d.nodes.size() - 1).first;
        d.nodes[parent].children.push_back(it->second);
      }
      if (!d.nodes[it->second].directory) blocked = true;
      parent = it->second;
    }
    const std::string whole = joinPath(path, e.names.back());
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
      d.nodes[parent].leftOut.push_back(leftOutName(level.chain, joinPath(inside, e.names.back()), why));
      continue;
    }
    ArchiveNode node;
    node.name = e.names.back();
    node.inside = joinPath(inside, e.names.back());
    node.directory = e.directory;
    node.level = levelIndex;
    node.entry = i;
    d.nodes.push_back(std::move(node));
    d.byPath.emplace(whole, d.nodes.size() - 1);
    d.nodes[parent].children.push_back(d.nodes.size() - 1);
  }
  if (!level.listing.damage.empty()) d.nodes[base].leftOut.push_back(level.chain + " (" + level.listing.damage + ")");
}

bool ensureListed(ArchiveDrive& d) {
  if (d.listed) return true;
  auto level = std::make_unique<ArchiveLevel>();
  level->source = ArchiveSource{d.fd, static_cast<std::uint64_t>(d.seen.st_size), nullptr, 0};
  level->fileName = d.image.substr(d.image.rfind('/') + 1);
  level->chain = d.image;
  if (!archiveList(level->source, level->fileName, level->listing)) return false;
  d.entryCount = level->listing.entries.size();
  d.levels.clear();
  d.levels.push_back(std::move(level));
  d.nodes.assign(1, ArchiveNode{});
  d.nodes[0].directory = true;
  d.byPath.clear();
  d.byPath.emplace("", 0);
  buildTree(d, 0, 0, "");
  d.listed = true;
  return true;
}

// Keeps one piece of an entry's bytes: in memory while small, else appended
// to the drive's temporary file; false past the drive's bound of bytes.
bool keep(ArchiveDrive& d, const ArchiveLevel& level, ArchiveBytes& b, const void* data, std::size_t count) {
  if (d.expanded + count > kArchiveMaxExpanded) {
    d.overBudget = true;
    return false;
  }
  const std::uint64_t declared = level.listing.entries[static_cast<std::size_t>(&b - level.bytes.data())].size;
  if (!b.inTempFile && b.memory.size() + count <= kArchiveInMemory && declared <= kArchiveInMemory &&
      d.memoryKept + count <= kArchiveMemoryTotal) {
    const auto* p = static_cast<const unsigned char*>(data);
    b.memory.insert(b.memory.end(), p, p + count);
    d.memoryKept += count;
    d.expanded += count;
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
    d.expanded -= moved.size();
    b.length = 0;
    if (!moved.empty() && !keep(d, level, b, moved.data(), moved.size())) return false;
  }
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = hostPwrite(d.tempFd, p + done, count - done, static_cast<off_t>(d.tempSize));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
    d.tempSize += static_cast<std::uint64_t>(n);
  }
  d.expanded += count;
  b.length += count;
  return true;
}

void ensureExtracted(ArchiveDrive& d, std::size_t levelIndex) {
  ArchiveLevel& level = *d.levels[levelIndex];
  if (level.extracted) return;
  level.extracted = true;
  std::vector<bool> want(level.bytes.size(), false);
  for (const ArchiveNode& node : d.nodes) {
    if (node.level == levelIndex && !node.directory && node.entry != SIZE_MAX) want[node.entry] = true;
    if (node.level == levelIndex && node.inner != 0) want[node.entry] = true;
  }
  (level.fatImage ? archiveFatExtract : archiveExtract)(
      level.source, [&](std::size_t i) { return i < want.size() && want[i]; },
      [&](std::size_t i, const void* data, std::size_t count) {
        ArchiveBytes& b = level.bytes[i];
        if (data == nullptr) {
          b.ready = true;
          return true;
        }
        return keep(d, level, b, data, count);
      },
      [&](std::size_t i, const std::string& why) {
        ArchiveBytes& b = level.bytes[i];
        d.memoryKept -= b.memory.size();
        d.expanded -= b.inTempFile ? 0 : b.memory.size();
        b = ArchiveBytes{};
        b.failure = why;
        if (d.overBudget) {
          b.failure = "the archive and those inside it expand past the bound of 1 GiB: an archive bomb";
          d.overBudget = false;
        }
      });
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] && !level.bytes[i].ready && level.bytes[i].failure.empty())
      level.bytes[i].failure = "the archive ends before it";
  }
}

// True for the names of archives, CD images and disk images that an archive may hold:
// those are opened as directories (by their content; the name only spares
// the unpacking of every other entry to look at it).
bool mayBeArchive(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (!ext.empty() && ext.back() == '_') return true;  // COMPRESS.EXE's SETUP.EX_
  for (const char* known :
       {"ZIP", "ARJ", "LZH", "LHA", "CAB", "7Z", "TAR", "TGZ", "GZ", "BZ2", "XZ", "CPIO", "ISO",
        // disk and floppy images, raw and in the containers of emulators
        "IMA", "IMG", "DSK", "VFD", "FLP", "HDD", "RAW", "VHD", "VHDX", "VMD", "VMDK", "QCO", "QCOW", "QCOW2"}) {
    if (ext == known) return true;
  }
  return false;
}

// Opens the file node `index` as the archive it holds, if it holds one
// and the bounds let it: the node becomes a directory of its entries.
void openInner(ArchiveDrive& d, std::size_t parent, std::size_t index, const std::string& path) {
  d.nodes[index].probed = true;
  if (!mayBeArchive(d.nodes[index].name)) return;
  const std::size_t levelIndex = d.nodes[index].level;
  const std::size_t entry = d.nodes[index].entry;
  ensureExtracted(d, levelIndex);
  const ArchiveLevel& outer = *d.levels[levelIndex];
  const ArchiveBytes& b = outer.bytes[entry];
  if (!b.ready) return;  // named when it is opened as a file
  ArchiveSource source;
  source.size = b.length;
  if (b.inTempFile) {
    source.fd = d.tempFd;
    source.offset = b.offset;
  } else {
    source.bytes = b.memory.data();
  }
  // A disk image first: its boot sector or container header says what it
  // is, while a lenient archive reader may take the bytes of a ZIP stored
  // on the image for the image itself.
  std::string why;
  const ArchiveDiskKind disk = archiveFatProbe(source, why);
  const std::string here = outer.chain + "::\\" + backslashed(d.nodes[index].inside);
  std::vector<std::string>& named = d.nodes[parent].leftOut;
  if (disk == ArchiveDiskKind::kDamaged) {
    named.push_back(here + " (" + why + kDiskLeftOut);
    return;
  }
  const bool fatImage = disk == ArchiveDiskKind::kDisk;
  if (!fatImage && !archiveProbe(source)) {
    if (archiveLibraryMissing(source, why))
      named.push_back(here + " (" + why + "; searched as a file, its entries not)");
    return;
  }
  if (outer.depth + 1 > kArchiveMaxDepth) {
    named.push_back(here + " (an archive nested deeper than " + std::to_string(kArchiveMaxDepth) +
                    " levels: searched as a file, its entries not)");
    return;
  }
  auto level = std::make_unique<ArchiveLevel>();
  level->source = source;
  level->fileName = d.nodes[index].name;
  level->chain = here;
  level->depth = outer.depth + 1;
  level->fatImage = fatImage;
  if (fatImage ? !archiveFatList(level->source, level->listing)
               : !archiveList(level->source, level->fileName, level->listing))
    return;
  if (d.entryCount + level->listing.entries.size() > kArchiveMaxEntries) {
    named.push_back(here + " (the archives inside pass the bound of " + std::to_string(kArchiveMaxEntries) +
                    " entries together: an archive bomb; searched as a file, its entries not)");
    return;
  }
  d.entryCount += level->listing.entries.size();
  d.levels.push_back(std::move(level));
  ArchiveNode& node = d.nodes[index];
  node.directory = true;
  node.inner = d.levels.size() - 1;
  buildTree(d, node.inner, index, path);
}

class ArchiveFile final : public DosBackendFile {
 public:
  ArchiveFile(ArchiveDrivePtr drive, std::size_t level, std::size_t entry)
      : drive_(std::move(drive)), level_(level), entry_(entry) {}

  std::int64_t readAt(void* buffer, std::size_t count, std::uint64_t offset) override {
    const ArchiveBytes& b = bytes();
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
  bool size(std::uint64_t& length) override {
    length = bytes().length;
    return true;
  }
  bool sync() override { return true; }
  std::uint16_t closeFile() override { return 0; }
  DosFileIdentity identity() const override { return {drive_->identity, (level_ << 20) ^ entry_}; }

 private:
  const ArchiveBytes& bytes() const { return drive_->levels[level_]->bytes[entry_]; }
  ArchiveDrivePtr drive_;
  std::size_t level_;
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
    const std::size_t at = node->second;
    if (auto it = d.listings.find(dir); it != d.listings.end()) {
      for (const std::string& text : d.nodes[at].leftOut) countLeftOut(text);
      return it->second;
    }
    // Archives among the entries become directories of their own entries.
    for (std::size_t k = 0; k < d.nodes[at].children.size(); ++k) {
      const std::size_t child = d.nodes[at].children[k];
      if (!d.nodes[child].directory && !d.nodes[child].probed)
        openInner(d, at, child, joinPath(dir, d.nodes[child].name));
    }
    for (const std::string& text : d.nodes[at].leftOut) countLeftOut(text);
    const ArchiveNode& parent = d.nodes[at];
    std::vector<std::string> names;
    for (std::size_t child : parent.children) names.push_back(d.nodes[child].name);
    const std::vector<std::string> dosNames = dosMapNames(names);
    auto listing = std::make_shared<DosListing>();
    for (std::size_t k = 0; k < parent.children.size(); ++k) {
      const bool directory = d.nodes[parent.children[k]].directory;
      if (!listing->add(names[k], dosNames[k], directory))
        listing->unlisted.push_back({names[k], dosNameAlone(names[k]), directory, DosLeftOutReason::kNoDosName});
    }
    listing->index();
    d.listings.emplace(dir, listing);
    return listing;
  }

  std::uint16_t entryState(const std::string& dir, const DosListing& listing, const DosListEntry& entry,
                           DosEntryState& out) override {
    const auto it = drive_->byPath.find(joinPath(dir, std::string(listing.hostName(entry))));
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
    const ArchiveNode& node = d.nodes[it->second];
    ensureExtracted(d, node.level);
    const ArchiveLevel& level = *d.levels[node.level];
    if (!level.bytes[node.entry].ready) {
      countLeftOut(leftOutName(level.chain, node.inside, level.bytes[node.entry].failure));
      dosNoteLeftOutNamed(this, r.path);
      return kDosErrReadFault;
    }
    out = std::make_unique<ArchiveFile>(drive_, node.level, node.entry);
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
    for (const ArchiveEntry& e : drive_->levels[0]->listing.entries) bytes += e.leftOut.empty() ? e.size : 0;
    *total = std::max<std::uint64_t>(1, (bytes + kDosSectorSize - 1) / kDosSectorSize);
    if (available != nullptr) *available = 0;
    return true;
  }

  std::string hostPath(const std::string&) const override { return {}; }

  // A disk image's directory stands for its partition sector or boot
  // sector, a partition's directory for that partition's boot sector: the
  // sectors its listing read (ArchiveListing::sectors).
  bool holdsNestedDisks() const override { return true; }
  std::uint16_t nestedSystemSector(const std::string& dir, std::uint8_t* sector) override {
    ArchiveDrive& d = *drive_;
    if (!ensureListed(d)) return 0;
    const auto it = d.byPath.find(dir);
    if (it == d.byPath.end() || !d.nodes[it->second].directory) return 0;
    const ArchiveNode& node = d.nodes[it->second];
    const std::size_t levelIndex = node.inner != 0 ? node.inner : node.level;
    const std::string inside = node.inner != 0 ? std::string() : node.inside;
    const ArchiveLevel& level = *d.levels[levelIndex];
    if (!level.fatImage) return 0;
    for (const ArchiveSystemSector& s : level.listing.sectors) {
      if (s.directory != inside) continue;
      std::copy(s.bytes.begin(), s.bytes.end(), sector);
      return s.partitionSector ? kDosNestedPartitionSector : kDosNestedBootSector;
    }
    return 0;
  }

  std::string lockFile(const DosResolved&) const override { return drive_->image; }

  // "\GAMES\DOOM.ZIP\DOOM.EXE" is "\GAMES\DOOM.ZIP::\DOOM.EXE" when
  // DOOM.ZIP is an archive opened as a directory.
  std::string insideName(std::string_view inside) override {
    ArchiveDrive& d = *drive_;
    std::string out;
    std::string dir;  // backend path reached so far
    std::size_t start = inside.empty() || inside[0] != '\\' ? 0 : 1;
    bool resolved = true;
    while (start < inside.size()) {
      const std::size_t end = std::min(inside.find('\\', start), inside.size());
      const std::string name(inside.substr(start, end - start));
      out += '\\';
      out += name;
      if (resolved) {
        const DosListingRef listing = list(dir);
        const DosListEntry* entry = listing != nullptr ? listing->findDos(name) : nullptr;
        if (entry == nullptr) {
          resolved = false;
        } else {
          dir = joinPath(dir, std::string(listing->hostName(*entry)));
          const auto it = d.byPath.find(dir);
          if (it != d.byPath.end() && d.nodes[it->second].inner != 0 && end < inside.size()) out += "::";
        }
      }
      start = end + 1;
    }
    return out.empty() ? std::string(inside) : out;
  }

 private:
  DosEntryState stateOf(const ArchiveNode& node) const {
    DosEntryState state;
    state.directory = node.directory;
    state.regular = !node.directory;
    state.attributes = node.directory ? kDosAttrDirectory : kDosAttrArchive;
    std::int64_t mtime = 0;
    if (node.entry != SIZE_MAX) {
      const ArchiveEntry& e = drive_->levels[node.level]->listing.entries[node.entry];
      mtime = e.mtime;
      if (!node.directory) state.size = e.size;
      if (e.readOnly) state.attributes |= kDosAttrReadOnly;
    }
    // A directory without a header of its own gets the archive's time.
    dosPackTime(static_cast<std::time_t>(mtime != 0 ? mtime : drive_->seen.st_mtim.tv_sec), &state.date, &state.time);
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
  drive->identity =
      (static_cast<std::uint64_t>(drive->seen.st_dev) << 40) ^ static_cast<std::uint64_t>(drive->seen.st_ino);
  if (!archiveProbe(ArchiveSource{drive->fd, static_cast<std::uint64_t>(drive->seen.st_size), nullptr, 0})) {
    if (error != nullptr) *error = image + " is no archive or CD image that the layer can read.";
    return nullptr;
  }
  return std::make_shared<ArchiveBackend>(std::move(drive));
}
