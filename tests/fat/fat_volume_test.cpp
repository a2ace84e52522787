// The volume's frame: floppies of every size with and without a parameter
// block, hard disk images with a partition table, the image's sectors, its
// change by another program, the refusal of writes and the OEM code page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos.h"
#include "fat_directory.h"
#include "fat_oracle.h"
#include "fat_test_image.h"
#include "partition_table.h"

namespace {

// The floppies of DOS, by the media byte their boot sector may lack.
struct Floppy {
  unsigned kilobytes;
  std::uint8_t media;
  // The first two are passed to mkfs.fat, which works out sectorsPerFat itself; the test then
  // expects the mount to arrive at the same number.
  std::uint32_t sectorsPerCluster, rootEntries, sectorsPerFat;
  const char* geometry;  // heads/sectors for mkfs.fat
};
void PrintTo(const Floppy& f, std::ostream* os) { *os << f.kilobytes << "K"; }
const Floppy kFloppies[] = {
    {160, 0xFE, 1, 64, 1, "1/8"},    {180, 0xFC, 1, 64, 2, "1/9"},    {320, 0xFF, 2, 112, 1, "2/8"},
    {360, 0xFD, 2, 112, 2, "2/9"},   {720, 0xF9, 2, 112, 3, "2/9"},   {1200, 0xF9, 1, 224, 7, "2/15"},
    {1440, 0xF0, 1, 224, 9, "2/18"}, {2880, 0xF0, 2, 240, 9, "2/36"},
};

class FatFloppyTest : public ::testing::TestWithParam<Floppy> {};

TEST_P(FatFloppyTest, ReadsWithAndWithoutParameterBlock) {
  const Floppy& fl = GetParam();
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  char media[8];
  std::snprintf(media, sizeof media, "0x%02X", fl.media);
  // One reserved sector and two FATs are given outright because the second pass wipes the fields
  // that record them, and the file must still be found where the media byte's layout puts it.
  ASSERT_TRUE(fatMakeImage(image, 12, fl.kilobytes,
                           "-s " + std::to_string(fl.sectorsPerCluster) + " -r " + std::to_string(fl.rootEntries) +
                               " -R 1 -f 2 -M " + media + " -g " + fl.geometry));
  // About a tenth of the disk, from 16000 bytes at 160K to 288000 at 2880K, so the file spans many
  // clusters at each size.
  const std::string content = fatPattern(fl.kilobytes * 100, fl.kilobytes);
  ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(scratch.write("c", content)) + " ::/FILE.BIN"), 0);
  // The order matters: the second pass destroys the parameter block in the same image, while the
  // FATs, the root directory and FILE.BIN stay as they were.
  for (bool withBlock : {true, false}) {
    SCOPED_TRACE(withBlock ? "parameter block" : "media byte");
    if (!withBlock) {  // the boot sector of DOS 1: no jump, no parameter block
      std::string bytes = fatReadHostFile(image);
      // The first 62 bytes hold the jump, the OEM name and the parameter block with its extension.
      // The media byte is still there as the first byte of the FAT in sector 1.
      std::fill(bytes.begin(), bytes.begin() + 62, '\x90');
      scratch.write("floppy.img", bytes);
    }
    FatMounted m(image, false);
    ASSERT_TRUE(m.ok()) << m.error;
    EXPECT_EQ(m.vol.fromMediaByte, !withBlock);
    EXPECT_EQ(m.vol.type, FatType::kFat12);
    EXPECT_EQ(m.vol.media, fl.media);
    EXPECT_EQ(m.vol.totalSectors, fl.kilobytes * 2u);
    EXPECT_EQ(m.vol.sectorsPerCluster, fl.sectorsPerCluster);
    EXPECT_EQ(m.vol.rootEntries, fl.rootEntries);
    EXPECT_EQ(m.vol.sectorsPerFat, fl.sectorsPerFat);
    std::string got;
    ASSERT_EQ(fatReadWhole(m.vol, "FILE.BIN", got), 0);
    EXPECT_TRUE(got == content);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FatFloppyTest, ::testing::ValuesIn(kFloppies),
                         [](const ::testing::TestParamInfo<Floppy>& info) {
                           return std::to_string(info.param.kilobytes) + "K";
                         });

