/*
 * Carries out file requests on a FAT volume by changing data clusters, the FAT and 32-byte
 * directory entries, and answers with 0 or a DOS error code. Requests by path find their entry
 * through one lookup step, while reads and writes go through a handle that holds its own copy of
 * the entry and of the cluster chain. A write puts its bytes into the clusters at once and changes
 * size and first cluster in the handle's copy; commit or close then brings that copy to the image.
 * The volume's generation number tells a handle when its chain must be followed again, and its
 * mount number and stamp tell when the image is no longer the one it opened.
 */
#include "fat_files.h"

#include <time.h>

#include <algorithm>
#include <cstring>

#include "dos.h"
#include "fat_shared_chains.h"
#include "fat_table.h"

namespace {

// The largest size that fits the entry's 32-bit size field.
constexpr std::uint32_t kMaxFileSize = 0xFFFFFFFFu;

// Stores the low 16 bits, low byte first, and drops the rest; setCluster relies on this for the
// high word.
void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// The decoded field and the raw bytes change together, since the code reads the field but the
// bytes are what reaches the disk. Bytes 20 and 21 hold the high word on FAT32 alone; on other
// types they stay as they are.
void setCluster(const FatVolume& vol, FatDirEntry& e, std::uint32_t cluster) {
  e.cluster = cluster;
  put16(e.bytes + 26, cluster & 0xFFFF);
  if (vol.type == FatType::kFat32) put16(e.bytes + 20, cluster >> 16);
}
void setSize(FatDirEntry& e, std::uint32_t size) {
  e.size = size;
  put32(e.bytes + 28, size);
}
// Sets the last-write time and date in the field and the bytes; the entry still has to be written
// by the caller.
void stampNow(FatDirEntry& e) {
  std::uint16_t date = 0, time = 0;
  fatDosDateTime(static_cast<std::int64_t>(::time(nullptr)), date, time);
  e.date = date;
  e.time = time;
  put16(e.bytes + 22, time);
  put16(e.bytes + 24, date);
}

// The caller's write is evaluated as the argument, so it has run before the sync; the first error
// wins and skips the sync.
std::uint16_t syncIfOk(FatVolume& vol, std::uint16_t err) { return err != 0 ? err : fatSync(vol); }

// The directory and the entry (when there is one) of a path.
std::uint16_t locate(FatVolume& vol, const FatPath& path, std::uint32_t& dir, const FatDirEntry** entry) {
  if (std::uint16_t err = fatResolveDirectory(vol, path.dirs, dir)) return err;
  const std::vector<FatDirEntry>* entries = nullptr;
  if (std::uint16_t err = fatListDirectory(vol, dir, &entries)) return err;
  *entry = path.name.empty() ? nullptr : fatFindEntry(*entries, path.name);
  // An empty last name is no error here, just a null entry, so each caller picks its own answer:
  // fatLookup gives 2, fatCreateFile gives 5. The entry points into the list the volume keeps, so
  // copy it before a write can drop that list.
  return 0;
}

// The chain of the file as far as `clusters` of it, followed again when
// the FAT changed since.
std::uint16_t knownChain(const FatVolume& vol, FatFile& f, std::uint32_t clusters) {
  // A new handle's generation is UINT64_MAX, which makes its first use follow the chain. With
  // `clusters` 0 the chain is refreshed when the FAT changed, and no length is demanded.
  if (f.chainGeneration != vol.generation || (f.chain.size() < clusters && f.entry.cluster != 0)) {
    const std::uint16_t err = fatFollowChain(vol, f.entry.cluster, f.chain);
    f.chainGeneration = vol.generation;
    // Damage beyond the clusters asked for does not matter: if 3 are needed and 5 were found
    // before the break, the call succeeds.
    if (err != 0 && f.chain.size() < clusters) return err;
  }
  return f.chain.size() < clusters ? kDosErrReadFault : 0;
}

// Reads or writes bytes [from, from + count) of the file's clusters (which
// must exist), in one host call per run of adjacent clusters.
template <typename Transfer>
std::uint16_t overClusters(const FatVolume& vol, const FatFile& f, std::uint64_t from, std::uint32_t count,
                           Transfer transfer) {
  // Example with 2048-byte clusters, chain 10, 11, 20, 21, from 3000, count 5000: the first pass
  // starts 952 bytes into cluster 11 and moves 1096 bytes, as 20 does not follow 11. The second
  // starts at cluster 20, joins 21 to it, and moves the remaining 3904 in one call.
  const std::uint32_t cb = vol.clusterBytes;
  std::uint32_t done = 0;
  while (done < count) {
    const std::uint64_t at = from + done;
    std::size_t index = static_cast<std::size_t>(at / cb);
    const std::uint32_t within = static_cast<std::uint32_t>(at % cb);
    std::uint64_t run = cb - within;
    while (run < count - done && index + 1 < f.chain.size() && f.chain[index + 1] == f.chain[index] + 1) {
      run += cb;
      ++index;
    }
    const std::uint32_t part = static_cast<std::uint32_t>(std::min<std::uint64_t>(run, count - done));
    // The loop above has moved `index` to the run's last cluster, so the first one is worked out
    // again.
    const std::size_t first = static_cast<std::size_t>(at / cb);
    if (std::uint16_t err = transfer(fatClusterOffset(vol, f.chain[first]) + within, done, part)) return err;
    done += part;
  }
  return 0;
}

// Gives the file enough clusters for `bytes`.
std::uint16_t growTo(FatVolume& vol, FatFile& f, std::uint64_t bytes) {
  // Rounds up: 5000 bytes in 2048-byte clusters need 3. The sum is 64-bit, so sizes near 4 GiB do
  // not wrap.
  const std::uint32_t needed = static_cast<std::uint32_t>((bytes + vol.clusterBytes - 1) / vol.clusterBytes);
  if (std::uint16_t err = knownChain(vol, f, 0); err != 0 && f.chain.empty() && f.entry.cluster != 0) return err;
  // The entry names a first cluster but no chain could be read from it. Allocating now would start
  // a new chain and replace that first cluster in the entry.
  if (f.entry.cluster != 0 && f.chain.empty()) return kDosErrWriteFault;
  while (f.chain.size() < needed) {
    std::uint32_t c = 0;
    if (std::uint16_t err = fatAllocateCluster(vol, f.chain.empty() ? 0 : f.chain.back(), c)) return err;
    // An empty file gets its first cluster here, in the handle's entry; the one on disk still says
    // 0 until commit.
    if (f.chain.empty()) setCluster(vol, f.entry, c);
    f.chain.push_back(c);
    // The chain was extended by hand, so it counts as current and need not be followed again.
    f.chainGeneration = vol.generation;
  }
  return 0;
}

// Writes at `at`; on a full disk, as much as the clusters it got can hold
// (`written` says how much, the error is 29).
std::uint16_t writeAt(FatVolume& vol, FatFile& f, std::uint64_t at, const std::uint8_t* data, std::uint32_t count,
                      std::uint32_t& written) {
  written = 0;
  if (count == 0) return 0;
  // The error is held back, since the clusters obtained so far are still to be filled. Example:
  // writing 5000 bytes at 3000 with 2048-byte clusters needs 4; if the disk yields 3 in all, room
  // is 6144, 3144 bytes are written, and the error is returned at the end.
  const std::uint16_t full = growTo(vol, f, at + count);
  const std::uint64_t room = static_cast<std::uint64_t>(f.chain.size()) * vol.clusterBytes;
  const auto n = static_cast<std::uint32_t>(room > at ? std::min<std::uint64_t>(count, room - at) : 0);
  if (std::uint16_t err =
          overClusters(vol, f, at, n, [&](std::uint64_t offset, std::uint32_t done, std::uint32_t part) {
            return fatWriteBytes(vol, offset, data + done, part);
          }))
    return err;
  written = n;
  // Overwriting inside the file leaves the size alone; it grows only when the write ends past it.
  if (at + n > f.entry.size) setSize(f.entry, static_cast<std::uint32_t>(at + n));
  return full != 0 ? full : (n < count ? kDosErrWriteFault : 0);
}

// Fills [from, to) with zeros (a write past the end, or an extension).
std::uint16_t zeroFill(FatVolume& vol, FatFile& f, std::uint64_t from, std::uint64_t to) {
  static const std::vector<std::uint8_t> zeros(64 * 1024, 0);
  // Each part goes through writeAt, which allocates clusters and raises the size, so a failure
  // leaves the file extended as far as it got. Nothing happens when `from` is not below `to`.
  while (from < to) {
    const auto part = static_cast<std::uint32_t>(std::min<std::uint64_t>(to - from, zeros.size()));
    std::uint32_t written = 0;
    if (std::uint16_t err = writeAt(vol, f, from, zeros.data(), part, written)) return err;
    from += part;
  }
  return 0;
}

// Cuts the file to `size` bytes: the entry first, then the FAT.
std::uint16_t cutTo(FatVolume& vol, FatFile& f, std::uint32_t size) {
  // Clusters still needed, rounded up: with 2048-byte clusters, size 2049 keeps 2 and size 0 keeps
  // none.
  const std::uint32_t keep =
      static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + vol.clusterBytes - 1) / vol.clusterBytes);
  knownChain(vol, f, 0);  // a damaged tail is freed as far as it is sound
  // Saved now, because setCluster below clears it and the old chain must still be found to free
  // it.
  const std::uint32_t oldFirst = f.entry.cluster;
  setSize(f.entry, size);
  if (keep == 0) setCluster(vol, f.entry, 0);
  // The shorter entry must be on disk before any cluster is freed; otherwise a crash could leave
  // it pointing at clusters that another file may take.
  if (std::uint16_t err = syncIfOk(vol, fatWriteEntry(vol, f.entry))) return err;
  if (keep == 0) {
    fatFreeChain(vol, oldFirst);
    f.chain.clear();
  } else if (f.chain.size() > keep) {
    // Example: chain 5, 6, 9, 12 with `keep` 2 makes 6 the end of the chain and frees from 9 on.
    // The tail is read before the chain is shortened.
    const std::uint32_t tail = f.chain[keep];
    fatSetEntry(vol, f.chain[keep - 1], fatEndOfChain(vol));
    fatFreeChain(vol, tail);
    f.chain.resize(keep);
  }
  f.chainGeneration = vol.generation;
  return syncIfOk(vol, fatFlushTable(vol));
}

