// The file dialog DIRPIK through FILESELECT: its answers, the private copy,
// the directory walk, and the name field's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dialog_controls.h"
#include "dirpik.h"
#include "dirpik_ids.h"
#include "dos_test_prefix.h"
#include "kernel.h"
#include "testdriver.h"
#include "win.h"
#include "windrv.h"

namespace {

// Runs FILESELECT against a small DOS tree and plays the user from inside its modal dialog. A test
// that expects the dialog first hands a handler to driver().onModal, because FILESELECT returns
// only once the dialog has ended; the handler reads the controls, types and clicks, and its last
// step ends the dialog. The answer comes back twice, as the return code and in the caller's block,
// so both are checked after the call. The fixture holds the drives, the window session and short
// forms of the control helpers, and sets the kernel's failure switches back, since they outlive a
// single test.
class DirpikTest : public ::testing::Test {
 protected:
  // The body runs after prefix_ and session_ are built. C:\DOS gets three plain files, one dot
  // file that the lists must leave out, and a subdirectory. The directory D on drive C: shares its
  // letter with drive D:, so a test can tell C:\D from D:\.
  DirpikTest() {
    prefix_.writeFile("DOS/SUB/DEEP.TXT", "x");
    prefix_.writeFile("DOS/COMMAND.COM", "x");
    prefix_.writeFile("DOS/README.TXT", "x");
    prefix_.writeFile("DOS/NOTES.DOC", "x");
    prefix_.writeFile("DOS/.hidden.txt", "x");
    prefix_.writeFile("D/A.TXT", "x");
    prefix_.writeFile("D/B.EXE", "x");
    prefix_.writeFile("AUTOEXEC.BAT", "x");
    prefix_.addDrive('D');
    prefix_.writeFile(prefix_.dir() + "/drive_d/ON_D.TXT", "x");
    // Zero switches the failures off, so nothing armed earlier reaches this test.
    kernelFailAllocations(0);
    kernelFailLocks(0);
    std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  }
  // A test that stops early may leave a failure armed; it is taken back here, before the next
  // fixture is built.
  ~DirpikTest() override {
    kernelFailAllocations(0);
    kernelFailLocks(0);
  }

  // Mode 0 is file mode. The texts are copied without a length check, so each must fit its field
  // together with the terminator; a test that wants an overfull field fills it afterwards with
  // memset.
  static FileSelectBlock block(std::uint16_t mode, const char* directory, const char* mask, const char* name = "") {
    FileSelectBlock b{};
    b.version = kDirpikVersion;
    b.mode = mode;
    std::strcpy(b.title, "Pick one");
    std::strcpy(b.buttonText, "&Take");
    std::strcpy(b.directory, directory);
    std::strcpy(b.mask, mask);
    std::strcpy(b.fileName, name);
    return b;
  }

  WinTestDriver& driver() { return session_.driver(); }

  static std::vector<std::string> lines(HWND dialog, int id) { return dialogListLines(dialog, id); }
  static int lineIndex(HWND dialog, int id, const std::string& text) { return dialogLineIndex(dialog, id, text); }
  static std::string text(HWND dialog, int id) { return dialogItemText(dialog, id); }
  static bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
  // When the line is missing, ASSERT_GE leaves just this helper and the handler that called it
  // goes on. The index is looked up anew on each call because a walk refills the lists.
  static void doubleClick(HWND dialog, int id, const std::string& line) {
    const int index = lineIndex(dialog, id, line);
    ASSERT_GE(index, 0) << line;
    winUserDoubleClickListLine(GetDlgItem(dialog, id), index);
    winTestPump();
  }
  // Typing replaces what the field held: "REPORT" typed over "*.TXT" is answered as "REPORT".
  static void typeName(HWND dialog, const std::string& typed) { typeIntoControl(dialog, kIdDirpikName, typed); }
  static void pressEnter() { pressEnterKey(); }
  static void click(HWND dialog, int id) { clickControl(dialog, id); }

