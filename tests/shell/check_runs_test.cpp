// The check runs from the main dialog on the headless display: which engine
// calls each run makes with which control file, the closing messages 302,
// 312 and 338, the runs that end early before any busy window exists, and
// the main dialog's state afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "ansi.h"
#include "dos.h"
#include "eicar_test_file.h"
#include "engine_callbacks.h"
#include "run_record.h"
#include "runs_fixture.h"
#include "virus_engine.h"

namespace {

using Call = RunsTest::EngineCall;

// `count` files that hold the test virus.
std::vector<std::pair<std::string, std::string>> infectedFiles(int count) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < count; ++i) files.push_back({"e" + std::to_string(i) + ".com", eicarTestFile()});
  return files;
}

TEST(EntryToPath, DrivesDirectoriesAndFiles) {
  struct Case {
    const char* entry;
    const char* path;
  };
  for (const Case& c : {Case{"[-c-]", "C:\\"}, Case{"[-d-]", "D:\\"}, Case{"[c:\\dos]", "C:\\DOS"},
                        Case{"[c:\\dos\\]", "C:\\DOS"}, Case{"[d:\\]", "D:\\"}, Case{"c:\\x.com", "C:\\X.COM"},
                        Case{"[c:\\caf\xe9]", "C:\\CAF\xc9"}, Case{"[c:\\open", "C:\\OPEN"}, Case{"", ""}}) {
    char buffer[128] = {};
    ansiCopy(buffer, sizeof buffer, c.entry);
    entryToPath(buffer);
    EXPECT_STREQ(buffer, c.path) << c.entry;
  }
}

TEST_F(RunsTest, StartCheckOfANewDriveSearchesThenWritesItsControlFile) {
  installVirusIds();
  driveWith('D', {{"clean.com", "just a program"}});
  startAdvanced("[-c-] ([-d-])");
  answerOk(1);
  pressStartCheck();
  EXPECT_EQ(messages(), std::vector<std::string>{kNoChangesText});
  const std::string control = "D:\\DEFAULT.ZEK";
  EXPECT_EQ(calls_, (std::vector<Call>{{13, control, "D:\\", control}, {1, control, "D:\\", control}}));
  EXPECT_EQ(shell.busyTextId, 401);
  EXPECT_EQ(shell.resultsTitleId, 328);
  EXPECT_TRUE(std::filesystem::exists(prefix().dir() + "/drive_d/DEFAULT.ZEK"));
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));

  // The second Start Check finds the control file and checks: nothing changed.
  calls_.clear();
  answerOk(1);
  pressStartCheck();
  EXPECT_EQ(calls_, (std::vector<Call>{{7, control, "D:\\", control}}));
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages().back(), kNoChangesText);
  // Nothing is left of the run: no device context, GDI object, local block.
  EXPECT_EQ(winLiveDeviceContexts(), 0);
}

