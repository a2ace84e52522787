// Basic mode's "&Start...": the drive dialog's button text and answer, and
// the runs that follow each answer.
#include "drive_dialog.h"

#include <gtest/gtest.h>

#include "dialogs_fixture.h"

namespace {

using Call = RunsTest::EngineCall;

// The dialogs are modal, so each test queues its onModal handlers before dispatching kMenuStart.
// They are used up in the order queued, and the checks after the dispatch run once the dialogs are
// closed.
class DriveDialogTest : public DialogsTest {
 protected:
  void startBasic() {
    writeSettings("[ZEKWIN]\r\nFlags=1\r\n");
    start();
  }
};

TEST_F(DriveDialogTest, TheButtonTellsWhatFollows) {
  installVirusIds();
  // The control file exists on C: but not on D:, and that difference gives the two button texts
  // below. It may be empty, since this test starts no check.
  prefix().writeFile("DEFAULT.ZEK", "");
  driveWith('D', {{"A.COM", "x"}});
  startBasic();
  driver().onModal([&](HWND dialog) {
    winTestPump();  // the posted selection change
    EXPECT_EQ(caption(dialog), "Torvane Package");
    EXPECT_EQ(lines(dialog, kIdDriveChoiceList), (std::vector<std::string>{"[-c-]", "[-d-]"}));
    EXPECT_FALSE(enabled(dialog, IDOK));  // nothing selected yet
    clickLine(dialog, kIdDriveChoiceList, "[-c-]");
    EXPECT_EQ(text(dialog, IDOK), "&Start Check");
    EXPECT_TRUE(enabled(dialog, IDOK));
    clickLine(dialog, kIdDriveChoiceList, "[-d-]");
    EXPECT_EQ(text(dialog, IDOK), "Continue...");
    shoot(dialog, "laufwerk.png");
    click(dialog, IDCANCEL);
  });
  dispatchTestCommand(kMenuStart);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(DriveDialogTest, ADriveWithItsControlFileIsChecked) {
  installVirusIds();
  startBasic();
  // A first control file for C: from the runs themselves.
  basicFirstCheck("C:\\DEFAULT.ZEK", "C:\\");
  // Drops the calls recorded by the first check, so that the comparison below sees just the run
  // started from the menu.
  calls_.clear();
  driver().onModal([&](HWND dialog) {
    clickLine(dialog, kIdDriveChoiceList, "[-c-]");
    // The answer is 3 + 0x100.
    click(dialog, IDOK);
    WinWindowInfo info;
    winGetWindowInfo(dialog, &info);
    // C: is drive 3 counting A: as 1; with the flag added the answer is 0x103.
    EXPECT_EQ(info.dialogResult, 3 + kDriveHasControlFile);
  });
  answerOk(1);
  dispatchTestCommand(kMenuStart);
  EXPECT_EQ(calls_, (std::vector<Call>{{7, "C:\\DEFAULT.ZEK", "C:\\", "C:\\DEFAULT.ZEK"}}));
  EXPECT_EQ(messages().back(), kNoChangesText);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
}

TEST_F(DriveDialogTest, ContinueChoosesTheMasksAfterASearchOfTheDriveThenChecksItFirst) {
  installVirusIds();
  const std::string dir = driveWith('D', {{"TOOL.EXE", "x"}, {"LETTER.WRI", "x"}});
  startBasic();
  // A double click stands for selecting the line and pressing OK.
  driver().onModal([&](HWND dialog) { doubleClickLine(dialog, kIdDriveChoiceList, "[-d-]"); });
  driver().onModal([&](HWND masks) {
    EXPECT_EQ(text(masks, kIdMaskQuestion), "Which programs do you want to check?");
    // *.WRI is not among the default masks; it comes from LETTER.WRI, found by the search of D:.
    EXPECT_GE(lineIndex(masks, kIdMaskList, "*.WRI"), 0);
    shoot(masks, "maskens.png");
    // With Control held the click adds *.WRI to the selection instead of replacing it.
    clickLine(masks, kIdMaskList, "*.WRI", kWinKeyControl);
    click(masks, kIdMaskStart);
  });
  answerOk(1);
  dispatchTestCommand(kMenuStart);
  const std::string control = "D:\\DEFAULT.ZEK";
  // The search (18) comes first because its result fills the mask list, and it still carries the
  // program's own control file path. The two calls after the choice use the control file on D:.
  EXPECT_EQ(calls_, (std::vector<Call>{{18, shell.controlFilePath, "D:\\", "<none>"},
                                       {13, control, "D:\\", control},
                                       {1, control, "D:\\", control}}));
  EXPECT_TRUE(std::filesystem::exists(dir + "/DEFAULT.ZEK"));
  EXPECT_NE(masksValue().find("(*.WRI)"), std::string::npos);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
  EXPECT_EQ(shell.busyWindow, 0);
}

TEST_F(DriveDialogTest, CancelInTheMasksEndsWithoutARun) {
  installVirusIds();
  driveWith('D', {{"TOOL.EXE", "x"}});
  startBasic();
  driver().onModal([&](HWND dialog) {
    clickLine(dialog, kIdDriveChoiceList, "[-d-]");
    click(dialog, IDOK);
  });
  driver().onModal([&](HWND masks) { click(masks, IDCANCEL); });
  dispatchTestCommand(kMenuStart);
  // The search has run before the masks appear, so Cancel there still leaves one call. ASSERT
  // stops the test before calls_[0] is read from an empty list.
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].command, 18);
  EXPECT_TRUE(messages().empty());
}

TEST_F(DriveDialogTest, AnUnreadableLineIsNoChoice) {
  startBasic();
  driver().onModal([&](HWND dialog) {
    const HWND list = GetDlgItem(dialog, kIdDriveChoiceList);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    // The line is selected but does not have the "[-x-]" form of a drive, so OK has no drive to
    // answer with.
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("?"));
    SendMessage(list, LB_SETCURSEL, 0, 0);
    click(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    WinWindowInfo info;
    winGetWindowInfo(dialog, &info);
    EXPECT_FALSE(info.dialogEnded);
    // OK left the dialog open, so it has to be cancelled for the menu command to return.
    click(dialog, IDCANCEL);
  });
  dispatchTestCommand(kMenuStart);
  EXPECT_TRUE(calls_.empty());
}

}  // namespace
