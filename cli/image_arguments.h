// Disk images on zekwin-cli's command line: a FILE whose content is a disk
// image (raw, VHD, VHDX, VMDK, QCOW2; IMAGE:N names a partition) is not
// searched as one file but as a drive made for the run alone, with its
// system areas and files. Nothing is written to the drive map, so runs side
// by side never collide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos.h"

// DamagedArchive: a file that begins as an archive or CD image but cannot
// be read as one; it is named as passed over, and its bytes can still be
// searched as those of a plain file.
enum class ImageKind { NotImage, Image, Damaged, DamagedArchive };

// Whether the host path `argument` is a disk image. A container format is
// one whatever happens; a raw file is one when its first sector ends in
// 55 AA (a boot sector or partition table) or a drive can be made of it (a
// FAT file system, an archive or CD image, whatever its size). For Damaged
// and DamagedArchive, `error` names the file and says why it is passed over.
ImageKind imageKindOf(const std::string& argument, std::string& image, unsigned& partition, std::string& error);

// The partitions an image is gone through in: `partition` itself when it
// is given (not 0), else each FAT partition of a hard disk image, primaries
// and logicals, in their order; {0} for an image without a partition table
// or without a FAT partition (its drive then says why). `problem` gets
// what the partition table's reading found wrong, or is left empty.
std::vector<unsigned> imagePartitions(const std::string& image, unsigned partition, std::string& problem);

// The files under `dir` (links not followed, in name order) whose content
// is a disk image or names one that is damaged. Directories and files that
// cannot be read go to `unreadable`, each with its reason in parentheses.
// False with a message when `dir` is no directory.
bool findImages(const std::string& dir, std::vector<std::string>& images, std::vector<DosLeftOutEntry>& unreadable,
                std::string& error);

// The drive of one image for as long as the object lives.
class RunImageDrive {
 public:
  // `letter` (0 = A) fixes the drive letter; -1 takes the highest free one.
  RunImageDrive(const std::string& image, unsigned partition, std::string& error, int letter = -1);
  ~RunImageDrive();
  RunImageDrive(const RunImageDrive&) = delete;
  RunImageDrive& operator=(const RunImageDrive&) = delete;
  bool ok() const { return ok_; }
  std::uint8_t drive() const { return drive_; }
  // "Z:\".
  std::string root() const;

 private:
  bool ok_ = false;
  std::uint8_t drive_ = 0;
};