TEST_F(RunsTest, InfectedDriveGets302AndNoControlFileAndTheNextDriveIsNotChecked) {
  installVirusIds();
  driveWith('D', {{"eicar.com", eicarTestFile()}});
  driveWith('E', {{"clean.com", "fine"}});
  startAdvanced("[-c-] ([-d-]) ([-e-])");
  answerOk(1);
  pressStartCheck();
  EXPECT_EQ(messages(), std::vector<std::string>{kInfectedText});
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  EXPECT_FALSE(std::filesystem::exists(prefix().dir() + "/drive_d/DEFAULT.ZEK"));
  EXPECT_FALSE(std::filesystem::exists(prefix().dir() + "/drive_e/DEFAULT.ZEK"));
  EXPECT_EQ(resultsLines(), std::vector<std::string>{"D:\\EICAR.COM\tEICAR-Test-File"});
  // The results window is shown and works; the main dialog waits for it.
  ASSERT_NE(shell.resultsWindow, 0);
  EXPECT_TRUE(IsWindowVisible(shell.resultsWindow));
  EXPECT_TRUE(IsWindowEnabled(shell.resultsWindow));
  EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
  // One beep: the end of the run (the beep flag goes off with 302).
  EXPECT_EQ(driver().beeps().size(), 1u);
  WinWindowInfo heading;
  winGetWindowInfo(GetDlgItem(shell.resultsWindow, kIdResultsTitle), &heading);
  EXPECT_EQ(heading.text, "The following files are infected by a virus:");
  // Closing the results window gives the main dialog back.
  SendMessage(shell.resultsWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(shell.resultsWindow, 0);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
}

TEST_F(RunsTest, ChangesOnTheFirstDriveStopStartCheckWith338) {
  installVirusIds();
  const std::string d = driveWith('D', {{"prog.com", "version one"}});
  driveWith('E', {{"clean.com", "fine"}});
  driveWith('F', {{"other.com", "fine too"}});
  startAdvanced("[-c-] ([-d-]) ([-e-]) ([-f-])");
  answerOk(2);
  pressStartCheck();  // the three drives get their control files
  ASSERT_EQ(messages(), std::vector<std::string>{kNoChangesText});
  writeHostFile(d + "/prog.com", "version two, longer");  // same date and time would be a virus; any change shows
  std::filesystem::last_write_time(d + "/prog.com", std::filesystem::last_write_time(d + "/DEFAULT.ZEK"));
  calls_.clear();
  answerOk(1);
  pressStartCheck();
  ASSERT_NE(shell.resultsWindow, 0);
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{7});  // neither E nor F is checked
  EXPECT_EQ(messages().back(), kCancelledText);
  EXPECT_EQ(messages().size(), 2u);  // 338 once, not once per remaining drive
}

TEST_F(RunsTest, MissingVirusIdFileGives3334AndNeitherNoChangesNorAControlFile) {
  driveWith('D', {{"clean.com", "fine"}});
  driveWith('E', {{"clean.com", "fine"}});
  startAdvanced("[-c-] ([-d-]) ([-e-])");
  answerOk(1);
  pressStartCheck();
  EXPECT_EQ(messages(), std::vector<std::string>{kVnlUnreadableText});
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  EXPECT_FALSE(std::filesystem::exists(prefix().dir() + "/drive_d/DEFAULT.ZEK"));
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
  EXPECT_EQ(winCurrentCursor(), LoadCursor(0, IDC_ARROW));

  // The Basic first check alike.
  calls_.clear();
  answerOk(1);
  basicFirstCheck("D:\\DEFAULT.ZEK", "D:\\");
  winTestPump();
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages().back(), kVnlUnreadableText);
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  EXPECT_FALSE(std::filesystem::exists(prefix().dir() + "/drive_d/DEFAULT.ZEK"));

  // And Search for Virus from the menu: no 312 after the error.
  calls_.clear();
  answerOk(1);
  choose(204);
  EXPECT_EQ(messages().size(), 3u);
  EXPECT_EQ(messages().back(), kVnlUnreadableText);
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});  // the loop stopped at the first entry
  EXPECT_EQ(winCurrentCursor(), LoadCursor(0, IDC_ARROW));
}

TEST_F(RunsTest, ACheckThatCannotOpenItsControlFileEndsWithoutNoChanges) {
  installVirusIds();
  startAdvanced("[-c-]");
  // No busy window exists yet when the engine gives up at the open.
  answerOk(1);
  dispatchTestCommand(207);
  EXPECT_EQ(calls_, (std::vector<Call>{{7, "C:\\WINDOWS\\DEFAULT.ZEK", "", "C:\\WINDOWS\\DEFAULT.ZEK"}}));
  EXPECT_EQ(messages(), std::vector<std::string>{"DOS error.\nFile not found."});
  EXPECT_EQ(shell.busyWindow, 0);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
}

TEST_F(RunsTest, AFirstCheckWhoseSearchCannotStartWritesNoControlFile) {
  installVirusIds();
  driveWith('D', {{"clean.com", "fine"}});
  startAdvanced("[-c-] ([-d-])");
  // Start Check's own buffer is had; the search's mask table is not.
  kernelFailAllocations(1, 1);
  pressStartCheck();
  kernelFailAllocations(0);
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(std::filesystem::exists(prefix().dir() + "/drive_d/DEFAULT.ZEK"));
  EXPECT_TRUE(messages().empty());
  // The Basic first check alike.
  kernelFailAllocations(1);
  basicFirstCheck("D:\\DEFAULT.ZEK", "D:\\");
  kernelFailAllocations(0);
  winTestPump();
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(std::filesystem::exists(prefix().dir() + "/drive_d/DEFAULT.ZEK"));
  EXPECT_TRUE(messages().empty());
}