// A hard disk image: partition 1 of `firstType` (a FAT16 file system),
// partition 2 a FAT12 one, the table in sector 0.
struct HardDisk {
  // Must stay declared before image, whose initializer calls scratch.path; members are initialized
  // in the order of declaration.
  FatScratch scratch;
  std::string image = scratch.path("hd.img");
  // In sectors of 512 bytes: the first partition is 20 MB from sector 2048, the second starts
  // right behind it at 43008 and has the size of a 1.44 MB floppy.
  static constexpr std::uint32_t kFirst = 2048, kFirstSize = 40960, kSecond = kFirst + kFirstSize, kSecondSize = 2880;

  explicit HardDisk(std::uint8_t firstType) {
    fatRun("truncate -s " + std::to_string((kSecond + kSecondSize) * 512ull) + " " + fatQuote(image));
    fatRun("mkfs.fat -F 16 --offset " + std::to_string(kFirst) + " " + fatQuote(image) + " " +
           std::to_string(kFirstSize / 2));
    fatRun("mkfs.fat -F 12 --offset " + std::to_string(kSecond) + " " + fatQuote(image) + " " +
           std::to_string(kSecondSize / 2));
    std::string bytes = fatReadHostFile(image);
    std::fill(bytes.begin(), bytes.begin() + 446, '\0');
    writePartitionTable(bytes, {{0x80, firstType, kFirst, kFirstSize}, {0, 0x01, kSecond, kSecondSize}});
    scratch.write("hd.img", bytes);
    put(kFirst, "ONE.TXT", "first partition");
    put(kSecond, "TWO.TXT", "second partition");
  }
  void put(std::uint32_t sector, const std::string& name, const std::string& content) {
    fatRun("mcopy -i " + fatQuote(image + "@@" + std::to_string(sector * 512ull)) + " " +
           fatQuote(scratch.write("c", content)) + " ::/" + name);
  }
};

TEST(FatVolume, PartitionTableGivesTheFirstFatPartitionOrTheOneNamed) {
  struct Case {
    std::uint8_t firstType;
    unsigned partition;
    bool mounts;
    const char* file;
    FatType type;
  };
  const Case cases[] = {
      {0x0E, 0, true, "ONE.TXT", FatType::kFat16},
      {0x83, 0, true, "TWO.TXT", FatType::kFat12},
      {0x0E, 2, true, "TWO.TXT", FatType::kFat12},
      {0x0E, 1, true, "ONE.TXT", FatType::kFat16},
      {0x0E, 3, false, "", FatType::kFat12},
      {0x83, 1, true, "ONE.TXT", FatType::kFat16},  // named, it counts whatever its type byte says
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstType) + "/" + std::to_string(c.partition));
    HardDisk disk(c.firstType);
    FatMounted m(disk.image, true, c.partition);
    ASSERT_EQ(m.ok(), c.mounts) << m.error;
    if (!m.ok()) {
      EXPECT_FALSE(m.error.empty());
      continue;
    }
    EXPECT_EQ(m.vol.type, c.type);
    std::string got;
    ASSERT_EQ(fatReadWhole(m.vol, c.file, got), 0);
    EXPECT_EQ(got, std::string(c.file) == "ONE.TXT" ? "first partition" : "second partition");
    // A write stays inside its partition.
    ASSERT_EQ(fatWriteWhole(m.vol, "NEW.TXT", "new"), 0);
    const std::uint32_t at = std::string(c.file) == "ONE.TXT" ? HardDisk::kFirst : HardDisk::kSecond;
    std::string out;
    ASSERT_TRUE(fatOracleContent(disk.image + "@@" + std::to_string(at * 512ull), "::/NEW.TXT", out));
    EXPECT_EQ(out, "new");
  }
}