  // Declared before session_, so it is built first and destroyed last: the drives outlive the
  // windows that list them.
  DosTestPrefix prefix_;
  WinTestSession session_;
};

// Compares whole fields, so a write behind a text's terminator counts as a change too, which a
// string comparison would miss.
bool sameBlock(const FileSelectBlock& a, const FileSelectBlock& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The version is judged before a dialog comes up, so no handler is set here and the list of modal
// dialogs must stay empty.
TEST_F(DirpikTest, AWrongVersionShowsNothing) {
  FileSelectBlock b = block(0, "C:\\", "*.*");
  b.version = 0;
  const FileSelectBlock before = b;
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikWrongVersion);
  EXPECT_TRUE(driver().modalDialogs().empty());
  EXPECT_TRUE(sameBlock(b, before));
}

// Every answer but "confirmed" leaves the caller's block as it was and no
// local block behind.
struct FailureCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  // 0 arms nothing; 1 makes the allocation of the private copy fail.
  int failAllocations;
  int failLocks;
  // Locks that still succeed before the failing one: with 0 the first lock fails, with 1 the first
  // holds and the second, taken by the dialog, fails.
  int skipLocks;
  std::int16_t answer;
};

// Adds GetParam() to the fixture, so the parameterized test keeps the same tree and helpers.
class DirpikFailureTest : public DirpikTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DirpikFailureTest, LeavesTheBlockAndNoMemory) {
  const FailureCase& c = GetParam();
  FileSelectBlock b = block(0, "C:\\DOS\\", "*.TXT", "README.TXT");
  const FileSelectBlock before = b;
  // Counted before the call, so blocks that the session already holds cancel out in the comparison
  // at the end.
  const std::size_t live = kernelLiveBlocks();
  // Cancel, should the dialog come up at all; the answer tells what it did.
  driver().onModal([](HWND dialog) {
    // Makes the dialog's name differ from the block's README.TXT; a cancel that copied it back
    // would then show in sameBlock.
    typeName(dialog, "OTHER");
    click(dialog, IDCANCEL);
  });
  // Armed last, so that the failure meets FILESELECT's own allocation or lock and not one made by
  // the setup above.
  if (c.failAllocations != 0) kernelFailAllocations(c.failAllocations);
  if (c.failLocks != 0) kernelFailLocks(c.failLocks, c.skipLocks);
  EXPECT_EQ(FILESELECT(&b, 0), c.answer);
  kernelFailAllocations(0);
  kernelFailLocks(0);
  EXPECT_TRUE(sameBlock(b, before));
  EXPECT_EQ(kernelLiveBlocks(), live);
}

// Both lock failures give the answer of a dialog that failed, while the failed allocation has an
// answer of its own. The cancelled row arms nothing: there the dialog does come up, and the typed
// OTHER must be dropped.
INSTANTIATE_TEST_SUITE_P(Cases, DirpikFailureTest,
                         ::testing::Values(FailureCase{"no_memory_for_the_copy", 1, 0, 0, kDirpikNoMemory},
                                           FailureCase{"copy_not_locked", 0, 1, 0, kDirpikDialogFailed},
                                           FailureCase{"copy_not_locked_by_the_dialog", 0, 1, 1, kDirpikDialogFailed},
                                           FailureCase{"cancelled", 0, 0, 0, kDirpikCancelled}),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller's texts that fill their fields without a terminator are taken
// cut to their fields, never read on into the next one.
TEST_F(DirpikTest, TextsThatFillTheirFieldsAreCutToThem) {
  FileSelectBlock b = block(kDirpikDirectoryMode, "C:\\DOS\\", "*.*");
  // Fills the field to its last byte, leaving no terminator. The texts expected below, 39 and 19
  // characters long, are what remains when the last byte of each field is given to the terminator.
  std::memset(b.title, 'T', sizeof b.title);
  std::memset(b.buttonText, 'B', sizeof b.buttonText);
  std::memset(b.fileName, 'N', sizeof b.fileName);
  driver().onModal([](HWND dialog) {
    WinWindowInfo info;
    winGetWindowInfo(dialog, &info);
    EXPECT_EQ(info.text, std::string(39, 'T'));
    EXPECT_EQ(text(dialog, kIdDirpikConfirm), std::string(19, 'B'));
    click(dialog, kIdDirpikConfirm);
  });
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikConfirmed);
  EXPECT_STREQ(b.directory, "C:\\DOS\\");
  // The name comes from the field at the confirm, which shows the mask: none.
  EXPECT_STREQ(b.fileName, "");
}

