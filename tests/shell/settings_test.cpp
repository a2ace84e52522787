// The settings file: defaults and completion of the paths, the list syntax
// of "Drive" and "Masks", the mask table, the growing read buffer, and the
// internal-error messages of the list reader and writer.
#include "settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "ansi.h"
#include "shell_fixture.h"

namespace {

// The trailing space after each entry keeps the value splittable and lets a caller append one more
// entry directly. The length is count times the entry's length plus one: "*.LONGMASK" has 10
// characters, so 4000 repeats give 44,000.
std::string repeatEntries(const std::string& entry, std::size_t count) {
  std::string value;
  for (std::size_t i = 0; i < count; ++i) value += entry + " ";
  return value;
}

// The whole value is replaced, not completed: nothing of MYFILE.ZEK survives. The masks come
// through exactly as given.
TEST_F(ShellTest, FileWithoutDriveLetterBecomesDefaultZekInTheWindowsDirectory) {
  writeSettings("[ZEKWIN]\r\nFile=MYFILE.ZEK\r\nVirus ID File=ODD.VNL\r\nZEKMask=*.ZZZ\r\nVNLMask=*.VVV\r\n");
  start();
  EXPECT_STREQ(shell.controlFilePath, "C:\\WINDOWS\\DEFAULT.ZEK");
  // A virus ID file that is named is taken as it stands.
  EXPECT_STREQ(shell.virusIdFilePath, "ODD.VNL");
  EXPECT_STREQ(shell.controlFileMask, "*.ZZZ");
  EXPECT_STREQ(shell.virusIdFileMask, "*.VVV");
}

TEST_F(ShellTest, FileWithDriveLetterIsKept) {
  writeSettings("[ZEKWIN]\r\nFile=D:\\CHECK\\MY.ZEK\r\n");
  start();
  EXPECT_STREQ(shell.controlFilePath, "D:\\CHECK\\MY.ZEK");
}

TEST_F(ShellTest, SettingsRoundTrip) {
  prefix().addDrive('A');
  prefix().addDrive('D');
  writeSettings(
      "[ZEKWIN]\r\nFlags=63\r\nFile=D:\\X.ZEK\r\nVirus ID File=C:\\V\\Y.VNL\r\n"
      "Drive=  [-a-]   ([-c-]) ([c:\\dos])   [-d-]  [c:\\temp] c:\\autoexec.bat\r\n");
  start();
  EXPECT_EQ(driveListLines(),
            (std::vector<std::string>{"c:\\autoexec.bat", "[-a-]", "[-c-]*", "[-d-]", "[c:\\dos]*", "[c:\\temp]"}));
  saveSettings(shell.mainDialog);
  // Entries bare or in parentheses, in the list's order (a sorted list: "c"
  // before "["), each followed by a space.
  EXPECT_EQ(rawValue("Drive"), "c:\\autoexec.bat [-a-] ([-c-]) [-d-] ([c:\\dos]) [c:\\temp] ");
  EXPECT_EQ(rawValue("Flags"), "63");
  EXPECT_EQ(rawValue("File"), "D:\\X.ZEK");
  EXPECT_EQ(rawValue("Virus ID File"), "C:\\V\\Y.VNL");
  EXPECT_EQ(rawValue("ZEKMask"), "*.ZEK");
  EXPECT_EQ(rawValue("VNLMask"), "*.VNL");

  // The next start reads back what was written.
  resetShell();
  winReset();
  const HINSTANCE again = winRegisterInstance(&zekwinResources());
  ASSERT_TRUE(startProgram(again, 0));
  winTestPump();
  EXPECT_EQ(driveListLines(),
            (std::vector<std::string>{"c:\\autoexec.bat", "[-a-]", "[-c-]*", "[-d-]", "[c:\\dos]*", "[c:\\temp]"}));
  EXPECT_EQ(shell.advancedMode, 1);
  EXPECT_STREQ(shell.controlFilePath, "D:\\X.ZEK");
}

// Neither the selected Q nor the unselected Z reaches the list. Saving writes what the list holds
// and not the old value, so both vanish from the file too.
TEST_F(ShellTest, DriveThatDoesNotExistIsDroppedAndGoneAfterSaving) {
  writeSettings("[ZEKWIN]\r\nDrive=([-c-]) ([-q-]) [-z-]\r\n");
  start();
  EXPECT_EQ(driveListLines(), std::vector<std::string>{"[-c-]*"});
  saveSettings(shell.mainDialog);
  EXPECT_EQ(rawValue("Drive"), "([-c-]) ");
}

// With no entries saveList() leaves the key alone instead of writing an empty value, so the old
// entries are there again at the next start.
TEST_F(ShellTest, EmptyDriveListLeavesTheKeyAsItWas) {
  writeSettings("[ZEKWIN]\r\nDrive=[c:\\keep]\r\n");
  start();
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_RESETCONTENT, 0, 0);
  saveList(shell.mainDialog, kIdDriveList, kDriveKey);
  EXPECT_EQ(rawValue("Drive"), "[c:\\keep]");
}

