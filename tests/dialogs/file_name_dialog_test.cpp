// The file-name dialog for the control file (209) and the virus ID file
// (221): the typed name as it is stored, the browse, Cancel, and the menu
// texts and engine hand-over that follow OK.
#include "file_name_dialog.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dialogs_fixture.h"
#include "dirpik_ids.h"
#include "dos.h"
#include "kernel.h"

namespace {

struct TypedCase {
  const char* name;
  std::string typed;
  std::string stored;  // empty: OK stays disabled
};

class TypedNameTest : public DialogsTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedNameTest, OkStoresTheCompletedName) {
  const TypedCase& c = GetParam();
  startAdvanced("([-c-])");
  const std::string before = shell.controlFilePath;
  bool okEnabled = false;
  driver().onModal([&](HWND dialog) {
    EXPECT_EQ(caption(dialog), "Specify control file");
    typeInto(dialog, kIdFileName, c.typed);
    okEnabled = enabled(dialog, IDOK);
    if (okEnabled) {
      click(dialog, IDOK);
    } else {
      pressEnter();  // refused with a beep: the dialog stays
      EXPECT_TRUE(IsWindow(dialog));
      click(dialog, IDCANCEL);
    }
  });
  dispatchTestCommand(kMenuControlFile);
  EXPECT_EQ(okEnabled, !c.stored.empty());
  if (c.stored.empty()) {
    EXPECT_EQ(shell.controlFilePath, before);
  } else {
    EXPECT_EQ(std::string(shell.controlFilePath), c.stored);
    EXPECT_EQ(itemText(kMenuControlFile), "&Control File: " + c.stored);
  }
  // The mask, the extension and the string numbers after the name are intact.
  EXPECT_STREQ(shell.controlFileMask, "*.ZEK");
}

const std::string k123 = "C:\\" + std::string(120, 'N');
const std::string k85 = "C:\\" + std::string(82, 'N');

