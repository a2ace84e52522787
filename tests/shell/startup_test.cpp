// Start-up, the two modes and their sizes, the end of the run, the single
// instance and the international settings.
#include <gtest/gtest.h>

#include "instance_lock.h"
#include "intl_settings.h"
#include "shell_fixture.h"
#include "virus_engine.h"
#include "zekwin_ids.h"

namespace {

// The menus alive when only the attached menu (with its popups) is.
int attachedMenuCount() {
  // Starts at 1 for the attached menu itself, then adds one for each item that opens a popup: a
  // bar with three popups gives 4. Only the top level is walked, so a popup nested in another
  // popup would not be counted.
  int count = 1;
  for (const WinMenuItem& item : winGetMenuItems(shell.mainMenu)) count += (item.flags & MF_POPUP) != 0;
  return count;
}

// The size is the difference of the screen corners from GetWindowRect, so it takes in the frame
// and the menu line, not the client area alone.
WinSize windowSize(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Nothing is written to the prefix before start(), so each value below is a default. A missing
// Flags key counts as 4, which turns on the complete check and nothing else.
TEST_F(ShellTest, FirstStartWithoutSettingsFileIsBasicWithCompleteCheck) {
  start();
  EXPECT_EQ(shell.advancedMode, 0);
  EXPECT_EQ(shell.completeCheck, 1);
  EXPECT_EQ(shell.showNormalChanges, 0);
  EXPECT_EQ(shell.showExcludedFiles, 0);
  EXPECT_EQ(shell.progressDisplay, 0);
  EXPECT_EQ(shell.searchCommand, 14);
  EXPECT_EQ(shell.updateCommand, 4);
  EXPECT_EQ(shell.addCommand, 0x84);
  EXPECT_EQ(shell.checkCommand, 10);
  EXPECT_STREQ(shell.controlFilePath, "C:\\WINDOWS\\DEFAULT.ZEK");
  EXPECT_STREQ(shell.controlFileMask, "*.ZEK");
  EXPECT_STREQ(shell.virusIdFilePath, "C:\\ZEKWIN\\DEFAULT.VNL");
  EXPECT_STREQ(shell.virusIdFileMask, "*.VNL");
  EXPECT_EQ(shell.controlFileNamed, 1);
  EXPECT_EQ(shell.virusIdFileNamed, 1);
  // The virus search engine was handed the path (command 19).
  EXPECT_STREQ(virusEngineIdFilePath(), "C:\\ZEKWIN\\DEFAULT.VNL");
  EXPECT_EQ(shell.busyTextId, 331);
  // Drive C is the one drive of the prefix, and it is selected.
  EXPECT_EQ(driveListLines(), std::vector<std::string>{"[-c-]*"});
  // Basic menu, controls of the drive list hidden.
  EXPECT_NE(itemState(kMenuStart), static_cast<UINT>(-1));
  EXPECT_EQ(itemState(kMenuSearch), static_cast<UINT>(-1));
  for (const int id : {kIdDriveList, kIdStartCheck, kIdDriveLabel}) EXPECT_FALSE(IsWindowVisible(control(id))) << id;
  EXPECT_TRUE(IsWindowVisible(shell.mainDialog));
  // The main window exists, is 1 x 1 and stays disabled.
  EXPECT_FALSE(IsWindowEnabled(shell.mainWindow));
  EXPECT_EQ(windowSize(shell.mainWindow).cx, 1);
  EXPECT_EQ(windowSize(shell.mainWindow).cy, 1);
  EXPECT_NE(shell.mainIcon, 0);
  // No message box at a first start.
  EXPECT_TRUE(driver().messageBoxes().empty());
}

TEST_F(ShellTest, StartUpShowsTheHourglassAroundTheVirusIdHandOver) {
  start();
  const std::vector<HCURSOR>& cursors = driver().cursors();
  // Must stop the test when it fails: with fewer than two cursors the index size() - 2 below would
  // wrap around and read outside the vector.
  ASSERT_GE(cursors.size(), 2u);
  EXPECT_EQ(cursors[cursors.size() - 2], LoadCursor(0, IDC_WAIT));
  EXPECT_NE(cursors.back(), LoadCursor(0, IDC_WAIT));
  EXPECT_NE(winCurrentCursor(), LoadCursor(0, IDC_WAIT));
}

// One Flags text as the settings file holds it, and the option values that start-up must make of
// it.
struct FlagsCase {
  const char* value;  // nullptr: no key
  std::int16_t advanced, complete, normal, excluded, progress;
};

// GoogleTest finds this overload by its name and prints the case with it when a test fails. The
// null case needs its own branch, as a null char pointer must not be streamed.
void PrintTo(const FlagsCase& c, std::ostream* out) {
  if (c.value == nullptr)
    *out << "no Flags key";
  else
    *out << "Flags=" << c.value;
}

class FlagsTest : public ShellTest, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(FlagsTest, FlagsSetTheOptions) {
  const FlagsCase& c = GetParam();
  // With a null value no settings file is written at all, so that case also covers a start without
  // ZEKWIN.INI.
  if (c.value != nullptr) writeSettings(std::string("[ZEKWIN]\r\nFlags=") + c.value + "\r\n");
  start();
  EXPECT_EQ(shell.advancedMode, c.advanced);
  EXPECT_EQ(shell.completeCheck, c.complete);
  EXPECT_EQ(shell.showNormalChanges, c.normal);
  EXPECT_EQ(shell.showExcludedFiles, c.excluded);
  EXPECT_EQ(shell.progressDisplay, c.progress);
  // Check marks are compared in Advanced mode only. An item absent from the attached menu would
  // read as checked, because the -1 of GetMenuState has every bit set.
  if (c.advanced) {
    EXPECT_EQ(itemChecked(kMenuCompleteCheck), c.complete != 0);
    EXPECT_EQ(itemChecked(kMenuNormalChanges), c.normal != 0);
    EXPECT_EQ(itemChecked(kMenuExcludedFiles), c.excluded != 0);
    EXPECT_EQ(itemChecked(kMenuProgressDisplay), c.progress != 0);
  }
  // Saving writes the options back, always odd.
  choose(kMenuExit);
  const int saved = std::stoi(rawValue("Flags"));
  EXPECT_EQ(saved % 2, 1);
  // Bit 0 is set in each saved value, so a saved file never holds 0, the value that selects the
  // built-in state. "42" is 2 + 8 + 32 (Advanced, normal changes, progress) and comes back as 43;
  // "0" comes back as 1 + 2 + 32 = 35.
  EXPECT_EQ(saved, 1 + 2 * c.advanced + 4 * c.complete + 8 * c.normal + 16 * c.excluded + 32 * c.progress);
}

INSTANTIATE_TEST_SUITE_P(Values, FlagsTest,
                         ::testing::Values(FlagsCase{nullptr, 0, 1, 0, 0, 0},  // missing: reads as 4
                                           FlagsCase{"0", 1, 0, 0, 0, 1},      // built-in state
                                           FlagsCase{"63", 1, 1, 1, 1, 1}, FlagsCase{"1", 0, 0, 0, 0, 0},
                                           FlagsCase{"42", 1, 0, 1, 0, 1}));

TEST_F(ShellTest, ModeSwitchSizesTheDialogAndShowsTheDriveList) {
  start();
  // The low word is the horizontal base unit and the high word the vertical one. A dialog unit is
  // a quarter of the first and an eighth of the second, hence the divisions by 4 and 8 below.
  const LONG units = GetDialogBaseUnits();
  const int bx = LOWORD(static_cast<DWORD>(units));
  const int by = HIWORD(static_cast<DWORD>(units));
  const int menuHeight = GetSystemMetrics(SM_CYMENU);
  EXPECT_EQ(windowSize(shell.mainDialog).cx, 152 * bx / 4);
  EXPECT_EQ(windowSize(shell.mainDialog).cy, 80 * by / 8 + menuHeight);
  // Kept from before the first switch, to be compared with the position after going to Advanced
  // and back.
  RECT before;
  GetWindowRect(shell.mainDialog, &before);

  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  EXPECT_TRUE(driver().writeWindowPng(shell.mainDialog, ZEK_SCREENSHOT_DIR "/headless_main_dialog_basic.png"));

  choose(kMenuAdvancedMode);
  EXPECT_TRUE(driver().writeWindowPng(shell.mainDialog, ZEK_SCREENSHOT_DIR "/headless_main_dialog_advanced.png"));
  EXPECT_EQ(shell.advancedMode, 1);
  EXPECT_EQ(windowSize(shell.mainDialog).cx, 268 * bx / 4);
  EXPECT_EQ(windowSize(shell.mainDialog).cy, 104 * by / 8 + menuHeight);
  for (const int id : {kIdDriveList, kIdStartCheck, kIdDriveLabel}) EXPECT_TRUE(IsWindowVisible(control(id))) << id;
  EXPECT_NE(itemState(kMenuSearch), static_cast<UINT>(-1));
  EXPECT_EQ(itemState(kMenuStart), static_cast<UINT>(-1));
  // The old menu is gone: only the attached one lives.
  EXPECT_EQ(winLiveMenus(), attachedMenuCount());

  choose(kMenuBasicMode);
  EXPECT_EQ(shell.advancedMode, 0);
  EXPECT_EQ(windowSize(shell.mainDialog).cx, 152 * bx / 4);
  EXPECT_EQ(windowSize(shell.mainDialog).cy, 80 * by / 8 + menuHeight);
  for (const int id : {kIdDriveList, kIdStartCheck, kIdDriveLabel}) EXPECT_FALSE(IsWindowVisible(control(id))) << id;
  // Counted again after the way back, so that a popup left over from the Advanced menu would show
  // too.
  EXPECT_EQ(winLiveMenus(), attachedMenuCount());
  // The top-left corner stays.
  RECT after;
  GetWindowRect(shell.mainDialog, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
}

// Needs no window, so it runs without the fixture. With base units 8 x 16 and a menu line of 20,
// Advanced gives 268 * 8 / 4 = 536 by 104 * 16 / 8 + 20 = 228.
TEST(ModeLayoutSize, UsesUnsigned16BitArithmetic) {
  EXPECT_EQ(modeLayoutSize(true, 8, 16, 20).width, 536);
  EXPECT_EQ(modeLayoutSize(true, 8, 16, 20).height, 228);
  EXPECT_EQ(modeLayoutSize(false, 8, 16, 20).width, 304);
  EXPECT_EQ(modeLayoutSize(false, 8, 16, 20).height, 180);
  // 268 x 300 wraps in 16 bits before the division.
  EXPECT_EQ(modeLayoutSize(true, 300, 16, 0).width, static_cast<WORD>(static_cast<WORD>(268 * 300) / 4));
}

TEST_F(ShellTest, InitMenuChecksTheCurrentMode) {
  start();
  winUserInitMenu(shell.mainDialog);
  EXPECT_TRUE(itemChecked(kMenuBasicMode));
  EXPECT_FALSE(itemChecked(kMenuAdvancedMode));
  choose(kMenuAdvancedMode);
  // The mode switch has attached another menu, so the menu must be opened anew before its marks
  // are read.
  winUserInitMenu(shell.mainDialog);
  EXPECT_FALSE(itemChecked(kMenuBasicMode));
  EXPECT_TRUE(itemChecked(kMenuAdvancedMode));
}

TEST_F(ShellTest, ExitSavesTheSettingsAndEndsTheLoop) {
  writeSettings("[ZEKWIN]\r\nFlags=0\r\n");
  start();
  // Not choose(), which would pump the messages at once; here runMessageLoop has to handle them
  // and return by itself.
  winUserChooseMenuItem(shell.mainDialog, kMenuExit);
  runMessageLoop();  // ends with the quit message posted by the main window
  endProgram();
  // Flags=0 started the built-in state, Advanced with progress display: 1 + 2 + 32 = 35.
  EXPECT_EQ(rawValue("Flags"), "35");
  EXPECT_EQ(rawValue("File"), "C:\\WINDOWS\\DEFAULT.ZEK");
  // The parentheses mark the entry as selected; the same entry without them starts unselected.
  EXPECT_EQ(rawValue("Drive"), "([-c-]) ");
  EXPECT_EQ(winLiveProcInstances(), 0);
  EXPECT_TRUE(driver().messageBoxes().empty());  // saved: nothing to say
}

TEST_F(ShellTest, CloseBoxOfTheMainDialogSavesLikeExit) {
  start();
  winUserClose(shell.mainDialog);
  runMessageLoop();
  endProgram();
  // No file was there at the start, so only the complete check is on: 1 + 4 = 5.
  EXPECT_EQ(rawValue("Flags"), "5");
}

TEST_F(ShellTest, ZekwinMainRunsUntilTheUserEndsIt) {
  // zekwinMain returns only when its loop ends, so Exit has to be chosen from inside the pump.
  driver().onPump([] {
    winUserChooseMenuItem(shell.mainDialog, kMenuExit);
    return true;
  });
  EXPECT_EQ(zekwinMain(instance(), 0, nullptr, SW_SHOWNORMAL), 1);
  EXPECT_EQ(winLiveProcInstances(), 0);
  EXPECT_NE(rawValue("Flags"), "<missing>");
}

TEST_F(ShellTest, SecondInstanceEndsAtOnceWithoutAWindow) {
  // The second argument is the previous instance. Any value but 0 here means that the program
  // already runs, and the result is 0 instead of the 1 of a full run.
  EXPECT_EQ(zekwinMain(instance(), 1, nullptr, SW_SHOWNORMAL), 0);
  EXPECT_TRUE(winTopLevelWindows().empty());
  EXPECT_EQ(shell.mainDialog, 0);
  // readSettings gives an empty string for a missing file as well, so this shows that the early
  // end saved nothing.
  EXPECT_EQ(readSettings(), "");
}

TEST_F(ShellTest, FailedClassRegistrationEndsWithoutAWindow) {
  WNDCLASS taken{};
  taken.lpfnWndProc = DefWindowProc;
  taken.hInstance = instance();
  taken.lpszClassName = "ZEKClassWin";
  // The class name is taken first under the same instance, which makes the program's own
  // RegisterClass fail.
  ASSERT_NE(RegisterClass(&taken), 0);
  EXPECT_EQ(zekwinMain(instance(), 0, nullptr, SW_SHOWNORMAL), 0);
  EXPECT_TRUE(winTopLevelWindows().empty());
  EXPECT_TRUE(driver().messageBoxes().empty());
}

TEST_F(ShellTest, InstanceLockIsHeldByOneHolderAtATime) {
  const std::string path = instanceLockPath(prefix().dir());
  {
    const InstanceLock first(path);
    ASSERT_TRUE(first.held());
    // Tried while the first holder is alive. The second object must neither get the lock nor, when
    // it goes, keep it from being taken again after the block.
    const InstanceLock second(path);
    EXPECT_FALSE(second.held());
  }
  const InstanceLock again(path);
  EXPECT_TRUE(again.held());
}

TEST_F(ShellTest, AdvancedStartPutsTheFocusOnStartCheckOrTheList) {
  writeSettings("[ZEKWIN]\r\nFlags=2\r\n");  // Advanced, drive C selected by default
  start();
  EXPECT_TRUE(IsWindowEnabled(control(kIdStartCheck)));
  EXPECT_EQ(GetFocus(), control(kIdStartCheck));
  // Unselecting the only entry grays Start Check; the focus moves to the list.
  winUserClickListLine(control(kIdDriveList), 0);
  winTestPump();
  EXPECT_EQ(shell.listHasSelection, 0);
  EXPECT_FALSE(IsWindowEnabled(control(kIdStartCheck)));
  EXPECT_EQ(GetFocus(), control(kIdDriveList));
}

TEST_F(ShellTest, AdvancedStartWithoutSelectionFocusesTheList) {
  // The entry stands without parentheses, so drive C is listed but not selected, and Start Check
  // cannot take the focus.
  writeSettings("[ZEKWIN]\r\nFlags=2\r\nDrive=[-c-]\r\n");
  start();
  EXPECT_EQ(shell.listHasSelection, 0);
  EXPECT_EQ(GetFocus(), control(kIdDriveList));
}

TEST_F(ShellTest, InternationalSettingsAreReadAtStartAndOnChange) {
  // Only three keys are given; the time separator, the morning text and the thousands separator
  // checked below come from defaults.
  prefix().writeFile("WINDOWS/WIN.INI", "[intl]\r\niDate=1\r\nsDate=.\r\niTime=1\r\n");
  start();
  EXPECT_EQ(intlSettings.iDate, 1);
  EXPECT_STREQ(intlSettings.sDate, ".");
  EXPECT_EQ(intlSettings.iTime, 1);
  EXPECT_STREQ(intlSettings.sTime, ":");
  EXPECT_STREQ(intlSettings.s1159, "am");
  EXPECT_EQ(intlSettings.sThousand, '.');

  WriteProfileString("intl", "sThousand", ",");
  WriteProfileString("intl", "s2359", "PM");
  WriteProfileString("intl", "iDate", "2");
  // Writing to WIN.INI does not tell the program anything; this notice makes it read the section
  // again.
  winUserWinIniChanged("intl");
  winTestPump();
  EXPECT_EQ(intlSettings.sThousand, ',');
  EXPECT_STREQ(intlSettings.s2359, "PM");
  EXPECT_EQ(intlSettings.iDate, 2);
}

TEST_F(ShellTest, MinimizedDialogDrawsItsIcon) {
  start();
  winUserMinimize(shell.mainDialog);
  winTestPump();
  ASSERT_TRUE(IsIconic(shell.mainDialog));
  winUserExposed(shell.mainDialog, nullptr);
  winTestPump();
  bool iconDrawn = false;
  // Looks through the whole drawing record, since other operations may come before or after the
  // icon.
  for (const WinDrawOp& op : winSurface(shell.mainDialog))
    if (op.kind == WinDrawOp::Kind::Icon && op.x == 2 && op.y == 3 && op.icon == shell.mainIcon) iconDrawn = true;
  EXPECT_TRUE(iconDrawn);
  EXPECT_EQ(SendMessage(shell.mainDialog, WM_QUERYDRAGICON, 0, 0), shell.mainIcon);
  EXPECT_EQ(winLiveGdiObjects(), 0);  // the desktop brush was deleted again
}

}  // namespace