// Entries are split at spaces, and only a leading parenthesis selects. "(*.EXE))" loses the first
// and one closing parenthesis and becomes "*.EXE)"; "(*.COM" has no closing one to lose; "*.BAT)"
// does not begin with one, so it stays unselected and keeps its last character. The unbalanced
// Drive value has to pass through the start as well.
TEST_F(ShellTest, SelectedEntriesLoseOneClosingParenthesis) {
  writeSettings("[ZEKWIN]\r\nMasks=(*.EXE)) (*.COM *.BAT)\r\nDrive=(x)) (y\r\n");
  start();
  // The drive list box only serves as a place to load the masks into. It is emptied first so that
  // lines from the start do not mix with them.
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_RESETCONTENT, 0, 0);
  loadList(shell.mainDialog, kIdDriveList, kMasksKey, kDefaultMasks, TRUE);
  EXPECT_EQ(driveListLines(), (std::vector<std::string>{"*.BAT)", "*.COM*", "*.EXE)*"}));
}

// With TRUE as the last argument "[-x-]" is plain text and is added although the prefix has no
// drive X. When the drive list is loaded, such an entry would be dropped.
TEST_F(ShellTest, MaskListLoadAddsDriveLikeEntriesAsText) {
  writeSettings("[ZEKWIN]\r\nMasks=([-x-]) *.DOC\r\n");
  start();
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_RESETCONTENT, 0, 0);
  loadList(shell.mainDialog, kIdDriveList, kMasksKey, kDefaultMasks, TRUE);
  EXPECT_EQ(driveListLines(), (std::vector<std::string>{"*.DOC", "[-x-]*"}));
}