TEST(FatVolume, LinkTargetSuffixNamesAPartition) {
  FatScratch scratch;
  const std::string plain = scratch.write("disk.img", "x");
  const std::string odd = scratch.write("odd.img:2", "x");
  std::string path;
  unsigned partition = 9;
  ASSERT_TRUE(fatSplitImageTarget(plain, path, partition));
  EXPECT_EQ(path, plain);
  EXPECT_EQ(partition, 0u);
  ASSERT_TRUE(fatSplitImageTarget(plain + ":3", path, partition));
  EXPECT_EQ(path, plain);
  EXPECT_EQ(partition, 3u);
  ASSERT_TRUE(fatSplitImageTarget(odd, path, partition));  // a file of that very name
  EXPECT_EQ(path, odd);
  EXPECT_EQ(partition, 0u);
  // 5 and up are the logical partitions, up to the most a chain gives.
  ASSERT_TRUE(fatSplitImageTarget(plain + ":5", path, partition));
  EXPECT_EQ(partition, 5u);
  ASSERT_TRUE(fatSplitImageTarget(plain + ":132", path, partition));
  EXPECT_EQ(partition, 132u);
  EXPECT_FALSE(fatSplitImageTarget(plain + ":133", path, partition));
  EXPECT_FALSE(fatSplitImageTarget(plain + ":0", path, partition));
  EXPECT_FALSE(fatSplitImageTarget(plain + ":05", path, partition));
}

TEST(FatVolume, ImageSectorsAndANewParameterBlock) {
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  ASSERT_TRUE(fatMakeImage(image, 12, 1440));
  FatMounted m(image);
  ASSERT_TRUE(m.ok()) << m.error;
  std::vector<std::uint8_t> boot(512);
  ASSERT_EQ(fatReadImageSectors(m.vol, 0, 1, boot.data()), 0);
  EXPECT_EQ(std::string(boot.begin(), boot.end()), fatReadHostFile(image).substr(0, 512));
  // The image has sectors 0 to 2879. The first call starts just past the end; the next starts on
  // the last sector but runs one beyond it, so start plus count must be checked.
  EXPECT_EQ(fatReadImageSectors(m.vol, 2880, 1, boot.data()), kDosErrSectorNotFound);
  EXPECT_EQ(fatReadImageSectors(m.vol, 2879, 2, boot.data()), kDosErrSectorNotFound);
  // A restored boot sector with other root entries counts at once.
  boot[17] = 112;
  // The root entry count lies low byte first at offsets 17 and 18: 112 + 0 * 256. The mount must
  // take it over from the written sector without being mounted again.
  boot[18] = 0;
  ASSERT_EQ(fatWriteImageSectors(m.vol, 0, 1, boot.data()), 0);
  EXPECT_EQ(m.vol.rootEntries, 112u);
  EXPECT_EQ(fatWriteImageSectors(m.vol, 2880, 1, boot.data()), kDosErrSectorNotFound);
}

TEST(FatVolume, ChangeByAnotherProgramIsSeen) {
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  ASSERT_TRUE(fatMakeImage(image, 12, 1440));
  FatMounted m(image);
  ASSERT_TRUE(m.ok()) << m.error;
  ASSERT_EQ(fatWriteWhole(m.vol, "MINE.TXT", "mine"), 0);
  bool changed = true;
  ASSERT_TRUE(fatRefreshIfChanged(m.vol, &changed));
  EXPECT_FALSE(changed);  // its own writes are no change
  FatDirEntry e;
  // Asked once before the file exists, so that a directory listing kept from this lookup would
  // show up as a wrong answer after the refresh.
  EXPECT_EQ(fatLookup(m.vol, fatSplitPath("THEIRS.TXT"), e), kDosErrFileNotFound);
  ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(scratch.write("c", "theirs")) + " ::/THEIRS.TXT"), 0);
  ASSERT_TRUE(fatRefreshIfChanged(m.vol, &changed));
  EXPECT_TRUE(changed);
  ASSERT_EQ(fatLookup(m.vol, fatSplitPath("THEIRS.TXT"), e), 0);
  std::string got;
  ASSERT_EQ(fatReadWhole(m.vol, "THEIRS.TXT", got), 0);
  EXPECT_EQ(got, "theirs");
  // A change is reported once; the refresh before took the new state as its own.
  ASSERT_TRUE(fatRefreshIfChanged(m.vol, &changed));
  EXPECT_FALSE(changed);
}