TEST_F(RunsTest, ARunWithoutItsWorkBufferDoesNothingAndSaysNothing) {
  installVirusIds();
  driveWith('D', {{"clean.com", "fine"}});
  startAdvanced("[-c-] ([-d-])");
  // The list run's buffer cannot be had: the allocation beeps, and neither
  // an engine call nor "No changes found" follows.
  for (const WORD command : {WORD{204}, WORD{207}}) {
    SCOPED_TRACE(command);
    const std::size_t beeps = driver().beeps().size();
    kernelFailAllocations(1);
    dispatchTestCommand(command);
    kernelFailAllocations(0);
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(driver().beeps().size(), beeps + 1);
  }
}

TEST_F(RunsTest, BasicRunsCheckAndFirstCheck) {
  installVirusIds();
  driveWith('D', {{"clean.com", "fine"}});
  driveWith('E', {{"eicar.com", eicarTestFile()}});
  startAdvanced("([-c-])");
  answerOk(1);
  basicFirstCheck("D:\\DEFAULT.ZEK", "D:\\");
  winTestPump();
  EXPECT_EQ(messages(), std::vector<std::string>{kNoChangesText});
  EXPECT_EQ(commands(), (std::vector<std::uint16_t>{13, 1}));
  EXPECT_STREQ(runs.driveControlFile, "D:\\DEFAULT.ZEK");
  calls_.clear();
  answerOk(1);
  basicCheck("D:\\DEFAULT.ZEK", "D:\\");
  winTestPump();
  EXPECT_EQ(calls_, (std::vector<Call>{{7, "D:\\DEFAULT.ZEK", "D:\\", "D:\\DEFAULT.ZEK"}}));
  EXPECT_EQ(messages().size(), 2u);

  calls_.clear();
  answerOk(1);
  basicFirstCheck("E:\\DEFAULT.ZEK", "E:\\");
  winTestPump();
  EXPECT_EQ(messages().back(), kInfectedText);
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  EXPECT_FALSE(std::filesystem::exists(prefix().dir() + "/drive_e/DEFAULT.ZEK"));
}

TEST_F(RunsTest, UpdateThenAddOverThreeEntriesAndTheMenuFollowsTheNewControlFile) {
  installVirusIds();
  driveWith('D', {{"a.com", "a"}});
  driveWith('E', {{"b.com", "b"}});
  driveWith('F', {{"c.com", "c"}});
  startAdvanced("[-c-] ([-d-]) ([-e-]) ([-f-])");
  ASSERT_EQ(shell.controlFileExists, 0);
  EXPECT_TRUE(itemGrayed(206));
  choose(205);
  const std::string controlFile = "C:\\WINDOWS\\DEFAULT.ZEK";
  EXPECT_EQ(calls_, (std::vector<Call>{{1, controlFile, "D:\\", controlFile},
                                       {0x81, controlFile, "E:\\", controlFile},
                                       {0x81, controlFile, "F:\\", controlFile}}));
  EXPECT_TRUE(messages().empty());  // update and add end without 312
  // The control file exists now: Add is enabled, and the focus is on a usable control.
  EXPECT_EQ(shell.controlFileExists, 1);
  EXPECT_FALSE(itemGrayed(206));
  EXPECT_TRUE(IsWindowEnabled(GetFocus()));
  // Check for Changes takes the drives from the control file: an empty
  // path, whatever is selected (the command comes straight to the
  // dispatcher here; the menu offers it only while nothing is selected).
  calls_.clear();
  answerOk(1);
  dispatchTestCommand(207);
  EXPECT_EQ(calls_, (std::vector<Call>{{7, controlFile, "", controlFile}}));
  EXPECT_EQ(messages(), std::vector<std::string>{kNoChangesText});
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, FALSE, -1);
  updateSelection(shell.mainDialog);
  ASSERT_FALSE(itemGrayed(207));
  calls_.clear();
  answerOk(1);
  choose(207);
  EXPECT_EQ(calls_, (std::vector<Call>{{7, controlFile, "", controlFile}}));
  EXPECT_EQ(messages(), (std::vector<std::string>(2, kNoChangesText)));
  EXPECT_EQ(shell.busyTextId, 402);
}

