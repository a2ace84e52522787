// The enabling rules of the main dialog's button and menu items, their
// re-evaluation, the two menu texts and the option toggles.
#include <gtest/gtest.h>

#include "ansi.h"
#include "main_dialog.h"
#include "shell_fixture.h"
#include "zekwin_ids.h"

namespace {

// Selection to make in a list of [-a-], [-c-], [-d-] and [c:\dos] (in that
// sorted order).
enum class Selection { None, OneDrive, OneDirectory, Two };

// One row of the rule table: three inputs, then the expected states in the order of the checks in
// the test. The rows are filled by position, so moving a field silently changes the meaning of
// every row below.
struct EnablingCase {
  Selection selection;
  bool controlFileExists;
  bool masksSelected;
  // Expected: enabled?
  bool startCheck, search, update, add, checkChanges, addDirectory, deleteDirectory;
};

// The case as the test's name shows it: the selection, the control file and the masks.
void PrintTo(const EnablingCase& c, std::ostream* out) {
  // Indexed by the numeric value of Selection, so the strings must keep the order of the
  // enumerators, and a new enumerator needs a string here or the lookup runs past the end.
  const char* selection[] = {"nothing", "one drive", "one directory", "two"};
  *out << selection[static_cast<int>(c.selection)] << " selected, " << (c.controlFileExists ? "" : "no ")
       << "control file, " << (c.masksSelected ? "" : "no ") << "mask selected";
}

class EnablingTest : public ShellTest, public ::testing::WithParamInterface<EnablingCase> {};

TEST_P(EnablingTest, ItemsFollowSelectionMasksAndControlFile) {
  const EnablingCase& c = GetParam();
  // Only A and D are added, yet the list is expected to hold four lines with [-c-] among them, so
  // drive C comes from the fixture.
  prefix().addDrive('A');
  prefix().addDrive('D');
  prefix().makeDir("DOS");
  // The cases differ only in whether this file is present; it has to be in place before start().
  if (c.controlFileExists) prefix().writeFile("WINDOWS/DEFAULT.ZEK", "x");
  std::string drive;
  // Parentheses in the Drive setting mark a selected entry. All four variants list the same
  // entries, so only the selection differs: OneDrive wraps [-c-], Two wraps both [-c-] and
  // [c:\dos].
  switch (c.selection) {
    case Selection::None: drive = "[-a-] [-c-] [-d-] [c:\\dos]"; break;
    case Selection::OneDrive: drive = "[-a-] ([-c-]) [-d-] [c:\\dos]"; break;
    case Selection::OneDirectory: drive = "[-a-] [-c-] [-d-] ([c:\\dos])"; break;
    case Selection::Two: drive = "[-a-] ([-c-]) [-d-] ([c:\\dos])"; break;
  }
  // Flags=2 brings up the advanced menu, which holds the items checked below. Masks use the same
  // parentheses: "*.* (*.EXE)" has one mask selected, "*.* *.EXE" none.
  writeSettings("[ZEKWIN]\r\nFlags=2\r\nDrive=" + drive +
                "\r\nMasks=" + (c.masksSelected ? "*.* (*.EXE)" : "*.* *.EXE") + "\r\n");
  start();
  // Stops here if an entry was dropped, because the selection would then no longer be the one the
  // case describes.
  ASSERT_EQ(driveListLines().size(), 4u);
  EXPECT_EQ(IsWindowEnabled(control(kIdStartCheck)) != 0, c.startCheck);
  EXPECT_EQ(!itemGrayed(kMenuSearch), c.search);
  EXPECT_EQ(!itemGrayed(kMenuUpdate), c.update);
  EXPECT_EQ(!itemGrayed(kMenuAdd), c.add);
  EXPECT_EQ(!itemGrayed(kMenuCheckChanges), c.checkChanges);
  EXPECT_EQ(!itemGrayed(kMenuAddDirectory), c.addDirectory);
  EXPECT_EQ(!itemGrayed(kMenuDeleteDirectory), c.deleteDirectory);
}

// The rows add up to these rules: start, search and update need a selection and a mask; add needs
// the control file as well; check needs the file and an empty selection. Add Directory wants
// exactly one drive and Delete Directory exactly one directory, whatever the masks. With one
// drive, a mask and no file, for example, only add drops out of the first four.
INSTANTIATE_TEST_SUITE_P(
    Rules, EnablingTest,
    ::testing::Values(
        //            selection               file   masks  start  search update add    check  addDir delDir
        EnablingCase{Selection::None, true, true, false, false, false, false, true, false, false},
        EnablingCase{Selection::None, false, true, false, false, false, false, false, false, false},
        EnablingCase{Selection::OneDrive, true, true, true, true, true, true, false, true, false},
        EnablingCase{Selection::OneDrive, false, true, true, true, true, false, false, true, false},
        EnablingCase{Selection::OneDrive, true, false, false, false, false, false, false, true, false},
        EnablingCase{Selection::OneDirectory, true, true, true, true, true, true, false, false, true},
        EnablingCase{Selection::Two, true, true, true, true, true, true, false, false, false},
        EnablingCase{Selection::Two, false, false, false, false, false, false, false, false, false}));

TEST_F(ShellTest, SelectionChangesReEvaluateTheRules) {
  prefix().addDrive('D');
  prefix().writeFile("WINDOWS/DEFAULT.ZEK", "x");
  writeSettings("[ZEKWIN]\r\nFlags=2\r\nDrive=[-c-] [-d-]\r\n");
  start();
  const HWND list = control(kIdDriveList);
  EXPECT_FALSE(itemGrayed(kMenuCheckChanges));
  EXPECT_TRUE(itemGrayed(kMenuAddDirectory));

  // One drive: Add Directory on, Check for Changes off although the file exists.
  winUserClickListLine(list, 1);
  // Each click is followed by a pump before any state is read, so the dialog has handled it by
  // then.
  winTestPump();
  EXPECT_EQ(shell.listHasSelection, 1);
  EXPECT_TRUE(itemGrayed(kMenuCheckChanges));
  EXPECT_FALSE(itemGrayed(kMenuAddDirectory));
  EXPECT_TRUE(itemGrayed(kMenuDeleteDirectory));
  // Add is on because the control file exists, one drive is selected and a mask is selected by
  // default when the settings name none.
  EXPECT_FALSE(itemGrayed(kMenuAdd));

  // Two entries: both directory items gray.
  winUserClickListLine(list, 0);
  winTestPump();
  EXPECT_TRUE(itemGrayed(kMenuAddDirectory));
  EXPECT_TRUE(itemGrayed(kMenuDeleteDirectory));

  // Nothing: Check for Changes again.
  winUserClickListLine(list, 0);
  winTestPump();
  winUserClickListLine(list, 1);
  winTestPump();
  EXPECT_EQ(shell.listHasSelection, 0);
  EXPECT_FALSE(itemGrayed(kMenuCheckChanges));
  EXPECT_TRUE(itemGrayed(kMenuUpdate));
}

TEST_F(ShellTest, ControlFileUpdateFollowsTheFile) {
  writeSettings("[ZEKWIN]\r\nFlags=2\r\nDrive=[-c-]\r\n");
  start();
  EXPECT_EQ(shell.controlFileExists, 0);
  EXPECT_TRUE(itemGrayed(kMenuCheckChanges));
  prefix().writeFile("WINDOWS/DEFAULT.ZEK", "x");
  // The file appeared after start(), so the flag can only go from 0 to 1 if this call looks at the
  // disk again. Nothing is selected, which leaves Check for Changes depending on the file alone.
  updateControlFile(shell.mainDialog);
  EXPECT_EQ(shell.controlFileExists, 1);
  EXPECT_FALSE(itemGrayed(kMenuCheckChanges));
}

TEST_F(ShellTest, MasksStateUpdateIgnoresMinusOneAndEqualValues) {
  writeSettings("[ZEKWIN]\r\nFlags=2\r\n");
  start();
  ASSERT_EQ(shell.masksSelected, 1);
  // The button has to be on at first, or finding it disabled later would prove nothing. It also
  // shows that the default list has a selected entry, as the settings give no Drive line.
  ASSERT_TRUE(IsWindowEnabled(control(kIdStartCheck)));
  // -1 means no new state: the stored 1 stays. The values 0 and 1 below are stored and re-evaluate
  // the button and the menu item.
  updateMasksState(shell.mainDialog, -1);
  EXPECT_EQ(shell.masksSelected, 1);
  updateMasksState(shell.mainDialog, 0);
  EXPECT_EQ(shell.masksSelected, 0);
  EXPECT_FALSE(IsWindowEnabled(control(kIdStartCheck)));
  EXPECT_TRUE(itemGrayed(kMenuSearch));
  updateMasksState(shell.mainDialog, 1);
  EXPECT_TRUE(IsWindowEnabled(control(kIdStartCheck)));
  EXPECT_FALSE(itemGrayed(kMenuSearch));
}

TEST_F(ShellTest, MenuTextsNameTheTwoFiles) {
  writeSettings("[ZEKWIN]\r\nFlags=2\r\nVirus ID File=D:\\IDS\\MY.VNL\r\n");
  start();
  // The settings give no control file, so the default path is shown.
  EXPECT_EQ(itemText(kMenuControlFile), "&Control File: C:\\WINDOWS\\DEFAULT.ZEK");
  EXPECT_EQ(itemText(kMenuVirusIdFile), "&Virus ID File: D:\\IDS\\MY.VNL");
}

TEST_F(ShellTest, MenuTextsStayUnnamedWhileAPathIsEmpty) {
  start();  // Basic mode
  // Both paths are emptied before the switch to advanced mode, since that switch brings up the
  // menu whose texts are read next.
  shell.virusIdFilePath[0] = '\0';
  shell.controlFilePath[0] = '\0';
  choose(kMenuAdvancedMode);
  EXPECT_EQ(itemText(kMenuControlFile), "&Control File: (unnamed)");
  EXPECT_EQ(itemText(kMenuVirusIdFile), "&Virus List File: (unnamed)");
  // Once a path is known the item names it.
  ansiCopy(shell.virusIdFilePath, sizeof shell.virusIdFilePath, "C:\\ZEKWIN\\OTHER.VNL");
  // Rebuilds the item from the path buffer. The label changes along with the path, from "Virus
  // List File" to "Virus ID File".
  refreshVirusIdFileMenuText(shell.mainDialog);
  EXPECT_EQ(itemText(kMenuVirusIdFile), "&Virus ID File: C:\\ZEKWIN\\OTHER.VNL");
}

TEST_F(ShellTest, CompleteCheckToggleSwitchesTheCommandSet) {
  writeSettings("[ZEKWIN]\r\nFlags=2\r\n");
  start();
  ASSERT_FALSE(itemChecked(kMenuCompleteCheck));
  choose(kMenuCompleteCheck);
  EXPECT_EQ(shell.completeCheck, 1);
  EXPECT_TRUE(itemChecked(kMenuCompleteCheck));
  EXPECT_EQ(shell.searchCommand, 14);
  EXPECT_EQ(shell.updateCommand, 4);
  // The add command is the update command with bit 0x80 set: 4 gives 0x84 here, and 1 gives 0x81
  // after the second toggle.
  EXPECT_EQ(shell.addCommand, 0x84);
  EXPECT_EQ(shell.checkCommand, 10);
  choose(kMenuCompleteCheck);
  EXPECT_EQ(shell.completeCheck, 0);
  EXPECT_FALSE(itemChecked(kMenuCompleteCheck));
  EXPECT_EQ(shell.searchCommand, 13);
  EXPECT_EQ(shell.updateCommand, 1);
  EXPECT_EQ(shell.addCommand, 0x81);
  EXPECT_EQ(shell.checkCommand, 7);
}

// The member pointer lets one test body read a different ShellState field for each menu item; the
// field must be a std::int16_t.
struct ToggleCase {
  UINT item;
  std::int16_t ShellState::*option;
};

void PrintTo(const ToggleCase& c, std::ostream* out) { *out << "menu item " << c.item; }

class ToggleTest : public ShellTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleTest, ToggleFlipsOptionAndCheckMark) {
  writeSettings("[ZEKWIN]\r\nFlags=2\r\n");  // all four off
  start();
  const ToggleCase& c = GetParam();
  // The dot binds tighter than .*, so this reads c.option first and then applies it to shell.
  ASSERT_EQ(shell.*c.option, 0);
  choose(c.item);
  EXPECT_EQ(shell.*c.option, 1);
  EXPECT_TRUE(itemChecked(c.item));
  choose(c.item);
  EXPECT_EQ(shell.*c.option, 0);
  EXPECT_FALSE(itemChecked(c.item));
}