TEST(FatVolume, AFileBeingWrittenWhenAnotherProgramChangesTheImageIsAWriteError) {
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  ASSERT_TRUE(fatMakeImage(image, 12, 1440));
  {
    FatMounted m(image);
    ASSERT_TRUE(m.ok()) << m.error;
    FatFile f;
    ASSERT_EQ(fatCreateFile(m.vol, fatSplitPath("MINE.BIN"), 0, f), 0);
    const std::string data = fatPattern(5000, 1);
    ASSERT_EQ(fatWriteFile(m.vol, f, data.data(), 5000), 0);
    // The other program allocates space while MINE.BIN is still open, so what the mount knows of
    // the FAT and the directory no longer holds, and writing on from it could damage THEIRS.BIN.
    ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(scratch.write("c", fatPattern(8000, 2))) +
                     " ::/THEIRS.BIN"),
              0);
    // Seen by the next write, before the volume is mounted again ...
    EXPECT_EQ(fatWriteFile(m.vol, f, data.data(), 10), kDosErrWriteFault);
    bool changed = false;
    ASSERT_TRUE(fatRefreshIfChanged(m.vol, &changed));
    ASSERT_TRUE(changed);
    // ... and after it.
    EXPECT_EQ(fatWriteFile(m.vol, f, data.data(), 10), kDosErrWriteFault);
    // The close fails too, so a caller that ignored the failed writes still learns that the file
    // was not kept.
    EXPECT_EQ(fatCloseFile(m.vol, f), kDosErrWriteFault);
  }
  std::string theirs;
  ASSERT_TRUE(fatOracleContent(image, "::/THEIRS.BIN", theirs));
  EXPECT_EQ(theirs, fatPattern(8000, 2));
  const FatFsckReport r = fatFsck(image);
  // Clean allows not even lost clusters, so the 5000 bytes written to MINE.BIN must leave no trace
  // in the FAT.
  EXPECT_TRUE(r.clean) << r.text;
}

TEST(FatVolume, WritesAreRefusedWhereTheImageMayNotBeWritten) {
  FatScratch scratch;
  // Zeros are no FAT file system, yet the check answers 0: it judges access to the file, not its
  // content.
  const std::string image = scratch.write("floppy.img", std::string(1024, '\0'));
  // The second argument stands in for the system's list of block devices; if that directory does
  // not exist, no loop device is found and writing is allowed.
  EXPECT_EQ(fatWriteRefusal(image, scratch.path("no-sys-block")), 0);
  EXPECT_EQ(fatWriteRefusal(scratch.path("missing.img")), kDosErrWriteProtect);
  // A file the process cannot open for writing, even as root: the running
  // program itself (ETXTBSY).
  EXPECT_EQ(fatWriteRefusal("/proc/self/exe"), kDosErrWriteProtect);
  // Root may write despite mode 0444, so this case holds only for other users. The mode is put
  // back because the loop device checks below expect a writable image.
  if (::geteuid() != 0) {
    ::chmod(image.c_str(), 0444);
    EXPECT_EQ(fatWriteRefusal(image, scratch.path("no-sys-block")), kDosErrWriteProtect);
    ::chmod(image.c_str(), 0644);
  }
  // A loop device backed by the image.
  const std::string sys = scratch.path("block");
  std::filesystem::create_directories(sys + "/loop3/loop");
  // A device without a loop directory, which the search has to pass over.
  std::filesystem::create_directories(sys + "/sda");
  // The kernel ends this line with a newline, so it must be dropped before the path is compared
  // with the image's.
  scratch.write("block/loop3/loop/backing_file", scratch.path("other.img") + "\n");
  EXPECT_EQ(fatWriteRefusal(image, sys), 0);
  scratch.write("block/loop3/loop/backing_file", image + "\n");
  EXPECT_EQ(fatWriteRefusal(image, sys), kDosErrWriteProtect);
}