// The window is gone when FILESELECT returns, so what needs it alive is noted in the handler, and
// the handle is kept in seen to check afterwards that it no longer names a window.
TEST_F(DirpikTest, ThePropertyComesAndGoesWithTheDialog) {
  HWND seen = 0;
  bool listed = false;
  driver().onModal([&](HWND dialog) {
    seen = dialog;
    EXPECT_NE(GetProp(dialog, "DIRPIK"), 0);
    const std::vector<HWND> top = winTopLevelWindows();
    listed = std::find(top.begin(), top.end(), dialog) != top.end();
    WinWindowInfo info;
    winGetWindowInfo(dialog, &info);
    EXPECT_EQ(info.text, "Pick one");
    EXPECT_EQ(text(dialog, kIdDirpikConfirm), "&Take");
    // The picture has to be taken before the click, which ends the dialog.
    EXPECT_TRUE(driver().writeWindowPng(dialog, ZEK_SCREENSHOT_DIR "/dirpik_file_mode.png"));
    click(dialog, IDCANCEL);
  });
  FileSelectBlock b = block(0, "C:\\DOS\\", "*.*");
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikCancelled);
  EXPECT_TRUE(listed);  // one window layer: the library's dialog is the program's window
  EXPECT_FALSE(IsWindow(seen));
}

TEST_F(DirpikTest, WithoutItsCopyTheProcedureTakesTheDefault) {
  // Before WM_INITDIALOG and after WM_DESTROY a window has no "DIRPIK".
  WNDCLASS wc{};
  // This window stands for the dialog outside the life of its copy: it has a valid handle but no
  // property, and the library's procedure is called on it directly.
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "Plain";
  RegisterClass(&wc);
  const HWND window = CreateWindow("Plain", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  // FALSE leaves a message to the default handling. With kIdDirpikConfirm the WM_COMMAND looks
  // like a press of the button, which must not reach for a copy that is not there. WM_DESTROY is
  // merely passed to the function, so the window still exists for DestroyWindow below.
  for (const UINT message : {UINT(WM_COMMAND), UINT(WM_VKEYTOITEM), UINT(WM_DESTROY)})
    EXPECT_EQ(dirpik::WNDPROC(window, message, kIdDirpikConfirm, 0), FALSE);
  DestroyWindow(window);
}

TEST_F(DirpikTest, ListsFilesAndDirectoriesOfTheDirectory) {
  driver().onModal([](HWND dialog) {
    // Compared whole, so the line also proves the sorted order and that .hidden.txt and the
    // directory SUB stay out.
    EXPECT_EQ(lines(dialog, kIdDirpikFiles), (std::vector<std::string>{"COMMAND.COM", "NOTES.DOC", "README.TXT"}));
    const std::vector<std::string> dirs = lines(dialog, kIdDirpikDirectories);
    // Directories stand in square brackets and drives as [-d-]. The list is searched and not
    // compared whole, so further entries do not matter.
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), "[..]"), dirs.end());
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), "[SUB]"), dirs.end());
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), "[-d-]"), dirs.end());
    EXPECT_EQ(std::find(dirs.begin(), dirs.end(), "COMMAND.COM"), dirs.end());
    EXPECT_EQ(text(dialog, kIdDirpikPath), "c:\\dos");
    EXPECT_EQ(text(dialog, kIdDirpikName), "*.*");
    click(dialog, IDCANCEL);
  });
  // The directory comes without its closing backslash and the mask is empty; the dialog has to
  // make c:\dos and *.* of them.
  FileSelectBlock b = block(0, "C:\\DOS", "");
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikCancelled);
}

