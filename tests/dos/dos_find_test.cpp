#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "dos_backends.h"
#include "dos_listing.h"
#include "dos_test_prefix.h"
#include "dos_test_util.h"

using ::testing::ElementsAre;

namespace {

// APP ends up with six files, one of them hidden, and the directory SUB. The counts in the tests
// rest on this set, so an added file changes them.
class DosFind : public DosBackendTest {
 protected:
  void SetUp() override {
    DosBackendTest::SetUp();
    // An ASSERT that fails in the base SetUp only returns from that function, so without this
    // check the files would be written into a prefix that is not ready.
    if (HasFatalFailure()) return;
    writeFile("APP/PROG.EXE", "MZ");
    writeFile("APP/TOOL.COM", "x");
    writeFile("APP/README", "readme");
    writeFile("APP/A.EXE", "a");
    writeFile("APP/AB.EXE", "ab");
    writeFile("APP/.hidden", "h");
    // An image has no host name to hide it: mtools stored it as HIDDEN~1,
    // hidden by its attribute.
    if (imageDrive()) {
      ASSERT_TRUE(dosSetAttributes("C:\\APP\\HIDDEN~1", kDosAttrHidden | kDosAttrArchive));
    }
    makeDir("APP/SUB");
  }
};

TEST_P(DosFind, WildcardPatternsMatchAsDos) {
  // ElementsAre also checks the order: the names come back sorted, although PROG.EXE was written
  // before A.EXE and AB.EXE.
  EXPECT_THAT(findNames("C:\\APP\\*.EXE", 0), ElementsAre("A.EXE", "AB.EXE", "PROG.EXE"));
  EXPECT_THAT(findNames("C:\\APP\\?.EXE", 0), ElementsAre("A.EXE"));
  // A '?' at the end of the base name also matches no character at all, so A.EXE fits "A?" as well
  // as AB.EXE. It never stands for two, which is why "?.EXE" above leaves AB.EXE out.
  EXPECT_THAT(findNames("C:\\APP\\A?.EXE", 0), ElementsAre("A.EXE", "AB.EXE"));
  EXPECT_THAT(findNames("C:\\APP\\*", 0), ElementsAre("README"));  // no extension only
  // "*.*" takes in README, which has no extension. With mask 0 the hidden file and SUB stay out.
  EXPECT_THAT(findNames("C:\\APP\\*.*", 0), ElementsAre("A.EXE", "AB.EXE", "PROG.EXE", "README", "TOOL.COM"));
  EXPECT_THAT(findNames("c:\\app\\prog.exe", 0), ElementsAre("PROG.EXE"));
  EXPECT_THAT(findNames("C:\\APP\\*.C*", 0), ElementsAre("TOOL.COM"));
}

TEST_P(DosFind, AttributeMasks) {
  // 0xE7: every file, hidden ones too, but no directories.
  const auto files = findNames("C:\\APP\\*.*", 0xE7);
  // Five plain files and the hidden one.
  EXPECT_EQ(files.size(), 6u);
  EXPECT_EQ(std::count(files.begin(), files.end(), "SUB"), 0);
  // 0xFF: directories as well, with "." and ".." first.
  const auto all = findAll("C:\\APP\\*.*", 0xFF);
  // The six files, SUB and the two dot entries make nine. The mask has the volume bit set too, yet
  // no label is added. This is an ASSERT because the lines below index into the result.
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[0].name, ".");
  EXPECT_EQ(all[1].name, "..");
  EXPECT_EQ(all[0].attributes, kDosAttrDirectory);
  const auto sub = std::find_if(all.begin(), all.end(), [](const FoundEntry& e) { return e.name == "SUB"; });
  ASSERT_NE(sub, all.end());
  EXPECT_EQ(sub->attributes, kDosAttrDirectory);
  EXPECT_EQ(sub->size, 0u);
  // The volume label alone finds nothing: the host has none.
  EXPECT_TRUE(findNames("C:\\APP\\*.*", kDosAttrVolume).empty());
}

TEST_P(DosFind, RootHasNoDotEntries) {
  const auto names = findNames("C:\\*.*", 0xFF);
  EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0);
  // Shows that the search found something; on an empty result the two zero counts above would pass
  // as well.
  EXPECT_NE(std::count(names.begin(), names.end(), "APP"), 0);
}