TEST_F(ShellTest, DefaultMaskTableHoldsTheSixSelectedMasks) {
  start();
  // The table is a row of fixed slots, with the text of slot i at i * kMaskSlotBytes. It is
  // cleared here, so the zeros checked after the sixth slot show that nothing was left behind
  // there.
  char table[kMaskTableBytes] = {};
  fillMaskTable(table);
  const char* expected[] = {"*.EXE", "*.COM", "*.DLL", "*.SYS", "*.BAT", "*.PIF"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_STREQ(table + i * kMaskSlotBytes, expected[i]) << i;
  for (std::size_t i = 6 * kMaskSlotBytes; i < kMaskTableBytes; ++i) ASSERT_EQ(table[i], 0) << i;
  EXPECT_TRUE(anyMaskSelected());
}

// An empty selected entry takes no slot: an empty slot would end the table
// and hide the masks after it from the engines.
TEST_F(ShellTest, AnEmptySelectedMaskTakesNoSlot) {
  // The empty entry and the unselected *.DOC are both passed over, so *.COM follows *.EXE directly
  // in the second slot.
  writeSettings("[ZEKWIN]\r\nMasks=() (*.EXE) *.DOC (*.COM)\r\n");
  start();
  char table[kMaskTableBytes] = {};
  fillMaskTable(table);
  EXPECT_STREQ(table, "*.EXE");
  EXPECT_STREQ(table + kMaskSlotBytes, "*.COM");
  EXPECT_EQ(table[2 * kMaskSlotBytes], 0);
  EXPECT_TRUE(anyMaskSelected());
}

TEST_F(ShellTest, MaskTableSkipsLongMasksAndStopsAfterFifty) {
  std::string masks = "(*.ABCDEFGHI) (A2345678.TXT) (*.OK) ";
  for (int i = 0; i < 60; ++i) masks += "(*.M" + std::to_string(i) + ") ";
  writeSettings("[ZEKWIN]\r\nMasks=" + masks + "\r\n");
  start();
  char table[kMaskTableBytes + 16];
  std::memset(table, 0, sizeof table);
  std::memset(table + kMaskTableBytes, 0x55, 16);  // guard bytes after the table
  fillMaskTable(table);
  EXPECT_STREQ(table, "*.ABCDEFGHI");            // 11 characters: still fits its slot
  EXPECT_STREQ(table + kMaskSlotBytes, "*.OK");  // the 12-character mask is skipped
  EXPECT_STREQ(table + 2 * kMaskSlotBytes, "*.M0");
  EXPECT_STREQ(table + 49 * kMaskSlotBytes, "*.M47");
  for (std::size_t i = kMaskTableSlots * kMaskSlotBytes; i < kMaskTableBytes; ++i) EXPECT_EQ(table[i], 0) << i;
  for (std::size_t i = kMaskTableBytes; i < sizeof table; ++i) EXPECT_EQ(table[i], 0x55) << i;
}

// A Masks key that is present but selects nothing is respected: the default masks do not step in,
// and the table stays empty.
TEST_F(ShellTest, NoMaskSelectedWithoutAnOpeningParenthesis) {
  writeSettings("[ZEKWIN]\r\nMasks=*.EXE *.COM\r\n");
  start();
  EXPECT_FALSE(anyMaskSelected());
  char table[kMaskTableBytes] = {};
  fillMaskTable(table);
  EXPECT_EQ(table[0], 0);
}

// The reader grows its buffer up to what the writer writes (65,535 bytes
// with the terminator), so long values survive a restart.
TEST_F(ShellTest, LongMasksValueIsReadWhole) {
  // The only selected mask stands at the very end, so a reader that cut the value short would find
  // no selection at all.
  const std::string masks = repeatEntries("*.LONGMASK", 4000) + "(*.EXE)";  // about 44,000 characters
  ASSERT_GT(masks.size(), 32767u);
  writeSettings("[ZEKWIN]\r\nMasks=" + masks + "\r\n");
  start();
  EXPECT_TRUE(anyMaskSelected());
  char table[kMaskTableBytes] = {};
  fillMaskTable(table);
  EXPECT_STREQ(table, "*.EXE");
}

TEST_F(ShellTest, MasksValueBeyondTheLargestBufferIsTreatedAsEmpty) {
  // Here the selected mask comes first. A value that was read only in part would still show it, so
  // the FALSE below proves that the whole value is discarded, and it happens without a message.
  const std::string masks = "(*.EXE) " + repeatEntries("*.LONGMASK", 6000);  // about 66,000 characters
  ASSERT_GT(masks.size(), 65535u);
  writeSettings("[ZEKWIN]\r\nMasks=" + masks + "\r\n");
  start();
  EXPECT_FALSE(anyMaskSelected());
  EXPECT_TRUE(driver().messageBoxes().empty());
}

TEST_F(ShellTest, LongDriveListIsWrittenAndReadBack) {
  prefix().makeDir("DIRS");
  writeSettings("[ZEKWIN]\r\nFlags=2\r\nDrive=([-c-])\r\n");
  start();
  const HWND list = control(kIdDriveList);
  constexpr int kEntries = 500;
  for (int i = 0; i < kEntries; ++i) {
    char entry[128];
    // An entry is 75 to 77 characters long. With the spaces, the parentheses of the selected half
    // and the entry for drive C, the value comes to about 39,400 bytes, between the two limits
    // asserted below.
    wsprintf(entry, sizeof entry, "[c:\\dirs\\a-rather-long-directory-name-to-fill-the-list-%d\\and-below-it-more]", i);
    const LRESULT index = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    ASSERT_GE(index, 0);
    // The list is sorted, so the index is where this entry landed and holds only until the next
    // one is added. The selection must therefore be set at once.
    if (i % 2 == 0) SendMessage(list, LB_SETSEL, TRUE, index);
  }
  saveSettings(shell.mainDialog);
  const std::string written = rawValue("Drive");
  ASSERT_GT(written.size(), 32767u);
  ASSERT_LT(written.size(), 65535u);

  SendMessage(list, LB_RESETCONTENT, 0, 0);
  char path[128] = {};
  // The drives are listed first, as loadList() then marks the line for drive C that is already
  // there. A second line for it would break the count of 501 below.
  DlgDirList(shell.mainDialog, path, kIdDriveList, 0, DDL_DRIVES | DDL_EXCLUSIVE);
  loadList(shell.mainDialog, kIdDriveList, kDriveKey, kDefaultDrives, FALSE);
  const std::vector<std::string> lines = driveListLines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kEntries + 1));
  // The drive line sorts first because "-" comes before the "c" of the directory entries.
  EXPECT_EQ(lines.front(), "[-c-]*");
  int selected = 0;
  for (const std::string& line : lines) selected += line.back() == '*';
  // 250 directories with even numbers and drive C make 251.
  EXPECT_EQ(selected, kEntries / 2 + 1);
}