TEST_F(DirpikTest, WalksUpDownAndAcrossDrives) {
  driver().onModal([](HWND dialog) {
    EXPECT_EQ(text(dialog, kIdDirpikPath), "c:\\dos\\sub");
    doubleClick(dialog, kIdDirpikDirectories, "[..]");
    EXPECT_EQ(text(dialog, kIdDirpikPath), "c:\\dos");
    doubleClick(dialog, kIdDirpikDirectories, "[..]");
    EXPECT_EQ(text(dialog, kIdDirpikPath), "c:\\");
    // A single click changes nothing.
    winUserClickListLine(GetDlgItem(dialog, kIdDirpikDirectories), lineIndex(dialog, kIdDirpikDirectories, "[DOS]"));
    winTestPump();
    EXPECT_EQ(text(dialog, kIdDirpikPath), "c:\\");
    doubleClick(dialog, kIdDirpikDirectories, "[DOS]");
    EXPECT_EQ(text(dialog, kIdDirpikPath), "c:\\dos");
    // Path and file list must both move to the other drive; ON_D.TXT is the one file there.
    doubleClick(dialog, kIdDirpikDirectories, "[-d-]");
    EXPECT_EQ(text(dialog, kIdDirpikPath), "d:\\");
    EXPECT_EQ(lines(dialog, kIdDirpikFiles), (std::vector<std::string>{"ON_D.TXT"}));
    click(dialog, kIdDirpikConfirm);
  });
  FileSelectBlock b = block(kDirpikDirectoryMode, "C:\\DOS\\SUB\\", "*.*");
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikConfirmed);
  EXPECT_STREQ(b.directory, "D:\\");
  EXPECT_STREQ(b.fileName, "");
}

TEST_F(DirpikTest, EnterInAListActsAsADoubleClick) {
  driver().onModal([](HWND dialog) {
    const HWND dirs = GetDlgItem(dialog, kIdDirpikDirectories);
    SetFocus(dirs);
    // LB_SETCURSEL sends the dialog no notification, so selecting the line moves nothing by itself
    // and the walk is the work of Enter.
    SendMessage(dirs, LB_SETCURSEL, static_cast<WPARAM>(lineIndex(dialog, kIdDirpikDirectories, "[SUB]")), 0);
    winUserKey(VK_RETURN);
    winTestPump();
    EXPECT_EQ(text(dialog, kIdDirpikPath), "c:\\dos\\sub");
    // The list's own key message does the same.
    SendMessage(dirs, LB_SETCURSEL, static_cast<WPARAM>(lineIndex(dialog, kIdDirpikDirectories, "[..]")), 0);
    // The result speaks to the list box: -2 says the key has been dealt with, -1 asks for the
    // usual action, which for VK_DOWN moves the selection. The list's handle travels in the low
    // word of lParam.
    EXPECT_EQ(SendMessage(dialog, WM_VKEYTOITEM, VK_RETURN, MAKELONG(dirs, 0)), -2);
    EXPECT_EQ(SendMessage(dialog, WM_VKEYTOITEM, VK_DOWN, MAKELONG(dirs, 0)), -1);
    winTestPump();
    EXPECT_EQ(text(dialog, kIdDirpikPath), "c:\\dos");
    click(dialog, IDCANCEL);
  });
  FileSelectBlock b = block(0, "C:\\DOS\\", "*.*");
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikCancelled);
}

TEST_F(DirpikTest, AMissingDirectoryFallsBackToTheOneListed) {
  driver().onModal([](HWND dialog) {
    EXPECT_EQ(text(dialog, kIdDirpikPath), "c:\\");
    EXPECT_EQ(lines(dialog, kIdDirpikFiles), (std::vector<std::string>{"AUTOEXEC.BAT"}));
    click(dialog, kIdDirpikConfirm);
  });
  FileSelectBlock b = block(kDirpikDirectoryMode, "C:\\NOT\\THERE\\", "*.*");
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikConfirmed);
  // Confirmed means a directory: never an empty one.
  EXPECT_STREQ(b.directory, "C:\\");
}

