/*
 * Tells what kind of disk image a file holds from magic bytes at its ends, opens it, and serves
 * reads, writes and syncs on the disk inside. A raw image goes straight to the host calls on its
 * descriptor; a container goes through a library handle and is read-only. An open runs in a fixed
 * order: sniff the format, load the library, open the container, and only then link the source
 * into the list of open containers. That list lets procedures that get nothing but a descriptor
 * find the source again. A container made from a range has no descriptor of its own, stays out of
 * the list and is read through blockRead.
 */
#include "block_source.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "block_qcow2_check.h"
#include "block_range_io.h"
#include "host_calls.h"
#include "lib_bfio_calls.h"
#include "lib_qcow_calls.h"
#include "lib_vhdi_calls.h"
#include "lib_vmdk_calls.h"

namespace {

// Returns false so that a caller can report and leave in one statement. A null `error` drops the
// text, which blockIsReadOnlyFormat relies on.
bool fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// The size is tested first, so memcmp never reads past a buffer shorter than the magic; a size of
// 0 matches nothing.
bool startsWith(const std::uint8_t* bytes, std::size_t size, const char* magic, std::size_t length) {
  return size >= length && std::memcmp(bytes, magic, length) == 0;
}

// The libraries open files by name. The name of our own descriptor makes
// them open the very file we opened (no second lookup of the image's path,
// which another program could have replaced meanwhile).
std::string descriptorName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Turns a library's error into a short reason and frees the error. The sprint and free functions
// must belong to the library that made it. Traced: "libvhdi_file_open: unable to open
// /proc/self/fd/12." loses its prefix, then the path becomes "the image", then the full stop goes,
// which leaves "unable to open the image".
template <typename Error, typename Sprint, typename Free>
std::string libraryText(Error*& error, Sprint sprint, Free release) {
  if (error == nullptr) return "unknown error";
  char text[512] = {};
  sprint(error, text, sizeof text);
  release(&error);
  // The length is bounded by the buffer; as the buffer starts zeroed, a sprint that writes nothing
  // gives an empty text.
  std::string out(text, strnlen(text, sizeof text));
  // The libraries' texts name their own functions first: keep the last line.
  while (!out.empty() && out.back() == '\n') out.pop_back();
  if (const std::size_t line = out.rfind('\n'); line != std::string::npos) out = out.substr(line + 1);
  // ... and that line may still begin with one ("libvhdi_file_open: ...").
  if (const std::size_t colon = out.find(": ");
      out.rfind("lib", 0) == 0 && colon != std::string::npos && out.find(' ') > colon)
    out.erase(0, colon + 2);
  // They name the file as we opened it: say "the image" instead.
  if (const std::size_t at = out.find("/proc/self/fd/"); at != std::string::npos) {
    // 14 is the length of "/proc/self/fd/"; the loop then takes in the digits of the descriptor,
    // however many there are.
    std::size_t end = at + 14;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
    out.replace(at, end - at, "the image");
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

// The library's handle of a container, closed and freed with the source.
struct BlockLibraryHandle {
  libvhdi_file_t* vhdi = nullptr;
  libvmdk_handle_t* vmdk = nullptr;
  libbfio_pool_t* vmdkExtents = nullptr;  // the one extent: the image itself
  libqcow_file_t* qcow = nullptr;
  // A range of memory or of a file that the library reads instead of a
  // file it opens by name (a container inside an archive); freed after the
  // library is closed, by the copy of libbfio that made it.
  libbfio_handle_t* range = nullptr;
  decltype(&::libbfio_handle_free) rangeFree = nullptr;

  // Not copyable: two records with the same pointers would free each handle twice.
  BlockLibraryHandle() = default;
  BlockLibraryHandle(const BlockLibraryHandle&) = delete;
  BlockLibraryHandle& operator=(const BlockLibraryHandle&) = delete;
  // The order matters: the format library lets go first, then the extent pool it reads through,
  // and last the range under both. Null errors are passed because a destructor has nobody to
  // report to. It also cleans up after an open that failed halfway, so each pointer is tested by
  // itself.
  ~BlockLibraryHandle() {
    if (vhdi != nullptr) {
      VHDI_CALL(libvhdi_file_close)(vhdi, nullptr);
      VHDI_CALL(libvhdi_file_free)(&vhdi, nullptr);
    }
    if (vmdk != nullptr) {
      VMDK_CALL(libvmdk_handle_close)(vmdk, nullptr);
      VMDK_CALL(libvmdk_handle_free)(&vmdk, nullptr);
    }
    if (vmdkExtents != nullptr) BFIO_CALL(libbfio_pool_free)(&vmdkExtents, nullptr);
    if (qcow != nullptr) {
      QCOW_CALL(libqcow_file_close)(qcow, nullptr);
      QCOW_CALL(libqcow_file_free)(&qcow, nullptr);
    }
    if (range != nullptr) rangeFree(&range, nullptr);
  }

  // Up to `count` bytes at `offset`; what the library answers.
  ssize_t read(void* buffer, std::size_t count, std::uint64_t offset) {
    const auto at = static_cast<off64_t>(offset);
    if (vhdi != nullptr) return VHDI_CALL(libvhdi_file_read_buffer_at_offset)(vhdi, buffer, count, at, nullptr);
    if (vmdk != nullptr) return VMDK_CALL(libvmdk_handle_read_buffer_at_offset)(vmdk, buffer, count, at, nullptr);
    if (qcow != nullptr) return QCOW_CALL(libqcow_file_read_buffer_at_offset)(qcow, buffer, count, at, nullptr);
    return -1;
  }
};

namespace {

// The functions of libbfio that make and free a range handle for a format.
struct RangeCalls {
  decltype(&::libbfio_handle_initialize) initialize = nullptr;
  decltype(&::libbfio_handle_free) free = nullptr;
};

// Loads the libraries that read `format` (nothing for a raw disk). False
// with `why` ("libvhdi.so.1 cannot be loaded: ...") when one cannot be.
// libvhdi and libqcow hold a copy of libbfio of their own and read only
// handles made by it; libvmdk reads those of Debian's libbfio.
bool formatLoaded(BlockFormat format, RangeCalls& range, std::string& why) {
  switch (format) {
    // `range` keeps its null functions here, which blockOpenRange takes as a sign to make no range
    // handle.
    case BlockFormat::kRaw: return true;
    case BlockFormat::kVhd:
    case BlockFormat::kVhdx:
      if (const VhdiCalls* vhdi = vhdiCalls(&why)) {
        range = {vhdi->libbfio_handle_initialize, vhdi->libbfio_handle_free};
        return true;
      }
      return false;
    case BlockFormat::kQcow2:
      if (const QcowCalls* qcow = qcowCalls(&why)) {
        range = {qcow->libbfio_handle_initialize, qcow->libbfio_handle_free};
        return true;
      }
      return false;
    case BlockFormat::kVmdk:
      // Both libraries are needed. When libbfio is missing the test stops there, so `why` names
      // the first one that failed and is not overwritten by the second.
      if (const BfioCalls* bfio = bfioCalls(&why); bfio != nullptr && vmdkCalls(&why) != nullptr) {
        range = {bfio->libbfio_handle_initialize, bfio->libbfio_handle_free};
        return true;
      }
      return false;
  }
  return false;
}

// Opens through lib.range when there is one, else by `name`; `size` is set only on success. After
// the file is open, a later failure leaves the handle in `lib`, whose destructor closes and frees
// it.
bool openVhdi(BlockLibraryHandle& lib, const std::string& name, std::uint64_t& size, std::string* error) {
  libvhdi_error_t* e = nullptr;
  if (VHDI_CALL(libvhdi_file_initialize)(&lib.vhdi, &e) != 1 ||
      (lib.range != nullptr ? VHDI_CALL(libvhdi_file_open_file_io_handle)(lib.vhdi, lib.range, LIBVHDI_OPEN_READ, &e)
                            : VHDI_CALL(libvhdi_file_open)(lib.vhdi, name.c_str(), LIBVHDI_OPEN_READ, &e)) != 1) {
    // Freed at once, since the destructor would first close a file that was never opened.
    if (lib.vhdi != nullptr) VHDI_CALL(libvhdi_file_free)(&lib.vhdi, nullptr);
    return fail(error, libraryText(e, VHDI_CALL(libvhdi_error_sprint), VHDI_CALL(libvhdi_error_free)));
  }
  std::uint32_t type = 0;
  // A differencing disk stores only the blocks changed against its parent, so reading it alone
  // would give wrong data for the rest. If the type cannot be told, the open goes on.
  if (VHDI_CALL(libvhdi_file_get_disk_type)(lib.vhdi, &type, nullptr) == 1 && type == LIBVHDI_DISK_TYPE_DIFFERENTIAL)
    return fail(error, "a differencing disk, whose parent disk is not read");
  size64_t media = 0;
  if (VHDI_CALL(libvhdi_file_get_media_size)(lib.vhdi, &media, &e) != 1)
    return fail(error, libraryText(e, VHDI_CALL(libvhdi_error_sprint), VHDI_CALL(libvhdi_error_free)));
  size = media;
  return true;
}

// Works in two stages: the handle is opened to learn about its extents, then the extent data is
// opened through a pool that holds the image itself. Failures leave whatever was made in `lib` for
// its destructor.
bool openVmdk(BlockLibraryHandle& lib, const std::string& name, std::uint64_t& size, std::string* error) {
  libvmdk_error_t* e = nullptr;
  const auto vmdkFail = [&]() {
    return fail(error, libraryText(e, VMDK_CALL(libvmdk_error_sprint), VMDK_CALL(libvmdk_error_free)));
  };
  if (VMDK_CALL(libvmdk_handle_initialize)(&lib.vmdk, &e) != 1) return vmdkFail();
  if ((lib.range != nullptr ? VMDK_CALL(libvmdk_handle_open_file_io_handle)(lib.vmdk, lib.range, LIBVMDK_OPEN_READ, &e)
                            : VMDK_CALL(libvmdk_handle_open)(lib.vmdk, name.c_str(), LIBVMDK_OPEN_READ, &e)) != 1)
    return vmdkFail();
  // One sparse extent, held in the image itself: the extent names of the
  // descriptor (any path at all) are never opened.
  int extents = 0;
  int type = 0;
  libvmdk_extent_descriptor_t* extent = nullptr;
  if (VMDK_CALL(libvmdk_handle_get_number_of_extents)(lib.vmdk, &extents, &e) != 1) return vmdkFail();
  if (extents == 1 && VMDK_CALL(libvmdk_handle_get_extent_descriptor)(lib.vmdk, 0, &extent, &e) == 1) {
    VMDK_CALL(libvmdk_extent_descriptor_get_type)(extent, &type, nullptr);
    VMDK_CALL(libvmdk_extent_descriptor_free)(&extent, nullptr);
  }
  if (extents != 1 || type != LIBVMDK_EXTENT_TYPE_SPARSE)
    return fail(error, "only single-file sparse VMDK disks can be read");
  // The pool calls report through libbfio's own error type, so their text must come from libbfio's
  // sprint and free, not from vmdkFail.
  libbfio_error_t* be = nullptr;
  libbfio_handle_t* file = nullptr;
  int entry = 0;
  // The tests stop at the first failure: pool, then file handle, then append. The pool gets a
  // clone of the range, because lib.range stays with the record and is freed separately. Without a
  // range, the two calls that make a named file are folded into 1 or -1, so that both branches
  // compare with 1 alike.
  if (BFIO_CALL(libbfio_pool_initialize)(&lib.vmdkExtents, 0, LIBBFIO_POOL_UNLIMITED_NUMBER_OF_OPEN_HANDLES, &be) !=
          1 ||
      (lib.range != nullptr ? BFIO_CALL(libbfio_handle_clone)(&file, lib.range, &be)
       : (BFIO_CALL(libbfio_file_initialize)(&file, &be) == 1 &&
          BFIO_CALL(libbfio_file_set_name)(file, name.c_str(), name.size(), &be) == 1)
           ? 1
           : -1) != 1 ||
      BFIO_CALL(libbfio_pool_append_handle)(lib.vmdkExtents, &entry, file, LIBBFIO_OPEN_READ, &be) != 1) {
    if (file != nullptr && lib.vmdkExtents == nullptr) BFIO_CALL(libbfio_handle_free)(&file, nullptr);
    return fail(error, libraryText(be, BFIO_CALL(libbfio_error_sprint), BFIO_CALL(libbfio_error_free)));
  }
  if (VMDK_CALL(libvmdk_handle_open_extent_data_files_file_io_pool)(lib.vmdk, lib.vmdkExtents, &e) != 1)
    return vmdkFail();
  size64_t media = 0;
  if (VMDK_CALL(libvmdk_handle_get_media_size)(lib.vmdk, &media, &e) != 1) return vmdkFail();
  size = media;
  return true;
}

// `reader` reads the container's `fileSize` bytes.
bool openQcow(BlockLibraryHandle& lib, const BlockFileReader& reader, std::uint64_t fileSize, const std::string& name,
              std::uint64_t& size, std::string* error) {
  // The library trusts the tables: they are checked against the file first.
  if (!blockCheckQcow2(reader, fileSize, error)) return false;
  // Nothing of the library exists before this point, so a file refused by the check never reaches
  // it.
  libqcow_error_t* e = nullptr;
  const auto qcowFail = [&]() {
    return fail(error, libraryText(e, QCOW_CALL(libqcow_error_sprint), QCOW_CALL(libqcow_error_free)));
  };
  if (QCOW_CALL(libqcow_file_initialize)(&lib.qcow, &e) != 1) return qcowFail();
  if ((lib.range != nullptr ? QCOW_CALL(libqcow_file_open_file_io_handle)(lib.qcow, lib.range, LIBQCOW_OPEN_READ, &e)
                            : QCOW_CALL(libqcow_file_open)(lib.qcow, name.c_str(), LIBQCOW_OPEN_READ, &e)) != 1)
    return qcowFail();
  // Encryption is looked up once the file is open. Without this test the open would succeed and
  // reads would not give the disk's plain contents.
  std::uint32_t encryption = 0;
  if (QCOW_CALL(libqcow_file_get_encryption_method)(lib.qcow, &encryption, nullptr) == 1 &&
      encryption != LIBQCOW_ENCRYPTION_METHOD_NONE)
    return fail(error, "encrypted");
  size64_t media = 0;
  if (QCOW_CALL(libqcow_file_get_media_size)(lib.qcow, &media, &e) != 1) return qcowFail();
  size = media;
  return true;
}

// The open containers, a list through their own records (see the header
// for the invariant). Its head is a plain pointer, which no destructor
// runs over: a drive closed while the program exits still finds it.
BlockSource* gOpenSources = nullptr;

// Null for a descriptor that belongs to no listed container, which the callers answer with EBADF.
// The newest source stands first in the list.
BlockSource* sourceOf(int fd) {
  for (BlockSource* s = gOpenSources; s != nullptr; s = s->nextOpen)
    if (s->fd == fd) return s;
  return nullptr;
}

// Walks the links rather than the records, so the head needs no case of its own: in C, B, A,
// taking out C changes gOpenSources and taking out B changes C's nextOpen. A source that was never
// linked is not found and nothing changes; the destructor counts on this for failed opens and for
// ranges.
void forget(BlockSource* source) {
  for (BlockSource** at = &gOpenSources; *at != nullptr; at = &(*at)->nextOpen) {
    if (*at == source) {
      *at = source->nextOpen;
      return;
    }
  }
}

// Answers as pread does: 0 at or past the end of the disk, and a short count when the request
// crosses it. With a disk of 1000 bytes, 512 bytes asked at 900 become 100.
ssize_t containerPread(int fd, void* buffer, std::size_t count, off_t offset) {
  BlockSource* source = sourceOf(fd);
  if (source == nullptr || offset < 0) {
    errno = EBADF;
    return -1;
  }
  const auto at = static_cast<std::uint64_t>(offset);
  if (at >= source->size) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, source->size - at));
  const ssize_t got = source->library->read(buffer, count, at);
  // Callers of a pread look at errno, so a library failure is given the code of a host read error.
  if (got < 0) errno = EIO;
  return got;
}

ssize_t containerPwrite(int, const void*, std::size_t, off_t) {
  errno = EROFS;
  return -1;
}

int containerFsync(int) {
  errno = EROFS;
  return -1;
}

// The container file's times (another program's change shows in them), the
// disk's size, and a regular file's type.
int containerFstat(int fd, struct stat* st) {
  BlockSource* source = sourceOf(fd);
  if (source == nullptr) {
    errno = EBADF;
    return -1;
  }
  // The host's answer comes first and is then corrected: times and permission bits stay, while
  // type and size are replaced.
  if (hostFstat(fd, st) != 0) return -1;
  st->st_mode = (st->st_mode & ~S_IFMT) | S_IFREG;
  // The size is unsigned and off_t is signed, so a size above INT64_MAX is capped instead of
  // turning negative.
  st->st_size = static_cast<off_t>(std::min<std::uint64_t>(source->size, INT64_MAX));
  return 0;
}

// The members are filled by position, so their order must follow FatIo. One record serves every
// listed container, as the descriptor passed to each call picks the source.
const FatIo kContainerIo{containerPread, containerPwrite, containerFsync, containerFstat};

// "The image is a <before>VHD disk<after> (<why>)."
std::string imageText(const char* before, BlockFormat format, const char* after, const std::string& why) {
  std::string text = "The image is a ";
  text += before;
  text += blockFormatName(format);
  text += " disk";
  text += after;
  text += " (";
  text += why;
  text += ").";
  return text;
}

// Gives, for instance, "The image is a damaged or unsupported VHD disk (a differencing disk, whose
// parent disk is not read)."
std::string damagedText(BlockFormat format, const std::string& why) {
  return imageText("damaged or unsupported ", format, "", why);
}

// A container whose library cannot be loaded is no damaged one.
std::string unreadableText(BlockFormat format, const std::string& why) {
  return imageText("", format, " that cannot be read here", why);
}

// Read at each end of the file: enough for the longest magic tested (21 bytes), and the size of
// the footer at the tail.
constexpr std::size_t kHeadBytes = 512;

}  // namespace

// A source with a library may be in the list, so it is unlinked before anything is torn down. The
// library is reset by hand because members are destroyed only after this body, and a range handle
// must not outlive the descriptor it reads.
BlockSource::~BlockSource() {
  if (library != nullptr) forget(this);
  library.reset();
  if (ownsFd && fd >= 0) hostClose(fd);
}

const char* blockFormatName(BlockFormat format) {
  switch (format) {
    case BlockFormat::kRaw: return "raw";
    case BlockFormat::kVhd: return "VHD";
    case BlockFormat::kVhdx: return "VHDX";
    case BlockFormat::kVmdk: return "VMDK";
    case BlockFormat::kQcow2: return "QCOW2";
  }
  return "raw";
}

bool blockSniff(const std::uint8_t* head, std::size_t headSize, const std::uint8_t* tail, std::size_t tailSize,
                BlockFormat& format, std::string* error) {
  format = BlockFormat::kRaw;
  // The first match wins, so the order decides when two would fit: a file that starts with "KDMV"
  // but ends in a "conectix" footer is taken for a VHD. When nothing matches, the format stays raw
  // and the answer is true.
  if (startsWith(head, headSize, "vhdxfile", 8)) {
    format = BlockFormat::kVhdx;
  } else if (startsWith(head, headSize, "conectix", 8) || startsWith(tail, tailSize, "conectix", 8)) {
    format = BlockFormat::kVhd;
  } else if (startsWith(head, headSize, "KDMV", 4)) {
    format = BlockFormat::kVmdk;
  } else if (startsWith(head, headSize, "QFI\xFB", 4)) {
    // Big-endian version: 2 and 3 are QCOW2 (version 1 is another format).
    const std::uint32_t version = headSize >= 8 ? (static_cast<std::uint32_t>(head[4]) << 24 |
                                                   static_cast<std::uint32_t>(head[5]) << 16 | head[6] << 8 | head[7])
                                                : 0;
    // The bytes 00 00 00 03 give version 3. A head shorter than 8 bytes gives 0 and is refused
    // here too. On refusal `format` is still raw, so callers must look at the result first.
    if (version != 2 && version != 3)
      return fail(error,
                  "The image is a QCOW file of version " + std::to_string(version) + "; only QCOW2 can be read.");
    format = BlockFormat::kQcow2;
  } else if (startsWith(head, headSize, "# Disk DescriptorFile", 21) || startsWith(head, headSize, "COWD", 4)) {
    return fail(error, "The image is a VMDK disk in several files; only single-file sparse VMDK disks can be read.");
  }
  return true;
}

BlockSourcePtr blockOpenFd(int fd, bool writable, bool ownsFd, std::string* error) {
  auto source = std::make_unique<BlockSource>();
  // The descriptor is handed over before anything can fail, so each early return below closes an
  // owned one through the source's destructor.
  source->fd = fd;
  source->ownsFd = ownsFd;
  struct stat st {};
  if (hostFstat(fd, &st) != 0) {
    fail(error, "The image cannot be read.");
    return nullptr;
  }
  std::uint8_t head[kHeadBytes] = {};
  std::uint8_t tail[kHeadBytes] = {};
  std::size_t headSize = 0;
  std::size_t tailSize = 0;
  if (S_ISREG(st.st_mode)) {  // a block device is always raw
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A file of 100 bytes gives a head of 100 and no tail; one of exactly 512 bytes has the same
    // bytes in both. An end that cannot be read counts as empty and so matches no magic.
    headSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadBytes));
    if (!fatReadFully(fatHostIo(), fd, head, headSize, 0)) headSize = 0;
    if (size >= kHeadBytes && fatReadFully(fatHostIo(), fd, tail, kHeadBytes, static_cast<off_t>(size - kHeadBytes)))
      tailSize = kHeadBytes;
  }
  if (!blockSniff(head, headSize, tail, tailSize, source->format, error)) return nullptr;
  // A raw source gets no library, and that null pointer is what later sends its reads to the host
  // calls.
  if (source->format == BlockFormat::kRaw) {
    source->readOnly = !writable;
    source->size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t bytes = 0;
    // fstat reports no size for a block device, so the kernel is asked for it in bytes.
    if (S_ISBLK(st.st_mode) && hostIoctl(fd, BLKGETSIZE64, &bytes) == 0) source->size = bytes;
    return source;
  }
  source->readOnly = true;
  std::string why;
  // Only the loading counts here: the library opens the image by name, so the range functions are
  // not used.
  if (RangeCalls range; !formatLoaded(source->format, range, why)) {
    fail(error, unreadableText(source->format, why));
    return nullptr;
  }
  source->library = std::make_unique<BlockLibraryHandle>();
  const std::string name = descriptorName(fd);
  bool opened = false;
  switch (source->format) {
    case BlockFormat::kVhd:
    case BlockFormat::kVhdx: opened = openVhdi(*source->library, name, source->size, &why); break;
    case BlockFormat::kVmdk: opened = openVmdk(*source->library, name, source->size, &why); break;
    case BlockFormat::kQcow2: {
      const BlockFileReader reader = [fd](std::uint64_t offset, void* buffer, std::size_t count) {
        return fatReadFully(fatHostIo(), fd, buffer, count, static_cast<off_t>(offset));
      };
      opened = openQcow(*source->library, reader, static_cast<std::uint64_t>(st.st_size), name, source->size, &why);
      break;
    }
    case BlockFormat::kRaw: break;
  }
  // The half-made source is destroyed on return; it was not linked yet, so no lookup can ever find
  // it.
  if (!opened) {
    fail(error, damagedText(source->format, why));
    return nullptr;
  }
  // Linked last, once the container is fully open. The list keeps a plain pointer, which stays
  // valid when the unique_ptr moves to the caller, because the object itself does not move.
  source->nextOpen = gOpenSources;
  gOpenSources = source.get();
  return source;
}

