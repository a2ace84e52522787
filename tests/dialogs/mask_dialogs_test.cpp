// The extension-mask dialogs: the list from "Masks", the 50-mask limit,
// Include with its refusals, Remove, Select All, Enter in the edit field,
// the disk search, and what OK and Cancel leave in "Masks".
#include "mask_dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dialogs_fixture.h"
#include "dirpik_ids.h"

namespace {

// The trailing "*" is the selection mark added by the list reader: "*.BAT*" is the selected mask
// *.BAT, while "*.*" is the plain, unselected mask. Six of the ten lines are selected.
const std::vector<std::string> kFirstStartLines = {"*.*",    "*.APP", "*.BAT*", "*.COM*", "*.DLL*",
                                                   "*.EXE*", "*.OVL", "*.OVR",  "*.PIF*", "*.SYS*"};

TEST_F(DialogsTest, FirstStartListsTheDefaultMasks) {
  startAdvanced("([-c-])");
  driver().onModal([&](HWND dialog) {
    EXPECT_EQ(caption(dialog), "Select programs to be checked");
    EXPECT_EQ(lines(dialog, kIdMaskList, true), kFirstStartLines);
    // Include is disabled while the edit field is empty; typing a mask enables it.
    EXPECT_FALSE(enabled(dialog, kIdMaskInclude));
    EXPECT_TRUE(enabled(dialog, IDOK));
    WinWindowInfo info;
    winGetWindowInfo(GetDlgItem(dialog, kIdMaskEdit), &info);
    EXPECT_EQ(info.textLimit, 11);
    typeInto(dialog, kIdMaskEdit, "*.DRV");
    shoot(dialog, "masken.png");
    click(dialog, IDCANCEL);
  });
  dispatchTestCommand(kMenuExtensions);
}

TEST_F(DialogsTest, IncludeAddsANewMaskUnselectedAndRefusesTheRest) {
  startAdvanced("([-c-])");
  driver().onModal([&](HWND dialog) {
    // Typed in lower case on purpose: the mask must still be recognised as the listed *.EXE and
    // not be added twice.
    typeInto(dialog, kIdMaskEdit, "*.exe");
    EXPECT_TRUE(enabled(dialog, kIdMaskInclude));
    // The edit field's focus makes Include the default button.
    WinWindowInfo include;
    winGetWindowInfo(GetDlgItem(dialog, kIdMaskInclude), &include);
    EXPECT_TRUE(include.defaultLook);
    pressEnter();  // Enter in the edit field includes; *.EXE is there already
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(lines(dialog, kIdMaskList, true), kFirstStartLines);
    typeInto(dialog, kIdMaskEdit, "*.drv");
    pressEnter();
    EXPECT_TRUE(IsWindow(dialog));
    // The list is sorted, so *.DRV lands between *.DLL at 4 and *.EXE, which moves from 5 to 6.
    EXPECT_EQ(lineIndex(dialog, kIdMaskList, "*.DRV"), 5);
    const std::size_t beepsBefore = driver().beeps().size();
    // Blank, parentheses, backslash, colon, slash and a second dot are each refused with one beep,
    // seven in all. In the stored "Masks" value a blank separates masks and parentheses mark the
    // selected ones, so a mask containing them could not be told apart when read back.
    for (const char* refused : {"*.A B", "(*.X)", "\\*.X", "C:*.X", "..", "*.A.B", "*.X/"}) {
      typeInto(dialog, kIdMaskEdit, refused);
      click(dialog, kIdMaskInclude);
    }
    EXPECT_EQ(driver().beeps().size(), beepsBefore + 7);
    EXPECT_EQ(lines(dialog, kIdMaskList).size(), kFirstStartLines.size() + 1);
    // A prefix of a line is a mask of its own.
    typeInto(dialog, kIdMaskEdit, "*.CO");
    click(dialog, kIdMaskInclude);
    // *.COM begins with *.CO, so a duplicate test by prefix, as LB_FINDSTRING does it, would
    // wrongly refuse this mask.
    EXPECT_GE(lineIndex(dialog, kIdMaskList, "*.CO"), 0);
    // OK with the focus on the list confirms.
    SetFocus(GetDlgItem(dialog, kIdMaskList));
    winTestPump();
    WinWindowInfo ok;
    winGetWindowInfo(GetDlgItem(dialog, IDOK), &ok);
    EXPECT_TRUE(ok.defaultLook);
    click(dialog, IDOK);
  });
  dispatchTestCommand(kMenuExtensions);
  // Parentheses mark the selected masks. *.CO and *.DRV stand without them because Include adds a
  // mask unselected.
  EXPECT_EQ(masksValue(), "*.* *.APP (*.BAT) *.CO (*.COM) (*.DLL) *.DRV (*.EXE) *.OVL *.OVR (*.PIF) (*.SYS)");
}

TEST_F(DialogsTest, SelectAllRemoveAndTheSelectionRules) {
  startAdvanced("([-c-])");
  driver().onModal([&](HWND dialog) {
    click(dialog, kIdMaskAll);
    EXPECT_FALSE(enabled(dialog, kIdMaskAll));
    EXPECT_EQ(SendDlgItemMessage(dialog, kIdMaskList, LB_GETSELCOUNT, 0, 0), 10);
    // A plain click drops the other nine selections, so Remove takes away *.APP alone and not the
    // whole list.
    clickLine(dialog, kIdMaskList, "*.APP");  // the one line selected
    EXPECT_TRUE(enabled(dialog, kIdMaskAll));
    click(dialog, kIdMaskRemove);
    EXPECT_EQ(lineIndex(dialog, kIdMaskList, "*.APP"), -1);
    // The removed line was the last one selected. With no selection left, neither OK nor Remove
    // has anything to work on.
    EXPECT_FALSE(enabled(dialog, IDOK));
    EXPECT_FALSE(enabled(dialog, kIdMaskRemove));
    clickLine(dialog, kIdMaskList, "*.COM");
    click(dialog, IDOK);
  });
  dispatchTestCommand(kMenuExtensions);
  EXPECT_EQ(masksValue(), "*.* *.BAT (*.COM) *.DLL *.EXE *.OVL *.OVR *.PIF *.SYS");
}

TEST_F(DialogsTest, CancelLeavesMasksAsTheyWere) {
  startAdvanced("([-c-])");
  const std::string before = masksValue();
  driver().onModal([&](HWND dialog) {
    // This empties the list in the dialog. "Masks" is written at OK, so Cancel must leave the
    // stored value untouched.
    click(dialog, kIdMaskAll);
    click(dialog, kIdMaskRemove);
    click(dialog, IDCANCEL);
  });
  dispatchTestCommand(kMenuExtensions);
  EXPECT_EQ(masksValue(), before);
}

// A "Masks" that cannot be written: the runs would read other masks than
// the ones shown, so OK says so and the dialog stays; once the file can be
// written again, OK saves.
TEST_F(DialogsTest, OkWithASettingsFileThatCannotBeWrittenSaysSoAndStays) {
  startAdvanced("([-c-])");
  const std::string before = masksValue();
  ::chmod(settingsPath().c_str(), 0444);
  driver().onModal([&](HWND dialog) {
    clickLine(dialog, kIdMaskList, "*.APP", kWinKeyControl);
    // The answer is queued before the click because the message box opens while OK is being
    // handled.
    driver().answerMessageBox(IDOK);
    click(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(masksValue(), before);
    ::chmod(settingsPath().c_str(), 0644);
    // The same dialog still holds the changed selection, so this second OK saves *.APP as selected
    // without choosing it again.
    click(dialog, IDOK);
  });
  dispatchTestCommand(kMenuExtensions);
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "The settings were not saved: ZEKWIN.INI in the Windows directory cannot be written.\n"
                            "Make sure that the file is not read-only and that the disk is not full."});
  EXPECT_EQ(masksValue(), "*.* (*.APP) (*.BAT) (*.COM) (*.DLL) (*.EXE) *.OVL *.OVR (*.PIF) (*.SYS)");
}

