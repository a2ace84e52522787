// The message-box routine: string number in, icon and buttons from the
// string's prefix, caption "ZEKwin", the owner rule and the answers.
#include "message_box.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace {

// One box to show and the answer expected for it. A string with several buttons takes one row per
// button.
struct BoxCase {
  WORD number;
  int pressed;       // button the user presses
  const char* text;  // shown text
  UINT style;        // icon | buttons
  WORD answer;
};

// The case as the test's name shows it: the string and the button pressed.
void PrintTo(const BoxCase& c, std::ostream* out) {
  // Any button other than OK, Cancel or Yes is printed as "No", so a row with another button needs
  // a branch here.
  const char* button = c.pressed == IDOK ? "OK" : c.pressed == IDCANCEL ? "Cancel" : c.pressed == IDYES ? "Yes" : "No";
  *out << "string " << c.number << ", " << button;
}

class MessageBoxTest : public ShellTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, ShowsTheTextWithItsIconAndButtons) {
  const BoxCase& c = GetParam();
  start();
  // The answer is set up before the call because a modal box does not return until a button is
  // pressed.
  driver().answerMessageBox(c.pressed);
  EXPECT_EQ(showMessage(c.number), c.answer);
  // Must hold before front() is used, which is undefined on an empty list.
  ASSERT_EQ(driver().messageBoxes().size(), 1u);
  const WinTestDriver::MessageBoxRecord& box = driver().messageBoxes().front();
  EXPECT_EQ(box.text, c.text);
  EXPECT_EQ(box.caption, "ZEKwin");
  // Only the icon and button bits are compared; other style flags in the box do not matter here.
  EXPECT_EQ(box.style & (MB_ICONMASK | MB_TYPEMASK), c.style);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, MessageBoxTest,
    ::testing::Values(
        BoxCase{311, IDYES, "Remove the selected directory or file from the list?", MB_ICONQUESTION | MB_YESNO, 1},
        BoxCase{311, IDNO, "Remove the selected directory or file from the list?", MB_ICONQUESTION | MB_YESNO, 2},
        BoxCase{300, IDCANCEL, "Confirm before deleting each file?", MB_ICONQUESTION | MB_YESNOCANCEL, 3},
        BoxCase{300, IDNO, "Confirm before deleting each file?", MB_ICONQUESTION | MB_YESNOCANCEL, 2},
        BoxCase{300, IDYES, "Confirm before deleting each file?", MB_ICONQUESTION | MB_YESNOCANCEL, 1},
        BoxCase{3005, IDOK, "DOS error.\nAccess denied.", MB_ICONEXCLAMATION | MB_OK, 1},
        BoxCase{3012, IDOK, "DOS error.\nFalse access code.", MB_ICONEXCLAMATION | MB_OK, 1},
        BoxCase{3013, IDOK, "DOS error.\nFalse data.", MB_ICONEXCLAMATION | MB_OK, 1},
        BoxCase{201, IDOK, "Internal Error.\n(Program error)\nError code 1.", MB_ICONHAND | MB_OK, 1},
        BoxCase{312, IDOK, "No changes found in selected files, that might have been caused by a virus infection.",
                MB_ICONASTERISK | MB_OK, 1},
        BoxCase{302, IDOK, "Infected files found, control file not written.", MB_ICONASTERISK | MB_OK, 1}));

TEST_F(ShellTest, NumbersWithoutAStringShowNothing) {
  start();
  // 3011 and 3014 lie directly beside 3012 and 3013, which do have texts, so a range that is one
  // too wide would show up here.
  for (const WORD number : {WORD{3011}, WORD{3014}, WORD{3100 - 1}, WORD{12345}})
    EXPECT_EQ(showMessage(number), 0) << number;
  EXPECT_TRUE(driver().messageBoxes().empty());
}

TEST_F(ShellTest, NoWorkBufferShowsNothing) {
  start();
  // Set after start() so that the failure hits showMessage and not the startup. String 311 exists,
  // so the 0 comes from the failed allocation.
  kernelFailAllocations(1);
  EXPECT_EQ(showMessage(311), 0);
  EXPECT_TRUE(driver().messageBoxes().empty());
  EXPECT_EQ(kernelLiveBlocks(), 0u);
}

// The answer is the button's place within its set, not a fixed number per button: Retry is 1 in
// Retry/Cancel but 2 in Abort/Retry/Ignore.
TEST(MessageAnswer, MapsEveryButton) {
  EXPECT_EQ(messageAnswer(IDOK, MB_OK), 1);
  EXPECT_EQ(messageAnswer(IDYES, MB_YESNO), 1);
  EXPECT_EQ(messageAnswer(IDABORT, MB_ABORTRETRYIGNORE), 1);
  EXPECT_EQ(messageAnswer(IDRETRY, MB_RETRYCANCEL), 1);
  EXPECT_EQ(messageAnswer(IDRETRY, MB_ABORTRETRYIGNORE), 2);
  EXPECT_EQ(messageAnswer(IDNO, MB_YESNOCANCEL), 2);
  EXPECT_EQ(messageAnswer(IDCANCEL, MB_OKCANCEL), 2);
  // The icon bits must be masked out before the button set is looked up. Cancel comes third here,
  // second in OK/Cancel.
  EXPECT_EQ(messageAnswer(IDCANCEL, MB_YESNOCANCEL | MB_ICONQUESTION), 3);
  EXPECT_EQ(messageAnswer(IDIGNORE, MB_ABORTRETRYIGNORE), 3);
  // MessageBox returns 0 when it fails, and that passes through as 0.
  EXPECT_EQ(messageAnswer(0, MB_OK), 0);
}

TEST_F(ShellTest, BoxesAreOwnedByTheMainDialogOrTheActiveResultsWindow) {
  start();
  HWND owner = 0;
  // Reads the owner while the box is open and then closes it, as showMessage would otherwise keep
  // waiting.
  const auto recordOwner = [&owner](HWND box) {
    WinWindowInfo info;
    winGetWindowInfo(box, &info);
    owner = info.owner;
    EndDialog(box, IDOK);
  };
  driver().onModal(recordOwner);
  showMessage(312);
  EXPECT_EQ(owner, shell.mainDialog);

  // A results window that is active takes the boxes.
  const HWND results = CreateWindow("ZEKClassWin", "Results", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 100, 100,
                                    shell.mainWindow, 0, instance(), nullptr);
  ASSERT_NE(results, 0);
  // The window takes the boxes once it is both recorded here and active.
  shell.resultsWindow = results;
  SetActiveWindow(results);
  driver().onModal(recordOwner);
  showMessage(312);
  EXPECT_EQ(owner, results);

  // While the main dialog is active, it owns them again.
  SetActiveWindow(shell.mainDialog);
  driver().onModal(recordOwner);
  // resultsWindow is still set at this point, so it is the active window that decides the owner.
  showMessage(312);
  EXPECT_EQ(owner, shell.mainDialog);
  EXPECT_EQ(messageBoxOwner(), shell.mainDialog);
  // Clears the handle so that the shell does not go on treating the test's window as its results
  // window.
  shell.resultsWindow = 0;
}

}  // namespace