// True when at least one of the bits is set, so a test for directory and read-only together
// catches either.
bool hasBits(std::uint8_t value, std::uint8_t bits) { return (value & bits) != 0; }

// False once the image changed under the volume (another program wrote it),
// whether or not the volume has been mounted again since.
bool stillTheImageOf(const FatVolume& vol, const FatFile& file) {
  // A different mount number settles it without touching the image. With the same number the stamp
  // is compared; if none can be taken, the image counts as unchanged.
  if (file.mountNumber != vol.mountNumber) return false;
  FatImageStamp now;
  return !fatTakeStamp(vol, now) || now == vol.stamp;
}

}  // namespace

// "DOS\UTIL\A.TXT" gives the directories DOS and UTIL and the name A.TXT. Empty pieces between
// backslashes are dropped, but a trailing backslash leaves the name empty.
FatPath fatSplitPath(std::string_view path) {
  FatPath out;
  std::size_t start = 0;
  // The bound includes path.size(), so an empty path or a trailing backslash still makes a last
  // pass that sets the empty name.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('\\', start), path.size());
    const std::string_view piece = path.substr(start, end - start);
    if (end == path.size()) {
      out.name = std::string(piece);
      break;
    }
    if (!piece.empty()) out.dirs.emplace_back(piece);
    start = end + 1;
  }
  return out;
}