TEST_F(RunsTest, UpdateBecomesAddOnlyAfterAnEntryActuallyRan) {
  installVirusIds();
  driveWith('D', {{"a.com", "a"}});
  // The first selected entry does not fit a path; the second is the first
  // that runs, so it writes the new control file.
  startAdvanced("[-c-] ([-d-])");
  const std::string longEntry = "[c:\\" + std::string(130, 'x') + "]";
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longEntry.c_str()));
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, TRUE, -1);
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, FALSE, 0);
  choose(205);
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{1});
  EXPECT_EQ(calls_.at(0).path, "D:\\");
}

TEST_F(RunsTest, StartCheckSkipsAnEntryWhoseControlFilePathDoesNotFit) {
  installVirusIds();
  driveWith('D', {{"a.com", "a"}});
  startAdvanced("[-c-] ([-d-])");
  // The entry fits the 128-byte path, but with "\\DEFAULT.ZEK" it would not.
  const std::string longEntry = "[c:\\" + std::string(120, 'x') + "]";
  ASSERT_LT(longEntry.size(), 128u);
  addSelectedEntry(longEntry.c_str());
  answerOk(1);
  pressStartCheck();
  const std::string control = "D:\\DEFAULT.ZEK";
  EXPECT_EQ(calls_, (std::vector<Call>{{13, control, "D:\\", control}, {1, control, "D:\\", control}}));
}

// Entries that a hand-edited "Drive" key can hold: too long for a path, or
// too long once the control file's name is added to it.
TEST_F(RunsTest, ARunThatCouldCheckNoEntrySaysSoInsteadOfNoChanges) {
  installVirusIds();
  const std::string tooLongForControlFile = "[c:\\" + std::string(120, 'x') + "]";
  const std::string tooLongForAPath = "[c:\\" + std::string(130, 'x') + "]";
  startAdvanced("[-c-] " + tooLongForControlFile + " " + tooLongForAPath);
  struct Case {
    const std::string& entry;
    WORD command;
  };
  for (const Case& c : {Case{tooLongForControlFile, kIdStartCheck}, Case{tooLongForAPath, kIdStartCheck},
                        Case{tooLongForAPath, kMenuSearch}, Case{tooLongForAPath, kMenuUpdate}}) {
    SCOPED_TRACE(testing::Message() << c.entry.size() << " characters, command " << c.command);
    selectOnly(c.entry.c_str());
    ASSERT_TRUE(IsWindowEnabled(control(kIdStartCheck)));
    const std::size_t shown = messages().size();
    answerOk(1);
    dispatchTestCommand(c.command);
    EXPECT_TRUE(calls_.empty());
    const std::vector<std::string> all = messages();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(shown), all.end()),
              std::vector<std::string>{kNoEntryCheckedText});
    EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
  }
}

// Button 121 is hidden in Basic mode but stays enabled, and the dialog
// manager sends the default button's id on Enter all the same.
TEST_F(RunsTest, EnterStartsCheckInAdvancedModeOnlyNotInBasicMode) {
  installVirusIds();
  const std::string d = driveWith('D', {{"a.com", "a"}});
  startAdvanced("[-c-] ([-d-])", "1");  // Basic mode
  ASSERT_TRUE(IsWindowEnabled(control(kIdStartCheck)));
  ASSERT_FALSE(IsWindowVisible(control(kIdStartCheck)));
  SetFocus(shell.mainDialog);
  winUserKey(VK_RETURN);
  winTestPump();
  // The command itself, as the dialog manager sends it.
  dispatchTestCommand(kIdStartCheck);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(std::filesystem::exists(d + "/DEFAULT.ZEK"));
  EXPECT_FALSE(std::filesystem::exists(prefix().driveC() + "/DEFAULT.ZEK"));

  // In Advanced mode the same key starts the check.
  choose(kMenuAdvancedMode);
  ASSERT_TRUE(IsWindowVisible(control(kIdStartCheck)));
  answerOk(1);
  SetFocus(shell.mainDialog);
  winUserKey(VK_RETURN);
  winTestPump();
  EXPECT_EQ(commands(), (std::vector<std::uint16_t>{13, 1}));
  EXPECT_TRUE(std::filesystem::exists(d + "/DEFAULT.ZEK"));
  EXPECT_EQ(messages(), std::vector<std::string>{kNoChangesText});
}