TEST_F(ShellTest, ListThatTheReaderCouldNotTakeBackIsNotWritten) {
  writeSettings("[ZEKWIN]\r\nFlags=2\r\nDrive=[c:\\old]\r\n");
  start();
  const HWND list = control(kIdDriveList);
  // 700 entries of 99 characters and a space: 70,000 bytes.
  const std::string entry(99, 'x');
  for (int i = 0; i < 700; ++i) {
    // 95 filler characters and a four-digit number from 1000 to 1699 keep each entry at 99
    // characters and make them all different.
    const std::string text = entry.substr(0, 95) + std::to_string(1000 + i);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  saveList(shell.mainDialog, kIdDriveList, kDriveKey);
  // A list that is too long is reported with the same text and code as a failed allocation in the
  // writer, and the old value stays.
  ASSERT_EQ(driver().messageBoxes().size(), 1u);
  EXPECT_EQ(driver().messageBoxes()[0].text, "Internal Error.\n(Memory conflict)\nError code 3.");
  EXPECT_EQ(rawValue("Drive"), "[c:\\old]");
}

// One way for a read to fail: which kernel call is refused, which of the two readers makes it, and
// the message expected. The error code tells the four combinations apart.
struct ReadFailureCase {
  bool lockFails;
  bool masks;  // mask table reader, else the list loader
  const char* message;
};

// The case as the test's name shows it.
void PrintTo(const ReadFailureCase& c, std::ostream* out) {
  *out << (c.lockFails ? "lock fails" : "allocation fails") << " in the " << (c.masks ? "mask table" : "list loader");
}

class ReadFailureTest : public ShellTest, public ::testing::WithParamInterface<ReadFailureCase> {};

// A failed allocation or lock is reported and the reader goes on with the
// next size, so the value is still read.
TEST_P(ReadFailureTest, ReportsAndGoesOn) {
  const ReadFailureCase& c = GetParam();
  writeSettings("[ZEKWIN]\r\nDrive=([-c-])\r\nMasks=(*.EXE)\r\n");
  start();
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, FALSE, -1);
  const std::size_t blocksBefore = kernelLiveBlocks();
  if (c.lockFails)
    kernelFailLocks(1);
  else
    kernelFailAllocations(1);
  char table[kMaskTableBytes] = {};
  if (c.masks)
    fillMaskTable(table);
  else
    loadList(shell.mainDialog, kIdDriveList, kDriveKey, kDefaultDrives, FALSE);
  ASSERT_EQ(driver().messageBoxes().size(), 1u);
  EXPECT_EQ(driver().messageBoxes()[0].text, c.message);
  EXPECT_EQ(driver().messageBoxes()[0].style & MB_ICONMASK, MB_ICONHAND);
  if (c.masks)
    EXPECT_STREQ(table, "*.EXE");
  else
    EXPECT_EQ(driveListLines(), std::vector<std::string>{"[-c-]*"});
  EXPECT_EQ(kernelLiveBlocks(), blocksBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReadFailureTest,
    ::testing::Values(ReadFailureCase{false, false, "Internal Error.\n(Memory conflict)\nError code 5."},
                      ReadFailureCase{true, false, "Internal Error.\n(Memory error)\nError code 4."},
                      ReadFailureCase{false, true, "Internal Error.\n(Memory conflict)\nError code 20."},
                      ReadFailureCase{true, true, "Internal Error.\n(Memory error)\nError code 19."}));

// anyMaskSelected() reports a failed allocation with code 20, as fillMaskTable() does, and its
// answer still comes from the value read on the next attempt.
TEST_F(ShellTest, AnyMaskSelectedReportsAReadFailure) {
  writeSettings("[ZEKWIN]\r\nMasks=(*.EXE)\r\n");
  start();
  kernelFailAllocations(1);
  EXPECT_TRUE(anyMaskSelected());  // the next size is read
  ASSERT_EQ(driver().messageBoxes().size(), 1u);
  EXPECT_EQ(driver().messageBoxes()[0].text, "Internal Error.\n(Memory conflict)\nError code 20.");
}

struct WriteFailureCase {
  bool lockFails;
  const char* message;
};

void PrintTo(const WriteFailureCase& c, std::ostream* out) {
  *out << (c.lockFails ? "lock fails" : "allocation fails");
}

class WriteFailureTest : public ShellTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteFailureTest, ReportsAndKeepsTheKey) {
  const WriteFailureCase& c = GetParam();
  writeSettings("[ZEKWIN]\r\nDrive=[c:\\old]\r\n");
  start();
  const std::size_t blocksBefore = kernelLiveBlocks();
  if (c.lockFails)
    kernelFailLocks(1);
  else
    kernelFailAllocations(1);
  saveList(shell.mainDialog, kIdDriveList, kDriveKey);
  ASSERT_EQ(driver().messageBoxes().size(), 1u);
  EXPECT_EQ(driver().messageBoxes()[0].text, c.message);
  EXPECT_EQ(rawValue("Drive"), "[c:\\old]");
  EXPECT_EQ(kernelLiveBlocks(), blocksBefore);
}

