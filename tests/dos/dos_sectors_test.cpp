/*
 * Checks raw sector access to DOS drives through the classic and large absolute calls and the
 * track calls. The image tests compose sectors in memory, write them to a host file, attach it to
 * a drive letter, and tell by a tag byte or a whole-sector comparison which sector a call
 * returned. Writes are confirmed by reading the host file directly, not through the DOS calls. The
 * other tests cover a drive without an image, the size limit of the classic form and an unmapped
 * drive. Absolute calls count drives from 0 (C: is 2), while track and free-space calls count from
 * 1 (C: is 3).
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <fstream>

#include "dos_backends.h"
#include "dos_test_prefix.h"
#include "dos_test_util.h"

namespace {

using Sector = std::array<std::uint8_t, kDosSectorSize>;

// Low byte first whatever the host's byte order: 512 (0x0200) is stored as 00 02.
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Fills in only the jump, the bytes per sector, the geometry and the 55 AA signature; all else
// stays zero. The tag at offset 100 lies outside those fields, so sectors that are otherwise equal
// can be told apart.
Sector bootSector(std::uint16_t perTrack, std::uint16_t heads, std::uint8_t tag) {
  Sector s{};
  s[0] = 0xEB;
  s[1] = 0x3C;
  s[2] = 0x90;
  put16(s.data() + 11, 512);
  put16(s.data() + 24, perTrack);
  put16(s.data() + 26, heads);
  s[100] = tag;
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// Only the first of the table's entries, at 0x1BE, is filled in: status at +0, type at +4, first
// sector at +8 and sector count at +12, both 32-bit.
Sector partitionSector(std::uint32_t start, std::uint32_t count) {
  Sector s{};
  s[0] = 0xFA;  // code, not a jump
  s[0x1BE] = 0x80;
  s[0x1BE + 4] = 0x06;
  put32(s.data() + 0x1BE + 8, start);
  put32(s.data() + 0x1BE + 12, count);
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// An image file of `sectors` sectors with the given sectors written into it.
std::string makeImage(const std::string& path, std::uint64_t sectors,
                      const std::vector<std::pair<std::uint64_t, Sector>>& content) {
  { std::ofstream out(path, std::ios::binary | std::ios::trunc); }
  // The file must exist before truncate can stretch it, and sectors not written later read as
  // zeros. The stream below opens with in and out but no trunc, which would cut the file back to
  // nothing.
  EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(sectors * kDosSectorSize)), 0);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  for (const auto& [at, sector] : content) {
    out.seekp(static_cast<std::streamoff>(at * kDosSectorSize));
    out.write(reinterpret_cast<const char*>(sector.data()), kDosSectorSize);
  }
  return path;
}

// A short or failed read leaves zeros in the result, so a comparison with a signed sector then
// fails.
Sector readImageSector(const std::string& path, std::uint64_t at) {
  Sector s{};
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(at * kDosSectorSize));
  in.read(reinterpret_cast<char*>(s.data()), kDosSectorSize);
  return s;
}

class DosSectors : public DosBackendTest {};

TEST_P(DosSectors, FloppyImageWithoutPartitionTable) {
  const std::string image =
      makeImage(prefix.dir() + "/floppy.img", 2880, {{0, bootSector(18, 2, 'F')}, {19, bootSector(18, 2, 'R')}});
  prefix.addDrive('A');
  prefix.addSectorSource('A', image);

  Sector s{};
  ASSERT_TRUE(dosAbsoluteReadClassic(0, 0, 1, s.data()));
  EXPECT_EQ(s[100], 'F');
  DosDiskPacket packet{19, 1, s.data()};
  ASSERT_TRUE(dosAbsoluteReadLarge(0, &packet));
  EXPECT_EQ(s[100], 'R');
  // Left at its defaults apart from the buffer, the block reads the first sector of cylinder 0,
  // head 0. firstSector counts from 0, so the value 1 below means the second sector of the track.
  DosTrackBlock block;
  block.buffer = s.data();
  ASSERT_TRUE(dosIoctlReadTrack(1, &block));  // the partition sector is sector 0 as well
  EXPECT_EQ(s[100], 'F');
  block.head = 1;  // head 1, sector 1 of cylinder 0: logical sector 18 + 1 with 18 per track
  block.firstSector = 1;
  ASSERT_TRUE(dosIoctlReadTrack(1, &block));
  EXPECT_EQ(s[100], 'R');

  Sector written = bootSector(18, 2, 'W');
  ASSERT_TRUE(dosAbsoluteWriteClassic(0, 0, 1, written.data()));
  EXPECT_EQ(readImageSector(image, 0), written);
  // A new tag keeps the track write from passing on what the absolute write left in the same
  // sector.
  written[100] = 'T';
  DosTrackBlock writeBlock;
  writeBlock.buffer = written.data();
  ASSERT_TRUE(dosIoctlWriteTrack(1, &writeBlock));
  EXPECT_EQ(readImageSector(image, 0), written);

  // Function 36h describes the same disk: 1.44 MB, so callers pick the
  // classic form.
  DosDiskFree free;
  ASSERT_TRUE(dosGetDiskFreeSpace(1, &free));
  EXPECT_EQ(static_cast<std::uint32_t>(free.sectorsPerCluster) * free.totalClusters, 2880u);
  EXPECT_LE(free.freeClusters, free.totalClusters);

  // Sectors run from 0 to 2879, so 2880 is the first one past the end.
  DosDiskPacket beyond{2880, 1, s.data()};
  const DosResult r = dosAbsoluteReadLarge(0, &beyond);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.value & 0xFF, kDevErrSectorNotFound);
}

TEST_P(DosSectors, DiskImageWithPartitionTable) {
  ZEK_NEEDS_OWN_SECTOR_SOURCE();
  constexpr std::uint32_t kStart = 63;
  constexpr std::uint32_t kCount = 80000;  // past 65535: the classic form refuses it
  const std::string image = makeImage(prefix.dir() + "/disk.img", kStart + kCount,
                                      {{0, partitionSector(kStart, kCount)}, {kStart, bootSector(63, 255, 'B')}});
  prefix.addSectorSource('C', image);

  Sector s{};
  DosTrackBlock block;
  block.buffer = s.data();
  // Track calls count from the start of the disk and absolute calls from the start of the
  // partition. Sector 0 is therefore the table here, but image sector 63 for the absolute read
  // below.
  ASSERT_TRUE(dosIoctlReadTrack(3, &block));
  EXPECT_EQ(s, partitionSector(kStart, kCount));
  DosDiskPacket packet{0, 1, s.data()};
  ASSERT_TRUE(dosAbsoluteReadLarge(2, &packet));
  EXPECT_EQ(s[100], 'B');
  const DosResult classic = dosAbsoluteReadClassic(2, 0, 1, s.data());
  EXPECT_TRUE(classic.carry);
  EXPECT_EQ(classic.value, 0x0207);
  DosDiskFree free;
  ASSERT_TRUE(dosGetDiskFreeSpace(3, &free));
  EXPECT_EQ(free.sectorsPerCluster, 2);
  // 80000 sectors at 2 per cluster give 40000 clusters, a count that fits in 16 bits where 80000
  // would not.
  EXPECT_EQ(free.totalClusters, kCount / 2);

  Sector copy = bootSector(63, 255, 'N');
  DosDiskPacket write{0, 1, copy.data()};
  ASSERT_TRUE(dosAbsoluteWriteLarge(2, &write));
  // Sector 0 of the drive lands at image sector 63; the table in image sector 0 must survive the
  // write.
  EXPECT_EQ(readImageSector(image, kStart), copy);
  EXPECT_EQ(readImageSector(image, 0), partitionSector(kStart, kCount));
}

// Most cases spoil one property of a valid table sector and state whether it still counts as a
// table.
TEST_P(DosSectors, PartitionTableDetection) {
  struct Case {
    const char* what;
    Sector first;
    bool table;
  };
  std::vector<Case> cases;
  cases.push_back({"partition table", partitionSector(1, 100), true});
  Sector noSignature = partitionSector(1, 100);
  noSignature[511] = 0;
  cases.push_back({"no 55 AA", noSignature, false});
  Sector bootLike = partitionSector(1, 100);
  bootLike[0] = 0xE9;
  // The jump byte together with 512 bytes per sector makes this a boot sector, even though the
  // partition entry is still valid.
  put16(bootLike.data() + 11, 512);
  cases.push_back({"FAT boot sector", bootLike, false});
  Sector jumpOnly = partitionSector(1, 100);
  jumpOnly[0] = 0xEB;  // a jump without a plausible BPB is no boot sector
  cases.push_back({"jump but no BPB", jumpOnly, true});
  Sector badStatus = partitionSector(1, 100);
  badStatus[0x1BE] = 0x12;
  cases.push_back({"bad status", badStatus, false});
  Sector noType = partitionSector(1, 100);
  noType[0x1BE + 4] = 0;
  cases.push_back({"type 0", noType, false});
  cases.push_back({"start 0", partitionSector(0, 100), false});

  Sector second = bootSector(63, 255, 'S');
  for (const Case& c : cases) {
    // The path is reused, and makeImage empties the file first, so nothing of the previous case
    // remains.
    const std::string image = makeImage(prefix.dir() + "/detect.img", 200, {{0, c.first}, {1, second}});
    prefix.addSectorSource('D', image);
    prefix.addDrive('D');
    Sector s{};
    ASSERT_TRUE(dosAbsoluteReadClassic(3, 0, 1, s.data())) << c.what;
    // A recognized table starts its partition at sector 1, so the drive's sector 0 is the one
    // tagged S. Otherwise the image's own first sector comes back.
    EXPECT_EQ(s == second, c.table) << c.what;
  }
}

TEST_P(DosSectors, DriveWithoutSectorSourceShowsABuiltBootSector) {
  ZEK_NEEDS_HOST_FILES();
  Sector first{};
  DosDiskPacket packet{0, 1, first.data()};
  ASSERT_TRUE(dosAbsoluteReadLarge(2, &packet));
  EXPECT_EQ(first[0], 0xEB);
  EXPECT_EQ(first[11] | (first[12] << 8), 512);
  EXPECT_EQ(first[510], 0x55);
  EXPECT_EQ(first[511], 0xAA);

  // Free space changes; the sector does not.
  writeFile("SPACE.BIN", std::string(1 << 20, 'x'));
  Sector again{};
  // A separate buffer keeps the first reading intact for the comparisons.
  packet.buffer = again.data();
  ASSERT_TRUE(dosAbsoluteReadLarge(2, &packet));
  EXPECT_EQ(first, again);
  DosTrackBlock block;
  block.buffer = again.data();
  ASSERT_TRUE(dosIoctlReadTrack(3, &block));
  EXPECT_EQ(first, again);

  // And not from one start to the next.
  std::string error;
  ASSERT_TRUE(dosStartup(prefix.dir(), {}, &error)) << error;
  ASSERT_TRUE(dosAbsoluteReadLarge(2, &packet));
  EXPECT_EQ(first, again);

  const DosResult write = dosAbsoluteWriteLarge(2, &packet);
  EXPECT_TRUE(write.carry);
  // The absolute call reports a device error in the low byte, while the track call's whole value
  // is a DOS error code.
  EXPECT_EQ(write.value & 0xFF, kDevErrWriteProtect);
  EXPECT_EQ(dosIoctlWriteTrack(3, &block).value, kDosErrWriteProtect);
}

TEST_P(DosSectors, ClassicFormFollowsTheDriveSize) {
  // The size the engines compute from function 36h picks the form; the
  // classic form works exactly where the drive has at most 65535 sectors.
  DosDiskFree free;
  ASSERT_TRUE(dosGetDiskFreeSpace(3, &free));
  const std::uint32_t size =
      static_cast<std::uint32_t>(static_cast<std::uint16_t>(free.sectorsPerCluster * free.bytesPerSector)) *
      free.totalClusters;
  Sector s{};
  const DosResult classic = dosAbsoluteReadClassic(2, 0, 1, s.data());
  // The size is in bytes, so the shift gives units of 64 KiB, and 0x200 of them are 32 MiB. For
  // example, 80000 sectors of 512 bytes are 40960000 bytes, or 0x271 units: too large. A floppy's
  // 2880 sectors give 0x16 and pass.
  if ((size >> 16) > 0x200) {
    EXPECT_TRUE(classic.carry);
  } else {
    EXPECT_TRUE(classic);
  }
}

TEST_P(DosSectors, UnmappedDrive) {
  Sector s{};
  // 20 counted from 0 and 21 counted from 1 both mean drive U:, which this test never adds.
  const DosResult r = dosAbsoluteReadClassic(20, 0, 1, s.data());
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.value & 0xFF, kDevErrUnknownUnit);
  DosTrackBlock block;
  block.buffer = s.data();
  EXPECT_EQ(dosIoctlReadTrack(21, &block).value, kDosErrInvalidDrive);
}

ZEK_DOS_BACKEND_TESTS(DosSectors);

}  // namespace