// The stop after 302 (the busy window closed with Cancel) belongs to that
// run: a later Basic first check of a drive too small to make a busy
// window (no file, one file) runs whole.
TEST_F(RunsTest, AnEarlierStopDoesNotEndALaterFirstCheckOfASmallDrive) {
  installVirusIds();
  driveWith('E', infectedFiles(6));
  const std::string empty = driveWith('D', {});
  const std::string one = driveWith('F', {{"one.com", "the only program"}});
  startAdvanced("[-c-] ([-e-])");
  for (const auto& [letter, dir] : {std::pair<char, std::string>{'D', empty}, {'F', one}}) {
    SCOPED_TRACE(letter);
    answerOk(1);
    pressStartCheck();
    ASSERT_EQ(messages().back(), kInfectedText);
    ASSERT_EQ(run.cancelled, 1);  // what the stop leaves behind
    SendMessage(shell.resultsWindow, WM_CLOSE, 0, 0);
    winTestPump();
    ASSERT_EQ(shell.resultsWindow, 0);

    calls_.clear();
    answerOk(1);
    const std::string root = std::string(1, letter) + ":\\";
    basicFirstCheck((root + "DEFAULT.ZEK").c_str(), root.c_str());
    winTestPump();
    EXPECT_EQ(commands(), (std::vector<std::uint16_t>{13, 1}));
    EXPECT_TRUE(std::filesystem::exists(dir + "/DEFAULT.ZEK"));
    EXPECT_EQ(messages().back(), kNoChangesText);
    calls_.clear();
  }
}

TEST_F(RunsTest, SearchForVirusOverTwoEntriesWithTheSameFindShowsItOnce) {
  installVirusIds();
  driveWith('D', {{"eicar.com", eicarTestFile()}, {"sub/other.com", "clean"}});
  startAdvanced("[-c-] ([-d-]) ([d:\\sub])");
  // The directory entry sees the same tree part again; the find is one line.
  addSelectedEntry("d:\\eicar.com");
  choose(204);
  EXPECT_EQ(calls_.size(), 3u);
  for (const Call& call : calls_) EXPECT_EQ(call.currentControlFile, "C:\\WINDOWS\\DEFAULT.ZEK");
  EXPECT_EQ(resultsLines(), std::vector<std::string>{"D:\\EICAR.COM\tEICAR-Test-File"});
  EXPECT_TRUE(messages().empty());  // the results window instead of 312
}

// A file entry has no control file of its own: without its directory's
// DEFAULT.ZEK it is only searched, and the directory's own Start Check
// later still records the whole directory.
TEST_F(RunsTest, StartCheckOfAFileEntryWithoutItsDirectorysControlFileSearchesItOnly) {
  installVirusIds();
  const std::string d = driveWith('D', {{"x.com", "a program"}, {"y.com", "another"}});
  startAdvanced("[-c-] [-d-]");
  addSelectedEntry("d:\\x.com");
  answerOk(2);
  pressStartCheck();
  const std::string control = "D:\\DEFAULT.ZEK";
  EXPECT_EQ(calls_, (std::vector<Call>{{13, control, "D:\\X.COM", control}}));
  EXPECT_EQ(messages(), (std::vector<std::string>{kSingleFileText, kNoChangesText}));
  EXPECT_FALSE(std::filesystem::exists(d + "/DEFAULT.ZEK"));
  EXPECT_EQ(std::filesystem::file_size(d + "/x.com"), 9u);

  // Start Check of the directory alone: searched and recorded whole, so a
  // later change to the other file is found.
  selectOnly("[-d-]");
  calls_.clear();
  answerOk(1);
  pressStartCheck();
  EXPECT_EQ(calls_, (std::vector<Call>{{13, control, "D:\\", control}, {1, control, "D:\\", control}}));
  ASSERT_TRUE(std::filesystem::exists(d + "/DEFAULT.ZEK"));
  const auto stamp = std::filesystem::last_write_time(d + "/y.com");
  writeHostFile(d + "/y.com", "another, and longer now");
  std::filesystem::last_write_time(d + "/y.com", stamp);
  pressStartCheck();
  EXPECT_EQ(resultsLines(), std::vector<std::string>{"D:\\Y.COM\tVirus!?"});
}

