// "&Add Directory to List...": a directory or a file of the selected drive
// chosen in the file dialog joins the drive list, and what is refused.
#include <gtest/gtest.h>

#include "dialogs_fixture.h"
#include "dirpik_ids.h"

namespace {

class AddDirectoryTest : public DialogsTest {
 protected:
  AddDirectoryTest() {
    prefix().writeFile("DOS/FORMAT.COM", "x");
    prefix().writeFile("ABC/X", "x");
    prefix().writeFile("A/X", "x");
  }
  // Chooses with the file dialog: the directories to open from the drive's
  // root, then a name typed (or none).
  // `messages` message boxes follow, each answered with OK.
  void choose(std::vector<std::string> path, std::string name = {}, int messages = 0) {
    driver().onModal([this, path, name](HWND picker) {
      EXPECT_EQ(caption(picker), "Select directory");
      EXPECT_EQ(text(picker, kIdDirpikConfirm), "&Add It");
      EXPECT_EQ(text(picker, kIdDirpikPath), "c:\\");
      for (const std::string& dir : path) doubleClickLine(picker, kIdDirpikDirectories, dir);
      if (!name.empty()) typeInto(picker, kIdDirpikName, name);
      click(picker, kIdDirpikConfirm);
    });
    answerOk(messages);
    dispatchTestCommand(kMenuAddDirectory);
  }
};

TEST_F(AddDirectoryTest, ADirectoryJoinsTheListSelectedAndTwiceIsRefused) {
  startAdvanced("([-c-])");
  choose({"[DOS]"});
  EXPECT_EQ(driveListLines(), (std::vector<std::string>{"[-c-]*", "[c:\\dos]*"}));
  // Two entries selected now: Add Directory beeps.
  const std::size_t beeps = driver().beeps().size();
  dispatchTestCommand(kMenuAddDirectory);
  EXPECT_EQ(driver().beeps().size(), beeps + 1);
  // Again from the drive alone: 309.
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, FALSE, 1);
  choose({"[DOS]"}, {}, 1);
  EXPECT_EQ(messages(),
            std::vector<std::string>{"The selected directory already exists in the list.  You cannot re-select it."});
}

TEST_F(AddDirectoryTest, TheRootIsRefused) {
  startAdvanced("([-c-])");
  choose({}, {}, 1);
  EXPECT_EQ(messages(), std::vector<std::string>{"You already have all drives in the list."});
  EXPECT_EQ(driveListLines(), (std::vector<std::string>{"[-c-]*"}));
}

TEST_F(AddDirectoryTest, AFileIsComparedExactly) {
  startAdvanced("([-c-]) c:\\abc");
  // C:\A while C:\ABC is listed is a new entry.
  choose({}, "A");
  EXPECT_EQ(driveListLines(), (std::vector<std::string>{"c:\\a*", "c:\\abc", "[-c-]*"}));
  EXPECT_TRUE(messages().empty());
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, FALSE, 0);
  choose({"[DOS]"}, "format.com");
  EXPECT_EQ(driveListLines(), (std::vector<std::string>{"c:\\a", "c:\\abc", "c:\\dos\\format.com*", "[-c-]*"}));
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, FALSE, 2);
  choose({}, "ABC", 1);
  EXPECT_EQ(messages(),
            std::vector<std::string>{"The selected file already exists in the list. You cannot re-select it."});
}

// A name typed and then given up for a walk into a directory: the
// directory joins the list, not a file of that name that does not exist.
TEST_F(AddDirectoryTest, ANameGivenUpForADirectoryIsNotAdded) {
  startAdvanced("([-c-])");
  driver().onModal([this](HWND picker) {
    typeInto(picker, kIdDirpikName, "FOO");
    doubleClickLine(picker, kIdDirpikDirectories, "[DOS]");
    EXPECT_EQ(text(picker, kIdDirpikName), "*.*");
    click(picker, kIdDirpikConfirm);
  });
  dispatchTestCommand(kMenuAddDirectory);
  EXPECT_EQ(driveListLines(), (std::vector<std::string>{"[-c-]*", "[c:\\dos]*"}));
  EXPECT_TRUE(messages().empty());
}

TEST_F(AddDirectoryTest, OnlyADriveEntryOpensTheFileDialog) {
  startAdvanced("[-c-] ([c:\\dos])");
  dispatchTestCommand(kMenuAddDirectory);
  EXPECT_TRUE(driver().modalDialogs().empty());
  EXPECT_EQ(driveListLines(), (std::vector<std::string>{"[-c-]", "[c:\\dos]*"}));
}

TEST_F(AddDirectoryTest, CancelAddsNothing) {
  startAdvanced("([-c-])");
  driver().onModal([&](HWND picker) {
    doubleClickLine(picker, kIdDirpikDirectories, "[DOS]");
    click(picker, IDCANCEL);
  });
  dispatchTestCommand(kMenuAddDirectory);
  EXPECT_EQ(driveListLines(), (std::vector<std::string>{"[-c-]*"}));
}

}  // namespace