std::uint16_t fatLookup(FatVolume& vol, const FatPath& path, FatDirEntry& entry) {
  std::uint32_t dir = 0;
  const FatDirEntry* e = nullptr;
  if (std::uint16_t err = locate(vol, path, dir, &e)) return err;
  if (e == nullptr) return kDosErrFileNotFound;
  entry = *e;
  return 0;
}

std::uint16_t fatOpenFile(FatVolume& vol, const FatPath& path, std::uint8_t mode, FatFile& file) {
  FatDirEntry e;
  if (std::uint16_t err = fatLookup(vol, path, e)) return err;
  // The low three bits hold the access mode; the others are ignored here.
  const std::uint8_t access = mode & 0x07;
  if (access > kDosOpenReadWrite) return kDosErrInvalidAccess;
  if (hasBits(e.attributes, kDosAttrDirectory)) return kDosErrAccessDenied;
  const bool write = access != kDosOpenRead;
  if (write && hasBits(e.attributes, kDosAttrReadOnly)) return kDosErrAccessDenied;
  if (write && !vol.writable) return kDosErrWriteProtect;
  // Clears whatever the handle held, including its chain, which is followed at the first read or
  // write.
  file = FatFile{};
  file.entry = e;
  file.mountNumber = vol.mountNumber;
  file.canRead = access != kDosOpenWrite;
  file.canWrite = write;
  return 0;
}