TEST_F(RunsTest, StartCheckOfAFileEntryChecksAgainstItsDirectorysControlFile) {
  installVirusIds();
  const std::string d = driveWith('D', {{"sub/x.com", "a program"}, {"top.com", "at the top"}});
  startAdvanced("[-c-] [-d-] ([d:\\sub])");
  answerOk(1);
  pressStartCheck();  // D:\SUB gets its control file
  const std::string control = "D:\\SUB\\DEFAULT.ZEK";
  ASSERT_TRUE(std::filesystem::exists(d + "/sub/DEFAULT.ZEK"));
  const auto recorded = std::filesystem::file_size(d + "/sub/DEFAULT.ZEK");

  const auto stamp = std::filesystem::last_write_time(d + "/sub/x.com");
  writeHostFile(d + "/sub/x.com", "a program, grown");
  std::filesystem::last_write_time(d + "/sub/x.com", stamp);
  addSelectedEntry("d:\\sub\\x.com");
  selectOnly("d:\\sub\\x.com");
  calls_.clear();
  pressStartCheck();
  EXPECT_EQ(calls_, (std::vector<Call>{{7, control, "D:\\SUB\\X.COM", control}}));
  EXPECT_EQ(resultsLines(), std::vector<std::string>{"D:\\SUB\\X.COM\tVirus!?"});
  EXPECT_EQ(shell.resultsTitleId, 328);
  EXPECT_EQ(messages().size(), 1u);  // only the 312 of the first run
  // The check wrote nothing: the control file, and no other one.
  EXPECT_EQ(std::filesystem::file_size(d + "/sub/DEFAULT.ZEK"), recorded);
  EXPECT_FALSE(std::filesystem::exists(d + "/DEFAULT.ZEK"));
}

TEST_F(RunsTest, StartCheckOfAnInfectedFileEntryGets302) {
  installVirusIds();
  const std::string d = driveWith('D', {{"eicar.com", eicarTestFile()}});
  startAdvanced("[-c-] [-d-]");
  addSelectedEntry("d:\\eicar.com");
  answerOk(1);
  pressStartCheck();
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  EXPECT_EQ(messages(), std::vector<std::string>{kInfectedText});
  EXPECT_EQ(resultsLines(), std::vector<std::string>{"D:\\EICAR.COM\tEICAR-Test-File"});
  EXPECT_FALSE(std::filesystem::exists(d + "/DEFAULT.ZEK"));
}

TEST_F(RunsTest, FullResultsListShows207OnceAndStopsTheRun) {
  installVirusIds();
  driveWith('D', infectedFiles(6));
  driveWith('E', infectedFiles(1));
  startAdvanced("[-c-] ([-d-]) ([-e-])");
  winFailListBoxAdds(100);
  answerOk(1);
  choose(204);
  winFailListBoxAdds(0);
  EXPECT_EQ(messages(), std::vector<std::string>{"Internal Error.\n(Memory conflict)\nError code 7."});
  EXPECT_TRUE(resultsLines().empty());
  EXPECT_EQ(driver().stalls(), 0);
  // The search of D stopped, and with it the run: E was not searched.
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  // The stop belonged to that run: the next engine call (an action of the
  // results window, the extension search) goes on.
  EXPECT_EQ(callProgress(nullptr, 0, 1), 1);
  EXPECT_EQ(callProgress(nullptr, 1, 1), 1);
}