TEST_F(DirpikTest, FileModeTakesAPatternAsTheMaskAndANameAsTheAnswer) {
  driver().onModal([](HWND dialog) {
    typeName(dialog, "*.TXT");
    // The button takes only a file name; Enter takes the pattern too, and
    // the dialog stays.
    EXPECT_FALSE(enabled(dialog, kIdDirpikConfirm));
    // Enter on a pattern lists anew instead of ending the dialog: of the three files in C:\DOS,
    // *.TXT leaves README.TXT.
    pressEnter();
    EXPECT_EQ(lines(dialog, kIdDirpikFiles), (std::vector<std::string>{"README.TXT"}));
    EXPECT_EQ(text(dialog, kIdDirpikName), "*.TXT");
    typeName(dialog, "");
    EXPECT_FALSE(enabled(dialog, kIdDirpikConfirm));  // an empty name cannot be confirmed
    typeName(dialog, "REPORT");
    EXPECT_TRUE(enabled(dialog, kIdDirpikConfirm));
    click(dialog, kIdDirpikConfirm);
  });
  FileSelectBlock b = block(0, "C:\\DOS\\", "*.*");
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikConfirmed);
  EXPECT_STREQ(b.directory, "C:\\DOS\\");
  // The pattern taken by Enter comes back as the mask although a name was confirmed later. REPORT
  // exists nowhere in the tree, so a name need not belong to a file, and no extension is added to
  // it.
  EXPECT_STREQ(b.mask, "*.TXT");
  EXPECT_STREQ(b.fileName, "REPORT");
}

TEST_F(DirpikTest, AFileChosenInTheListGoesIntoTheNameField) {
  driver().onModal([](HWND dialog) {
    const int index = lineIndex(dialog, kIdDirpikFiles, "NOTES.DOC");
    // A single click fills the name field and leaves the dialog open; the double click below fills
    // and confirms in one step, so the handler presses no button.
    winUserClickListLine(GetDlgItem(dialog, kIdDirpikFiles), index);
    winTestPump();
    EXPECT_EQ(text(dialog, kIdDirpikName), "NOTES.DOC");
    doubleClick(dialog, kIdDirpikFiles, "README.TXT");  // confirms
  });
  FileSelectBlock b = block(0, "C:\\DOS\\", "*.*");
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikConfirmed);
  EXPECT_STREQ(b.fileName, "README.TXT");
}

TEST_F(DirpikTest, DirectoryModeConfirmsWithoutAName) {
  driver().onModal([](HWND dialog) {
    typeName(dialog, "");
    // In file mode an empty name disables this button; here the directory alone is a full answer.
    // The directory bit by itself also leaves the file list usable.
    EXPECT_TRUE(enabled(dialog, kIdDirpikConfirm));
    EXPECT_TRUE(enabled(dialog, kIdDirpikFiles));
    click(dialog, kIdDirpikConfirm);
  });
  FileSelectBlock b = block(kDirpikDirectoryMode, "C:\\DOS", "*.*", "");
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikConfirmed);
  EXPECT_STREQ(b.directory, "C:\\DOS\\");
}

// Directory mode answers the name only when the field holds one at the
// confirm: a name typed and then left for a walk through the directories
// (the field shows the mask again) is given up, and so is one that the block
// brought along.
TEST_F(DirpikTest, DirectoryModeAnswersOnlyTheNameTheFieldHolds) {
  struct Case {
    // The name the caller's block brings along; it must not come back unless the field holds it at
    // the confirm.
    const char* blockName;
    // An empty text here or in the next field means that the step is left out, not that the field
    // is cleared.
    const char* typedBeforeTheWalk;
    const char* typedAfterIt;
    const char* answer;
  };
  // In the third row FOO is typed, the walk to SUB puts *.* back in the field, BAR is typed and
  // BAR is answered. In the fourth row neither OLD nor FOO survives the walk, so the name is
  // empty.
  for (const Case& c :
       {Case{"", "FOO", "", ""}, Case{"OLD", "", "", ""}, Case{"", "FOO", "BAR", "BAR"}, Case{"OLD", "FOO", "", ""}}) {
    SCOPED_TRACE(std::string(c.blockName) + "/" + c.typedBeforeTheWalk + "/" + c.typedAfterIt);
    // Set again for each row, since each row opens a dialog of its own. Capturing c by reference
    // works because the handler runs inside the FILESELECT call below.
    driver().onModal([&](HWND dialog) {
      if (c.typedBeforeTheWalk[0] != '\0') typeName(dialog, c.typedBeforeTheWalk);
      doubleClick(dialog, kIdDirpikDirectories, "[SUB]");
      if (c.typedAfterIt[0] != '\0')
        typeName(dialog, c.typedAfterIt);
      else
        EXPECT_EQ(text(dialog, kIdDirpikName), "*.*");
      click(dialog, kIdDirpikConfirm);
    });
    FileSelectBlock b = block(kDirpikDirectoryMode, "C:\\DOS\\", "*.*", c.blockName);
    EXPECT_EQ(FILESELECT(&b, 0), kDirpikConfirmed);
    EXPECT_STREQ(b.directory, "C:\\DOS\\SUB\\");
    EXPECT_STREQ(b.fileName, c.answer);
  }
}

