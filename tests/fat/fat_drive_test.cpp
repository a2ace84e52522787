// Image drives through the DOS calls: a drive link to an image, its volume
// label in find records, its sectors, a partition named by the link, and
// the links the drive map cannot use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "dos.h"
#include "dos_listing.h"
#include "dos_test_prefix.h"
#include "fat_oracle.h"
#include "fat_test_image.h"
#include "host_calls.h"
#include "partition_table.h"

namespace {

class FatDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    image = prefix.dir() + "/floppy.img";
    ASSERT_TRUE(fatMakeImage(image, 12, 1440));
    ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(scratch.write("c", "program")) + " ::/PROG.COM"),
              0);
    ASSERT_EQ(fatRun("mlabel -i " + fatQuote(image) + " ::FLOPPY1"), 0);
  }
  void link(const std::string& name, const std::string& target) {
    ASSERT_EQ(::symlink(target.c_str(), (prefix.dir() + "/dosdevices/" + name).c_str()), 0);
    dosRescanDrives();
  }
  std::vector<std::pair<std::string, std::uint8_t>> find(const char* pattern, std::uint16_t attributes) {
    std::vector<std::pair<std::string, std::uint8_t>> out;
    std::uint8_t record[kDosFindRecordSize] = {};
    dosSetDta(record);
    for (DosResult r = dosFindFirst(pattern, attributes); r; r = dosFindNext())
      out.emplace_back(reinterpret_cast<const char*>(record + kDosFindName), record[kDosFindAttribute]);
    dosSetDta(nullptr);
    return out;
  }
  std::string readAll(const char* path) {
    const DosResult h = dosOpen(path, kDosOpenRead);
    if (!h) return "error " + std::to_string(h.value);
    std::string out;
    char buffer[2048];
    for (DosResult r; (r = dosRead(h.value, buffer, sizeof buffer)) && r.value > 0;) out.append(buffer, r.value);
    dosClose(h.value);
    return out;
  }

  FatScratch scratch;
  DosTestPrefix prefix;
  std::string image;
};

// A search opens, reads and closes every file of a directory: the drive
// keeps the directory's listing, which only a handle that could write
// drops, instead of building it again for each file.
TEST_F(FatDriveTest, FilesReadAndClosedKeepTheDirectorysListing) {
  for (int i = 0; i < 20; ++i) {
    const std::string name = "F" + std::to_string(i) + ".COM";
    ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(scratch.write(name, name)) + " ::/" + name), 0);
  }
  link("a:", image);
  EXPECT_EQ(readAll("A:\\F0.COM"), "F0.COM");
  const std::size_t reads = dosImageListingReads();
  for (int i = 0; i < 20; ++i) {
    const std::string name = "F" + std::to_string(i) + ".COM";
    EXPECT_EQ(readAll(("A:\\" + name).c_str()), name);
  }
  EXPECT_EQ(dosImageListingReads(), reads);
  // A file written and closed is seen at once, with its new size.
  const DosResult h = dosOpen("A:\\F3.COM", kDosOpenReadWrite);
  ASSERT_TRUE(h);
  ASSERT_TRUE(dosWrite(h.value, "longer", 6));
  ASSERT_TRUE(dosClose(h.value));
  EXPECT_EQ(readAll("A:\\F3.COM"), "longer");
  EXPECT_GT(dosImageListingReads(), reads);
}