TEST_F(RunsTest, AResultsWindowThatCannotBeMadeShows206OnceAndStopsTheRun) {
  installVirusIds();
  driveWith('D', infectedFiles(4));
  driveWith('E', infectedFiles(1));
  startAdvanced("[-c-] ([-d-]) ([-e-])");
  static ResourceModule withoutResults = zekwinResources();
  std::erase_if(withoutResults.dialogs, [](const DialogTemplate& t) { return t.name == kResultsResource; });
  shell.instance = winRegisterInstance(&withoutResults);
  answerOk(1);
  choose(204);
  // One message for the run, not one per infected file; the run stops.
  EXPECT_EQ(messages(), std::vector<std::string>{"Internal Error.\n(Memory conflict)\nError code 6."});
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  EXPECT_EQ(shell.resultsWindow, 0);
  EXPECT_EQ(driver().stalls(), 0);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
  // Start Check: the finds are lost, so the drive gets no control file.
  answerOk(1);
  pressStartCheck();
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages().back(), "Internal Error.\n(Memory conflict)\nError code 6.");
  EXPECT_FALSE(std::filesystem::exists(prefix().dir() + "/drive_d/DEFAULT.ZEK"));
  EXPECT_EQ(driver().stalls(), 0);
}

TEST_F(RunsTest, ListOfAllVirusesAndItsUnreadableFile) {
  startAdvanced("([-c-])");
  answerOk(1);
  choose(219);
  EXPECT_EQ(messages(), std::vector<std::string>{kVnlUnreadableText});
  EXPECT_EQ(shell.resultsWindow, 0);

  installVirusIds();
  choose(219);
  EXPECT_EQ(messages().size(), 1u);  // no 312, no beep
  EXPECT_TRUE(driver().beeps().empty());
  const std::vector<std::string> lines = resultsLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].substr(0, 5), "0001\t");
  WinWindowInfo heading;
  winGetWindowInfo(GetDlgItem(shell.resultsWindow, kIdResultsTitle), &heading);
  EXPECT_EQ(heading.text, "List all known viruses:");
}

// Records of the virus ID file past the bytes a search reads: one box at the
// end of a run over two drives, with the count and the first record on its
// second line; the list of all viruses shows them marked.
TEST_F(RunsTest, RecordsTheSearchLeavesOutAreNamedOnceAndMarkedInTheList) {
  std::string vnl = ";\r\nEICAR-Test-File\r\nnotes\r\n58354F21\r\n;" + std::string(63480, 'c') + "\r\n";
  for (int i = 1; i <= 3; ++i) vnl += "V" + std::to_string(i) + "\r\nnotes\r\n0102\r\n";
  prefix().writeFile("ZEKWIN/DEFAULT.VNL", vnl);
  driveWith('D', {{"clean.com", "fine"}});
  driveWith('E', {{"clean.com", "fine"}});
  startAdvanced("[-c-] ([-d-]) ([-e-])");
  answerOk(2);
  choose(204);
  EXPECT_EQ(commands(), (std::vector<std::uint16_t>{13, 13}));
  EXPECT_EQ(messages(),
            (std::vector<std::string>{
                "Not every record of the Virus ID file (VNL) is searched.\nDEFAULT.VNL:6: 3 records are not "
                "searched, the first \"V1\": the search reads only the first 63,488 bytes of the file",
                kNoChangesText}));
  answerOk(1);
  choose(219);
  EXPECT_EQ(resultsLines(), (std::vector<std::string>{"0001\tEICAR-Test-File", "0002 (not searched)\tV1",
                                                      "0003 (not searched)\tV2", "0004 (not searched)\tV3"}));
  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  EXPECT_TRUE(driver().writeWindowPng(shell.resultsWindow, ZEK_SCREENSHOT_DIR "/headless_virus_list_not_searched.png"));
}

