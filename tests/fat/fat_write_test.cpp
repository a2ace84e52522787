// Writing through the volume: what it creates, changes, renames and deletes
// reads back through mtools as it says, fsck.fat finds nothing, and every
// FAT copy stays equal.
#include <gtest/gtest.h>

#include "dos.h"
#include "fat_directory.h"
#include "fat_oracle.h"
#include "fat_table.h"
#include "fat_test_image.h"

namespace {

// The FAT copies of a volume as the image holds them.
std::vector<std::string> fatCopies(const FatVolume& vol, const std::string& image) {
  // The offsets come from the mounted volume, the bytes from the host file, so this shows what has
  // really reached the image and not the volume's own memory.
  const std::string bytes = fatReadHostFile(image);
  std::vector<std::string> copies;
  const std::size_t size = static_cast<std::size_t>(vol.sectorsPerFat) * kFatSectorSize;
  // Copy k starts sectorsPerFat sectors after the one before it, and vol.base is a byte offset.
  // With base 0, one reserved sector and 9 sectors per FAT, the copies start at bytes 512 and 5120
  // and are 4608 bytes long.
  for (std::uint32_t k = 0; k < vol.fatCount; ++k)
    copies.push_back(bytes.substr(
        vol.base + (vol.reservedSectors + k * static_cast<std::size_t>(vol.sectorsPerFat)) * kFatSectorSize, size));
  return copies;
}

// Today in the packed form of a DOS directory entry: the year since 1980 from bit 9 up, the day in
// the low five bits. It comes from the same conversion the library offers, so both sides use one
// notion of local time.
std::uint16_t today() {
  std::uint16_t date = 0, time = 0;
  fatDosDateTime(static_cast<std::int64_t>(::time(nullptr)), date, time);
  return date;
}

// googletest builds a new fixture for each test and layout, so every run starts from its own
// scratch directory and image, and no test sees another's changes.
class FatWriteTest : public ::testing::TestWithParam<FatLayout> {
 protected:
  // SUB has to exist before a file is put into it. A fatal failure in here, also one inside put(),
  // keeps googletest from running the test body.
  void SetUp() override {
    image = scratch.path("disk.img");
    ASSERT_TRUE(fatMakeImage(image, GetParam().bits, GetParam().kilobytes, GetParam().options));
    ASSERT_EQ(fatRun("mmd -i " + fatQuote(image) + " ::/SUB"), 0);
    put("OLD.TXT", oldText);
    put("SUB/a long name.doc", fatPattern(3000, 7));
    put("DEFAULT.ZEK", fatPattern(9000, 8));
    // mcopy leaves the archive bit set on what it copies; here it is cleared.
    ASSERT_EQ(fatRun("mattrib -i " + fatQuote(image) + " -a ::/OLD.TXT"), 0);
  }
  // The host file "content" is overwritten by each call; that is fine because mcopy has finished
  // when fatRun returns. ASSERT_EQ needs a function returning void, which is why this one returns
  // nothing.
  void put(const std::string& name, const std::string& content) {
    const std::string host = scratch.write("content", content);
    ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(host) + " " + fatQuote("::/" + name)), 0);
  }
  // Returns a value, so it can't use ASSERT_TRUE: a failed read is recorded and the caller goes on
  // with whatever `out` holds.
  std::string content(const std::string& name) {
    std::string out;
    EXPECT_TRUE(fatOracleContent(image, "::/" + name, out)) << name;
    return out;
  }
  void expectClean() {
    const FatFsckReport r = fatFsck(image);
    EXPECT_TRUE(r.clean) << r.text;
  }

  FatScratch scratch;
  std::string image;
  const std::string oldText = "old text\r\n";
};

