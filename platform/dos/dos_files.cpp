// File handles: open, create, read, write, seek, close and commit. DOS's
// small reads are served from a larger buffer per handle; a write keeps
// that buffer, and the buffers of other handles on the same file, in step.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dos_entry_states.h"
#include "dos_internal.h"
#include "host_calls.h"

namespace {

// DOS numbers handles from 5 (0 to 4 are the standard devices); the table
// holds as many as a FILES= line of 64 would give.
constexpr std::uint16_t kFirstHandle = 5;
// Slot i serves handle 5 + i, so the valid numbers run from 5 to 68.
constexpr std::uint16_t kMaxHandles = 64;
// Also the limit from which bufferedRead bypasses the buffer.
constexpr std::size_t kBufferSize = 32 * 1024;
// DOS file sizes and positions are 32 bits: reading stops at 4 GiB - 1.
constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFu;

// One slot of the table. A null file marks the slot as free; the other fields mean something only
// while file is set.
struct Handle {
  DosBackendFilePtr file;
  std::uint8_t access = kDosOpenRead;
  std::uint32_t position = 0;
  // Taken once at open, so that two handles can be recognised as the same file whatever path each
  // was opened by.
  DosFileIdentity identity;
  // Allocated on the first buffered read and left uninitialised: only the
  // bufferLength bytes that a read filled are ever looked at, and zeroing
  // 32 KB for every file opened cost more than some whole small files.
  std::unique_ptr<std::uint8_t[]> buffer;
  // The buffer mirrors the file's bytes from bufferStart up to, but not including, bufferStart +
  // bufferLength. A length of 0 means nothing is cached; the memory stays allocated for the next
  // fill.
  std::uint64_t bufferStart = 0;
  std::size_t bufferLength = 0;
};

std::array<Handle, kMaxHandles>& handles() {
  static std::array<Handle, kMaxHandles> table;
  return table;
}

// Null for a number outside the table and for a free slot alike, so callers report both as an
// invalid handle. The range test must come first, as the subtraction is the table index.
Handle* handleOf(std::uint16_t number) {
  if (number < kFirstHandle || number >= kFirstHandle + kMaxHandles) return nullptr;
  Handle& h = handles()[number - kFirstHandle];
  return h.file ? &h : nullptr;
}

// Takes the lowest free slot, so a closed number is the first to be given out again if no lower
// one is free.
DosResult addHandle(DosBackendFilePtr file, std::uint8_t access) {
  auto& table = handles();
  for (std::uint16_t i = 0; i < kMaxHandles; ++i) {
    Handle& h = table[i];
    if (h.file) continue;
    h = Handle{};
    // The identity has to be read before the move on the next line empties the pointer.
    h.identity = file->identity();
    h.file = std::move(file);
    h.access = access;
    return dosOk(static_cast<std::uint16_t>(kFirstHandle + i));
  }
  return dosFail(kDosErrTooManyOpenFiles);  // the file closes as it goes
}

// True when the file is known to end at or before `at` after a read that
// came back short: within an engine call the size at the open holds (no
// host call), so that the read which would only see the end is not made.
bool endReached(Handle& h, bool shortRead, std::uint64_t at) {
  std::uint64_t size = 0;
  return shortRead && dosEntryStatesVersion() != 0 && h.file->size(size) && at >= size;
}

// Reads at `offset` into `out`, through the handle's buffer.
ssize_t bufferedRead(Handle& h, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  bool shortRead = false;  // the last read from the file gave less than asked
  while (done < count) {
    const std::uint64_t at = offset + done;
    if (at >= h.bufferStart && at < h.bufferStart + h.bufferLength) {
      const std::size_t from = static_cast<std::size_t>(at - h.bufferStart);
      const std::size_t n = std::min(count - done, h.bufferLength - from);
      std::memcpy(out + done, h.buffer.get() + from, n);
      done += n;
      continue;
    }
    if (endReached(h, shortRead, at)) break;
    if (count - done >= kBufferSize) {  // a large read needs no copy
      const std::int64_t n = h.file->readAt(out + done, count - done, at);
      if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
      if (n == 0) break;
      shortRead = static_cast<std::size_t>(n) < count - done;
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (!h.buffer) h.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
    const std::int64_t n = h.file->readAt(h.buffer.get(), kBufferSize, at);
    if (n < 0) {
      h.bufferLength = 0;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    h.bufferStart = at;
    h.bufferLength = static_cast<std::size_t>(n);
    shortRead = static_cast<std::size_t>(n) < kBufferSize;
    if (n == 0) break;
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

// Assigning an empty Handle destroys the file object, which leaves the closing to its destructor.
// closeFile is not called, so no close error is reported here.
void dosCloseAllHandles() {
  for (Handle& h : handles()) h = Handle{};
}

// Empties the buffers of the other handles on the same file, so their next read goes to the
// backend. The writer is spared because writeHandle patches its own buffer.
void dosFilesChanged(std::uint16_t writer, const DosFileIdentity& file) {
  for (std::uint16_t i = 0; i < kMaxHandles; ++i) {
    Handle& h = handles()[i];
    if (h.file && kFirstHandle + i != writer && h.identity == file) h.bufferLength = 0;
  }
}

std::size_t dosOpenHandleCount() {
  return static_cast<std::size_t>(
      std::count_if(handles().begin(), handles().end(), [](const Handle& h) { return h.file != nullptr; }));
}

namespace {

DosResult openFile(const char* path, std::uint8_t mode) {
  // Only the low three bits choose the access; the rest of the mode is ignored, so 42h and 02h
  // open alike.
  const std::uint8_t access = mode & 0x07;
  if (access > kDosOpenReadWrite) return dosFail(kDosErrInvalidAccess);
  DosResolved resolved;
  if (const std::uint16_t error = dosResolve(path, false, resolved); error != 0) return dosFail(error);
  if (resolved.parsed.name.empty()) return dosFail(kDosErrFileNotFound);
  if (resolved.entry == nullptr) return dosFail(kDosErrFileNotFound);
  if (resolved.entry->directory) return dosFail(kDosErrAccessDenied);
  DosBackendFilePtr file;
  if (const std::uint16_t error = resolved.backend->open(resolved, access, file); error != 0) return dosFail(error);
  return addHandle(std::move(file), access);
}

// Files made new, by identity; a handful at a time (a run's temporary
// file, a protocol being saved), so the oldest go when there are many.
constexpr std::size_t kMadeFilesKept = 64;

struct MadeFile {
  DosFileIdentity identity;
  bool closed = false;
  struct timespec changed {};  // st_ctim at the close
};

std::vector<MadeFile>& madeFiles() {
  static std::vector<MadeFile> files;
  return files;
}

// 3Ch, or with `fresh` 5Bh: any entry of the name, listed or not, then
// stays as it is, and the backend creates only a name that is free
// (O_EXCL on the host).
DosResult createFile(const char* path, std::uint16_t attributes, bool fresh) {
  DosResolved resolved;
  if (const std::uint16_t error = dosResolve(path, false, resolved); error != 0) {
    return dosFail(dosPathError(error));
  }
  if (resolved.parsed.name.empty()) return dosFail(kDosErrPathNotFound);
  if ((attributes & (kDosAttrDirectory | kDosAttrVolume)) != 0) return dosFail(kDosErrAccessDenied);
  if (fresh && resolved.entry != nullptr) return dosFail(kDosErrFileExists);
  if (resolved.entry != nullptr && resolved.entry->directory) return dosFail(kDosErrAccessDenied);
  DosBackendFilePtr file;
  if (const std::uint16_t error = resolved.backend->create(resolved, attributes, file); error != 0) {
    // An entry the directory does not list (a dangling link, a pipe) has
    // the name all the same.
    struct stat st {};
    const std::string host = resolved.backend->hostPath(resolved.path);
    const bool taken = fresh && error == kDosErrAccessDenied && !host.empty() && hostLstat(host.c_str(), &st) == 0;
    return dosFail(taken ? std::uint16_t{kDosErrFileExists} : error);
  }
  if (fresh) dosNoteMadeFile(file->identity());
  dosFilesChanged(0, file->identity());  // a truncation: other handles read anew
  return addHandle(std::move(file), kDosOpenReadWrite);
}

// Names of 5Ah: eight hexadecimal digits. DOS takes them from the clock;
// here a random start, then the next numbers, so that runs in one directory
// rarely meet and a name that is taken costs one more try.
constexpr int kUniqueAttempts = 256;

DosResult createUniqueFile(char* path, std::size_t size, std::uint16_t attributes) {
  if (path == nullptr) return dosFail(kDosErrPathNotFound);
  const std::size_t length = strnlen(path, size);
  if (length == 0 || length >= size || path[length - 1] != '\\') return dosFail(kDosErrPathNotFound);
  if (size - length < 13) return dosFail(kDosErrInvalidFunction);
  static std::uint32_t next = [] {
    std::random_device random;
    return static_cast<std::uint32_t>(random());
  }();
  static constexpr char kDigits[] = "0123456789ABCDEF";
  DosResult made = dosFail(kDosErrFileExists);
  for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
    const std::uint32_t number = next++;
    for (int i = 0; i < 8; ++i) path[length + i] = kDigits[(number >> (28 - 4 * i)) & 15u];
    path[length + 8] = '\0';
    made = createFile(path, attributes, true);
    if (made || made.value != kDosErrFileExists) break;
  }
  if (!made) path[length] = '\0';
  return made;
}

DosResult closeHandle(std::uint16_t handle) {
  Handle* h = handleOf(handle);
  if (h == nullptr) return dosFail(kDosErrInvalidHandle);
  // A made file is known by its state as its writer left it.
  const auto& made = madeFiles();
  struct stat st {};
  if (const int fd = h->file->hostDescriptor();
      fd >= 0 && std::any_of(made.begin(), made.end(), [&](const MadeFile& m) { return m.identity == h->identity; }) &&
      hostFstat(fd, &st) == 0)
    dosNoteMadeFileClosed(h->identity, st);
  const std::uint16_t error = h->file->closeFile();
  *h = Handle{};
  return error != 0 ? dosFail(error) : dosOk();
}

DosResult readHandle(std::uint16_t handle, void* buffer, std::uint16_t count) {
  Handle* h = handleOf(handle);
  if (h == nullptr) return dosFail(kDosErrInvalidHandle);
  if (h->access == kDosOpenWrite) return dosFail(kDosErrAccessDenied);
  if (count == 0) return dosOk(0);
  if (buffer == nullptr) return dosFail(kDosErrInvalidFunction);
  // The position never exceeds kMaxFileSize, so the subtraction cannot wrap. At FFFFFFF0h a count
  // of 32 is cut to 15; at FFFFFFFFh it becomes 0 and the read returns no bytes.
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, kMaxFileSize - h->position));
  const ssize_t n = bufferedRead(*h, h->position, static_cast<std::uint8_t*>(buffer), wanted);
  if (n < 0) return dosFail(kDosErrReadFault);
  h->position += static_cast<std::uint32_t>(n);
  return dosOk(static_cast<std::uint16_t>(n));
}

DosResult writeHandle(std::uint16_t handle, const void* buffer, std::uint16_t count) {
  Handle* h = handleOf(handle);
  if (h == nullptr) return dosFail(kDosErrInvalidHandle);
  if (h->access == kDosOpenRead) return dosFail(kDosErrAccessDenied);
  dosFilesChanged(handle, h->identity);
  if (count == 0) {
    // A write of no bytes sets the file's end at the position, as in DOS.
    if (!h->file->truncate(h->position)) return dosFail(kDosErrWriteFault);
    // Cuts the buffer back to the new end. With bytes 1000 to 1499 buffered, a position of 1200
    // leaves 200 of them and a position of 800 leaves none.
    if (h->bufferStart + h->bufferLength > h->position) {
      h->bufferLength = h->position > h->bufferStart ? static_cast<std::size_t>(h->position - h->bufferStart) : 0;
    }
    return dosOk(0);
  }
  if (buffer == nullptr) return dosFail(kDosErrInvalidFunction);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  const std::size_t allowed = static_cast<std::size_t>(std::min<std::uint64_t>(count, kMaxFileSize - h->position));
  const std::int64_t wrote = allowed > 0 ? h->file->writeAt(bytes, allowed, h->position) : 0;
  const std::size_t done = wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
  // The buffer keeps what the file now holds.
  const std::uint64_t start = h->position;
  const std::uint64_t end = start + done;
  const std::uint64_t bufferEnd = h->bufferStart + h->bufferLength;
  // Patches only the overlap of the written range and the buffer. With 1000 to 1499 buffered, 200
  // bytes written at 1400 put their first 100 at buffer offset 400; the others are read from the
  // file when wanted. A non-zero length also guarantees that the buffer is allocated.
  if (h->bufferLength > 0 && end > h->bufferStart && start < bufferEnd) {
    const std::uint64_t from = std::max(start, h->bufferStart);
    const std::uint64_t to = std::min(end, bufferEnd);
    std::memcpy(h->buffer.get() + (from - h->bufferStart), bytes + (from - start), static_cast<std::size_t>(to - from));
  }
  // After a short write the position still moves past the bytes that reached the file, although
  // the caller gets a write fault.
  h->position += static_cast<std::uint32_t>(done);
  if (done < count) return dosFail(kDosErrWriteFault);
  return dosOk(static_cast<std::uint16_t>(done));
}

DosResult seekHandle(std::uint16_t handle, std::uint8_t origin, std::int32_t offset, std::uint32_t* position) {
  Handle* h = handleOf(handle);
  if (h == nullptr) return dosFail(kDosErrInvalidHandle);
  std::int64_t base = 0;
  switch (origin) {
    case kDosSeekSet: base = 0; break;
    case kDosSeekCurrent: base = h->position; break;
    case kDosSeekEnd: {
      std::uint64_t size = 0;
      if (!h->file->size(size)) return dosFail(kDosErrReadFault);
      base = static_cast<std::int64_t>(std::min<std::uint64_t>(size, kMaxFileSize));
      break;
    }
    default: return dosFail(kDosErrInvalidFunction);
  }
  const std::int64_t target = base + offset;
  // A position before the start (or past 4 GiB) is refused rather than
  // wrapped into a huge one.
  if (target < 0 || target > static_cast<std::int64_t>(kMaxFileSize)) return dosFail(kDosErrInvalidFunction);
  h->position = static_cast<std::uint32_t>(target);
  if (position != nullptr) *position = h->position;
  return dosOk(static_cast<std::uint16_t>(h->position));
}

DosResult commitHandle(std::uint16_t handle) {
  Handle* h = handleOf(handle);
  if (h == nullptr) return dosFail(kDosErrInvalidHandle);
  // Nothing needs flushing first: writes go straight to the backend, and the buffer never holds
  // unwritten data.
  if (!h->file->sync()) return dosFail(kDosErrWriteFault);
  return dosOk();
}

}  // namespace

void dosNoteMadeFile(const DosFileIdentity& file) {
  dosForgetMadeFile(file);
  auto& files = madeFiles();
  if (files.size() >= kMadeFilesKept) files.erase(files.begin());
  files.push_back({file});
}

void dosNoteMadeFileClosed(const DosFileIdentity& file, const struct stat& st) {
  for (MadeFile& made : madeFiles()) {
    if (made.identity != file) continue;
    made.closed = true;
    made.changed = st.st_ctim;
  }
}

bool dosIsMadeFile(const struct stat& st) {
  const DosFileIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return std::any_of(madeFiles().begin(), madeFiles().end(), [&](const MadeFile& made) {
    return made.identity == identity && made.closed && made.changed.tv_sec == st.st_ctim.tv_sec &&
           made.changed.tv_nsec == st.st_ctim.tv_nsec;
  });
}

void dosForgetMadeFile(const DosFileIdentity& file) {
  auto& files = madeFiles();
  files.erase(std::remove_if(files.begin(), files.end(), [&](const MadeFile& made) { return made.identity == file; }),
              files.end());
}

void dosForgetMadeFiles() { madeFiles().clear(); }

DosResult dosOpen(const char* path, std::uint8_t mode) {
  // The work sits in a separate function so that one trace call covers all its return paths; the
  // other calls below do the same.
  const DosResult r = openFile(path, mode);
  if (traceOn(kTraceDos)) dosTraceCall("3Dh open", r, "%s mode %u", dosTraceText(path), mode);
  return r;
}

DosResult dosCreate(const char* path, std::uint16_t attributes) {
  const DosResult r = createFile(path, attributes, false);
  if (traceOn(kTraceDos)) dosTraceCall("3Ch create", r, "%s attributes %02Xh", dosTraceText(path), attributes);
  return r;
}

DosResult dosCreateNew(const char* path, std::uint16_t attributes) {
  const DosResult r = createFile(path, attributes, true);
  if (traceOn(kTraceDos)) dosTraceCall("5Bh create new", r, "%s attributes %02Xh", dosTraceText(path), attributes);
  return r;
}

DosResult dosCreateUnique(char* path, std::size_t size, std::uint16_t attributes) {
  const DosResult r = createUniqueFile(path, size, attributes);
  if (traceOn(kTraceDos)) {
    dosTraceCall("5Ah create unique", r, "%s attributes %02Xh", dosTraceText(path), attributes);
  }
  return r;
}

DosResult dosClose(std::uint16_t handle) {
  const DosResult r = closeHandle(handle);
  if (traceOn(kTraceDos)) dosTraceCall("3Eh close", r, "handle %u", handle);
  return r;
}

DosResult dosRead(std::uint16_t handle, void* buffer, std::uint16_t count) {
  const DosResult r = readHandle(handle, buffer, count);
  if (traceOn(kTraceDos)) dosTraceCall("3Fh read", r, "handle %u count %u", handle, count);
  return r;
}

DosResult dosWrite(std::uint16_t handle, const void* buffer, std::uint16_t count) {
  const DosResult r = writeHandle(handle, buffer, count);
  if (traceOn(kTraceDos)) dosTraceCall("40h write", r, "handle %u count %u", handle, count);
  return r;
}

DosResult dosSeek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset, std::uint32_t* position) {
  const DosResult r = seekHandle(handle, origin, offset, position);
  if (traceOn(kTraceDos)) {
    // The cast matches %ld, whatever type std::int32_t is on the platform.
    dosTraceCall("42h seek", r, "handle %u origin %u offset %ld", handle, origin, static_cast<long>(offset));
  }
  return r;
}

DosResult dosCommit(std::uint16_t handle) {
  const DosResult r = commitHandle(handle);
  if (traceOn(kTraceDos)) dosTraceCall("68h commit", r, "handle %u", handle);
  return r;
}