TEST(FatCodePage, OemNamesAndWindowsNamesBothWays) {
  const FatCodePage& cp = fatDefaultCodePage();
  EXPECT_EQ(cp.name, "CP850");
  std::uint8_t raw[11];
  // Ä is 8Eh in code page 850 and C4h in Windows-1252.
  ASSERT_TRUE(fatEncodeName(cp, "\xC4RGER.TXT", raw));
  EXPECT_EQ(raw[0], 0x8E);
  // The 11 bytes are 8 of name and 3 of extension, padded with blanks, without dot or terminator;
  // hence the explicit length.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 11), "\x8ERGER   TXT");
  EXPECT_EQ(fatDecodeName(cp, raw, false), "\xC4RGER.TXT");
  // Õ is E5h in code page 850: stored as 05h, read back as Õ.
  ASSERT_TRUE(fatEncodeName(cp, "\xD5X", raw));
  // E5h as the first byte marks a deleted entry, so a name that begins with that character would
  // vanish if it were stored as it is.
  EXPECT_EQ(raw[0], 0x05);
  EXPECT_EQ(fatDecodeName(cp, raw, false), "\xD5X");
  // No euro sign in code page 850; a box-drawing character has no Windows
  // counterpart and reads as "_".
  EXPECT_FALSE(fatEncodeName(cp, "\x80.TXT", raw));
  const std::uint8_t box[11] = {0xB3, 'A', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // The two directions differ: encoding refuses a character without a counterpart, while decoding
  // replaces it, so the entry still gets a name.
  EXPECT_EQ(fatDecodeName(cp, box, false), "_A");
  // Lower-case letters read upper-cased.
  const std::uint8_t lower[11] = {'r', 'e', 0x81, ' ', ' ', ' ', ' ', ' ', 't', 'x', 't'};  // 81h: ü
  EXPECT_EQ(fatDecodeName(cp, lower, false), "RE\xDC.TXT");
  // Names that are no 8.3 names.
  EXPECT_FALSE(fatEncodeName(cp, "TOOLONGNAME.TXT", raw));
  EXPECT_FALSE(fatEncodeName(cp, "A.B.C", raw));
  EXPECT_FALSE(fatEncodeName(cp, ".TXT", raw));
  // Another code page, and one iconv does not know.
  FatCodePage cp437;
  ASSERT_TRUE(fatLoadCodePage("CP437", cp437));
  ASSERT_TRUE(fatEncodeName(cp437, "\xC4", raw));
  EXPECT_EQ(raw[0], 0x8E);
  ASSERT_TRUE(fatEncodeName(cp437, "\xD5", raw) == false);  // Õ is not in code page 437
  std::string error;
  FatCodePage none;
  EXPECT_FALSE(fatLoadCodePage("NO-SUCH-PAGE", none, &error));
  EXPECT_NE(error.find("NO-SUCH-PAGE"), std::string::npos);
}

TEST(FatCodePage, NamesWrittenByTheVolumeShowInMtools) {
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  ASSERT_TRUE(fatMakeImage(image, 12, 1440));
  {
    FatMounted m(image);
    ASSERT_TRUE(m.ok()) << m.error;
    ASSERT_EQ(fatWriteWhole(m.vol, "\xC4RGER.TXT", "umlaut"), 0);  // ÄRGER.TXT
    FatFile f;
    EXPECT_EQ(fatCreateFile(m.vol, fatSplitPath("\x80.TXT"), 0, f), kDosErrAccessDenied);
  }
  std::string listing;
  // fatRun already puts LC_ALL=C in front; of two assignments before a command the later one wins,
  // so mdir prints UTF-8 here.
  fatRun("LC_ALL=C.UTF-8 mdir -i " + fatQuote(image) + " ::/", &listing);
  EXPECT_NE(listing.find("\xC3\x84RGER"), std::string::npos) << listing;  // Ä in UTF-8
}

}  // namespace