TEST_P(FatWriteTest, ChangesReadBackThroughMtools) {
  // More than 65535 bytes, so a size or position cut to 16 bits would show. fatWriteWhole sends it
  // as 34 pieces of 2048 bytes and a last one of 368.
  const std::string big = fatPattern(70000, 11);
  {
    // The inner block ends the mount before mtools looks at the image. ~FatMounted just closes the
    // descriptor, so anything a call had left unwritten would be missing below.
    FatMounted m(image);
    ASSERT_TRUE(m.ok()) << m.error;
    ASSERT_EQ(fatWriteWhole(m.vol, "NEW.BIN", big), 0);
    ASSERT_EQ(fatWriteWhole(m.vol, "SUB\\SMALL.TXT", "small"), 0);
    ASSERT_EQ(fatWriteWhole(m.vol, "EMPTY", ""), 0);
    // Appending to a file whose archive bit is clear.
    FatFile f;
    std::uint32_t pos = 0;
    ASSERT_EQ(fatOpenFile(m.vol, fatSplitPath("OLD.TXT"), kDosOpenReadWrite, f), 0);
    // Offset 0 from the end is the append position, 10 for oldText; the four bytes written there
    // make the size 14.
    ASSERT_EQ(fatSeekFile(f, kDosSeekEnd, 0, pos), 0);
    ASSERT_EQ(fatWriteFile(m.vol, f, "more", 4), 0);
    ASSERT_EQ(fatCloseFile(m.vol, f), 0);
    // Cut by a write of 0 bytes, and extended by a write past the end.
    ASSERT_EQ(fatWriteWhole(m.vol, "CUT.BIN", fatPattern(5000, 12)), 0);
    ASSERT_EQ(fatOpenFile(m.vol, fatSplitPath("CUT.BIN"), kDosOpenWrite, f), 0);
    ASSERT_EQ(fatSeekFile(f, kDosSeekSet, 100, pos), 0);
    // With a length of 0 there is nothing to read from the buffer, hence the null pointer. The
    // size drops from 5000 to the position, 100.
    ASSERT_EQ(fatWriteFile(m.vol, f, nullptr, 0), 0);
    ASSERT_EQ(fatCloseFile(m.vol, f), 0);
    ASSERT_EQ(fatCreateFile(m.vol, fatSplitPath("SPARSE.BIN"), 0, f), 0);
    // The file is still empty, so the single byte lands at 3000 and the size becomes 3001. The gap
    // must read as zeros, not as old contents of the clusters; the content check further down
    // relies on that.
    ASSERT_EQ(fatSeekFile(f, kDosSeekSet, 3000, pos), 0);
    ASSERT_EQ(fatWriteFile(m.vol, f, "x", 1), 0);
    ASSERT_EQ(fatCloseFile(m.vol, f), 0);
    // Renames in place (the long name goes) and into another directory.
    ASSERT_EQ(fatRenameFile(m.vol, fatSplitPath("SUB\\ALONGN~1.DOC"), fatSplitPath("SUB\\RENAMED.DOC")), 0);
    ASSERT_EQ(fatRenameFile(m.vol, fatSplitPath("NEW.BIN"), fatSplitPath("SUB\\MOVED.BIN")), 0);
    // A rename never overwrites here: MOVED.BIN exists since the line above. The next one would
    // put a directory inside itself.
    EXPECT_EQ(fatRenameFile(m.vol, fatSplitPath("OLD.TXT"), fatSplitPath("SUB\\MOVED.BIN")), kDosErrAccessDenied);
    EXPECT_EQ(fatRenameFile(m.vol, fatSplitPath("SUB"), fatSplitPath("SUB\\SUB2")), kDosErrAccessDenied);
    ASSERT_EQ(fatDeleteFile(m.vol, fatSplitPath("EMPTY")), 0);
    // Must come after the append and before the refusals that follow, which depend on the
    // read-only bit. The refused attempt to set the directory bit must leave these attributes
    // alone, as "AHR" in the listing confirms.
    ASSERT_EQ(fatSetAttributes(m.vol, fatSplitPath("OLD.TXT"), kDosAttrReadOnly | kDosAttrHidden | kDosAttrArchive), 0);
    EXPECT_EQ(fatSetAttributes(m.vol, fatSplitPath("OLD.TXT"), kDosAttrDirectory), kDosErrAccessDenied);
    EXPECT_EQ(fatDeleteFile(m.vol, fatSplitPath("OLD.TXT")), kDosErrAccessDenied);  // read-only
    EXPECT_EQ(fatDeleteFile(m.vol, fatSplitPath("SUB")), kDosErrAccessDenied);
    EXPECT_EQ(fatOpenFile(m.vol, fatSplitPath("OLD.TXT"), kDosOpenWrite, f), kDosErrAccessDenied);
    EXPECT_EQ(fatCreateFile(m.vol, fatSplitPath("OLD.TXT"), 0, f), kDosErrAccessDenied);
    // Read while the volume is still mounted: the copies must already agree on the image once the
    // calls have returned, without waiting for an unmount.
    const auto copies = fatCopies(m.vol, image);
    for (std::size_t k = 1; k < copies.size(); ++k) EXPECT_TRUE(copies[k] == copies[0]) << "FAT copy " << k;
  }
  const auto root = fatOracleList(image, "::/");
  ASSERT_EQ(root.count("OLD.TXT"), 1u);
  EXPECT_EQ(root.at("OLD.TXT").size, oldText.size() + 4);
  EXPECT_EQ(root.at("OLD.TXT").attributes, "AHR");
  // Undoes the packing: a stored year of 44 means 2024.
  EXPECT_EQ(root.at("OLD.TXT").year, 1980 + (today() >> 9));
  EXPECT_EQ(root.at("OLD.TXT").day, today() & 31);
  EXPECT_EQ(root.count("NEW.BIN"), 0u);
  EXPECT_EQ(root.count("EMPTY"), 0u);
  ASSERT_EQ(root.count("CUT.BIN"), 1u);
  EXPECT_EQ(root.at("CUT.BIN").size, 100u);
  // Created with attributes 0, yet the listing shows the archive bit, which the volume sets by
  // itself.
  EXPECT_EQ(root.at("CUT.BIN").attributes, "A");
  EXPECT_EQ(content("OLD.TXT"), oldText + "more");
  EXPECT_EQ(content("CUT.BIN"), fatPattern(5000, 12).substr(0, 100));
  EXPECT_EQ(content("SPARSE.BIN"), std::string(3000, '\0') + "x");
  const auto sub = fatOracleList(image, "::/SUB");
  EXPECT_EQ(sub.count("RENAMED.DOC"), 1u);
  EXPECT_EQ(sub.count("ALONGN~1.DOC"), 0u);
  EXPECT_EQ(content("SUB/RENAMED.DOC"), fatPattern(3000, 7));
  EXPECT_EQ(content("SUB/MOVED.BIN"), big);
  EXPECT_EQ(content("SUB/SMALL.TXT"), "small");
  std::string listing;
  fatRun("mdir -i " + fatQuote(image) + " ::/SUB", &listing);
  // mdir prints long names beside the short ones, so the old long name would turn up here if it
  // still belonged to the renamed entry.
  EXPECT_EQ(listing.find("a long name"), std::string::npos) << listing;
  expectClean();
}

