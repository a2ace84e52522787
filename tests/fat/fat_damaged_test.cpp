// Damaged images: every case gives a DOS error (or a refused mount with a
// message), ends, and never reads or writes outside the image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "dos.h"
#include "fat_directory.h"
#include "fat_table.h"
#include "fat_test_image.h"
#include "fat_watched_io.h"

namespace {

// Where the pieces of the sound image lie.
struct Layout {
  // Byte offsets from the start of the image, except cluster, which is the size of one cluster in
  // bytes.
  std::size_t fat0 = 0, fat1 = 0, root = 0, data = 0, cluster = 0;
  std::size_t fileEntry = 0;   // FILE.BIN's entry in the root
  std::uint32_t file[3] = {};  // its clusters
  // First cluster numbers of SUB and of DEEP, not byte offsets.
  std::uint32_t sub = 0, deep = 0;
  std::size_t deepEntry = 0;  // DEEP's entry in SUB
};

// Sets FAT12 entry n to v in both copies, so that the damage does not show as a difference between
// them. Entries are 12 bits wide, so entry n starts at byte n * 3 / 2 and two neighbours share a
// byte: entries 2 and 3 start at bytes 3 and 4, and byte 4 holds half of each.
void set12(std::string& img, const Layout& l, std::uint32_t n, std::uint32_t v) {
  for (std::size_t fat : {l.fat0, l.fat1}) {
    const std::size_t i = fat + n + n / 2;
    auto* b = reinterpret_cast<std::uint8_t*>(img.data());
    if (n & 1) {
      // An odd entry starts in the high half of its first byte; the low half belongs to the entry
      // before and is kept.
      b[i] = static_cast<std::uint8_t>((b[i] & 0x0F) | ((v << 4) & 0xF0));
      b[i + 1] = static_cast<std::uint8_t>(v >> 4);
    } else {
      b[i] = static_cast<std::uint8_t>(v);
      // An even entry ends in the low half of the second byte; the high half belongs to the next
      // entry.
      b[i + 1] = static_cast<std::uint8_t>((b[i + 1] & 0xF0) | ((v >> 8) & 0x0F));
    }
  }
}
// Little-endian, as FAT stores its numbers: 0x1234 becomes the bytes 0x34, 0x12. It works byte by
// byte, so odd offsets such as 17 and 19 in the boot sector are fine.
void put16(std::string& img, std::size_t at, std::uint32_t v) {
  img[at] = static_cast<char>(v);
  img[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& img, std::size_t at, std::uint32_t v) {
  put16(img, at, v);
  put16(img, at + 2, v >> 16);
}

// One way to damage the sound image and what must follow. For a case that does not mount, only the
// message is compared and the two error fields are not looked at.
struct DamageCase {
  const char* name;
  // Changes the image bytes in place and may also shorten them.
  std::function<void(std::string&, const Layout&)> damage;
  bool mounts;
  std::uint16_t readError;  // reading FILE.BIN whole
  std::uint16_t deepError;  // resolving SUB\DEEP
  const char* message;      // part of the mount's message
};
// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// In a directory entry, offset 26 is the first cluster, 20 its high word and 28 the size; offsets
// below 40 without a Layout base are boot sector fields. Whether a bad chain matters depends on
// how far the read goes: FILE.BIN's 1500 bytes fill three clusters, so a loop from the second back
// to the first breaks the read, while a loop from the third is met only after the last byte and
// the read succeeds.
const DamageCase kCases[] = {
    {"ChainLoops", [](std::string& i, const Layout& l) { set12(i, l, l.file[1], l.file[0]); }, true, kDosErrReadFault,
     0, ""},
    {"ChainLoopsAfterTheData", [](std::string& i, const Layout& l) { set12(i, l, l.file[2], l.file[0]); }, true, 0, 0,
     ""},
    {"ChainLeavesTheDisk", [](std::string& i, const Layout& l) { set12(i, l, l.file[1], 0xFF0); }, true,
     kDosErrReadFault, 0, ""},
    {"ChainReachesFreeCluster", [](std::string& i, const Layout& l) { set12(i, l, l.file[1], 0); }, true,
     kDosErrReadFault, 0, ""},
    {"ChainIntoClusterOne", [](std::string& i, const Layout& l) { set12(i, l, l.file[0], 1); }, true, kDosErrReadFault,
     0, ""},
    {"EntryClusterOutOfRange", [](std::string& i, const Layout& l) { put16(i, l.fileEntry + 26, 4000); }, true,
     kDosErrReadFault, 0, ""},
    {"EntryClusterOne", [](std::string& i, const Layout& l) { put16(i, l.fileEntry + 26, 1); }, true, kDosErrReadFault,
     0, ""},
    {"EntryClusterZeroWithSize", [](std::string& i, const Layout& l) { put16(i, l.fileEntry + 26, 0); }, true,
     kDosErrReadFault, 0, ""},
    // FAT12 and FAT16 keep other things in the high word of the cluster.
    {"HighClusterWordOnFat12", [](std::string& i, const Layout& l) { put16(i, l.fileEntry + 20, 0x1234); }, true, 0, 0,
     ""},
    {"SizeBeyondChain", [](std::string& i, const Layout& l) { put32(i, l.fileEntry + 28, 100000); }, true,
     kDosErrReadFault, 0, ""},
    {"DirectoryContainsItself", [](std::string& i, const Layout& l) { put16(i, l.deepEntry + 26, l.sub); }, true, 0,
     kDosErrPathNotFound, ""},
    {"DirectoryIsTheRoot", [](std::string& i, const Layout& l) { put16(i, l.deepEntry + 26, 0); }, true, 0,
     kDosErrPathNotFound, ""},
    {"DirectoryChainLoops", [](std::string& i, const Layout& l) { set12(i, l, l.sub, l.sub); }, true, 0, 0, ""},
    {"DirectoryInClusterOne", [](std::string& i, const Layout& l) { put16(i, l.deepEntry + 26, 1); }, true, 0,
     kDosErrPathNotFound, ""},
    {"DataCutOff", [](std::string& i, const Layout& l) { i.resize(l.data + l.cluster); }, true, kDosErrReadFault, 0,
     ""},
    {"CutInTheFat", [](std::string& i, const Layout&) { i.resize(2048); }, false, 0, 0, "cut short"},
    {"CutInTheBootSector", [](std::string& i, const Layout&) { i.resize(100); }, false, 0, 0, "too small"},
    {"ZeroSectorsPerCluster", [](std::string& i, const Layout&) { i[13] = 0; }, false, 0, 0, "damaged"},
    {"ThreeSectorsPerCluster", [](std::string& i, const Layout&) { i[13] = 3; }, false, 0, 0, "damaged"},
    {"ZeroReservedSectors", [](std::string& i, const Layout&) { put16(i, 14, 0); }, false, 0, 0, "damaged"},
    {"ZeroFats", [](std::string& i, const Layout&) { i[16] = 0; }, false, 0, 0, "damaged"},
    {"ZeroRootEntries", [](std::string& i, const Layout&) { put16(i, 17, 0); }, false, 0, 0, "damaged"},
    // Geometry that other tools read differently: a root of part of a
    // sector (its data area lies a sector elsewhere for mtools), and the
    // FAT32 form of the block on a FAT12 cluster count.
    {"RootEntriesNotWholeSectors", [](std::string& i, const Layout&) { put16(i, 17, 220); }, false, 0, 0,
     "220 root directory entries"},
    {"Fat32FormOnFat12",
     [](std::string& i, const Layout&) {
       // Copies the FAT size into the 32-bit field before the 16-bit one is cleared. The cast
       // keeps a byte of 0x80 or more from being sign-extended.
       put32(i, 36, static_cast<std::uint8_t>(i[22]));
       put16(i, 22, 0);
     },
     false, 0, 0, "damaged"},
    {"ZeroTotalSectors",
     [](std::string& i, const Layout&) {
       // A zero 16-bit count refers to the 32-bit one at offset 32, so both must be zero to leave
       // the volume without a size.
       put16(i, 19, 0);
       put32(i, 32, 0);
     },
     false, 0, 0, "damaged"},
    {"HugeTotalSectors",
     [](std::string& i, const Layout&) {
       // Cleared so that the 32-bit count below is the one that applies.
       put16(i, 19, 0);
       put32(i, 32, 0xFFFFFFFF);
     },
     false, 0, 0, "damaged"},
    {"ZeroSectorsPerFat",
     [](std::string& i, const Layout&) {
       // Both the 16-bit and the 32-bit FAT size are cleared, so neither form of the block gives
       // one.
       put16(i, 22, 0);
       put32(i, 36, 0);
     },
     false, 0, 0, "damaged"},
    {"HugeFat", [](std::string& i, const Layout&) { put16(i, 22, 0xFFFF); }, false, 0, 0, ""},
    {"SectorsOf1024Bytes", [](std::string& i, const Layout&) { put16(i, 11, 1024); }, false, 0, 0, "512-byte sectors"},
    // Without a parameter block the media byte, in the sector after the
    // first, gives the geometry: an image cut inside that byte's FAT.
    {"NoParameterBlockCutAfterTheFirstSector",
     [](std::string& i, const Layout&) {
       std::fill(i.begin(), i.begin() + 512, '\0');
       // Leaves just two bytes of the second sector, the media byte and the one after it.
       i.resize(514);
     },
     false, 0, 0, "no FAT file system"},
    {"NoFileSystem", [](std::string& i, const Layout&) { std::fill(i.begin(), i.begin() + 1024, '\0'); }, false, 0, 0,
     "no FAT file system"},
};

class FatDamagedTest : public ::testing::TestWithParam<DamageCase> {};

// Builds a sound floppy, notes where its pieces lie, damages the bytes and mounts the result
// through the watched I/O. Reads are checked against the case's expected errors; the writes after
// them only have to end and stay inside the image.
TEST_P(FatDamagedTest, GivesDosErrorsAndStaysInsideTheImage) {
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  ASSERT_TRUE(fatMakeImage(image, 12, 1440));
  ASSERT_EQ(fatRun("mmd -i " + fatQuote(image) + " ::/SUB ::/SUB/DEEP"), 0);
  // With 512-byte clusters, 1500 bytes take three, which gives the cases a first, a middle and a
  // last cluster to damage.
  const std::string content = fatPattern(1500, 1);
  ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(scratch.write("c", content)) + " ::/FILE.BIN"), 0);
  Layout l;
  {
    // This mount sits in its own scope, so it is gone before the image is rewritten below.
    FatMounted m(image, false);
    ASSERT_TRUE(m.ok());
    l.fat0 = m.vol.reservedSectors * 512;
    l.fat1 = l.fat0 + m.vol.sectorsPerFat * 512;
    l.root = m.vol.rootOffset;
    l.data = m.vol.dataOffset;
    l.cluster = m.vol.clusterBytes;
    FatDirEntry e;
    ASSERT_EQ(fatLookup(m.vol, fatSplitPath("FILE.BIN"), e), 0);
    l.fileEntry = e.offset;
    std::vector<std::uint32_t> chain;
    ASSERT_EQ(fatFollowChain(m.vol, e.cluster, chain), 0);
    // Also guards the copy below, since l.file has room for exactly three.
    ASSERT_EQ(chain.size(), 3u);
    std::copy(chain.begin(), chain.end(), l.file);
    ASSERT_EQ(fatLookup(m.vol, fatSplitPath("SUB"), e), 0);
    l.sub = e.cluster;
    ASSERT_EQ(fatLookup(m.vol, fatSplitPath("SUB\\DEEP"), e), 0);
    l.deep = e.cluster;
    l.deepEntry = e.offset;
  }
  std::string bytes = fatReadHostFile(image);
  GetParam().damage(bytes, l);
  scratch.write("floppy.img", bytes);
  // Set after the damage and before the mount, so that the limit is the size of the cut image and
  // the mount's own reads are watched too.
  fatImageWatch() = FatImageWatch{bytes.size(), false};

