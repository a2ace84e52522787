// Reading images that mtools filled: every entry that mdir shows is found
// with its name, size, attributes, date and time, and every file reads back
// as it was put in, on FAT12, FAT16 and FAT32.
#include <gtest/gtest.h>

#include <set>

#include "dos.h"
#include "fat_directory.h"
#include "fat_oracle.h"
#include "fat_table.h"
#include "fat_test_image.h"

namespace {

// Each test starts from a freshly built image: SetUp formats it in the layout under test, fills it
// with mtools and records in contents what went in. The tests then mount that image and judge the
// FAT code from outside, against the listing, letters and free bytes that mtools reports or
// against the recorded bytes. Filling must be finished before a test mounts the image, since the
// mount is the view being compared.
class FatReadTest : public ::testing::TestWithParam<FatLayout> {
 protected:
  void SetUp() override {
    image = scratch.path("disk.img");
    ASSERT_TRUE(fatMakeImage(image, GetParam().bits, GetParam().kilobytes, GetParam().options));
    put("readme.txt", fatPattern(6, 1));
    // 70000 bytes do not fit in 16 bits, so a size or position cut to 16 bits would show.
    put("BIG.BIN", fatPattern(70000, 2));
    put("EMPTY.DAT", "");
    put("GONE.TMP", fatPattern(3000, 3));
    ASSERT_EQ(fatRun("mmd -i " + fatQuote(image) + " ::/sub ::/sub/deeper"), 0);
    put("sub/long file name.txt", fatPattern(1234, 4));
    // 513 bytes is one more than a 512-byte sector, so the last sector holds a single byte of the
    // file.
    put("sub/deeper/X.COM", fatPattern(513, 5));
    // A fragmented file: it fills the hole that GONE.TMP leaves.
    ASSERT_EQ(fatRun("mdel -i " + fatQuote(image) + " ::/GONE.TMP"), 0);
    // With 40000 bytes against the 3000 that were freed, the file cannot fit in the hole and its
    // chain has to jump past the files copied after GONE.TMP.
    put("FRAG.EXE", fatPattern(40000, 6));
    ASSERT_EQ(fatRun("mattrib -i " + fatQuote(image) + " +r +h ::/BIG.BIN"), 0);
    ASSERT_EQ(fatRun("mattrib -i " + fatQuote(image) + " +s -a ::/EMPTY.DAT"), 0);
    ASSERT_EQ(fatRun("mlabel -i " + fatQuote(image) + " ::MYDISK"), 0);
  }

  void put(const std::string& dosName, const std::string& content) {
    const std::string host = scratch.write("content", content);
    ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(host) + " " + fatQuote("::/" + dosName)), 0);
    // The key keeps the mtools spelling, with slashes and lower case; tests that open by DOS name
    // have to translate it.
    contents[dosName] = content;
  }

  FatScratch scratch;
  std::string image;
  std::map<std::string, std::string> contents;  // by mtools name
};

// Directory and volume bits yield no letter. BIG.BIN, with archive, hidden and read-only set,
// gives "AHR".
std::string attributeLetters(std::uint8_t a) {
  std::string s;
  if (a & kDosAttrArchive) s += 'A';
  if (a & kDosAttrSystem) s += 'S';
  if (a & kDosAttrHidden) s += 'H';
  if (a & kDosAttrReadOnly) s += 'R';
  return s;
}

// Both sides are sorted before comparing, so the order in which mattrib prints its letters does
// not matter.
std::string sortedLetters(std::string s) {
  std::sort(s.begin(), s.end());
  return s;
}