TEST_F(FatDriveTest, ALinkToAnImageIsADriveWithItsLabel) {
  link("a:", image);
  ASSERT_TRUE(dosDriveExists(0));
  EXPECT_TRUE(dosDriveMapProblems().empty());
  EXPECT_EQ(readAll("A:\\PROG.COM"), "program");
  using Found = std::vector<std::pair<std::string, std::uint8_t>>;
  EXPECT_EQ(find("A:\\*.*", kDosAttrVolume), (Found{{"FLOPPY1", kDosAttrVolume}}));
  EXPECT_EQ(find("A:\\*.*", 0), (Found{{"PROG.COM", kDosAttrArchive}}));
  const Found both = find("A:\\*.*", kDosAttrVolume | kDosAttrHidden);
  EXPECT_EQ(both.size(), 2u);
  // A file written through DOS reads back through mtools.
  const DosResult h = dosCreate("A:\\NEW.TXT", 0);
  ASSERT_TRUE(h);
  ASSERT_TRUE(dosWrite(h.value, "written by DOS", 14));
  ASSERT_TRUE(dosClose(h.value));
  std::string out;
  ASSERT_TRUE(fatOracleContent(image, "::/NEW.TXT", out));
  EXPECT_EQ(out, "written by DOS");
  // Free space comes from the FAT.
  DosDiskFree free;
  ASSERT_TRUE(dosGetDiskFreeSpace(1, &free));
  EXPECT_EQ(static_cast<std::uint64_t>(free.freeClusters) * free.sectorsPerCluster * free.bytesPerSector,
            fatOracleFreeBytes(image));
  EXPECT_TRUE(fatFsck(image).clean);
}

TEST_F(FatDriveTest, SectorsAreTheImagesAndARestoredBootSectorCountsAtOnce) {
  link("a:", image);
  std::uint8_t boot[512];
  ASSERT_TRUE(dosAbsoluteReadClassic(0, 0, 1, boot));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(boot), 512), fatReadHostFile(image).substr(0, 512));
  // Another layout written into the boot sector: 112 root entries instead
  // of 224 moves the data, so PROG.COM is read from elsewhere (or not found).
  const std::string before = readAll("A:\\PROG.COM");
  ASSERT_EQ(before, "program");
  std::uint8_t changed[512];
  std::memcpy(changed, boot, 512);
  changed[17] = 112;
  changed[18] = 0;
  ASSERT_TRUE(dosAbsoluteWriteClassic(0, 0, 1, changed));
  EXPECT_NE(readAll("A:\\PROG.COM"), "program");
  ASSERT_TRUE(dosAbsoluteWriteClassic(0, 0, 1, boot));
  EXPECT_EQ(readAll("A:\\PROG.COM"), "program");
}

// An image this process may not write: its opens for writing fail as for a
// read-only file (through the host call seam, so that root sees it too).
int openReadOnlyImage(const char* path, int flags, mode_t mode) {
  if (std::string_view(path).ends_with("/floppy.img") && (flags & O_ACCMODE) != O_RDONLY) {
    errno = EACCES;
    return -1;
  }
  return hostRealCalls().open(path, flags, mode);
}

TEST_F(FatDriveTest, AReadOnlyImageRefusesFileAndSectorWrites) {
  hostCallTable().open = openReadOnlyImage;
  link("a:", image);
  struct PutBack {
    ~PutBack() { hostCallTable().open = hostRealCalls().open; }
  } putBack;
  EXPECT_EQ(readAll("A:\\PROG.COM"), "program");
  EXPECT_EQ(dosCreate("A:\\NEW.TXT", 0).value, kDosErrWriteProtect);
  EXPECT_EQ(dosOpen("A:\\PROG.COM", kDosOpenWrite).value, kDosErrWriteProtect);
  std::uint8_t boot[512];
  ASSERT_TRUE(dosAbsoluteReadClassic(0, 0, 1, boot));
  const DosResult w = dosAbsoluteWriteClassic(0, 0, 1, boot);
  EXPECT_TRUE(w.carry);
  EXPECT_EQ(w.value & 0xFF, kDevErrWriteProtect);
}