TEST_F(DialogsTest, AFiftyFirstSelectedMaskClearsTheSelection) {
  std::string masks;
  for (int i = 0; i < 51; ++i) {
    // The masks run from *.M10 to *.M60. The first 50 are in parentheses and start selected,
    // exactly at the limit; *.M60, for i = 50, starts unselected.
    const std::string mask = "*.M" + std::to_string(10 + i);
    masks += (i < 50 ? "(" + mask + ")" : mask) + " ";
  }
  writeSettings("[ZEKWIN]\r\nFlags=3\r\nDrive=([-c-])\r\nMasks=" + masks + "\r\n");
  start();
  driver().onModal([&](HWND dialog) {
    EXPECT_EQ(SendDlgItemMessage(dialog, kIdMaskList, LB_GETSELCOUNT, 0, 0), 50);
    driver().answerMessageBox(IDOK);
    // The Control click would make 51 selected. The whole selection is cleared, not just the last
    // click undone, which is why OK and Remove are disabled afterwards.
    clickLine(dialog, kIdMaskList, "*.M60", kWinKeyControl);
    EXPECT_EQ(SendDlgItemMessage(dialog, kIdMaskList, LB_GETSELCOUNT, 0, 0), 0);
    EXPECT_FALSE(enabled(dialog, IDOK));
    EXPECT_FALSE(enabled(dialog, kIdMaskRemove));
    click(dialog, IDCANCEL);
  });
  dispatchTestCommand(kMenuExtensions);
  EXPECT_EQ(messages(), std::vector<std::string>{"You can select up to 50 masks at once."});
}

