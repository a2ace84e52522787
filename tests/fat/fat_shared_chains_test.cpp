// Cross-linked files: the chain of a control file (or of a directory) runs
// into the clusters of a user file. Every write that would free, cut,
// extend or overwrite the shared clusters is refused with error 19, the
// user file keeps its bytes (as mtools reads them) through later writes
// that reuse free clusters, and writes elsewhere go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "dos.h"
#include "fat_directory.h"
#include "fat_oracle.h"
#include "fat_table.h"
#include "fat_test_image.h"

namespace {

const std::string kControl = fatPattern(9000, 1);
const std::string kUser = fatPattern(3000, 2);

struct Places {
  std::size_t fat0 = 0, fat1 = 0;
  std::size_t controlEntry = 0, subEntry = 0;
  std::vector<std::uint32_t> control, user;
};

// Where the two FAT copies lie, and the chain of `name` (in `chain`).
void takePlaces(FatVolume& vol, Places& p, const std::string& name, std::vector<std::uint32_t>& chain,
                std::size_t* entry = nullptr) {
  p.fat0 = vol.reservedSectors * 512;
  p.fat1 = p.fat0 + vol.sectorsPerFat * 512;
  FatDirEntry e;
  ASSERT_EQ(fatLookup(vol, fatSplitPath(name), e), 0);
  if (entry != nullptr) *entry = e.offset;
  ASSERT_EQ(fatFollowChain(vol, e.cluster, chain), 0);
}

void set12(std::string& img, const Places& p, std::uint32_t n, std::uint32_t v) {
  for (std::size_t fat : {p.fat0, p.fat1}) {
    auto* b = reinterpret_cast<std::uint8_t*>(img.data()) + fat + n + n / 2;
    if (n & 1) {
      b[0] = static_cast<std::uint8_t>((b[0] & 0x0F) | ((v << 4) & 0xF0));
      b[1] = static_cast<std::uint8_t>(v >> 4);
    } else {
      b[0] = static_cast<std::uint8_t>(v);
      b[1] = static_cast<std::uint8_t>((b[1] & 0xF0) | ((v >> 8) & 0x0F));
    }
  }
}
void put16(std::string& img, std::size_t at, std::uint32_t v) {
  img[at] = static_cast<char>(v);
  img[at + 1] = static_cast<char>(v >> 8);
}

struct Link {
  const char* name;
  std::function<void(std::string&, const Places&)> damage;
};
// The control file's third cluster leads into the user file's second; the
// control file begins at the user file's first cluster; the directory SUB
// begins there.
const Link kLinks[] = {
    {"TailShared", [](std::string& i, const Places& p) { set12(i, p, p.control[2], p.user[1]); }},
    {"WholeChainShared", [](std::string& i, const Places& p) { put16(i, p.controlEntry + 26, p.user[0]); }},
    {"DirectoryShared", [](std::string& i, const Places& p) { put16(i, p.subEntry + 26, p.user[0]); }},
};

struct Write {
  const char* name;
  std::uint16_t (*run)(FatVolume& vol);
  bool onDirectoryLink;  // refused when SUB is the shared chain
  bool onFileLink;       // refused when DEFAULT.ZEK is
};
std::uint16_t update(FatVolume& vol) {
  if (std::uint16_t err = fatWriteWhole(vol, "ZEK.TMP", fatPattern(12000, 3))) return err;
  return fatReplaceFile(vol, fatSplitPath("ZEK.TMP"), fatSplitPath("DEFAULT.ZEK"));
}
std::uint16_t deleteControl(FatVolume& vol) { return fatDeleteFile(vol, fatSplitPath("DEFAULT.ZEK")); }
std::uint16_t emptyControl(FatVolume& vol) { return fatWriteWhole(vol, "DEFAULT.ZEK", "new"); }
std::uint16_t appendToControl(FatVolume& vol) {
  FatFile f;
  if (std::uint16_t err = fatOpenFile(vol, fatSplitPath("DEFAULT.ZEK"), kDosOpenReadWrite, f)) return err;
  std::uint32_t at = 0;
  fatSeekFile(f, kDosSeekSet, 100, at);
  const std::string bytes = fatPattern(20000, 4);
  const std::uint16_t err = fatWriteFile(vol, f, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  const std::uint16_t closed = fatCloseFile(vol, f);
  return err != 0 ? err : closed;
}
std::uint16_t deleteUser(FatVolume& vol) { return fatDeleteFile(vol, fatSplitPath("USER.TXT")); }
std::uint16_t createInSub(FatVolume& vol) { return fatWriteWhole(vol, "SUB\\NEW.TXT", "new"); }
std::uint16_t moveIntoSub(FatVolume& vol) {
  return fatRenameFile(vol, fatSplitPath("OTHER.TXT"), fatSplitPath("SUB\\OTHER.TXT"));
}
const Write kWrites[] = {
    {"Update", update, false, true},
    {"DeleteControl", deleteControl, false, true},
    {"EmptyControl", emptyControl, false, true},
    {"WriteIntoControl", appendToControl, false, true},
    {"DeleteUser", deleteUser, true, true},
    {"CreateInSharedDirectory", createInSub, true, false},
    {"MoveIntoSharedDirectory", moveIntoSub, true, false},
};

struct Case {
  Link link;
  Write write;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.link.name << c.write.name; }

class FatSharedChainsTest : public ::testing::TestWithParam<Case> {};

TEST_P(FatSharedChainsTest, WritesIntoTheSharedClustersAreRefused) {
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  ASSERT_TRUE(fatMakeImage(image, 12, 1440));
  ASSERT_EQ(fatRun("mmd -i " + fatQuote(image) + " ::/SUB"), 0);
  for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
           {"DEFAULT.ZEK", kControl}, {"USER.TXT", kUser}, {"OTHER.TXT", "other"}})
    ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(scratch.write("c", content)) + " ::/" + name), 0);
  Places p;
  {
    FatMounted m(image, false);
    ASSERT_TRUE(m.ok()) << m.error;
    takePlaces(m.vol, p, "DEFAULT.ZEK", p.control, &p.controlEntry);
    takePlaces(m.vol, p, "USER.TXT", p.user);
    FatDirEntry e;
    ASSERT_EQ(fatLookup(m.vol, fatSplitPath("SUB"), e), 0);
    p.subEntry = e.offset;
  }
  std::string bytes = fatReadHostFile(image);
  GetParam().link.damage(bytes, p);
  scratch.write("floppy.img", bytes);

  const bool directoryLink = std::string(GetParam().link.name) == "DirectoryShared";
  const bool refused = directoryLink ? GetParam().write.onDirectoryLink : GetParam().write.onFileLink;
  {
    FatMounted m(image);
    ASSERT_TRUE(m.ok()) << m.error;
    const std::uint16_t result = GetParam().write.run(m.vol);
    if (refused) {
      EXPECT_EQ(result, kDosErrWriteProtect);
    } else {
      EXPECT_EQ(result, 0);
    }
    // Writes elsewhere go on, and take no cluster of the user file.
    EXPECT_EQ(fatWriteWhole(m.vol, "FILLER.BIN", fatPattern(600000, 5)), 0);
  }
  std::string user;
  ASSERT_TRUE(fatOracleContent(image, "::/USER.TXT", user));
  EXPECT_TRUE(user == kUser) << "USER.TXT lost its bytes";
  std::string filler;
  ASSERT_TRUE(fatOracleContent(image, "::/FILLER.BIN", filler));
  EXPECT_TRUE(filler == fatPattern(600000, 5));
}