TEST_F(RunsTest, DeleteDirectoryFromListAsksAndKeepsDrives) {
  startAdvanced("[-c-] ([c:\\dos])");
  ASSERT_EQ(driveListLines(), (std::vector<std::string>{"[-c-]", "[c:\\dos]*"}));
  driver().answerMessageBox(IDNO);
  choose(212);
  EXPECT_EQ(driveListLines().size(), 2u);
  driver().answerMessageBox(IDYES);
  choose(212);
  EXPECT_EQ(driveListLines(), std::vector<std::string>{"[-c-]"});
  EXPECT_EQ(shell.listHasSelection, 0);  // the posted selection change was handled
  EXPECT_EQ(messages(), (std::vector<std::string>(2, "Remove the selected directory or file from the list?")));
}

TEST_F(RunsTest, AnEntryTooLongForAPathCanStillBeDeletedFromTheList) {
  // A hand-edited settings file: the runs skip the entry, and the user can
  // take it out of the list.
  const std::string longEntry = "[c:\\" + std::string(150, 'x') + "]";
  startAdvanced("[-c-] (" + longEntry + ")");
  ASSERT_EQ(driveListLines(), (std::vector<std::string>{"[-c-]", longEntry + "*"}));
  driver().answerMessageBox(IDYES);
  choose(212);
  EXPECT_EQ(driveListLines(), std::vector<std::string>{"[-c-]"});
  EXPECT_TRUE(driver().beeps().empty());
}

TEST_F(RunsTest, UnknownAndLargeCommandNumbersAreIgnored) {
  startAdvanced("([-c-])");
  for (const WORD command : {WORD{208}, WORD{222}, WORD{400}, WORD{999}}) dispatchTestCommand(command);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(messages().empty());
}

TEST_F(RunsTest, ProcedureInstancesAreFreedAtProgramEnd) {
  installVirusIds();
  driveWith('D', {{"eicar.com", eicarTestFile()}});
  startAdvanced("[-c-] ([-d-])");
  choose(204);
  ASSERT_NE(shell.resultsWindow, 0);
  SendMessage(shell.resultsWindow, WM_CLOSE, 0, 0);
  SendMessage(shell.mainDialog, WM_CLOSE, 0, 0);
  endProgram();
  EXPECT_EQ(winLiveProcInstances(), 0);
}

}  // namespace

// A read-only drive (here a QCOW2 disk, which is never written) can hold no
// control file: Start Check and the Basic first check search it, write
// nothing and say so, instead of 312 or a failed write.
TEST_F(RunsTest, FirstChecksOfAReadOnlyDriveSearchItAndSayNoControlFileCanBeWritten) {
  installVirusIds();
  const std::string raw = prefix().dir() + "/floppy.img";
  const std::string disk = prefix().dir() + "/floppy.qcow2";
  const std::string file = prefix().dir() + "/clean.txt";
  writeHostFile(file, "nothing to see\r\n");
  ASSERT_EQ(std::system(("mkfs.fat -C '" + raw + "' 1440 >/dev/null && mcopy -i '" + raw + "' '" + file +
                         "' ::CLEAN.TXT && qemu-img convert -f raw -O qcow2 '" + raw + "' '" + disk + "'")
                            .c_str()),
            0);
  ASSERT_EQ(::symlink(disk.c_str(), (prefix().dir() + "/dosdevices/x:").c_str()), 0);
  dosRescanDrives();
  ASSERT_TRUE(dosDriveIsReadOnly(23));
  const auto before = std::filesystem::last_write_time(disk);
  const std::string readOnlyText =
      "The drive is read-only: no control file can be written there.\nIt was searched for viruses only. To check it "
      "for changes,\nkeep its control file on the host with zekwin-cli (--control or --control-dir).";
  startAdvanced("[-c-] [-x-]");
  selectOnly("[-x-]");
  answerOk(1);
  pressStartCheck();
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  EXPECT_EQ(messages(), std::vector<std::string>{readOnlyText});

  calls_.clear();
  answerOk(1);
  basicFirstCheck("X:\\DEFAULT.ZEK", "X:\\");
  winTestPump();
  EXPECT_EQ(commands(), std::vector<std::uint16_t>{13});
  EXPECT_EQ(messages().back(), readOnlyText);
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_EQ(std::filesystem::last_write_time(disk), before);
}