// The complete check item has its own test above, because it also switches the four command
// numbers.
INSTANTIATE_TEST_SUITE_P(Options, ToggleTest,
                         ::testing::Values(ToggleCase{kMenuNormalChanges, &ShellState::showNormalChanges},
                                           ToggleCase{kMenuExcludedFiles, &ShellState::showExcludedFiles},
                                           ToggleCase{kMenuProgressDisplay, &ShellState::progressDisplay}));

TEST_F(ShellTest, ToggleWithoutTheItemDoesNothing) {
  start();  // Basic menu: no item 213
  // The command is sent without going through the menu. A toggle would have left 0 and 13; the
  // values stay at 1 and 14, the complete check set.
  dispatchTestCommand(kMenuCompleteCheck);
  EXPECT_EQ(shell.completeCheck, 1);
  EXPECT_EQ(shell.searchCommand, 14);
}

TEST_F(ShellTest, CommandNumbersAbove221AreIgnored) {
  writeSettings("[ZEKWIN]\r\nFlags=2\r\n");
  start();
  // Covers the first number past the last item, one far beyond it and the largest WORD.
  for (const WORD command : {WORD{kLastMenuItem + 1}, WORD{999}, WORD{0xFFFF}}) dispatchTestCommand(command);
  EXPECT_EQ(shell.advancedMode, 1);
  EXPECT_TRUE(IsWindow(shell.mainDialog));
  EXPECT_TRUE(driver().messageBoxes().empty());
}

}  // namespace