TEST_P(FatWriteTest, ReplaceRewritesTheTargetInPlace) {
  const std::string fresh = fatPattern(20000, 13);
  std::uint32_t freeBefore = 0;
  {
    FatMounted m(image);
    ASSERT_TRUE(m.ok()) << m.error;
    // Taken before ZEK.TMP exists, so the balance below covers the temporary file as well as the
    // replacement.
    freeBefore = m.vol.freeClusters;
    FatDirEntry target;
    ASSERT_EQ(fatLookup(m.vol, fatSplitPath("DEFAULT.ZEK"), target), 0);
    ASSERT_EQ(fatWriteWhole(m.vol, "ZEK.TMP", fresh), 0);
    ASSERT_EQ(fatReplaceFile(m.vol, fatSplitPath("ZEK.TMP"), fatSplitPath("DEFAULT.ZEK")), 0);
    FatDirEntry after;
    ASSERT_EQ(fatLookup(m.vol, fatSplitPath("DEFAULT.ZEK"), after), 0);
    // The same offset means the target's own directory entry was reused; a delete followed by a
    // rename could have put the name elsewhere.
    EXPECT_EQ(after.offset, target.offset);
    EXPECT_EQ(after.size, fresh.size());
    EXPECT_EQ(fatLookup(m.vol, fatSplitPath("ZEK.TMP"), after), kDosErrFileNotFound);
    const std::uint32_t cb = m.vol.clusterBytes;
    // Both sizes are rounded up to clusters. With 512-byte clusters the new content takes 40 and
    // the old one 18, so 22 fewer are free afterwards. A leaked old chain or a chain freed twice
    // breaks the balance. It also needs a root directory that does not grow for ZEK.TMP; even a
    // single 512-byte cluster has room for 16 entries.
    EXPECT_EQ(m.vol.freeClusters + (fresh.size() + cb - 1) / cb, freeBefore + (9000 + cb - 1) / cb);
    // Without a target, a replace is a rename.
    ASSERT_EQ(fatWriteWhole(m.vol, "ZEK.TMP", "second"), 0);
    ASSERT_EQ(fatReplaceFile(m.vol, fatSplitPath("ZEK.TMP"), fatSplitPath("SUB\\CONTROL.ZEK")), 0);
  }
  EXPECT_EQ(content("DEFAULT.ZEK"), fresh);
  EXPECT_EQ(content("SUB/CONTROL.ZEK"), "second");
  EXPECT_EQ(fatOracleList(image, "::/").count("ZEK.TMP"), 0u);
  expectClean();
}