TEST_F(DialogsTest, ADiskSearchAddsTheThreeLetterExtensionsFound) {
  driveWith('D', {{"PROG.EXE", "x"}, {"NOTES.TXT", "x"}, {"MAIN.C", "x"}, {"SUB/DEEP.LOG", "x"}});
  startAdvanced("([-c-])");
  bool disabledDuringSearch = false;
  HWND maskDialog = 0;
  // The observer runs during the engine call, the one moment at which the mask dialog can be seen
  // disabled. It records the calls itself, for the checks at the end.
  setEngineCallObserver([&](std::uint16_t command, const char* control, const char* path) {
    if (command != 18) return;
    disabledDuringSearch = maskDialog != 0 && !IsWindowEnabled(maskDialog);
    calls_.push_back({command, control, path, ""});
  });
  driver().onModal([&](HWND dialog) {
    maskDialog = dialog;
    // Queued from inside the mask dialog's handler, just before the click on Search that opens the
    // file dialog.
    driver().onModal([&](HWND picker) {
      EXPECT_EQ(caption(picker), "Search which drive?");
      doubleClickLine(picker, kIdDirpikDirectories, "[-d-]");
      doubleClickLine(picker, kIdDirpikDirectories, "[SUB]");
      click(picker, kIdDirpikConfirm);
    });
    click(dialog, kIdMaskSearch);
    EXPECT_TRUE(IsWindowEnabled(dialog));
    // The dialog is back above the main dialog, which the busy window's
    // closing raised.
    const std::vector<HWND> top = winTopLevelWindows();
    // A smaller index means nearer the top, so the mask dialog must come before the main dialog.
    EXPECT_LT(std::find(top.begin(), top.end(), dialog) - top.begin(),
              std::find(top.begin(), top.end(), shell.mainDialog) - top.begin());
    // The search started in D:\SUB, so DEEP.LOG adds *.LOG, unselected, while NOTES.TXT in the
    // root is not seen yet. The existing selections are kept.
    EXPECT_EQ(lines(dialog, kIdMaskList, true),
              (std::vector<std::string>{"*.*", "*.APP", "*.BAT*", "*.COM*", "*.DLL*", "*.EXE*", "*.LOG", "*.OVL",
                                        "*.OVR", "*.PIF*", "*.SYS*"}));
    // The file dialog reopens where the last search was; from the root the
    // survey finds TXT too, and never the one-letter C.
    driver().onModal([&](HWND picker) {
      EXPECT_EQ(text(picker, kIdDirpikPath), "d:\\sub");
      doubleClickLine(picker, kIdDirpikDirectories, "[..]");
      click(picker, kIdDirpikConfirm);
    });
    click(dialog, kIdMaskSearch);
    EXPECT_GE(lineIndex(dialog, kIdMaskList, "*.TXT"), 0);
    EXPECT_EQ(lineIndex(dialog, kIdMaskList, "*.C"), -1);
    click(dialog, IDOK);
  });
  dispatchTestCommand(kMenuExtensions);
  EXPECT_TRUE(disabledDuringSearch);
  ASSERT_EQ(calls_.size(), 2u);
  // "D:\SUB\" loses its backslash, but "D:\" keeps it, since "D:" alone would mean the drive's
  // current directory.
  EXPECT_EQ(calls_[0].path, "D:\\SUB");  // the trailing backslash dropped
  EXPECT_EQ(calls_[1].path, "D:\\");     // but not after the colon
  EXPECT_EQ(calls_[0].controlPath, shell.controlFilePath);
  EXPECT_EQ(masksValue(), "*.* *.APP (*.BAT) (*.COM) (*.DLL) (*.EXE) *.LOG *.OVL *.OVR (*.PIF) (*.SYS) *.TXT");
  EXPECT_EQ(shell.busyWindow, 0);
  EXPECT_EQ(shell.busyTextId, kStringBusySearchingDisk);
}

TEST_F(DialogsTest, TheRunnersMapTheirAnswers) {
  startAdvanced("([-c-])");
  driver().onModal([&](HWND dialog) { click(dialog, IDOK); });
  // The runners are called directly here, without the menu, to see their return values: 1 for OK
  // and -1 for Cancel.
  EXPECT_EQ(runMaskDialog(shell.mainDialog), 1);
  driver().onModal([&](HWND dialog) { click(dialog, IDCANCEL); });
  EXPECT_EQ(runMaskDialog(shell.mainDialog), -1);
  // MASKENS: "&Start Check" with nothing selected saves and answers -1.
  driveWith('D', {{"A.DOC", "x"}});
  driver().onModal([&](HWND dialog) {
    EXPECT_GE(lineIndex(dialog, kIdMaskList, "*.DOC"), 0);
    // Index -1 makes LB_SETSEL apply to every line, so this deselects the whole list.
    SendDlgItemMessage(dialog, kIdMaskList, LB_SETSEL, FALSE, -1);
    click(dialog, kIdMaskStart);
  });
  // The answer equals that of Cancel, yet the masks have been saved: *.DOC is in the stored value
  // and no mask is in parentheses. A caller cannot take -1 to mean that "Masks" is unchanged.
  EXPECT_EQ(runMaskStartDialog(shell.mainDialog, "D:\\"), -1);
  EXPECT_EQ(masksValue(), "*.* *.APP *.BAT *.COM *.DLL *.DOC *.EXE *.OVL *.OVR *.PIF *.SYS");
}

}  // namespace