TEST_P(FatReadTest, EveryEntryAsMdirShowsIt) {
  FatMounted m(image, false);
  ASSERT_TRUE(m.ok()) << m.error;
  const FatType expected = GetParam().bits == 12   ? FatType::kFat12
                           : GetParam().bits == 16 ? FatType::kFat16
                                                   : FatType::kFat32;
  EXPECT_EQ(m.vol.type, expected);
  const std::vector<std::pair<std::string, std::vector<std::string>>> dirs = {
      {"::/", {}}, {"::/sub", {"SUB"}}, {"::/sub/deeper", {"SUB", "DEEPER"}}};
  for (const auto& [oracleDir, path] : dirs) {
    SCOPED_TRACE(oracleDir);
    const auto oracle = fatOracleList(image, oracleDir);
    // A failed mdir leaves the map empty; stopping here tells that apart from a wrong listing.
    ASSERT_FALSE(oracle.empty());
    std::uint32_t dir = 0;
    ASSERT_EQ(fatResolveDirectory(m.vol, path, dir), 0);
    const std::vector<FatDirEntry>* entries = nullptr;
    ASSERT_EQ(fatListDirectory(m.vol, dir, &entries), 0);
    std::set<std::string> seen;
    for (const FatDirEntry& e : *entries) {
      // The label is checked on its own and skipped: the oracle holds only mdir's file and
      // directory lines, so looking it up there would fail.
      if (e.label) {
        EXPECT_TRUE(path.empty());
        EXPECT_EQ(e.name, "MYDISK");
        EXPECT_EQ(e.attributes & kDosAttrVolume, kDosAttrVolume);
        continue;
      }
      SCOPED_TRACE(e.name);
      const auto it = oracle.find(e.name);
      ASSERT_NE(it, oracle.end());
      seen.insert(e.name);
      const FatOracleEntry& o = it->second;
      EXPECT_EQ((e.attributes & kDosAttrDirectory) != 0, o.directory);
      EXPECT_EQ(e.size, o.size);
      EXPECT_EQ(1980 + (e.date >> 9), o.year);
      EXPECT_EQ((e.date >> 5) & 15, o.month);
      EXPECT_EQ(e.date & 31, o.day);
      // Hours are the top five bits and minutes the next six: 13:45 is stored as 0x6DA0, where
      // 0x6DA0 >> 11 is 13 and (0x6DA0 >> 5) & 63 is 45. The seconds are not compared, as the
      // oracle has none.
      EXPECT_EQ(e.time >> 11, o.hour);
      EXPECT_EQ((e.time >> 5) & 63, o.minute);
      // fatOracleList does not ask mattrib about the dot entries, so their letters are empty
      // there.
      if (e.name != "." && e.name != "..") {
        EXPECT_EQ(sortedLetters(attributeLetters(e.attributes)), sortedLetters(o.attributes));
      }
    }
    // Every name in seen was found in the oracle, so equal counts mean that no entry of mdir's was
    // missed.
    EXPECT_EQ(seen.size(), oracle.size());
  }
}