TEST_P(FatWriteTest, DirectoriesGrowByClusters) {
  // A 512-byte cluster holds 16 entries of 32 bytes. SUB begins with ".", ".." and the long-named
  // file's three entries, so 40 more make 45 and need three clusters.
  const unsigned files = 40;
  {
    FatMounted m(image);
    ASSERT_TRUE(m.ok()) << m.error;
    // Sizes run from 0 for F0 to 1443 for F39, so files without a cluster, with one and with
    // several are mixed. The index is also the seed, which makes a mix-up between files visible.
    for (unsigned i = 0; i < files; ++i)
      ASSERT_EQ(fatWriteWhole(m.vol, "SUB\\F" + std::to_string(i) + ".DAT", fatPattern(i * 37, i)), 0) << i;
    // Removes 0, 3, ... 39, which is 14 files, and leaves holes spread over the directory's
    // clusters.
    for (unsigned i = 0; i < files; i += 3)
      ASSERT_EQ(fatDeleteFile(m.vol, fatSplitPath("SUB\\F" + std::to_string(i) + ".DAT")), 0);
    // Freed entries are taken again.
    ASSERT_EQ(fatWriteWhole(m.vol, "SUB\\AGAIN.DAT", "again"), 0);
  }
  const auto sub = fatOracleList(image, "::/SUB");
  for (unsigned i = 0; i < files; ++i) {
    const std::string name = "F" + std::to_string(i) + ".DAT";
    EXPECT_EQ(sub.count(name), i % 3 == 0 ? 0u : 1u) << name;
    if (i % 3 != 0) {
      EXPECT_EQ(content("SUB/" + name), fatPattern(i * 37, i)) << name;
    }
  }
  EXPECT_EQ(content("SUB/AGAIN.DAT"), "again");
  expectClean();
}