TEST_P(DosFind, RecordFields) {
  const auto found = findAll("C:\\APP\\AB.EXE", 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 2u);
  EXPECT_EQ(found[0].attributes, kDosAttrArchive);
  const auto hidden = findAll("C:\\APP\\*.*", kDosAttrHidden);
  const auto it = std::find_if(hidden.begin(), hidden.end(),
                               [](const FoundEntry& e) { return (e.attributes & kDosAttrHidden) != 0; });
  ASSERT_NE(it, hidden.end());
  // ".hidden" is aliased: HID~xxxx on a host drive, HIDDEN~1 by mtools.
  EXPECT_EQ(it->name.find('~'), imageDrive() ? 6u : 3u);
}

TEST_P(DosFind, Errors) {
  std::uint8_t record[kDosFindRecordSize] = {};
  dosSetDta(record);
  // Each failure has its own code: a missing directory, a wildcard without a match, a plain name
  // without a match, and an unknown drive. The second and third differ only in whether the pattern
  // holds wildcards.
  EXPECT_EQ(dosFindFirst("C:\\NOWHERE\\*.*", 0).value, kDosErrPathNotFound);
  EXPECT_EQ(dosFindFirst("C:\\APP\\*.XYZ", 0).value, kDosErrNoMoreFiles);
  EXPECT_EQ(dosFindFirst("C:\\APP\\NONE.TXT", 0).value, kDosErrFileNotFound);
  EXPECT_EQ(dosFindFirst("Q:\\*.*", 0).value, kDosErrInvalidDrive);
  // Three files match, so the first call and two further ones succeed and the fourth reports the
  // end.
  EXPECT_TRUE(dosFindFirst("C:\\APP\\*.EXE", 0));
  EXPECT_TRUE(dosFindNext());
  EXPECT_TRUE(dosFindNext());
  EXPECT_EQ(dosFindNext().value, kDosErrNoMoreFiles);
  EXPECT_TRUE(dosFindFirst("C:\\", 0xFF).carry);  // a root is found by no search
  dosSetDta(nullptr);
}

// The place of a search belongs to the record the DTA points at. Switching the DTA back must
// resume that search, not the one started last.
TEST_P(DosFind, InterleavedSearchesKeepTheirPlace) {
  std::uint8_t files[kDosFindRecordSize] = {};
  std::uint8_t dirs[kDosFindRecordSize] = {};
  // A second match for SUB*, so that the directory search has something left to continue with.
  makeDir("APP/SUB2");
  dosSetDta(files);
  ASSERT_TRUE(dosFindFirst("C:\\APP\\*.EXE", 0));
  dosSetDta(dirs);
  ASSERT_TRUE(dosFindFirst("C:\\APP\\SUB*", kDosAttrDirectory));
  dosSetDta(files);
  ASSERT_TRUE(dosFindNext());
  EXPECT_STREQ(reinterpret_cast<char*>(files + kDosFindName), "AB.EXE");
  dosSetDta(dirs);
  ASSERT_TRUE(dosFindNext());
  EXPECT_STREQ(reinterpret_cast<char*>(dirs + kDosFindName), "SUB2");
  dosSetDta(nullptr);
}

TEST_P(DosFind, OnlyReadableFilesAndRealDirectoriesAreListed) {
  ZEK_NEEDS_HOST_FILES();
  const std::string app = prefix.hostPath("APP");
  symlink((app + "/PROG.EXE").c_str(), (app + "/LINK.EXE").c_str());
  symlink((app + "/SUB").c_str(), (app + "/LINKDIR").c_str());
  symlink((app + "/MISSING").c_str(), (app + "/DANGLING").c_str());
  symlink("/proc/self/status", (app + "/PROC.TXT").c_str());  // a file of a pseudo file system
  mkfifo((app + "/FIFO").c_str(), 0644);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = app + "/SOCK";
  // The path is copied with its terminating zero, so it must be strictly shorter than the fixed
  // array.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Binding is what creates the socket entry in the host directory.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const auto names = findNames("C:\\APP\\*.*", 0xFF);
  EXPECT_NE(std::count(names.begin(), names.end(), "LINK.EXE"), 0);  // a link to a file is that file
  // These names are all valid DOS names already, so if they were listed they would appear
  // unaliased and be counted here.
  for (const char* absent : {"LINKDIR", "DANGLING", "FIFO", "SOCK", "PROC.TXT"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), absent), 0) << absent;
  }
  const auto link = findAll("C:\\APP\\LINK.EXE", 0);
  ASSERT_EQ(link.size(), 1u);
  // The two bytes of PROG.EXE: the size is that of the target, not of the link.
  EXPECT_EQ(link[0].size, 2u);
  EXPECT_EQ(dosOpen("C:\\APP\\FIFO", kDosOpenRead).value, kDosErrFileNotFound);
  // A create never takes over an entry the directory does not list.
  EXPECT_EQ(dosCreate("C:\\APP\\FIFO", 0).value, kDosErrAccessDenied);
  EXPECT_EQ(dosCreate("C:\\APP\\DANGLING", 0).value, kDosErrAccessDenied);
  // On the host, creating through a dangling link would make its target. That MISSING still does
  // not exist proves the refused create had no such effect.
  EXPECT_FALSE(std::filesystem::exists(app + "/MISSING"));
  struct stat st {};
  // lstat looks at the entry itself, so this shows the refused create left the FIFO in place.
  ASSERT_EQ(lstat((app + "/FIFO").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(dosChangeDirectory("C:\\APP\\LINKDIR").value, kDosErrPathNotFound);
  close(sock);
}

TEST_P(DosFind, PseudoFileSystemsAreNotListed) {
  prefix.addDrive('R', "/");
  const auto names = findNames("R:\\*.*", 0xFF);
  // Proves the root of the host was listed, so the missing names below were left out and not
  // merely never read.
  EXPECT_NE(std::count(names.begin(), names.end(), "TMP"), 0);
  for (const char* absent : {"PROC", "SYS", "DEV"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), absent), 0) << absent;
  }
  EXPECT_EQ(dosChangeDirectory("R:\\PROC").value, kDosErrPathNotFound);
}