// The source's own `fd` stays -1, so the caller's descriptor is neither closed by it nor found
// through it.
BlockSourcePtr blockOpenRange(BlockFormat format, const std::uint8_t* bytes, int fd, std::uint64_t offset,
                              std::uint64_t size, std::string* error) {
  auto source = std::make_unique<BlockSource>();
  source->format = format;
  source->readOnly = true;
  std::string why;
  RangeCalls range;
  if (!formatLoaded(format, range, why)) {
    fail(error, unreadableText(format, why));
    return nullptr;
  }
  source->library = std::make_unique<BlockLibraryHandle>();
  BlockLibraryHandle& lib = *source->library;
  if (range.initialize != nullptr) lib.range = blockRangeHandle(range.initialize, bytes, fd, offset, size);
  // Set before the first return that follows, because the destructor calls it whenever `range` is
  // not null.
  lib.rangeFree = range.free;
  if (lib.range == nullptr && format != BlockFormat::kRaw) {
    fail(error, damagedText(format, "no memory for its reader"));
    return nullptr;
  }
  const BlockFileReader reader = [bytes, fd, offset, size](std::uint64_t at, void* buffer, std::size_t count) {
    // Written as a subtraction so that a huge `at` or `count` cannot wrap round. With a size of
    // 1000, 200 bytes at 900 fail because only 100 are left. `at` counts from the start of the
    // range, and `offset` is added only for the file.
    if (at > size || count > size - at) return false;
    if (bytes != nullptr) {
      std::memcpy(buffer, bytes + at, count);
      return true;
    }
    return fatReadFully(fatHostIo(), fd, buffer, count, static_cast<off_t>(offset + at));
  };
  bool opened = false;
  switch (format) {
    case BlockFormat::kVhd:
    case BlockFormat::kVhdx: opened = openVhdi(lib, {}, source->size, &why); break;
    case BlockFormat::kVmdk: opened = openVmdk(lib, {}, source->size, &why); break;
    case BlockFormat::kQcow2: opened = openQcow(lib, reader, size, {}, source->size, &why); break;
    case BlockFormat::kRaw: why = "no container"; break;
  }
  if (!opened) {
    fail(error, damagedText(format, why));
    return nullptr;
  }
  // Read through blockRead only: no descriptor of its own in the list.
  return source;
}