std::vector<Case> allCases() {
  std::vector<Case> out;
  for (const Link& l : kLinks)
    for (const Write& w : kWrites) out.push_back({l, w});
  return out;
}
INSTANTIATE_TEST_SUITE_P(Cases, FatSharedChainsTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.link.name) + info.param.write.name;
                         });

// A chain that runs on into a cluster the FAT marks free: a new file does
// not get that cluster, which would make the two files share it.
TEST(FatSharedChains, AFreeClusterThatAChainReachesIsNotGivenOut) {
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  ASSERT_TRUE(fatMakeImage(image, 12, 1440));
  ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(scratch.write("c", kUser)) + " ::/USER.TXT"), 0);
  Places p;
  std::uint32_t free = 0;
  {
    FatMounted m(image, false);
    ASSERT_TRUE(m.ok()) << m.error;
    takePlaces(m.vol, p, "USER.TXT", p.user);
    free = p.user.back() + 1;  // the next cluster a new file would get
    ASSERT_EQ(fatGetEntry(m.vol, free), 0u);
  }
  std::string bytes = fatReadHostFile(image);
  set12(bytes, p, p.user.back(), free);
  scratch.write("floppy.img", bytes);
  FatMounted m(image);
  ASSERT_TRUE(m.ok()) << m.error;
  ASSERT_EQ(fatWriteWhole(m.vol, "NEW.TXT", fatPattern(5000, 6)), 0);
  FatDirEntry e;
  ASSERT_EQ(fatLookup(m.vol, fatSplitPath("NEW.TXT"), e), 0);
  std::vector<std::uint32_t> chain;
  ASSERT_EQ(fatFollowChain(m.vol, e.cluster, chain), 0);
  EXPECT_EQ(std::count(chain.begin(), chain.end(), free), 0);
  EXPECT_EQ(fatGetEntry(m.vol, free), 0u);
}