// Changes the host directory directly between searches, so an earlier search may already have left
// a listing that is now out of date. Both tests below run the same steps, with and without
// watching, and must see the same results.
void expectHostChangesSeen(DosTestPrefix& prefix) {
  EXPECT_TRUE(findNames("C:\\APP\\NEW.TXT", 0).empty());
  prefix.writeFile("APP/NEW.TXT", "1");
  EXPECT_THAT(findNames("C:\\APP\\NEW.TXT", 0), ElementsAre("NEW.TXT"));
  std::filesystem::remove(prefix.hostPath("APP/NEW.TXT"));
  EXPECT_TRUE(findNames("C:\\APP\\NEW.TXT", 0).empty());
  // A size change needs no new listing, yet shows.
  prefix.writeFile("APP/README", "longer readme");
  // "longer readme" has 13 characters; the old content had 6.
  EXPECT_EQ(findAll("C:\\APP\\README", 0).at(0).size, 13u);
  // A rename on the host, and a directory made in place of a file.
  std::filesystem::rename(prefix.hostPath("APP/A.EXE"), prefix.hostPath("APP/Z.EXE"));
  EXPECT_EQ(findNames("C:\\APP\\?.EXE", 0), std::vector<std::string>{"Z.EXE"});
  std::filesystem::remove(prefix.hostPath("APP/Z.EXE"));
  // The name stays the same and only the kind of entry changes, so comparing names alone would not
  // notice it.
  prefix.makeDir("APP/Z.EXE");
  EXPECT_EQ(findAll("C:\\APP\\Z.EXE", 0xFF).at(0).attributes, kDosAttrDirectory);
}

TEST_P(DosFind, SeesHostChangesAtOnce) {
  ZEK_NEEDS_HOST_FILES();
  expectHostChangesSeen(prefix);
}

TEST_P(DosFind, SeesHostChangesWithoutWatches) {
  ZEK_NEEDS_HOST_FILES();
  // The setting outlasts this test, so it is turned on again at the end. The helper uses EXPECT,
  // so a mismatch does not skip that step.
  dosListingSetWatching(false);
  expectHostChangesSeen(prefix);
  dosListingSetWatching(true);
}

TEST_P(DosFind, LookupsReadADirectoryOnceUntilItChanges) {
  ZEK_NEEDS_HOST_FILES();  // counts the reads of host directories
  for (int i = 0; i < 300; ++i) writeFile("MANY/F" + std::to_string(i) + ".DAT", "x");
  ASSERT_EQ(findNames("C:\\MANY\\F0.DAT", 0).size(), 1u);
  // Taken after the first lookup, which has already read MANY. The 300 searches and the file open
  // that follow must add nothing to it.
  const std::size_t reads = dosListingReads();
  std::uint8_t record[kDosFindRecordSize];
  dosSetDta(record);
  for (int i = 0; i < 300; ++i) {
    EXPECT_TRUE(dosFindFirst(("C:\\MANY\\F" + std::to_string(i) + ".DAT").c_str(), 0xFF));
  }
  std::string content;
  EXPECT_TRUE(dosReadWhole("C:\\MANY\\F7.DAT", content));
  EXPECT_EQ(dosListingReads(), reads);
  writeFile("MANY/NEW.DAT", "x");  // a change on the host: one new read
  EXPECT_TRUE(dosFindFirst("C:\\MANY\\NEW.DAT", 0));
  EXPECT_TRUE(dosFindFirst("C:\\MANY\\F1.DAT", 0));
  // Two lookups follow the change but only the first reads the directory; the second uses the
  // renewed listing.
  EXPECT_EQ(dosListingReads(), reads + 1);
  dosSetDta(nullptr);
}

