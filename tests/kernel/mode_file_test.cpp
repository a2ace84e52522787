/*
 * Checks what the kernel reports about its mode and directories, and its file calls as they work
 * through the DOS on a fresh prefix. Files are made or inspected on the host side and reached by
 * DOS names on the other, so both views must agree. Several tests end by asking for open DOS
 * handles, which must be none.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel.h"
#include "kernel_prefix.h"

namespace {
class KernelMode : public KernelPrefix {};
class KernelFiles : public KernelPrefix {};
}  // namespace

TEST_F(KernelMode, EnhancedModeUnlessThePrefixHoldsAMemoryImage) {
  DWORD flags = GetWinFlags();
  // Compared with the whole mask, because both bits must be set; a test for nonzero would accept
  // either one.
  EXPECT_EQ(flags & (WF_PMODE | WF_ENHANCED), static_cast<DWORD>(WF_PMODE | WF_ENHANCED));
  EXPECT_NE(flags & WF_CPU386, 0u);

  writeHostFile(prefix() / "memory.img", std::string(64 * 1024, '\0'));
  // The DOS reads the prefix only at start, so the image counts from here on.
  restartDos();
  flags = GetWinFlags();
  EXPECT_EQ(flags & (WF_PMODE | WF_STANDARD | WF_ENHANCED), 0u);
  EXPECT_NE(flags & WF_CPU386, 0u);
}

TEST_F(KernelMode, WindowsDirectoryAndProgramName) {
  char buffer[128];
  // The length leaves out the NUL: "C:\WINDOWS" has 10 characters.
  EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  // Too small: the size needed, never a cut path.
  std::memset(buffer, '#', sizeof buffer);
  // Ten bytes hold the characters but not the NUL, so the answer is 11 and the buffer becomes an
  // empty string. An answer not below the size passed in means failure.
  EXPECT_EQ(GetWindowsDirectory(buffer, 10), 11u);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GetModuleFileName(0, buffer, sizeof buffer), 20);
  EXPECT_STREQ(buffer, "C:\\ZEKWIN\\ZEKWIN.EXE");
}

TEST_F(KernelFiles, ExistTestFindsFilesAndNamesThemInFull) {
  writeHostFile(driveC() / "ZEKWIN" / "DEFAULT.VNL", "virus list");
  struct Case {
    const char* name;
    bool exists;
    const char* fullPath;
    WORD error;
  };
  // Error 2 is DOS's "file not found", 3 its "path not found". The full name is filled in for the
  // failing cases too.
  const Case cases[] = {
      {"c:\\zekwin\\default.vnl", true, "C:\\ZEKWIN\\DEFAULT.VNL", 0},
      {"C:\\ZEKWIN\\.\\SUB\\..\\DEFAULT.VNL", true, "C:\\ZEKWIN\\DEFAULT.VNL", 0},
      {"C:\\ZEKWIN\\MISSING.VNL", false, "C:\\ZEKWIN\\MISSING.VNL", 2},
      {"C:\\NODIR\\DEFAULT.VNL", false, "C:\\NODIR\\DEFAULT.VNL", 3},
      {"DEFAULT.VNL", true, "C:\\ZEKWIN\\DEFAULT.VNL", 0},  // searched: current, Windows, program directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OFSTRUCT info;
    const HFILE h = OpenFile(c.name, &info, OF_EXIST);
    EXPECT_EQ(h != HFILE_ERROR, c.exists);
    EXPECT_STREQ(info.szPathName, c.fullPath);
    EXPECT_EQ(info.nErrCode, c.error);
    EXPECT_EQ(info.cBytes, sizeof(OFSTRUCT));
  }
  EXPECT_EQ(dosOpenHandleCount(), 0u);  // the exist test closes what it opened
}

TEST_F(KernelFiles, RelativeNamesResolveAgainstTheCurrentDirectory) {
  ASSERT_TRUE(dosChangeDirectory("C:\\WINDOWS"));
  OFSTRUCT info;
  // OF_PARSE only works out the full name; no X.TXT exists in any of these places.
  EXPECT_EQ(OpenFile("..\\ZEKWIN\\X.TXT", &info, OF_PARSE), 0);
  EXPECT_STREQ(info.szPathName, "C:\\ZEKWIN\\X.TXT");
  EXPECT_EQ(OpenFile("x.txt", &info, OF_PARSE), 0);
  EXPECT_STREQ(info.szPathName, "C:\\WINDOWS\\X.TXT");
  EXPECT_EQ(OpenFile("\\x.txt", &info, OF_PARSE), 0);
  EXPECT_STREQ(info.szPathName, "C:\\X.TXT");
}

TEST_F(KernelFiles, CreateWriteSeekReadDeleteThroughTheDos) {
  OFSTRUCT info;
  const HFILE out = OpenFile("C:\\PROTOCOL.TXT", &info, OF_CREATE | OF_WRITE);
  ASSERT_NE(out, HFILE_ERROR);
  EXPECT_EQ(_lwrite(out, "line one\r\n", 10), 10u);
  EXPECT_EQ(_lclose(out), 0);
  EXPECT_EQ(readHostFile(driveC() / "PROTOCOL.TXT"), "line one\r\n");

  const HFILE in = _lopen("C:\\PROTOCOL.TXT", OF_READ);
  ASSERT_NE(in, HFILE_ERROR);
  // Origin 2 counts from the end, so this answers the file's length of 10; origin 0 counts from
  // the start.
  EXPECT_EQ(_llseek(in, 0, 2), 10);
  EXPECT_EQ(_llseek(in, 5, 0), 5);
  // Zeroed because _lread adds no NUL and the string comparison needs one. Sixteen bytes are asked
  // for at position 5, and the 5 that remain arrive.
  char buffer[16] = {};
  EXPECT_EQ(_lread(in, buffer, sizeof buffer), 5u);
  EXPECT_STREQ(buffer, "one\r\n");
  EXPECT_EQ(_lclose(in), 0);
  EXPECT_EQ(_lclose(in), HFILE_ERROR);  // closed already
  EXPECT_EQ(_lread(in, buffer, 1), 0xFFFFu);

  EXPECT_NE(OpenFile("C:\\PROTOCOL.TXT", &info, OF_DELETE), HFILE_ERROR);
  EXPECT_FALSE(std::filesystem::exists(driveC() / "PROTOCOL.TXT"));
  EXPECT_EQ(OpenFile("C:\\PROTOCOL.TXT", &info, OF_DELETE), HFILE_ERROR);
  // The second delete finds nothing, and the reason is left in the structure.
  EXPECT_EQ(info.nErrCode, 2);

  const HFILE created = _lcreat("C:\\NEW.TXT", 0);
  ASSERT_NE(created, HFILE_ERROR);
  EXPECT_EQ(_lclose(created), 0);
  EXPECT_TRUE(std::filesystem::exists(driveC() / "NEW.TXT"));
  EXPECT_EQ(_lopen("C:\\MISSING.TXT", OF_READ), HFILE_ERROR);
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

TEST_F(KernelFiles, ASettingsFileWrittenBesideTheDosIsSeenByIt) {
  OFSTRUCT info;
  // This miss must come before the write: it makes the DOS list the directory while NEW.INI is
  // absent, so a listing kept unchanged would hide the new file.
  EXPECT_EQ(OpenFile("C:\\WINDOWS\\NEW.INI", &info, OF_EXIST), HFILE_ERROR);  // its directory is now listed
  ASSERT_EQ(WritePrivateProfileString("s", "k", "v", "NEW.INI"), TRUE);
  EXPECT_NE(OpenFile("C:\\WINDOWS\\NEW.INI", &info, OF_EXIST), HFILE_ERROR);
  // The file beside it that made the replace atomic is gone, for DOS too.
  std::uint8_t record[kDosFindRecordSize] = {};
  dosSetDta(record);
  int found = 0;
  // Each step stores its result and its place in the record, so that has to be set before the
  // search starts.
  for (DosResult r = dosFindFirst("C:\\WINDOWS\\*.*", 0xFF); r; r = dosFindNext()) ++found;
  EXPECT_EQ(found, 3);  // ".", ".." and NEW.INI
}