// A file's chain that runs on into the cluster of a directory: an entry of
// that directory is not written (its bytes are the file's too), not even
// its attribute byte, while the same write elsewhere goes through.
TEST(FatSharedChains, AnEntryInASharedDirectoryClusterIsNotWritten) {
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  ASSERT_TRUE(fatMakeImage(image, 12, 1440));
  ASSERT_EQ(fatRun("mmd -i " + fatQuote(image) + " ::/SUB"), 0);
  for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
           {"USER.TXT", kUser}, {"SUB/SEEN.TXT", "seen"}, {"ROOT.TXT", "root"}})
    ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(scratch.write("c", content)) + " ::/" + name), 0);
  Places p;
  std::vector<std::uint32_t> sub;
  {
    FatMounted m(image, false);
    ASSERT_TRUE(m.ok()) << m.error;
    takePlaces(m.vol, p, "USER.TXT", p.user);
    takePlaces(m.vol, p, "SUB", sub);
  }
  std::string bytes = fatReadHostFile(image);
  set12(bytes, p, p.user.back(), sub.front());
  scratch.write("floppy.img", bytes);
  FatMounted m(image);
  ASSERT_TRUE(m.ok()) << m.error;
  EXPECT_EQ(fatSetAttributes(m.vol, fatSplitPath("SUB\\SEEN.TXT"), kDosAttrHidden | kDosAttrArchive),
            kDosErrWriteProtect);
  EXPECT_EQ(fatSetAttributes(m.vol, fatSplitPath("ROOT.TXT"), kDosAttrHidden | kDosAttrArchive), 0);
  FatDirEntry seen;
  ASSERT_EQ(fatLookup(m.vol, fatSplitPath("SUB\\SEEN.TXT"), seen), 0);
  EXPECT_EQ(seen.attributes, kDosAttrArchive);
}

// The scan runs once per mount: a write after the first reads no directory
// again, and another program's change of the image brings a new scan.
TEST(FatSharedChains, TheScanRunsOncePerChangeOfTheImage) {
  FatScratch scratch;
  const std::string image = scratch.path("floppy.img");
  ASSERT_TRUE(fatMakeImage(image, 12, 1440));
  ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(scratch.write("c", kUser)) + " ::/USER.TXT"), 0);
  FatMounted m(image);
  ASSERT_TRUE(m.ok()) << m.error;
  EXPECT_FALSE(m.vol.chainsScanned);
  std::string content;
  ASSERT_EQ(fatReadWhole(m.vol, "USER.TXT", content), 0);
  EXPECT_FALSE(m.vol.chainsScanned);  // reads never scan
  ASSERT_EQ(fatWriteWhole(m.vol, "A.TXT", "a"), 0);
  ASSERT_TRUE(m.vol.chainsScanned);
  const std::vector<std::uint8_t> owners = m.vol.clusterOwners;
  ASSERT_EQ(fatWriteWhole(m.vol, "B.TXT", "b"), 0);
  EXPECT_NE(m.vol.clusterOwners, owners);  // kept up to date, not scanned anew
  ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(scratch.write("c", "x")) + " ::/C.TXT"), 0);
  bool changed = false;
  ASSERT_TRUE(fatRefreshIfChanged(m.vol, &changed));
  EXPECT_TRUE(changed);
  EXPECT_FALSE(m.vol.chainsScanned);
}

}  // namespace