INSTANTIATE_TEST_SUITE_P(Cases, TypedNameTest,
                         ::testing::Values(TypedCase{"extension_appended", "C:\\DATA\\MY", "C:\\DATA\\MY.ZEK"},
                                           TypedCase{"dot_among_the_last_four", "C:\\DATA\\MY.X", "C:\\DATA\\MY.X"},
                                           TypedCase{"lower_case_shown_upper", "c:\\data\\my", "C:\\DATA\\MY.ZEK"},
                                           TypedCase{"no_drive", "DATA\\MY.ZEK", ""},
                                           TypedCase{"no_drive_no_path", "MY.X", ""}, TypedCase{"empty", "", ""},
                                           TypedCase{"longest_the_engine_takes", k85, k85 + ".ZEK"},
                                           TypedCase{"longer_than_the_engine_takes", k85 + "NN", ""},
                                           TypedCase{"no_room_for_the_extension", k123 + "NNNN", ""},
                                           TypedCase{"drive_relative", "C:DATA", "C:\\DATA.ZEK"},
                                           TypedCase{"drive_alone", "C:", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A drive-relative name is made full from the drive's current directory
// as it is at OK (the file dialog's listings move it); the drive alone
// names that directory, not a file, and cannot be confirmed.
TEST_F(DialogsTest, DriveRelativeNamesFollowTheCurrentDirectoryAndTheDriveAloneIsNoFile) {
  startAdvanced("([-c-])");
  ASSERT_TRUE(dosChangeDirectory("C:\\WINDOWS"));
  const std::string before = shell.controlFilePath;
  driver().onModal([&](HWND dialog) {
    typeInto(dialog, kIdFileName, "C:");
    EXPECT_FALSE(enabled(dialog, IDOK));
    pressEnter();
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(shell.controlFilePath, before);
    typeInto(dialog, kIdFileName, "C:DATA");
    EXPECT_TRUE(enabled(dialog, IDOK));
    click(dialog, IDOK);
  });
  dispatchTestCommand(kMenuControlFile);
  EXPECT_STREQ(shell.controlFilePath, "C:\\WINDOWS\\DATA.ZEK");
}

TEST_F(DialogsTest, TheEditTakes127Characters) {
  startAdvanced("([-c-])");
  driver().onModal([&](HWND dialog) {
    WinWindowInfo info;
    winGetWindowInfo(GetDlgItem(dialog, kIdFileName), &info);
    EXPECT_EQ(info.textLimit, 127);
    EXPECT_EQ(text(dialog, kIdFileName), shell.controlFilePath);
    EXPECT_TRUE(enabled(dialog, IDOK));  // the posted change set it from the start
    shoot(dialog, "kontrolldatei.png");
    click(dialog, IDCANCEL);
  });
  dispatchTestCommand(kMenuControlFile);
}

TEST_F(DialogsTest, CancelAfterEditingKeepsNameAndMask) {
  startAdvanced("([-c-])");
  const std::string path = shell.controlFilePath;
  driver().onModal([&](HWND dialog) {
    typeInto(dialog, kIdFileName, "C:\\OTHER.ZEK");
    click(dialog, IDCANCEL);
  });
  dispatchTestCommand(kMenuControlFile);
  EXPECT_EQ(shell.controlFilePath, path);
  EXPECT_STREQ(shell.controlFileMask, "*.ZEK");
  EXPECT_EQ(itemText(kMenuControlFile), "&Control File: " + path);
}

TEST_F(DialogsTest, SearchChoosesAVirusIdFileAndTheNextSearchReadsIt) {
  installVirusIds();
  driveWith('D', {{"LISTS/NEW.VNL", "not a virus ID file"}, {"LISTS/OLD.LST", "x"}, {"CLEAN.COM", "x"}});
  startAdvanced("[-c-] ([-d-])");
  driver().onModal([&](HWND dialog) {
    EXPECT_EQ(caption(dialog), "Specify virus ID file");
    typeInto(dialog, kIdFileName, "D:\\LISTS\\X");
    // The file dialog opens in the typed name's directory with the block's mask.
    driver().onModal([&](HWND picker) {
      EXPECT_EQ(caption(picker), "Select virus ID file");
      EXPECT_EQ(text(picker, kIdDirpikConfirm), "OK");
      EXPECT_EQ(text(picker, kIdDirpikPath), "d:\\lists");
      EXPECT_EQ(lines(picker, kIdDirpikFiles), (std::vector<std::string>{"NEW.VNL"}));
      EXPECT_EQ(text(picker, kIdDirpikName), "*.VNL");  // the listing leaves the mask there
      typeInto(picker, kIdDirpikName, "*.*");
      pressEnter();
      EXPECT_EQ(lines(picker, kIdDirpikFiles), (std::vector<std::string>{"NEW.VNL", "OLD.LST"}));
      clickLine(picker, kIdDirpikFiles, "NEW.VNL");
      click(picker, kIdDirpikConfirm);
    });
    click(dialog, kIdFileSearch);
    EXPECT_EQ(text(dialog, kIdFileName), "D:\\LISTS\\NEW.VNL");
    EXPECT_TRUE(enabled(dialog, IDOK));
    click(dialog, IDOK);
  });
  dispatchTestCommand(kMenuVirusIdFile);
  EXPECT_STREQ(shell.virusIdFilePath, "D:\\LISTS\\NEW.VNL");
  EXPECT_STREQ(shell.virusIdFileMask, "*.*");  // the mask changed in the file dialog comes back
  EXPECT_EQ(itemText(kMenuVirusIdFile), "&Virus ID File: D:\\LISTS\\NEW.VNL");
  EXPECT_EQ(shell.busyTextId, kStringBusyLoadVirusIds);
  // The next search reads the new file, which is no virus ID file.
  answerOk(1);
  dispatchTestCommand(kMenuSearch);
  ASSERT_FALSE(messages().empty());
  // The box names the line and what is wrong with it.
  EXPECT_EQ(messages().front(),
            "Incorrect format for Virus ID file (VNL)\nNEW.VNL:1: the file does not begin with a comment line (\";\")");
}

TEST_F(DialogsTest, ATypedNameTooLongForTheFileDialogBrowsesWithoutAName) {
  startAdvanced("([-c-])");
  driver().onModal([&](HWND dialog) {
    typeInto(dialog, kIdFileName, "C:\\WINDOWS\\A_NAME_FAR_TOO_LONG.ZEK");
    driver().onModal([&](HWND picker) {
      EXPECT_EQ(text(picker, kIdDirpikPath), "c:\\windows");
      EXPECT_EQ(text(picker, kIdDirpikName), "*.ZEK");
      click(picker, IDCANCEL);
    });
    click(dialog, kIdFileSearch);
    EXPECT_EQ(text(dialog, kIdFileName), "C:\\WINDOWS\\A_NAME_FAR_TOO_LONG.ZEK");
    click(dialog, IDCANCEL);
  });
  dispatchTestCommand(kMenuControlFile);
}

TEST_F(DialogsTest, TheRunnerAnswersAndCopiesBackOnlyOnOk) {
  startAdvanced("([-c-])");
  FileNameBlock block{};
  std::strcpy(block.fileName, "C:\\A.ZEK");
  std::strcpy(block.mask, "*.ZEK");
  std::strcpy(block.extension, ".ZEK");
  block.titleId = kStringControlFileCaption;
  block.noteId = kStringControlFileNote;
  block.browseTitleId = kStringSelectControlFile;
  const FileNameBlock before = block;
  const std::size_t live = kernelLiveBlocks();
  // No memory for the copy: -1 without a beep and without a dialog.
  kernelFailAllocations(1);
  const std::size_t beeps = driver().beeps().size();
  EXPECT_EQ(runFileNameDialog(shell.mainDialog, &block), -1);
  kernelFailAllocations(0);
  EXPECT_EQ(driver().beeps().size(), beeps);
  EXPECT_TRUE(driver().modalDialogs().empty());
  // Cancel: 0, the block as it was.
  driver().onModal([&](HWND dialog) {
    typeInto(dialog, kIdFileName, "C:\\B");
    click(dialog, IDCANCEL);
  });
  EXPECT_EQ(runFileNameDialog(shell.mainDialog, &block), 0);
  EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
  // OK: 1, the new name.
  driver().onModal([&](HWND dialog) {
    typeInto(dialog, kIdFileName, "C:\\B");
    click(dialog, IDOK);
  });
  EXPECT_EQ(runFileNameDialog(shell.mainDialog, &block), 1);
  EXPECT_STREQ(block.fileName, "C:\\B.ZEK");
  EXPECT_EQ(block.browseTitleId, kStringSelectControlFile);
  EXPECT_EQ(kernelLiveBlocks(), live);
}

}  // namespace