BlockSourcePtr blockOpen(const std::string& path, bool write, std::string* error) {
  const int fd = hostOpen(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    // errno is saved because building the message may change it, and the caller is promised the
    // reason of the failed open.
    const int why = errno;
    fail(error, "The image cannot be opened.");
    errno = why;
    return nullptr;
  }
  BlockSourcePtr source = blockOpenFd(fd, write, true, error);
  // A raw image opened for writing is never marked read-only by blockOpenFd, so this catches
  // containers only.
  if (source != nullptr && write && source->readOnly) {
    errno = EROFS;
    fail(error, "The image is write-protected.");
    return nullptr;
  }
  if (source == nullptr) errno = EIO;
  return source;
}

// Skips the sniffing: the format stays raw and no library is set, so blockRead gives the file's
// own bytes. `readOnly` keeps its default of true, so writes are refused.
BlockSourcePtr blockOpenRawOnly(const std::string& path) {
  const int fd = hostOpen(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto source = std::make_unique<BlockSource>();
  source->fd = fd;
  source->ownsFd = true;
  struct stat st {};
  if (hostFstat(fd, &st) != 0) return nullptr;
  source->size = static_cast<std::uint64_t>(st.st_size);
  return source;
}

// All or nothing for the caller: on false, part of the buffer may already be filled. A library may
// give less than asked, so the loop goes on from there: if 4096 are wanted and 1536 come, the next
// call asks for 2560 at an offset 1536 higher.
bool blockRead(BlockSource& source, std::uint64_t offset, void* buffer, std::size_t count) {
  if (source.library == nullptr) return fatReadFully(fatHostIo(), source.fd, buffer, count, static_cast<off_t>(offset));
  if (offset > source.size || count > source.size - offset) return false;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t got = source.library->read(out, count, offset);
    // An answer of 0 would loop forever, and one above `count` would wrap the subtraction below.
    if (got <= 0 || static_cast<std::size_t>(got) > count) return false;
    out += got;
    count -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// The flag is set for all containers, so only a raw image opened for writing gets as far as the
// host write.
bool blockWrite(BlockSource& source, std::uint64_t offset, const void* buffer, std::size_t count) {
  if (source.readOnly) {
    errno = EROFS;
    return false;
  }
  return fatWriteFully(fatHostIo(), source.fd, buffer, count, static_cast<off_t>(offset));
}

// Refuses a read-only source as blockWrite does, even though nothing can be waiting to be written;
// callers should sync only what they may write.
bool blockSync(BlockSource& source) {
  if (source.readOnly) {
    errno = EROFS;
    return false;
  }
  return fatHostIo().fsync(source.fd) == 0;
}

// The container record finds its source through the list, so it is of use only for sources made by
// blockOpenFd or blockOpen. With the -1 of a range its calls find no source.
const FatIo& blockFatIo(const BlockSource& source) { return source.library == nullptr ? fatHostIo() : kContainerIo; }

// The image is opened for reading just for this question and closed again on return. A failed open
// counts as read-only, so a doubtful image is not written.
bool blockIsReadOnlyFormat(const std::string& path) {
  const BlockSourcePtr source = blockOpen(path, false, nullptr);
  return source == nullptr || source->format != BlockFormat::kRaw;
}