TEST_P(FatWriteTest, ReadOnlyVolumeRefusesEveryWrite) {
  // The whole image is kept, since a refusal code alone would not show that nothing was touched.
  const std::string before = fatReadHostFile(image);
  {
    FatMounted m(image, false);
    ASSERT_TRUE(m.ok()) << m.error;
    FatFile f;
    EXPECT_EQ(fatCreateFile(m.vol, fatSplitPath("NEW.TXT"), 0, f), kDosErrWriteProtect);
    EXPECT_EQ(fatOpenFile(m.vol, fatSplitPath("OLD.TXT"), kDosOpenWrite, f), kDosErrWriteProtect);
    EXPECT_EQ(fatDeleteFile(m.vol, fatSplitPath("OLD.TXT")), kDosErrWriteProtect);
    EXPECT_EQ(fatRenameFile(m.vol, fatSplitPath("OLD.TXT"), fatSplitPath("X.TXT")), kDosErrWriteProtect);
    EXPECT_EQ(fatSetAttributes(m.vol, fatSplitPath("OLD.TXT"), 0), kDosErrWriteProtect);
    // A sector of zeros aimed at sector 0: if it were let through, the boot sector would be wiped
    // and the comparison below would fail.
    std::vector<std::uint8_t> sector(kFatSectorSize);
    EXPECT_EQ(fatWriteImageSectors(m.vol, 0, 1, sector.data()), kDosErrWriteProtect);
  }
  // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole disk images.
  EXPECT_TRUE(fatReadHostFile(image) == before);
}

// Runs each TEST_P above once per layout, with the layout's name as suffix, such as /Fat32.
INSTANTIATE_TEST_SUITE_P(Types, FatWriteTest, ::testing::ValuesIn(kFatLayouts), fatLayoutName);

TEST(FatWrite, FullFixedRootGivesError5) {
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  // 16 entries fill exactly one sector. The root of a FAT12 volume has a fixed place and size, so
  // unlike SUB above it cannot get another cluster.
  ASSERT_TRUE(fatMakeImage(image, 12, 1440, "-r 16"));
  {
    FatMounted m(image);
    ASSERT_TRUE(m.ok()) << m.error;
    ASSERT_EQ(m.vol.rootEntries, 16u);
    // Short upper-case names take one entry each, so R0 to R15 use up the root exactly.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(fatWriteWhole(m.vol, "R" + std::to_string(i), "x"), 0) << i;
    FatFile f;
    EXPECT_EQ(fatCreateFile(m.vol, fatSplitPath("ONEMORE"), 0, f), kDosErrAccessDenied);
    // Deleting R3 frees one entry, and the name just refused then fits. The disk had free clusters
    // all along; it was the entry that was missing.
    ASSERT_EQ(fatDeleteFile(m.vol, fatSplitPath("R3")), 0);
    EXPECT_EQ(fatWriteWhole(m.vol, "ONEMORE", "y"), 0);
  }
  std::string out;
  ASSERT_TRUE(fatOracleContent(image, "::/ONEMORE", out));
  EXPECT_EQ(out, "y");
  const FatFsckReport r = fatFsck(image);
  EXPECT_TRUE(r.clean) << r.text;
}

