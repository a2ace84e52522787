#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>

#include "dos_attrib.h"
#include "dos_backends.h"
#include "dos_names.h"
#include "dos_test_prefix.h"
#include "dos_test_util.h"

namespace {

class DosEntries : public DosBackendTest {
 protected:
  // Runs after each test here, so a call that leaves a handle open fails the test that made it.
  void TearDown() override { EXPECT_EQ(dosOpenHandleCount(), 0u); }
  // Support depends on the file system under the drive, so the probe file is made there. It is
  // removed again before the test lists the directory.
  bool hostHasXattrs() {
    const std::string probe = writeFile("XATTR.PRB", "");
    const bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
    return ok;
  }
};

TEST_P(DosEntries, DeleteRefusesReadOnlyFilesAndDirectories) {
  ZEK_NEEDS_HOST_FILES();
  writeFile("LOCKED.TXT", "x");
  makeDir("DIR");
  ASSERT_TRUE(dosSetAttributes("C:\\LOCKED.TXT", kDosAttrReadOnly | kDosAttrArchive));
  EXPECT_EQ(dosDelete("C:\\LOCKED.TXT").value, kDosErrAccessDenied);
  EXPECT_TRUE(std::filesystem::exists(prefix.hostPath("LOCKED.TXT")));
  EXPECT_EQ(dosDelete("C:\\DIR").value, kDosErrAccessDenied);
  EXPECT_EQ(dosDelete("C:\\NONE.TXT").value, kDosErrFileNotFound);
  // A missing last name and a missing directory on the way give different codes.
  EXPECT_EQ(dosDelete("C:\\NODIR\\NONE.TXT").value, kDosErrPathNotFound);
  ASSERT_TRUE(dosSetAttributes("C:\\LOCKED.TXT", kDosAttrArchive));
  EXPECT_TRUE(dosDelete("C:\\LOCKED.TXT"));
  EXPECT_FALSE(std::filesystem::exists(prefix.hostPath("LOCKED.TXT")));
  EXPECT_TRUE(findNames("C:\\LOCKED.TXT", 0).empty());
}

TEST_P(DosEntries, RenameFailsWhenTheTargetExists) {
  writeFile("A.TXT", "a");
  writeFile("B.TXT", "b");
  makeDir("SUB");
  EXPECT_EQ(dosRename("C:\\A.TXT", "C:\\B.TXT").value, kDosErrAccessDenied);
  EXPECT_EQ(dosRename("C:\\A.TXT", "c:\\b.txt").value, kDosErrAccessDenied);
  EXPECT_EQ(dosRename("C:\\NONE.TXT", "C:\\C.TXT").value, kDosErrFileNotFound);
  EXPECT_EQ(dosRename("C:\\A.TXT", "C:\\NODIR\\C.TXT").value, kDosErrPathNotFound);
  prefix.addDrive('D');
  // A rename stays within one drive; it does not fall back to copying.
  EXPECT_EQ(dosRename("C:\\A.TXT", "D:\\A.TXT").value, kDosErrNotSameDevice);
  ASSERT_TRUE(dosRename("C:\\A.TXT", "C:\\SUB\\C.TXT"));  // a file may move to another directory
  std::string read;
  ASSERT_TRUE(dosReadWhole("C:\\SUB\\C.TXT", read));
  EXPECT_EQ(read, "a");
  EXPECT_TRUE(findNames("C:\\A.TXT", 0).empty());
  ASSERT_TRUE(dosRename("C:\\SUB", "C:\\SUB2"));
  // An attribute mask of 0 leaves directories out, so . and .. do not add to the count.
  EXPECT_EQ(findNames("C:\\SUB2\\*.*", 0).size(), 1u);
}

TEST_P(DosEntries, SyncReplaceSwapsInOneStep) {
  writeFile("CONTROL.ZEK", "old");
  ASSERT_TRUE(dosWriteWhole("C:\\ZEK.TMP", "new", true));
  ASSERT_TRUE(dosSyncReplace("C:\\ZEK.TMP", "C:\\CONTROL.ZEK"));
  std::string read;
  ASSERT_TRUE(dosReadWhole("C:\\CONTROL.ZEK", read));
  EXPECT_EQ(read, "new");
  EXPECT_TRUE(findNames("C:\\ZEK.TMP", 0).empty());
  ASSERT_TRUE(dosWriteWhole("C:\\ZEK.TMP", "newer", true));
  ASSERT_TRUE(dosSyncReplace("C:\\ZEK.TMP", "C:\\FRESH.ZEK"));  // the target need not exist
  ASSERT_TRUE(dosReadWhole("C:\\FRESH.ZEK", read));
  EXPECT_EQ(read, "newer");
  EXPECT_EQ(dosSyncReplace("C:\\ZEK.TMP", "C:\\CONTROL.ZEK").value, kDosErrFileNotFound);
}

TEST_P(DosEntries, SyncReplaceRefusesAReadOnlyTarget) {
  writeFile("CONTROL.ZEK", "old");
  writeFile("ZEK.TMP", "new");
  ASSERT_TRUE(dosSetAttributes("C:\\CONTROL.ZEK", kDosAttrReadOnly | kDosAttrArchive));
  EXPECT_EQ(dosSyncReplace("C:\\ZEK.TMP", "C:\\CONTROL.ZEK").value, kDosErrAccessDenied);
  std::string read;
  ASSERT_TRUE(dosReadWhole("C:\\CONTROL.ZEK", read));
  EXPECT_EQ(read, "old");
  EXPECT_EQ(dosGetAttributes("C:\\CONTROL.ZEK").value, kDosAttrReadOnly | kDosAttrArchive);
  ASSERT_TRUE(dosReadWhole("C:\\ZEK.TMP", read));  // the new file stays for another try
  EXPECT_EQ(read, "new");
}

TEST_P(DosEntries, AttributesWithoutStoredOnes) {
  ZEK_NEEDS_HOST_FILES();
  writeFile("PLAIN.TXT", "x");
  writeFile(".dotfile", "x");
  makeDir("DIR");
  EXPECT_EQ(dosGetAttributes("C:\\PLAIN.TXT").value, kDosAttrArchive);
  EXPECT_EQ(dosGetAttributes(("C:\\" + dosMapNames({".dotfile"})[0]).c_str()).value, kDosAttrArchive | kDosAttrHidden);
  EXPECT_EQ(dosGetAttributes("C:\\DIR").value, kDosAttrDirectory);
  // With no write bits on the host the file counts as read-only, although no attribute was stored.
  chmod(prefix.hostPath("PLAIN.TXT").c_str(), 0444);
  EXPECT_EQ(dosGetAttributes("C:\\PLAIN.TXT").value, kDosAttrArchive | kDosAttrReadOnly);
  EXPECT_EQ(dosGetAttributes("C:\\NONE").value, kDosErrFileNotFound);
  EXPECT_EQ(dosSetAttributes("C:\\PLAIN.TXT", kDosAttrDirectory).value, kDosErrAccessDenied);
  EXPECT_EQ(dosSetAttributes("C:\\PLAIN.TXT", kDosAttrVolume).value, kDosErrAccessDenied);
  // Clearing read-only gives the owner write permission back.
  ASSERT_TRUE(dosSetAttributes("C:\\PLAIN.TXT", kDosAttrArchive));
  struct stat st {};
  ASSERT_EQ(stat(prefix.hostPath("PLAIN.TXT").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  // A dot name is always hidden.
  EXPECT_EQ(dosSetAttributes(("C:\\" + dosMapNames({".dotfile"})[0]).c_str(), kDosAttrArchive).value,
            kDosErrAccessDenied);
}

TEST_P(DosEntries, SystemAndArchiveAreStoredInTheSambaAttribute) {
  ZEK_NEEDS_HOST_FILES();
  if (!hostHasXattrs()) GTEST_SKIP() << "no extended attributes here";
  const std::string host = writeFile("IO.SYS", "x");
  ASSERT_TRUE(dosSetAttributes("C:\\IO.SYS", kDosAttrSystem | kDosAttrHidden | kDosAttrReadOnly));
  char value[16] = {};
  const ssize_t length = getxattr(host.c_str(), kDosAttribXattr, value, sizeof value);
  ASSERT_GT(length, 0);
  // System 4 and hidden 2 make 6. Read-only is absent from the text because the permission bits
  // carry it. The closing zero byte is stored too, so length is 4 here.
  EXPECT_STREQ(value, "0x6");
  EXPECT_EQ(value[length - 1], '\0');
  EXPECT_EQ(dosGetAttributes("C:\\IO.SYS").value, kDosAttrSystem | kDosAttrHidden | kDosAttrReadOnly);
  EXPECT_TRUE(findNames("C:\\*.SYS", 0).empty());  // hidden and system need the mask
  EXPECT_EQ(findNames("C:\\*.SYS", kDosAttrHidden | kDosAttrSystem).size(), 1u);

  // Samba's newer blob starts with the same text.
  const char blob[] = "0x21\0\0\3\0\3\0\0\0";
  ASSERT_EQ(setxattr(host.c_str(), kDosAttribXattr, blob, sizeof blob, 0), 0);
  // The text counts up to its first zero byte, and the bytes after it change nothing here: 0x21 is
  // archive 0x20 plus read-only 1.
  EXPECT_EQ(dosGetAttributes("C:\\IO.SYS").value, kDosAttrArchive | kDosAttrReadOnly);

  // Writing through DOS sets the archive bit again, as DOS does.
  chmod(host.c_str(), 0644);
  ASSERT_TRUE(dosSetAttributes("C:\\IO.SYS", 0));
  EXPECT_EQ(dosGetAttributes("C:\\IO.SYS").value, 0);
  const DosResult h = dosOpen("C:\\IO.SYS", kDosOpenWrite);
  ASSERT_TRUE(h);
  EXPECT_TRUE(dosWrite(h.value, "y", 1));
  EXPECT_TRUE(dosClose(h.value));
  EXPECT_EQ(dosGetAttributes("C:\\IO.SYS").value, kDosAttrArchive);
}

TEST_P(DosEntries, DatesAreLocalTimeInTwoSecondSteps) {
  ZEK_NEEDS_HOST_FILES();
  setenv("TZ", "UTC", 1);
  tzset();
  const std::string host = writeFile("DATED.TXT", "x");
  const struct {
    std::time_t when;
    std::uint16_t date;
    std::uint16_t time;
  } cases[] = {
      {0, (1 << 5) | 1, 0},                                                              // 1970: clamped to 1980-01-01
      {315532800, (1 << 5) | 1, 0},                                                      // 1980-01-01 00:00:00
      {1700000001, ((2023 - 1980) << 9) | (11 << 5) | 14, (22 << 11) | (13 << 5) | 10},  // 22:13:21
      {4354819200LL, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},          // 2108: clamped
  };
  for (const auto& c : cases) {
    const timeval times[2] = {{c.when, 0}, {c.when, 0}};
    ASSERT_EQ(utimes(host.c_str(), times), 0);
    const auto found = findAll("C:\\DATED.TXT", 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].date, c.date) << c.when;
    EXPECT_EQ(found[0].time, c.time) << c.when;
  }
  unsetenv("TZ");
  tzset();
}

ZEK_DOS_BACKEND_TESTS(DosEntries);

}  // namespace