// A run passes over its tree more than once (the counting pass, the walk):
// a drive of several thousand directories is read once, not once per pass.
TEST_P(DosFind, ATreeOfThousandsOfDirectoriesIsReadOnceOverTwoPasses) {
  ZEK_NEEDS_HOST_FILES();                 // counts the reads of host directories
  constexpr int kTops = 50, kEach = 100;  // 5,050 directories with the tops
  for (int t = 0; t < kTops; ++t)
    for (int d = 0; d < kEach; ++d) makeDir("T" + std::to_string(t) + "/S" + std::to_string(d));
  std::uint8_t record[kDosFindRecordSize];
  dosSetDta(record);
  const auto pass = [&] {
    for (int t = 0; t < kTops; ++t)
      for (int d = 0; d < kEach; ++d) {
        const std::string dir = "C:\\T" + std::to_string(t) + "\\S" + std::to_string(d) + "\\*.*";
        EXPECT_TRUE(dosFindFirst(dir.c_str(), kDosAttrDirectory)) << dir;
      }
  };
  pass();
  const std::size_t reads = dosListingReads();
  pass();
  EXPECT_EQ(dosListingReads(), reads);
  dosSetDta(nullptr);
}

TEST_P(DosFind, EntriesBeyondThePathLimitsAreNotListed) {
  // Six names of 8 characters and five separators make 53, or 56 with "C:\" in front. Another
  // separator and ABCDEFG.X bring it to 66.
  const std::string six = "DIRNAME1/DIRNAME2/DIRNAME3/DIRNAME4/DIRNAME5/DIRNAME6";
  makeDir(six + "/ABCDEFG.X/TOODEEP");  // 66 characters, then 74
  makeDir(six + "/ABCDEFGH.X");         // 67 characters
  writeFile(six + "/ABCDEFG.X/FILE.TXT", "f");
  writeFile(six + "/ABCDEFG.X/LONGNAME.TXT", "f");  // 79 characters
  const std::string sixDos = "C:\\DIRNAME1\\DIRNAME2\\DIRNAME3\\DIRNAME4\\DIRNAME5\\DIRNAME6";
  const std::string deepest = sixDos + "\\ABCDEFG.X";
  ASSERT_EQ(deepest.size(), kDosMaxDirectoryPath);

  // ABCDEFGH.X exists on the host but is one character over the limit, so it is missing here.
  EXPECT_THAT(findNames((sixDos + "\\*.*").c_str(), kDosAttrDirectory), ElementsAre(".", "..", "ABCDEFG.X"));
  ASSERT_TRUE(dosChangeDirectory(deepest.c_str()));
  // The search is relative to the current directory. TOODEEP is left out even with every attribute
  // bit set, while the file whose full path has 79 characters is still listed.
  EXPECT_THAT(findNames("*.*", 0xFF), ElementsAre(".", "..", "FILE.TXT", "LONGNAME.TXT"));
  EXPECT_EQ(dosChangeDirectory("TOODEEP").value, kDosErrPathNotFound);
  EXPECT_EQ(dosChangeDirectory((sixDos + "\\ABCDEFGH.X").c_str()).value, kDosErrPathNotFound);
  // 80 characters, one more than the longest file path listed above.
  const std::string tooLong = deepest + "\\TOODEEP\\X.TXT";
  EXPECT_TRUE(dosCreate(tooLong.c_str(), 0).carry);
  EXPECT_TRUE(dosOpen(tooLong.c_str(), kDosOpenRead).carry);
  char buffer[64];
  // The result has neither drive nor leading backslash: 63 characters and the zero just fill the
  // buffer. It also shows that the failed directory changes above did not move the current
  // directory.
  ASSERT_TRUE(dosGetCurrentDirectory(3, buffer));
  EXPECT_EQ(std::string("C:\\") + buffer, deepest);
}

// A TEST_P body runs only once its suite is instantiated, so the tests above depend on this line.
ZEK_DOS_BACKEND_TESTS(DosFind);

}  // namespace
