// The libmspack glue. libmspack names its files by text; here a "name" is
// the address of one of our own stream records, so libmspack reads the
// source at offsets and writes into the sink, and never opens a host file.
#include "archive_mspack.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "host_calls.h"
#include "lib_mspack_calls.h"

namespace {

// One stream libmspack reads or writes.
struct Stream {
  // A record reads when `source` is set and writes when `sink` is set; the callbacks return -1
  // when asked for the other direction.
  const ArchiveSource* source = nullptr;  // reading
  std::uint64_t position = 0;
  const std::function<bool(std::size_t, const void*, std::size_t)>* sink = nullptr;  // writing
  std::uint64_t written = 0;
  // libmspack learns of both this and `sinkFailed` only as a -1 from writeStream, so mspackExtract
  // reads these flags afterwards to give the real reason.
  bool overflow = false;  // past kArchiveMaxExpanded
  bool sinkFailed = false;
};

// Undoes nameOf: the "name" comes back as the handle. The mode is ignored and the position is not
// reset, so the record must start at 0 and outlive libmspack's use of it.
struct mspack_file* openStream(struct mspack_system*, const char* name, int) {
  return reinterpret_cast<struct mspack_file*>(const_cast<char*>(name));
}
// Nothing to release: the record belongs to the function that declared it, and its flags stay
// readable after libmspack has closed it.
void closeStream(struct mspack_file*) {}

int readStream(struct mspack_file* file, void* buffer, int bytes) {
  auto* s = reinterpret_cast<Stream*>(file);
  if (s->source == nullptr || bytes < 0) return -1;
  const ArchiveSource& src = *s->source;
  if (s->position >= src.size) return 0;
  // Clipped to the source's end: at position 100 of 104 bytes, a request for 32 gives 4, and the
  // next call returns 0 for end of file.
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes), src.size - s->position));
  if (src.bytes != nullptr) {
    std::memcpy(buffer, src.bytes + s->position, n);
  } else {
    const ssize_t got = hostPread(src.fd, buffer, n, static_cast<off_t>(src.offset + s->position));
    if (got < 0) return -1;
    // A read may come back short, so the position moves by the bytes received, not by those asked
    // for.
    s->position += static_cast<std::uint64_t>(got);
    return static_cast<int>(got);
  }
  s->position += n;
  return static_cast<int>(n);
}

int writeStream(struct mspack_file* file, void* buffer, int bytes) {
  auto* s = reinterpret_cast<Stream*>(file);
  if (s->sink == nullptr || bytes < 0) return -1;
  // Counts the bytes really produced, whatever size the header declared. Output that ends exactly
  // at the bound passes; one byte more stops the unpacking.
  if (s->written + static_cast<std::uint64_t>(bytes) > kArchiveMaxExpanded) {
    s->overflow = true;
    return -1;
  }
  // An empty write must not reach the sink, where a call with zero bytes marks the end of the
  // entry.
  if (bytes > 0 && !(*s->sink)(0, buffer, static_cast<std::size_t>(bytes))) {
    s->sinkFailed = true;
    return -1;
  }
  s->written += static_cast<std::uint64_t>(bytes);
  return bytes;
}

// Offsets count from the start of the source, not of the host file. With 100 bytes, -10 from the
// end gives 90; 100 itself is allowed, while 101 or -1 fails and leaves the position as it was.
int seekStream(struct mspack_file* file, off_t offset, int mode) {
  auto* s = reinterpret_cast<Stream*>(file);
  if (s->source == nullptr) return -1;
  const auto size = static_cast<std::int64_t>(s->source->size);
  std::int64_t base = 0;
  if (mode == MSPACK_SYS_SEEK_CUR) base = static_cast<std::int64_t>(s->position);
  if (mode == MSPACK_SYS_SEEK_END) base = size;
  const std::int64_t target = base + offset;
  if (target < 0 || target > size) return -1;
  s->position = static_cast<std::uint64_t>(target);
  return 0;
}

off_t tellStream(struct mspack_file* file) { return static_cast<off_t>(reinterpret_cast<Stream*>(file)->position); }
void messageStream(struct mspack_file*, const char*, ...) {}
// Zeroed: libmspack 0.11 frees a KWAJ header's name pointers when the
// header is cut short before it has set them.
void* allocMemory(struct mspack_system*, std::size_t bytes) { return std::calloc(1, bytes); }
void freeMemory(void* p) { std::free(p); }
// libmspack passes the origin first and memmove takes the destination first, hence the swap.
void copyMemory(void* from, void* to, std::size_t bytes) { std::memmove(to, from, bytes); }

// Filled by position, so the order must follow the fields of mspack_system; its last member must
// stay null.
struct mspack_system gSystem = {openStream,    closeStream, readStream, writeStream, seekStream, tellStream,
                                messageStream, allocMemory, freeMemory, copyMemory,  nullptr};

const char* nameOf(Stream& s) { return reinterpret_cast<const char*>(&s); }

enum class Kind { None, Szdd, Kwaj };

// Reads through a stream of its own and needs no libmspack, so a source can be recognised even
// where the library is absent. Fewer than 8 readable bytes give None.
Kind kindOf(const ArchiveSource& source) {
  unsigned char head[8] = {};
  Stream s;
  s.source = &source;
  if (readStream(reinterpret_cast<struct mspack_file*>(&s), head, sizeof head) != static_cast<int>(sizeof head))
    return Kind::None;
  if (std::memcmp(head, "SZDD\x88\xF0\x27\x33", 8) == 0 || std::memcmp(head, "SZ \x88\xF0\x27\x33\xD1", 8) == 0)
    return Kind::Szdd;
  if (std::memcmp(head, "KWAJ\x88\xF0\x27\xD1", 8) == 0) return Kind::Kwaj;
  return Kind::None;
}