std::uint16_t fatCreateFile(FatVolume& vol, const FatPath& path, std::uint8_t attributes, FatFile& file) {
  if (!vol.writable) return kDosErrWriteProtect;
  fatScanSharedChains(vol);
  std::uint32_t dir = 0;
  const FatDirEntry* existing = nullptr;
  if (std::uint16_t err = locate(vol, path, dir, &existing)) return err;
  if (path.name.empty()) return kDosErrAccessDenied;
  if (std::uint16_t err =
          existing != nullptr ? fatRefuseSharedEntry(vol, *existing) : fatRefuseSharedDirectory(vol, dir))
    return err;
  // The caller chooses read-only, hidden and system; archive is added and other bits are dropped,
  // so 13h becomes 23h.
  const std::uint8_t attr =
      static_cast<std::uint8_t>((attributes & (kDosAttrReadOnly | kDosAttrHidden | kDosAttrSystem)) | kDosAttrArchive);
  file = FatFile{};
  // The creator may write even when the file is created read-only; that attribute takes effect at
  // later opens.
  file.canRead = file.canWrite = true;
  file.mountNumber = vol.mountNumber;
  if (existing != nullptr) {
    if (hasBits(existing->attributes, kDosAttrDirectory | kDosAttrReadOnly)) return kDosErrAccessDenied;
    file.entry = *existing;
    file.entry.bytes[11] = attr;
    file.entry.attributes = attr;
    stampNow(file.entry);
    file.written = true;
    // Emptying goes through cutTo, which writes the new attribute and time along with size 0
    // before it frees the old chain.
    return cutTo(vol, file, 0);
  }
  FatDirEntry e;
  if (!fatEncodeName(vol.codePage, path.name, e.bytes)) return kDosErrAccessDenied;
  std::uint64_t slot = 0;
  if (std::uint16_t err = fatFindFreeSlot(vol, dir, slot)) return err;
  e.offset = slot;
  e.name = path.name;
  e.bytes[11] = attr;
  stampNow(e);
  std::memcpy(e.bytes + 14, e.bytes + 22, 4);  // created now
  std::memcpy(e.bytes + 18, e.bytes + 24, 2);  // and used today
  fatSetEntryFields(vol, e);
  if (std::uint16_t err = syncIfOk(vol, fatWriteEntry(vol, e))) return err;
  file.entry = e;
  file.chainGeneration = vol.generation;
  file.written = true;
  return 0;
}

std::uint16_t fatReadFile(FatVolume& vol, FatFile& file, void* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  if (!file.canRead) return kDosErrAccessDenied;
  // At or past the end the read succeeds with 0 bytes. This also keeps the subtraction below from
  // wrapping.
  if (file.position >= file.entry.size || count == 0) return 0;
  const std::uint32_t n = std::min<std::uint32_t>(count, file.entry.size - file.position);
  const std::uint64_t end = static_cast<std::uint64_t>(file.position) + n;
  // Only the clusters up to the last byte wanted must be sound: a read of 5000 bytes at 3000 with
  // 2048-byte clusters needs 4.
  const auto clusters = static_cast<std::uint32_t>((end + vol.clusterBytes - 1) / vol.clusterBytes);
  if (std::uint16_t err = knownChain(vol, file, clusters)) return err;
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (std::uint16_t err =
          overClusters(vol, file, file.position, n, [&](std::uint64_t offset, std::uint32_t done, std::uint32_t part) {
            return fatReadBytes(vol, offset, out + done, part);
          }))
    return err;
  // The position and `got` move only when the whole transfer succeeded.
  file.position += n;
  got = n;
  return 0;
}

std::uint16_t fatWriteFile(FatVolume& vol, FatFile& file, const void* buffer, std::uint32_t count) {
  if (!file.canWrite) return kDosErrAccessDenied;
  if (!vol.writable) return kDosErrWriteProtect;
  if (!stillTheImageOf(vol, file)) return kDosErrWriteFault;
  // Checked at the first write and remembered in the handle, so later writes skip it.
  if (!file.unsharedChecked) {
    if (std::uint16_t err = fatRefuseSharedEntry(vol, file.entry)) return err;
    file.unsharedChecked = true;
  }
  // Added in 64 bits: position FFFFFFF0h plus 20h gives 100000010h and is refused instead of
  // wrapping to the file's start.
  const std::uint64_t end = static_cast<std::uint64_t>(file.position) + count;
  if (end > kMaxFileSize) return kDosErrWriteFault;
  // Set before anything is written, so a write that fails half-way is still committed on close.
  file.written = true;
  if (count == 0) {
    if (file.position < file.entry.size) return cutTo(vol, file, file.position);
    return zeroFill(vol, file, file.entry.size, file.position);
  }
  // A seek past the end changes nothing on disk; the gap is filled here, so that old cluster
  // contents do not show up in the file.
  if (file.position > file.entry.size)
    if (std::uint16_t err = zeroFill(vol, file, file.entry.size, file.position)) return err;
  std::uint32_t written = 0;
  const std::uint16_t err = writeAt(vol, file, file.position, static_cast<const std::uint8_t*>(buffer), count, written);
  file.position += written;  // what was written stays
  return err;
}