TEST_F(DirpikTest, BothModeBitsDisableTheFileList) {
  driver().onModal([&](HWND dialog) {
    EXPECT_FALSE(enabled(dialog, kIdDirpikFiles));
    EXPECT_TRUE(driver().writeWindowPng(dialog, ZEK_SCREENSHOT_DIR "/dirpik_directory_mode.png"));
    click(dialog, IDCANCEL);
  });
  // The list is disabled by the two bits together; with kDirpikDirectoryMode alone it stays
  // enabled.
  FileSelectBlock b = block(kDirpikDirectoryMode | kDirpikNoFileList, "C:\\DOS", "*.*");
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikCancelled);
}

TEST_F(DirpikTest, AMaskWithoutWildcardBecomesAll) {
  driver().onModal([](HWND dialog) {
    EXPECT_EQ(text(dialog, kIdDirpikName), "*.*");
    EXPECT_EQ(lines(dialog, kIdDirpikFiles).size(), 3u);
    click(dialog, IDCANCEL);
  });
  // "TXT" holds no wildcard, so it is taken neither as a mask nor as a name: the field shows *.*
  // and all three files are listed.
  FileSelectBlock b = block(0, "C:\\DOS", "TXT");
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikCancelled);
}

TEST_F(DirpikTest, AMaskTypedWithAPathKeepsOnlyThePattern) {
  driver().onModal([](HWND dialog) {
    // The typed text is split at its last backslash: C:\D becomes the directory, *.TXT the mask.
    // The pattern hides B.EXE, so one file is left.
    typeName(dialog, "C:\\D\\*.TXT");
    pressEnter();
    EXPECT_EQ(text(dialog, kIdDirpikPath), "c:\\d");
    EXPECT_EQ(lines(dialog, kIdDirpikFiles), (std::vector<std::string>{"A.TXT"}));
    EXPECT_EQ(text(dialog, kIdDirpikName), "*.TXT");
    typeName(dialog, "NEW.TXT");
    click(dialog, kIdDirpikConfirm);
  });
  FileSelectBlock b = block(0, "C:\\DOS\\", "*.*");
  EXPECT_EQ(FILESELECT(&b, 0), kDirpikConfirmed);
  EXPECT_STREQ(b.directory, "C:\\D\\");
  EXPECT_STREQ(b.mask, "*.TXT");
  EXPECT_STREQ(b.fileName, "NEW.TXT");
}

