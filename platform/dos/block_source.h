// The disk under a FAT volume: a raw image (a file or block device) or the
// disk of an emulator or virtual machine (VHD, VHDX, VMDK, QCOW2). The kind
// comes from the image's content, never from its name. Raw images read and
// write as files do; the other formats are read through their libraries and
// are read-only (a write fails as write-protected, DOS error 19).
//
// A FAT volume reaches its image through a FatIo record and a descriptor
// (fat_io.h). A source hands out such a record for its own descriptor: for a
// raw image the host calls themselves, for the other formats procedures that
// find the source by its descriptor in the list of the open containers. Its
// invariant: a source is in it exactly while it is open, and a source's
// descriptor is never closed before the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fat_io.h"

enum class BlockFormat : std::uint8_t { kRaw, kVhd, kVhdx, kVmdk, kQcow2 };

// "raw", "VHD", "VHDX", "VMDK", "QCOW2".
const char* blockFormatName(BlockFormat format);

// The format that the image's first bytes (`head`) and last 512 bytes
// (`tail`, where a fixed VHD keeps its footer) say it has. Anything that is
// none of the containers is raw. False when the bytes name a container that
// cannot be read here (a VMDK descriptor with separate extent files, a
// QCOW version 1 file), with the reason in `error`.
bool blockSniff(const std::uint8_t* head, std::size_t headSize, const std::uint8_t* tail, std::size_t tailSize,
                BlockFormat& format, std::string* error);

struct BlockLibraryHandle;  // the library's state of a container (block_source.cpp)

struct BlockSource {
  BlockFormat format = BlockFormat::kRaw;
  int fd = -1;             // the image, open for as long as the source
  bool ownsFd = false;     // closed with the source
  bool readOnly = true;    // every write refused
  std::uint64_t size = 0;  // bytes of the disk (the container's media size)
  std::uint32_t sectorSize = 512;
  std::unique_ptr<BlockLibraryHandle> library;
  BlockSource* nextOpen = nullptr;  // the list of open containers

  BlockSource() = default;
  BlockSource(const BlockSource&) = delete;
  BlockSource& operator=(const BlockSource&) = delete;
  ~BlockSource();
};
using BlockSourcePtr = std::unique_ptr<BlockSource>;

// Makes the source of an open image. `writable` says whether the caller may
// write a raw image (a container is read-only whatever it says). With
// `ownsFd` the source closes the descriptor, also when this fails. Null
// with a message in `error` when the container cannot be read.
BlockSourcePtr blockOpenFd(int fd, bool writable, bool ownsFd, std::string* error);
// Opens `path` (for writing too when `write`, a raw image only) and makes
// its source. Null with errno set (EROFS for a write to a container) and a
// message in `error` when it cannot.
BlockSourcePtr blockOpen(const std::string& path, bool write, std::string* error);

// A container whose bytes are a range of memory (`bytes`, when not null)
// or of the open file `fd` from `offset` (an entry of an archive, in memory
// or in the archive drive's temporary file): read-only, through the
// library of `format` (not kRaw). The bytes and the descriptor must stay
// while the source lives. Null with the reason in `error` when it cannot
// be read.
BlockSourcePtr blockOpenRange(BlockFormat format, const std::uint8_t* bytes, int fd, std::uint64_t offset,
                              std::uint64_t size, std::string* error);

// The image as a raw disk, whatever its content says (to look at the bytes
// of a container that cannot be read); null when it cannot be opened.
BlockSourcePtr blockOpenRawOnly(const std::string& path);

// Reads or writes exactly `count` bytes at `offset` of the disk. False on a
// host or library error, past the end of the disk, and for any write to a
// read-only source.
bool blockRead(BlockSource& source, std::uint64_t offset, void* buffer, std::size_t count);
bool blockWrite(BlockSource& source, std::uint64_t offset, const void* buffer, std::size_t count);
bool blockSync(BlockSource& source);

// The FatIo record that a FAT volume on this source uses with `source.fd`.
// Its fstat reports the disk's size, not the container's.
const FatIo& blockFatIo(const BlockSource& source);

// True when `path` is an image in one of the container formats (or cannot
// be read at all): its writes must be refused.
bool blockIsReadOnlyFormat(const std::string& path);