std::uint16_t fatSeekFile(FatFile& file, std::uint8_t origin, std::int32_t offset, std::uint32_t& position) {
  std::int64_t from = 0;
  if (origin == kDosSeekCurrent)
    from = file.position;
  else if (origin == kDosSeekEnd)
    from = file.entry.size;
  else if (origin != kDosSeekSet)
    return kDosErrInvalidFunction;
  // A 64-bit sum, so both limits can be tested: from the end of a 100-byte file, -10 gives 90 and
  // -200 gives an error with the position unchanged.
  const std::int64_t to = from + offset;
  if (to < 0 || to > static_cast<std::int64_t>(kMaxFileSize)) return kDosErrInvalidFunction;
  file.position = static_cast<std::uint32_t>(to);
  position = file.position;
  return 0;
}

std::uint16_t fatCommitFile(FatVolume& vol, FatFile& file) {
  if (!file.written) return 0;
  if (!stillTheImageOf(vol, file)) {
    // The image changed under the file: its entry and chain are the old
    // image's, and writing them now could point into another file.
    file.written = false;
    return kDosErrWriteFault;
  }
  stampNow(file.entry);
  file.entry.bytes[11] |= kDosAttrArchive;
  file.entry.attributes = file.entry.bytes[11];
  // The data is already in its clusters. The FAT follows and is synced, and the entry comes last,
  // so the entry on disk does not name a chain the FAT lacks.
  std::uint16_t err = fatFlushTable(vol);
  if (err == 0) err = fatSync(vol);
  if (err == 0) err = syncIfOk(vol, fatWriteEntry(vol, file.entry));
  // Cleared only on success, so a failed commit can be tried again.
  if (err == 0) file.written = false;
  return err;
}

std::uint16_t fatCloseFile(FatVolume& vol, FatFile& file) {
  const std::uint16_t err = fatCommitFile(vol, file);
  // The handle is emptied even when the commit failed, so the returned error is the caller's one
  // notice of it.
  file = FatFile{};
  return err;
}

std::uint16_t fatDeleteFile(FatVolume& vol, const FatPath& path) {
  FatDirEntry e;
  if (std::uint16_t err = fatLookup(vol, path, e)) return err;
  if (hasBits(e.attributes, kDosAttrDirectory | kDosAttrReadOnly)) return kDosErrAccessDenied;
  if (!vol.writable) return kDosErrWriteProtect;
  if (std::uint16_t err = fatRefuseSharedEntry(vol, e)) return err;
  // The entry goes first and is synced; `e` is a copy and still knows the chain to free.
  if (std::uint16_t err = syncIfOk(vol, fatFreeEntry(vol, e))) return err;
  fatFreeChain(vol, e.cluster);
  return syncIfOk(vol, fatFlushTable(vol));
}