// A mask typed with a directory relative to the one shown lists that
// directory: the answer names it too, not the one the dialog started in.
TEST_F(DirpikTest, AMaskWithARelativePathMovesTheDirectoryWithTheLists) {
  struct Case {
    const char* typed;
    const char* shown;
    // The whole expected file list; it shows that the directory was read and not just its path
    // displayed.
    std::vector<std::string> files;
    const char* chosen;
    const char* directory;
  };
  for (const Case& c : {Case{"SUB\\*.TXT", "c:\\dos\\sub", {"DEEP.TXT"}, "DEEP.TXT", "C:\\DOS\\SUB\\"},
                        Case{"..\\*.BAT", "c:\\", {"AUTOEXEC.BAT"}, "AUTOEXEC.BAT", "C:\\"}}) {
    driver().onModal([&](HWND dialog) {
      typeName(dialog, c.typed);
      pressEnter();
      EXPECT_EQ(text(dialog, kIdDirpikPath), c.shown) << c.typed;
      EXPECT_EQ(lines(dialog, kIdDirpikFiles), c.files) << c.typed;
      // Cuts the typed text after its last backslash: in "SUB\*.TXT" that is at index 3, so the
      // field must show "*.TXT" from index 4 on.
      EXPECT_EQ(text(dialog, kIdDirpikName), std::string(c.typed).substr(std::string(c.typed).rfind('\\') + 1));
      doubleClick(dialog, kIdDirpikFiles, c.chosen);
    });
    FileSelectBlock b = block(0, "C:\\DOS\\", "*.*");
    EXPECT_EQ(FILESELECT(&b, 0), kDirpikConfirmed) << c.typed;
    EXPECT_STREQ(b.directory, c.directory) << c.typed;
    EXPECT_STREQ(b.fileName, c.chosen) << c.typed;
  }
}

// A file name typed with a path names that directory's file; the caller
// joins directory and name, so the name must come back without the path
// (else "C:\\DOS\\D:\\X.TXT"). A directory that does not exist keeps the
// dialog open.
TEST_F(DirpikTest, ANameTypedWithAPathAnswersItsDirectory) {
  struct Case {
    const char* typed;
    const char* directory;  // nullptr: the dialog stays open
    const char* name;
  };
  for (const Case& c : {Case{"D:\\ON_D.TXT", "D:\\", "ON_D.TXT"}, Case{"C:\\D\\NEW.TXT", "C:\\D\\", "NEW.TXT"},
                        Case{"SUB\\NEW.TXT", "C:\\DOS\\SUB\\", "NEW.TXT"}, Case{"..\\NEW.TXT", "C:\\", "NEW.TXT"},
                        Case{"C:\\NONE\\X.TXT", nullptr, ""}}) {
    bool stayed = false;
    driver().onModal([&](HWND dialog) {
      typeName(dialog, c.typed);
      pressEnter();
      // Enter on an accepted name ends the dialog, so the window is tested before its controls are
      // used. The row without a directory must still find it open and has to cancel it, or
      // FILESELECT would not return.
      if (IsWindow(dialog) && IsWindowVisible(dialog) && GetDlgItem(dialog, kIdDirpikName) != 0 &&
          c.directory == nullptr) {
        stayed = text(dialog, kIdDirpikPath) == "c:\\dos";
        click(dialog, IDCANCEL);
      }
    });
    FileSelectBlock b = block(0, "C:\\DOS\\", "*.*");
    const int answer = FILESELECT(&b, 0);
    if (c.directory == nullptr) {
      EXPECT_EQ(answer, kDirpikCancelled) << c.typed;
      // The cancelled answer alone would not tell that the dialog was still showing c:\dos after
      // Enter; this flag does.
      EXPECT_TRUE(stayed) << c.typed;
      continue;
    }
    EXPECT_EQ(answer, kDirpikConfirmed) << c.typed;
    EXPECT_STREQ(b.directory, c.directory) << c.typed;
    EXPECT_STREQ(b.fileName, c.name) << c.typed;
  }
}

TEST_F(DirpikTest, TheNameFieldHoldsTwelveCharacters) {
  driver().onModal([](HWND dialog) {
    WinWindowInfo info;
    winGetWindowInfo(GetDlgItem(dialog, kIdDirpikName), &info);
    // Twelve characters are a full DOS name, 8 + 1 + 3. A typed path counts against the same
    // limit: C:\D\NEW.TXT uses all twelve.
    EXPECT_EQ(info.textLimit, 12);
    click(dialog, IDCANCEL);
  });
  FileSelectBlock b = block(0, "C:\\DOS\\", "*.*");
  FILESELECT(&b, 0);
}

}  // namespace