TEST_P(FatReadTest, FilesReadBackAsPutIn) {
  FatMounted m(image, false);
  ASSERT_TRUE(m.ok()) << m.error;
  const std::map<std::string, std::string> dosNames = {{"readme.txt", "README.TXT"},
                                                       {"BIG.BIN", "BIG.BIN"},
                                                       {"EMPTY.DAT", "EMPTY.DAT"},
                                                       {"sub/long file name.txt", "SUB\\LONGFI~1.TXT"},
                                                       {"sub/deeper/X.COM", "SUB\\DEEPER\\X.COM"},
                                                       {"FRAG.EXE", "FRAG.EXE"}};
  for (const auto& [mtoolsName, dosName] : dosNames) {
    SCOPED_TRACE(dosName);
    std::string got;
    ASSERT_EQ(fatReadWhole(m.vol, dosName, got), 0);
    EXPECT_EQ(got, contents.at(mtoolsName));
  }
  // Seeks and reads within the fragmented file.
  FatFile f;
  ASSERT_EQ(fatOpenFile(m.vol, fatSplitPath("FRAG.EXE"), kDosOpenRead, f), 0);
  std::uint32_t pos = 0;
  // 5000 bytes before the end of 40000 is 35000. The read below asks for 6000 and must stop at the
  // end of the file with 5000.
  ASSERT_EQ(fatSeekFile(f, kDosSeekEnd, -5000, pos), 0);
  EXPECT_EQ(pos, 35000u);
  char buffer[6000];
  std::uint32_t got = 0;
  ASSERT_EQ(fatReadFile(m.vol, f, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), contents.at("FRAG.EXE").substr(35000));
  // The read left the position at 40000, so going back 40001 would land at -1, before the start,
  // and is refused.
  EXPECT_EQ(fatSeekFile(f, kDosSeekCurrent, -40001, pos), kDosErrInvalidFunction);
  fatCloseFile(m.vol, f);
  // Opening a directory, a missing file and a missing directory.
  EXPECT_EQ(fatOpenFile(m.vol, fatSplitPath("SUB"), kDosOpenRead, f), kDosErrAccessDenied);
  EXPECT_EQ(fatOpenFile(m.vol, fatSplitPath("NONE.TXT"), kDosOpenRead, f), kDosErrFileNotFound);
  EXPECT_EQ(fatOpenFile(m.vol, fatSplitPath("NODIR\\X.COM"), kDosOpenRead, f), kDosErrPathNotFound);
  // A file in the place of a directory counts as a missing path, not as a missing file.
  EXPECT_EQ(fatOpenFile(m.vol, fatSplitPath("README.TXT\\X.COM"), kDosOpenRead, f), kDosErrPathNotFound);
  // The label is no file.
  EXPECT_EQ(fatOpenFile(m.vol, fatSplitPath("MYDISK"), kDosOpenRead, f), kDosErrFileNotFound);
}

TEST_P(FatReadTest, DotDotLeadsBackAndFreeSpaceIsMdirs) {
  FatMounted m(image, false);
  ASSERT_TRUE(m.ok()) << m.error;
  // Starts at 1 so that the 0 expected below can only come from the call.
  std::uint32_t dir = 1;
  ASSERT_EQ(fatResolveDirectory(m.vol, {"SUB", ".."}, dir), 0);
  EXPECT_EQ(dir, 0u);  // ".." of a directory in the root has cluster 0: the root
  std::uint32_t sub = 0, back = 0;
  ASSERT_EQ(fatResolveDirectory(m.vol, {"SUB"}, sub), 0);
  ASSERT_EQ(fatResolveDirectory(m.vol, {"SUB", "DEEPER", ".."}, back), 0);
  EXPECT_EQ(back, sub);
  EXPECT_EQ(static_cast<std::uint64_t>(m.vol.freeClusters) * m.vol.clusterBytes, fatOracleFreeBytes(image));
}

TEST_P(FatReadTest, ReadingNeverWrites) {
  const std::string before = fatReadHostFile(image);
  {
    // The volume is mounted for writing here, so a stray write would reach the image and show. The
    // block ends before the image is read again, which also covers anything written while
    // unmounting.
    FatMounted m(image, true);
    ASSERT_TRUE(m.ok()) << m.error;
    std::string got;
    for (const char* name : {"README.TXT", "BIG.BIN", "SUB\\DEEPER\\X.COM"})
      ASSERT_EQ(fatReadWhole(m.vol, name, got), 0);
    FatFile f;
    ASSERT_EQ(fatOpenFile(m.vol, fatSplitPath("FRAG.EXE"), kDosOpenReadWrite, f), 0);
    ASSERT_EQ(fatCloseFile(m.vol, f), 0);  // opened for writing, nothing written
  }
  // Compared as a bool so that a failure does not print two whole images.
  EXPECT_TRUE(fatReadHostFile(image) == before);
}

INSTANTIATE_TEST_SUITE_P(Types, FatReadTest, ::testing::ValuesIn(kFatLayouts), fatLayoutName);

}  // namespace