INSTANTIATE_TEST_SUITE_P(Paths, WriteFailureTest,
                         ::testing::Values(WriteFailureCase{false, "Internal Error.\n(Memory conflict)\nError code 3."},
                                           WriteFailureCase{true, "Internal Error.\n(Memory error)\nError code 2."}));

// ZEKWIN.INI that cannot be written when the program closes: read-only (an
// owner without write permission, which holds for root too), or no file
// at all but a directory in its place. The user is told; what is there
// stays as it was, with no temporary file beside it. (A full disk is the
// profile functions' own test.)
enum class SettingsFault { kReadOnly, kDirectory };

void PrintTo(SettingsFault fault, std::ostream* out) {
  *out << (fault == SettingsFault::kReadOnly ? "read-only" : "a directory");
}

const char* const kSettingsNotSavedText =
    "The settings were not saved: ZEKWIN.INI in the Windows directory cannot be written.\n"
    "Make sure that the file is not read-only and that the disk is not full.";

class SettingsFaultTest : public ShellTest, public ::testing::WithParamInterface<SettingsFault> {
 protected:
  // The settings as the user left them, and what is there when the program
  // closes.
  void startWithSettings() {
    writeSettings("[ZEKWIN]\r\nFlags=3\r\nDrive=([-c-])\r\n");
    start();
    choose(kMenuBasicMode);  // something to save
    if (GetParam() == SettingsFault::kReadOnly) {
      ::chmod(settingsPath().c_str(), 0444);
    } else {
      std::filesystem::remove(settingsPath());
      std::filesystem::create_directory(settingsPath());
    }
  }
  std::string left() {
    if (GetParam() == SettingsFault::kReadOnly) return readSettings();
    return std::filesystem::is_directory(settingsPath()) ? "<directory>" : "<other>";
  }
  std::vector<std::string> windowsDirectory() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(prefix().driveC() + "/WINDOWS"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(SettingsFaultTest, ClosingSaysTheSettingsWereNotSavedAndKeepsTheFile) {
  startWithSettings();
  const std::string before = left();
  const std::vector<std::string> names = windowsDirectory();
  winUserChooseMenuItem(shell.mainDialog, kMenuExit);
  runMessageLoop();  // the program ends all the same
  endProgram();
  ASSERT_EQ(driver().messageBoxes().size(), 1u);
  EXPECT_EQ(driver().messageBoxes()[0].text, kSettingsNotSavedText);
  EXPECT_EQ(driver().messageBoxes()[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(left(), before);
  EXPECT_EQ(windowsDirectory(), names);
}

// Ended by a signal (the session ends), nobody may be there to answer a box:
// the same words go to the standard error stream.
TEST_P(SettingsFaultTest, ClosingOnASignalTellsTheStandardErrorStreamInstead) {
  startWithSettings();
  const std::string before = left();
  reportSettingsOnStderr(true);
  ::testing::internal::CaptureStderr();
  PostMessage(shell.mainDialog, WM_CLOSE, 0, 0);
  runMessageLoop();
  const std::string said = ::testing::internal::GetCapturedStderr();
  endProgram();
  EXPECT_TRUE(driver().messageBoxes().empty());
  EXPECT_EQ(said, std::string("zekwin: ") +
                      "The settings were not saved: ZEKWIN.INI in the Windows directory cannot be written. "
                      "Make sure that the file is not read-only and that the disk is not full.\n");
  EXPECT_EQ(left(), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsFaultTest,
                         ::testing::Values(SettingsFault::kReadOnly, SettingsFault::kDirectory));

}  // namespace