TEST_F(FatDriveTest, ASectorSourceBesideAnImageDriveIsIgnoredWithAMessage) {
  const std::string other = scratch.write("other.img", std::string(512 * 2880, '\0'));
  link("a::", other);
  link("a:", image);
  ASSERT_TRUE(dosDriveExists(0));
  ASSERT_EQ(dosDriveMapProblems().size(), 1u);
  EXPECT_NE(dosDriveMapProblems()[0].find("a::"), std::string::npos) << dosDriveMapProblems()[0];
  std::uint8_t boot[512];
  ASSERT_TRUE(dosAbsoluteReadClassic(0, 0, 1, boot));
  EXPECT_EQ(boot[0], 0xEB);  // the image's boot sector, not the other file's zeros
}

TEST_F(FatDriveTest, AnImageWithoutAFileSystemIsLeftOutWithAMessage) {
  std::string bytes = fatReadHostFile(image);
  bytes[11] = 0;
  bytes[12] = 4;  // 1024-byte sectors
  const std::string odd = scratch.write("odd.img", bytes);
  link("b:", odd);
  EXPECT_FALSE(dosDriveExists(1));
  ASSERT_EQ(dosDriveMapProblems().size(), 1u);
  EXPECT_NE(dosDriveMapProblems()[0].find("512-byte sectors"), std::string::npos) << dosDriveMapProblems()[0];
}

TEST_F(FatDriveTest, APartitionIsNamedByASuffixOfTheLinksTarget) {
  // Sector 0 a partition table: 1 a Linux partition, 2 the floppy's file
  // system.
  const std::string disk = scratch.path("disk.img");
  const std::uint32_t start = 64;
  std::string bytes(512 * start, '\0');
  bytes += fatReadHostFile(image);
  writePartitionTable(bytes, {{0, 0x83, 1, start - 1}, {0, 0x01, start, 2880}});
  scratch.write("disk.img", bytes);
  link("d:", disk + ":2");
  link("e:", disk);  // the first FAT partition: the same one
  ASSERT_TRUE(dosDriveExists(3)) << (dosDriveMapProblems().empty() ? "" : dosDriveMapProblems()[0]);
  ASSERT_TRUE(dosDriveExists(4));
  EXPECT_EQ(readAll("D:\\PROG.COM"), "program");
  EXPECT_EQ(readAll("E:\\PROG.COM"), "program");
  // The drive's boot sector is that of the partition its files are in.
  std::uint8_t boot[512];
  ASSERT_TRUE(dosAbsoluteReadClassic(3, 0, 1, boot));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(boot), 512), bytes.substr(512 * start, 512));
  link("f:", disk + ":3");  // no such partition
  EXPECT_FALSE(dosDriveExists(5));
  EXPECT_EQ(dosDriveMapProblems().size(), 1u);
}

TEST_F(FatDriveTest, TheOemCodePageIsASetting) {
  {
    // Ð is D0h in Windows-1252, D1h in code page 850; in code page 437 D1h
    // is a box-drawing character.
    FatMounted m(image);
    ASSERT_TRUE(m.ok()) << m.error;
    ASSERT_EQ(fatWriteWhole(m.vol, "\xD0X.TXT", "eth"), 0);
  }
  struct Unset {
    ~Unset() { unsetenv("ZEKWIN_CODEPAGE"); }
  } unset;
  link("a:", image);
  EXPECT_EQ(readAll("A:\\\xD0X.TXT"), "eth");
  setenv("ZEKWIN_CODEPAGE", "437", 1);
  link("b:", image);
  EXPECT_EQ(readAll("B:\\_X.TXT"), "eth");
  EXPECT_TRUE(dosDriveMapProblems().empty());
  setenv("ZEKWIN_CODEPAGE", "NO-SUCH-PAGE", 1);
  link("d:", image);  // a new drive takes the setting of now
  EXPECT_EQ(readAll("D:\\\xD0X.TXT"), "eth");
  ASSERT_FALSE(dosDriveMapProblems().empty());
  EXPECT_NE(dosDriveMapProblems().back().find("NO-SUCH-PAGE"), std::string::npos);
}

}  // namespace