std::string reasonOf(int error) {
  switch (error) {
    case MSPACK_ERR_DECRUNCH: return "damaged";
    case MSPACK_ERR_DATAFORMAT:
    case MSPACK_ERR_SIGNATURE: return "damaged";
    default: return "it cannot be unpacked (libmspack error " + std::to_string(error) + ")";
  }
}

}  // namespace

bool mspackProbe(const ArchiveSource& source) { return kindOf(source) != Kind::None; }

// `out` is emptied first, so a false return leaves no entries from an earlier listing.
bool mspackList(const ArchiveSource& source, const std::string& fileName, ArchiveListing& out) {
  out = ArchiveListing{};
  if (mspackCalls() == nullptr) return false;  // named by archiveLibraryMissing
  Stream in;
  in.source = &source;
  ArchiveEntry entry;
  std::string name = fileName;
  const Kind kind = kindOf(source);
  in.position = 0;
  if (kind == Kind::Szdd) {
    msszdd_decompressor* d = MSPACK_CALL(mspack_create_szdd_decompressor)(&gSystem);
    if (d == nullptr) return false;
    msszddd_header* h = d->open(d, nameOf(in));
    if (h == nullptr) {
      MSPACK_CALL(mspack_destroy_szdd_decompressor)(d);
      return false;
    }
    entry.size = h->length > 0 ? static_cast<std::uint64_t>(h->length) : 0;
    // SETUP.EX_ is SETUP.EXE: the header keeps the letter the underscore took.
    if (!name.empty() && name.back() == '_' && h->missing_char != '\0' && h->missing_char != '_')
      name.back() = h->missing_char;
    // The header belongs to the decompressor: close it after the last use of its fields and before
    // the decompressor is destroyed.
    d->close(d, h);
    MSPACK_CALL(mspack_destroy_szdd_decompressor)(d);
    out.format = "SZDD";
  } else if (kind == Kind::Kwaj) {
    mskwaj_decompressor* d = MSPACK_CALL(mspack_create_kwaj_decompressor)(&gSystem);
    if (d == nullptr) return false;
    mskwajd_header* h = d->open(d, nameOf(in));
    if (h == nullptr) {
      MSPACK_CALL(mspack_destroy_kwaj_decompressor)(d);
      return false;
    }
    entry.size = h->length > 0 ? static_cast<std::uint64_t>(h->length) : 0;
    // The header's name, unless it would lead elsewhere than the one file.
    if (h->filename != nullptr && h->filename[0] != '\0') {
      // Copied, because the header's own text goes away with close. A stored "A/B.EXE" is refused
      // and the entry keeps `fileName`.
      const std::string stored = h->filename;
      if (stored != "." && stored != ".." && stored.find('/') == std::string::npos) name = stored;
    }
    d->close(d, h);
    MSPACK_CALL(mspack_destroy_kwaj_decompressor)(d);
    out.format = "KWAJ";
  } else {
    return false;
  }
  // Tests only the declared size, which is 0 when a KWAJ header stores none; writeStream enforces
  // the bound during unpacking.
  if (entry.size > kArchiveMaxExpanded)
    entry.leftOut = "it expands past the bound of 1 GiB for one archive: an archive bomb";
  entry.names.push_back(name.empty() ? std::string("DATA") : name);
  out.entries.push_back(std::move(entry));
  return true;
}

// Ends in either one call of `failed` or the closing empty sink call, not both. Bytes may already
// have reached the sink before a failure.
void mspackExtract(const ArchiveSource& source, const std::function<bool(std::size_t, const void*, std::size_t)>& sink,
                   const std::function<void(std::size_t, const std::string&)>& failed) {
  if (std::string why; mspackCalls(&why) == nullptr) return failed(0, why);
  Stream in;
  in.source = &source;
  Stream outStream;
  outStream.sink = &sink;
  int error = MSPACK_ERR_OK;
  const Kind kind = kindOf(source);
  in.position = 0;
  if (kind == Kind::Szdd) {
    msszdd_decompressor* d = MSPACK_CALL(mspack_create_szdd_decompressor)(&gSystem);
    if (d == nullptr) return failed(0, "no memory to unpack it");
    error = d->decompress(d, nameOf(in), nameOf(outStream));
    MSPACK_CALL(mspack_destroy_szdd_decompressor)(d);
  } else if (kind == Kind::Kwaj) {
    mskwaj_decompressor* d = MSPACK_CALL(mspack_create_kwaj_decompressor)(&gSystem);
    if (d == nullptr) return failed(0, "no memory to unpack it");
    error = d->decompress(d, nameOf(in), nameOf(outStream));
    MSPACK_CALL(mspack_destroy_kwaj_decompressor)(d);
  } else {
    return failed(0, "damaged");
  }
  // The two flags go before `error`, since either one also makes libmspack report an error, and
  // reasonOf would then give a vaguer reason.
  if (outStream.overflow) return failed(0, "it expands past the bound of 1 GiB for one archive: an archive bomb");
  if (outStream.sinkFailed) return failed(0, "its bytes cannot be kept (no room for a temporary file)");
  if (error != MSPACK_ERR_OK) return failed(0, reasonOf(error));
  sink(0, nullptr, 0);
}