std::uint16_t fatRenameFile(FatVolume& vol, const FatPath& from, const FatPath& to) {
  std::uint32_t fromDir = 0, toDir = 0;
  const FatDirEntry* source = nullptr;
  const FatDirEntry* target = nullptr;
  if (std::uint16_t err = locate(vol, from, fromDir, &source)) return err;
  if (source == nullptr) return kDosErrFileNotFound;
  // Copied, because the second lookup and the writes below may drop the list `source` points into.
  FatDirEntry e = *source;
  if (std::uint16_t err = locate(vol, to, toDir, &target)) return err;
  // Renaming a file to its own name also ends here, since the target found is the file itself.
  if (target != nullptr || to.name.empty() || e.name == "." || e.name == "..") return kDosErrAccessDenied;
  if (!vol.writable) return kDosErrWriteProtect;
  std::uint8_t raw[11];
  if (!fatEncodeName(vol.codePage, to.name, raw)) return kDosErrAccessDenied;
  // A moved directory's ".." entry would still name its old parent.
  if (toDir != fromDir && hasBits(e.attributes, kDosAttrDirectory)) return kDosErrAccessDenied;
  // Both entries are checked before either is written: a move refused
  // half-way would lose the file.
  if (std::uint16_t err = fatRefuseSharedEntry(vol, e)) return err;
  if (std::uint16_t err = fatRefuseSharedDirectory(vol, toDir)) return err;
  if (toDir == fromDir) {
    // In place: the long name goes, the entry takes the new name.
    for (std::uint64_t slot : e.longNameSlots) {
      static constexpr std::uint8_t kFree = 0xE5;
      if (std::uint16_t err = fatWriteBytes(vol, slot, &kFree, 1)) return err;
    }
    std::memcpy(e.bytes, raw, sizeof raw);
    return syncIfOk(vol, fatWriteEntry(vol, e));
  }
  // To another directory: the old entry goes first, so that a crash leaves
  // lost clusters rather than two entries of one chain.
  std::uint64_t slot = 0;
  // The new place is found before the old entry is freed, so a full target directory leaves the
  // file where it was.
  if (std::uint16_t err = fatFindFreeSlot(vol, toDir, slot)) return err;
  if (std::uint16_t err = syncIfOk(vol, fatFreeEntry(vol, e))) return err;
  std::memcpy(e.bytes, raw, sizeof raw);
  // The same 32 bytes go to the new place. The long-name slots were freed with the old entry, so
  // the moved file keeps only its short name.
  e.offset = slot;
  e.longNameSlots.clear();
  return syncIfOk(vol, fatWriteEntry(vol, e));
}

std::uint16_t fatReplaceFile(FatVolume& vol, const FatPath& from, const FatPath& to) {
  FatDirEntry source, target;
  if (std::uint16_t err = fatLookup(vol, from, source)) return err;
  if (hasBits(source.attributes, kDosAttrDirectory)) return kDosErrAccessDenied;
  const std::uint16_t found = fatLookup(vol, to, target);
  // Without a target this is a plain rename; other errors, such as a missing directory, are passed
  // on.
  if (found == kDosErrFileNotFound) return fatRenameFile(vol, from, to);
  if (found != 0) return found;
  // A read-only file is not replaced, as DOS refuses to delete it.
  if (hasBits(target.attributes, kDosAttrDirectory | kDosAttrReadOnly)) return kDosErrAccessDenied;
  // The same offset means both paths name one entry, and freeing the source would lose the file.
  if (target.offset == source.offset) return 0;
  if (!vol.writable) return kDosErrWriteProtect;
  // The target's old chain is freed: not while another entry shares it.
  if (std::uint16_t err = fatRefuseSharedEntry(vol, source)) return err;
  if (std::uint16_t err = fatRefuseSharedEntry(vol, target)) return err;
  if (std::uint16_t err = fatSync(vol)) return err;
  if (std::uint16_t err = syncIfOk(vol, fatFreeEntry(vol, source))) return err;
  // Kept before the copy below overwrites the target's cluster.
  const std::uint32_t oldChain = target.cluster;
  // The target keeps its name (and long name); the rest is the new file's.
  std::memcpy(target.bytes + 11, source.bytes + 11, kFatEntrySize - 11);
  // The copy changed only the raw bytes; the decoded fields, including the cluster compared below,
  // must be brought into line.
  fatSetEntryFields(vol, target);
  if (std::uint16_t err = syncIfOk(vol, fatWriteEntry(vol, target))) return err;
  // The old chain is freed only once the rewritten entry is on disk, and not when it is the chain
  // the target now has.
  if (oldChain != target.cluster) fatFreeChain(vol, oldChain);
  return syncIfOk(vol, fatFlushTable(vol));
}

std::uint16_t fatSetAttributes(FatVolume& vol, const FatPath& path, std::uint8_t attributes) {
  FatDirEntry e;
  if (std::uint16_t err = fatLookup(vol, path, e)) return err;
  if (hasBits(attributes, kDosAttrDirectory | kDosAttrVolume)) return kDosErrAccessDenied;
  if (!vol.writable) return kDosErrWriteProtect;
  fatScanSharedChains(vol);  // an entry in a shared directory is not written
  // The directory bit comes from the entry, not the caller: setting hidden (02h) on a directory
  // (10h) gives 12h.
  const std::uint8_t keep = e.attributes & kDosAttrDirectory;
  e.bytes[11] = static_cast<std::uint8_t>(
      (attributes & (kDosAttrReadOnly | kDosAttrHidden | kDosAttrSystem | kDosAttrArchive)) | keep);
  return syncIfOk(vol, fatWriteEntry(vol, e));
}