TEST(FatWrite, FullDiskGivesWriteErrorAndKeepsWhatWasWritten) {
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  ASSERT_TRUE(fatMakeImage(image, 12, 360));
  std::uint32_t size = 0;
  {
    FatMounted m(image);
    ASSERT_TRUE(m.ok()) << m.error;
    FatFile f;
    ASSERT_EQ(fatCreateFile(m.vol, fatSplitPath("FILL.BIN"), 0, f), 0);
    const std::string chunk = fatPattern(4096, 1);
    std::uint16_t err = 0;
    // 200 chunks would be 819200 bytes against an image of 368640, so the loop ends through the
    // error and not through its bound.
    for (int i = 0; i < 200 && err == 0; ++i) err = fatWriteFile(m.vol, f, chunk.data(), 4096);
    EXPECT_EQ(err, kDosErrWriteFault);
    // The failing write still used up the last free clusters; the size taken next is what the file
    // keeps.
    EXPECT_EQ(m.vol.freeClusters, 0u);
    size = f.entry.size;
    ASSERT_EQ(fatCloseFile(m.vol, f), 0);
    FatFile g;
    // Creating works on a full disk because the root has a free entry and an empty file needs no
    // cluster. The first byte written needs one and fails, and MORE.BIN stays behind empty.
    ASSERT_EQ(fatCreateFile(m.vol, fatSplitPath("MORE.BIN"), 0, g), 0);
    EXPECT_EQ(fatWriteFile(m.vol, g, "z", 1), kDosErrWriteFault);
    ASSERT_EQ(fatCloseFile(m.vol, g), 0);
  }
  const auto root = fatOracleList(image, "::/");
  ASSERT_EQ(root.count("FILL.BIN"), 1u);
  EXPECT_EQ(root.at("FILL.BIN").size, size);
  EXPECT_GT(size, 300000u);
  const FatFsckReport r = fatFsck(image);
  EXPECT_TRUE(r.clean) << r.text;
}

TEST(FatWrite, Fat32FreeCountInFsInfoIsMadeRight) {
  FatScratch scratch;
  const std::string image = scratch.path("disk.img");
  ASSERT_TRUE(fatMakeImage(image, 32, 40960, "-s 1"));
  // A wrong count stays as it is while the volume only reads...
  std::string bytes = fatReadHostFile(image);
  // The FSInfo sector follows the boot sector, and its free cluster count is the 32-bit
  // little-endian number at offset 488. The bytes 34 12 00 00 make it 1234h, or 4660, far below
  // the roughly 80000 clusters free on this disk.
  const std::size_t at = 512 + 488;
  bytes[at] = 0x34;
  bytes[at + 1] = 0x12;
  bytes[at + 2] = bytes[at + 3] = 0;
  scratch.write("disk.img", bytes);
  {
    FatMounted m(image);
    ASSERT_TRUE(m.ok()) << m.error;
    // Only the count was altered, not the signatures, so the sector is still accepted.
    EXPECT_TRUE(m.vol.fsInfoValid);
    std::string got;
    EXPECT_EQ(fatReadWhole(m.vol, "NONE", got), kDosErrFileNotFound);
  }
  // fsck.fat runs with -n and repairs nothing, so the wrong count is still there for the second
  // mount.
  EXPECT_FALSE(fatFsck(image).clean);
  // ... and is right after a write.
  {
    FatMounted m(image);
    ASSERT_TRUE(m.ok()) << m.error;
    ASSERT_EQ(fatWriteWhole(m.vol, "A.BIN", fatPattern(100000, 3)), 0);
  }
  const FatFsckReport r = fatFsck(image);
  EXPECT_TRUE(r.clean) << r.text;
}