  FatMounted m(image, true, 0, fatWatchedIo());
  ASSERT_EQ(m.ok(), GetParam().mounts) << m.error;
  // A refused mount leaves no volume to work on, so the case ends here, once the message and the
  // watch are checked.
  if (!m.ok()) {
    EXPECT_NE(m.error.find(GetParam().message), std::string::npos) << m.error;
    EXPECT_FALSE(fatImageWatch().outside);
    return;
  }
  std::string got;
  // The reads come before any write, because the writes below change the chains and delete
  // FILE.BIN.
  EXPECT_EQ(fatReadWhole(m.vol, "FILE.BIN", got), GetParam().readError);
  std::uint32_t dir = 0;
  EXPECT_EQ(fatResolveDirectory(m.vol, {"SUB", "DEEP"}, dir), GetParam().deepError);
  const std::vector<FatDirEntry>* entries = nullptr;
  // SUB itself must list without error in every case that mounts, even where its chain points back
  // to itself.
  EXPECT_EQ(fatListDirectory(m.vol, l.sub, &entries), 0);
  // Writes on the damaged volume end too, whatever they answer.
  FatFile f;
  // Some cases may refuse the open; the append is then skipped and the other writes still run.
  if (fatOpenFile(m.vol, fatSplitPath("FILE.BIN"), kDosOpenReadWrite, f) == 0) {
    std::uint32_t pos = 0;
    fatSeekFile(f, kDosSeekEnd, 0, pos);
    fatWriteFile(m.vol, f, "more", 4);
    fatCloseFile(m.vol, f);
  }
  fatWriteWhole(m.vol, "SUB\\DEEP\\NEW.TXT", fatPattern(2000, 2));
  fatWriteWhole(m.vol, "SUB\\NEW.TXT", fatPattern(2000, 3));
  fatDeleteFile(m.vol, fatSplitPath("FILE.BIN"));
  // Written after the delete, so clusters are allocated from a table that has been both damaged
  // and changed; 9000 bytes need 18 of them.
  fatWriteWhole(m.vol, "AFTER.TXT", fatPattern(9000, 4));
  EXPECT_FALSE(fatImageWatch().outside);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, FatDamagedTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