TEST(FatWrite, Fat32WithoutMirroringUsesTheActiveFatOnly) {
  FatScratch scratch;
  const std::string image = scratch.path("disk.img");
  ASSERT_TRUE(fatMakeImage(image, 32, 40960, "-s 1"));
  const std::string host = scratch.write("content", fatPattern(5000, 9));
  ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(host) + " ::/FILE.BIN"), 0);
  std::uint32_t fatSectors = 0, reserved = 0;
  {
    // Mounted read-only just to learn the FAT's place and size; the image is edited by hand
    // afterwards, with no volume open on it.
    FatMounted m(image, false);
    ASSERT_TRUE(m.ok()) << m.error;
    fatSectors = m.vol.sectorsPerFat;
    reserved = m.vol.reservedSectors;
  }
  // FAT 1 active, mirroring off; FAT 0 then loses the file's chain.
  std::string bytes = fatReadHostFile(image);
  // In the flags at offset 40 of a FAT32 boot sector, bit 7 turns mirroring off and the low four
  // bits number the active FAT: 81h is FAT 1 alone.
  bytes[40] = static_cast<char>(0x81);
  const std::size_t fat0 = static_cast<std::size_t>(reserved) * 512;
  // Entries are four bytes, so the first 12 bytes hold entries 0 to 2, the last being the root
  // directory's cluster, and are kept. Entries 3 to 127 become free.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(fat0 + 12),
            bytes.begin() + static_cast<std::ptrdiff_t>(fat0 + 512), '\0');
  scratch.write("disk.img", bytes);
  // Cut from the edited bytes, so it already contains the zeroed entries.
  const std::string fat0Before = bytes.substr(fat0, static_cast<std::size_t>(fatSectors) * 512);
  {
    FatMounted m(image);
    ASSERT_TRUE(m.ok()) << m.error;
    EXPECT_FALSE(m.vol.mirrored);
    EXPECT_EQ(m.vol.activeFat, 1u);
    std::string got;
    // This works only if the chain is followed in FAT 1, as FAT 0 now calls those clusters free.
    ASSERT_EQ(fatReadWhole(m.vol, "FILE.BIN", got), 0);
    EXPECT_EQ(got, fatPattern(5000, 9));
    ASSERT_EQ(fatWriteWhole(m.vol, "NEW.BIN", fatPattern(9000, 10)), 0);
    ASSERT_EQ(fatReadWhole(m.vol, "NEW.BIN", got), 0);
    EXPECT_EQ(got, fatPattern(9000, 10));
  }
  EXPECT_TRUE(fatReadHostFile(image).substr(fat0, fat0Before.size()) == fat0Before);
}

TEST(FatWrite, Fat32KeepsTheTopBitsOfEntries) {
  FatScratch scratch;
  const std::string image = scratch.path("disk.img");
  ASSERT_TRUE(fatMakeImage(image, 32, 40960, "-s 1"));
  FatMounted m(image);
  ASSERT_TRUE(m.ok()) << m.error;
  // Reserved bits of a free entry stay when it is taken.
  const std::uint32_t c = m.vol.nextFree + 5;
  // The highest byte of a little-endian entry. FAT32 uses 28 bits of the 32, so A0h sets reserved
  // bits alone and the entry must still read as 0.
  m.vol.fat[c * 4 + 3] = static_cast<char>(0xA0);
  EXPECT_EQ(fatGetEntry(m.vol, c), 0u);
  fatSetEntry(m.vol, c, 0x0FFFFFFF);
  // The old upper half A joined with the new value's F gives AFh; a plain 32-bit store would leave
  // 0Fh.
  EXPECT_EQ(m.vol.fat[c * 4 + 3], 0xAF);
  EXPECT_EQ(fatGetEntry(m.vol, c), 0x0FFFFFFFu);
}

TEST(FatWrite, Fat12EntriesArePackedInPairs) {
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  ASSERT_TRUE(fatMakeImage(image, 12, 1440));
  FatMounted m(image);
  ASSERT_TRUE(m.ok()) << m.error;
  // Entry n begins at byte n * 3 / 2, so entries 10 and 11 share bytes 15 to 17. ABCh puts BCh in
  // byte 15 and A in the low half of byte 16; 123h puts 3 in the high half of byte 16 and 12h in
  // byte 17. Setting entry 11 must therefore keep the half byte entry 10 left there, giving 3Ah.
  fatSetEntry(m.vol, 10, 0xABC);
  fatSetEntry(m.vol, 11, 0x123);
  EXPECT_EQ(m.vol.fat[15], 0xBC);
  EXPECT_EQ(m.vol.fat[16], 0x3A);
  EXPECT_EQ(m.vol.fat[17], 0x12);
  EXPECT_EQ(fatGetEntry(m.vol, 10), 0xABCu);
  EXPECT_EQ(fatGetEntry(m.vol, 11), 0x123u);
  // Bytes 15 to 17 lie at the very start of the table, so the first dirty flag has to be set.
  EXPECT_TRUE(m.vol.fatDirty[0]);
}

}  // namespace
