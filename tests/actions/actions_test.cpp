// Delete, Bracket, Unbracket, Remove from display and Initialize on the
// findings of real checks: the engine calls they make, the questions, the
// list afterwards, and the next check, which shows what the control file
// now holds.
#include <sys/stat.h>

#include <functional>

#include "actions_fixture.h"
#include "change_engine.h"
#include "disk_image.h"
#include "engine_call.h"

namespace {

class DeleteTest : public ActionsTest {
 protected:
  // Three grown files and one that stays.
  std::string d_;
  void SetUp() override {
    d_ = recordDrive({{"a.com", "a"}, {"b.com", "b"}, {"c.com", "c"}, {"keep.com", "k"}});
    for (const char* name : {"a.com", "b.com", "c.com"}) grow(d_ + "/" + name, "grown well beyond");
    check();
  }
  const std::vector<std::string> kThree = {"D:\\A.COM\tVirus!?", "D:\\B.COM\tVirus!?", "D:\\C.COM\tVirus!?"};
};

namespace {

// The calls an engine call stands for: each operation of an operation
// list (command 23) as the single call it replaces, any other call itself.
void recordCall(std::vector<std::pair<std::uint16_t, std::string>>& calls, std::uint16_t command, const char* path,
                const void* fourth) {
  if (command != kChangeOperationList) {
    calls.emplace_back(command, path);
    return;
  }
  const auto* list = static_cast<const ChangeOperationList*>(fourth);
  for (std::size_t i = 0; i < list->count; ++i)
    calls.emplace_back(list->operations[i].add ? list->addCommand : std::uint16_t{kChangeFlagUpdate},
                       list->operations[i].path);
}

// The real engine, its calls recorded as recordCall gives them.
struct RecordingEngine {
  static inline std::vector<std::pair<std::uint16_t, std::string>> calls;
  static inline std::string control;
  static inline std::vector<std::uint16_t> commands;  // as made
  static std::uint16_t call(std::uint16_t command, const char* controlPath, const char* path, const void* fourth) {
    recordCall(calls, command, path, fourth);
    commands.push_back(command);
    control = controlPath;
    return changeEngineEntry(command, controlPath, path, fourth);
  }
};

}  // namespace

TEST_F(DeleteTest, OneFileAsksOnlyForThatFile) {
  selectLines({"D:\\B.COM\tVirus!?"});
  answer({IDNO});
  press(kIdResultsDelete);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "Delete the file\nD:\\B.COM\nfrom the disk?");
  EXPECT_EQ(driver().messageBoxes()[0].caption, "ZEKwin");
  EXPECT_EQ(driver().messageBoxes()[0].style & 0xF0u, static_cast<UINT>(MB_ICONQUESTION));
  EXPECT_TRUE(std::filesystem::exists(d_ + "/b.com"));
  EXPECT_EQ(resultsLines().size(), 3u);
  EXPECT_TRUE(calls_.empty());

  answer({IDYES});
  press(kIdResultsDelete);
  EXPECT_FALSE(std::filesystem::exists(d_ + "/b.com"));
  EXPECT_FALSE(contains(resultsLines(), "D:\\B.COM\tVirus!?"));
  // Changes mode: the entry is marked excluded and silent.
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].command, 16);
  EXPECT_EQ(calls_[0].path, "D:\\B.COM");
  EXPECT_EQ(calls_[0].controlPath, "C:\\WINDOWS\\DEFAULT.ZEK");
  // The next check says nothing of it, though it is gone from the disk.
  const std::vector<std::string> after = check();
  EXPECT_FALSE(contains(after, "<D:\\B.COM>\tFile missing!"));
  for (const std::string& line : after) EXPECT_EQ(line.find("B.COM"), std::string::npos) << line;
  EXPECT_TRUE(contains(after, "D:\\A.COM\tVirus!?"));
}

// A deleted file is passed over while it stays away; a reinfected copy
// that comes back under its name is a new file.
TEST_F(DeleteTest, ADeletedFileThatComesBackIsNew) {
  selectLines({"D:\\B.COM\tVirus!?"});
  answer({IDYES});
  press(kIdResultsDelete);
  ASSERT_FALSE(std::filesystem::exists(d_ + "/b.com"));
  writeHostFile(d_ + "/b.com", "back again");
  const std::vector<std::string> after = check();
  EXPECT_TRUE(contains(after, "{D:\\B.COM}\tNew file.")) << ::testing::PrintToString(after);
}

struct Answers300 {
  int answer;                     // to "Confirm before deleting each file?"
  std::vector<int> perFile;       // then to each 301
  std::vector<std::string> gone;  // files deleted
};

class DeleteAnswersTest : public DeleteTest, public ::testing::WithParamInterface<Answers300> {};

TEST_P(DeleteAnswersTest, TheThreeAnswersTo300) {
  const Answers300& c = GetParam();
  ASSERT_EQ(resultsLines(), kThree);
  selectLines(kThree);
  driver().answerMessageBox(c.answer);
  for (const int perFile : c.perFile) driver().answerMessageBox(perFile);
  press(kIdResultsDelete);
  ASSERT_EQ(messages().size(), 1 + c.perFile.size());
  EXPECT_EQ(messages()[0], "Confirm before deleting each file?");
  for (const std::string name : {"a.com", "b.com", "c.com"}) {
    const bool deleted = std::find(c.gone.begin(), c.gone.end(), name) != c.gone.end();
    EXPECT_EQ(std::filesystem::exists(d_ + "/" + name), !deleted) << name;
  }
  EXPECT_EQ(resultsLines().size(), 3 - c.gone.size());
  EXPECT_EQ(callsOf(16).size(), c.gone.size());
  EXPECT_TRUE(std::filesystem::exists(d_ + "/keep.com"));
  EXPECT_EQ(shell.busyWindow, 0);
  EXPECT_TRUE(IsWindowEnabled(shell.resultsWindow));
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteAnswersTest,
                         ::testing::Values(Answers300{IDCANCEL, {}, {}},
                                           Answers300{IDNO, {}, {"a.com", "b.com", "c.com"}},
                                           Answers300{IDYES, {IDYES, IDNO, IDYES}, {"a.com", "c.com"}}));

TEST_F(DeleteTest, ReadOnlyFileBeepsAndTheNextSelectedFileIsStillDeleted) {
  ASSERT_EQ(chmod((d_ + "/a.com").c_str(), 0444), 0);
  selectLines({"D:\\A.COM\tVirus!?", "D:\\B.COM\tVirus!?"});
  answer({IDNO});
  const std::size_t beeps = driver().beeps().size();
  press(kIdResultsDelete);
  EXPECT_EQ(driver().beeps().size(), beeps + 1);
  EXPECT_TRUE(std::filesystem::exists(d_ + "/a.com"));
  EXPECT_TRUE(contains(resultsLines(), "D:\\A.COM\tVirus!?"));
  EXPECT_FALSE(std::filesystem::exists(d_ + "/b.com"));
  EXPECT_FALSE(contains(resultsLines(), "D:\\B.COM\tVirus!?"));
  ASSERT_EQ(callsOf(16).size(), 1u);
  EXPECT_EQ(callsOf(16)[0].path, "D:\\B.COM");
}

TEST_F(DeleteTest, SelectionChangesAndACloseDuringTheActionDoNothing) {
  selectLines({"D:\\A.COM\tVirus!?", "D:\\B.COM\tVirus!?"});
  answer({IDNO});
  // While the files go, the user clicks C.COM into the selection, presses
  // Delete again and closes the window; nothing of it may arrive.
  bool tried = false;
  driver().onPump([&] {
    if (tried || shell.busyWindow == 0) return false;
    tried = true;
    EXPECT_FALSE(IsWindowEnabled(shell.resultsWindow));
    winUserClickListLine(resultsList(), indexOf("D:\\C.COM\tVirus!?"), MK_CONTROL);
    PostMessage(shell.resultsWindow, WM_COMMAND, kIdResultsDelete,
                MAKELONG(GetDlgItem(shell.resultsWindow, kIdResultsDelete), BN_CLICKED));
    PostMessage(shell.resultsWindow, WM_COMMAND, kMenuCloseWindow, 0);
    PostMessage(shell.resultsWindow, WM_CLOSE, 0, 0);
    return true;
  });
  // Enough progress calls that the busy window comes up.
  setProgressClock([] {
    static std::int64_t now = 0;
    return now += 1000;
  });
  press(kIdResultsDelete);
  setProgressClock(nullptr);
  EXPECT_TRUE(tried);
  ASSERT_NE(shell.resultsWindow, 0);
  EXPECT_TRUE(IsWindowEnabled(shell.resultsWindow));
  EXPECT_FALSE(std::filesystem::exists(d_ + "/a.com"));
  EXPECT_FALSE(std::filesystem::exists(d_ + "/b.com"));
  EXPECT_TRUE(std::filesystem::exists(d_ + "/c.com"));
  EXPECT_EQ(resultsLines(), std::vector<std::string>{"D:\\C.COM\tVirus!?"});
  EXPECT_EQ(messages().size(), 1u);  // only 300
}

TEST_F(DeleteTest, EngineErrorStopsTheActionAndKeepsWhatWasDone) {
  // The control file goes between the check and the action.
  std::filesystem::remove(controlFileHostPath());
  selectLines(kThree);
  answer({IDNO});
  answerOk(1);
  press(kIdResultsDelete);
  EXPECT_EQ(messages().back(), "DOS error.\nFile not found.");
  // The first file was deleted before its flag update failed; the others stay.
  EXPECT_FALSE(std::filesystem::exists(d_ + "/a.com"));
  EXPECT_TRUE(std::filesystem::exists(d_ + "/b.com"));
  EXPECT_TRUE(std::filesystem::exists(d_ + "/c.com"));
  EXPECT_EQ(resultsLines(), (std::vector<std::string>{"D:\\B.COM\tVirus!?", "D:\\C.COM\tVirus!?"}));
  EXPECT_EQ(callsOf(16).size(), 1u);
  EXPECT_EQ(shell.busyWindow, 0);
}

TEST_F(DeleteTest, UnreadableLineAndQuestionThatCannotBeBuilt) {
  // A line longer than the 255 characters a line buffer holds cannot be read.
  const std::string longLine = "D:\\" + std::string(300, 'X') + "\tVirus!?";
  SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longLine.c_str()));
  SendMessage(resultsList(), LB_SETSEL, FALSE, -1);
  SendMessage(resultsList(), LB_SETSEL, TRUE, indexOf(longLine));
  SendMessage(resultsList(), LB_SETSEL, TRUE, indexOf("D:\\A.COM\tVirus!?"));
  answer({IDYES});  // the long line is not counted: 301 for A.COM alone
  answerOk(1);
  press(kIdResultsDelete);
  EXPECT_EQ(messages().back(), "Internal Error.\n(Memory conflict)\nError code 18.");
  EXPECT_FALSE(std::filesystem::exists(d_ + "/a.com"));  // before the long line
  // No buffer for the question: 212, nothing deleted.
  selectLines({"D:\\B.COM\tVirus!?"});
  answerOk(1);
  kernelFailAllocations(1, 2);  // the count's buffer and the line buffer, then the question's
  press(kIdResultsDelete);
  kernelFailAllocations(0);
  EXPECT_EQ(messages().back(), "Internal Error.\n(Program error)\nError code 12.");
  EXPECT_TRUE(std::filesystem::exists(d_ + "/b.com"));
}

TEST_F(ActionsTest, DeleteOfANewFileWithABraceInItsName) {
  const std::string d = recordDrive({{"a", "a plain file named A"}});
  writeHostFile(d + "/a}b.com", "new");
  const std::vector<std::string> lines = check();
  ASSERT_TRUE(contains(lines, "{D:\\A}B.COM}\tNew file.")) << ::testing::PrintToString(lines);
  selectLines({"{D:\\A}B.COM}\tNew file."});
  answer({IDYES});
  press(kIdResultsDelete);
  EXPECT_EQ(messages().back(), "Delete the file\nD:\\A}B.COM\nfrom the disk?");
  EXPECT_FALSE(std::filesystem::exists(d + "/a}b.com"));
  EXPECT_TRUE(std::filesystem::exists(d + "/a"));
}

TEST_F(ActionsTest, DeleteInVirusModeMakesNoFlagUpdate) {
  installVirusIds();
  const std::string d =
      driveWith('D', {{"eicar.com", "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"}});
  startAdvanced("[-c-] ([-d-])");
  choose(kMenuSearch);
  ASSERT_EQ(resultsLines(), std::vector<std::string>{"D:\\EICAR.COM\tEICAR-Test-File"});
  selectLines({"D:\\EICAR.COM\tEICAR-Test-File"});
  calls_.clear();
  answer({IDYES});
  press(kIdResultsDelete);
  EXPECT_FALSE(std::filesystem::exists(d + "/eicar.com"));
  EXPECT_TRUE(resultsLines().empty());
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ActionsTest, BracketOfANewFileAndANewDirectoryThenUnbracket) {
  const std::string d = recordDrive({{"old.com", "o"}});
  writeHostFile(d + "/new.com", "new");
  std::filesystem::create_directories(d + "/newdir");
  check();
  selectLines({"{D:\\NEW.COM}\tNew file.", "{[D:\\NEWDIR]}\tNew directory."});
  calls_.clear();
  press(kIdResultsBracket);
  // Each new entry is first written into the control file, then excluded.
  ASSERT_EQ(calls_.size(), 4u) << ::testing::PrintToString(changeCommands());
  std::vector<std::pair<std::uint16_t, std::string>> seen;
  for (const EngineCall& call : calls_) seen.emplace_back(call.command, call.path);
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint16_t, std::string>>{
                      {0x81, "D:\\NEW.COM"}, {16, "D:\\NEW.COM"}, {0x81, "D:\\NEWDIR"}, {16, "D:\\NEWDIR"}}));
  const std::vector<std::string> lines = resultsLines();
  EXPECT_TRUE(contains(lines, "(D:\\NEW.COM)\tNew file.")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(contains(lines, "([D:\\NEWDIR])\tNew directory.")) << ::testing::PrintToString(lines);
  EXPECT_EQ(IsDlgButtonChecked(shell.resultsWindow, kIdResultsBracket), BST_CHECKED);

  // The next check with Display Excluded Files shows them as excluded.
  const std::vector<std::string> after = check();
  EXPECT_TRUE(contains(after, "(D:\\NEW.COM)\tExcluded")) << ::testing::PrintToString(after);

  // Unbracket: the bare name, no braces; the engine gets the directory
  // without its brackets.
  const std::vector<std::string> bracketed = {"(D:\\NEW.COM)\tExcluded"};
  selectLines(bracketed);
  calls_.clear();
  press(kIdResultsBracket);
  EXPECT_TRUE(contains(resultsLines(), "D:\\NEW.COM\tExcluded")) << ::testing::PrintToString(resultsLines());
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].command, 16);
  EXPECT_EQ(calls_[0].path, "D:\\NEW.COM");
  // Checked again: the file is recorded, so the next check says nothing of it.
  EXPECT_FALSE(contains(checkExpectingNothing(), "(D:\\NEW.COM)\tExcluded"));
}

TEST_F(ActionsTest, UnbracketOfAFormerlyNewLineGivesTheBareName) {
  const std::string d = recordDrive({{"old.com", "o"}});
  writeHostFile(d + "/new.com", "new");
  check();
  selectLines({"{D:\\NEW.COM}\tNew file."});
  press(kIdResultsBracket);
  ASSERT_TRUE(contains(resultsLines(), "(D:\\NEW.COM)\tNew file."));
  selectLines({"(D:\\NEW.COM)\tNew file."});
  press(kIdResultsBracket);
  EXPECT_TRUE(contains(resultsLines(), "D:\\NEW.COM\tNew file.")) << ::testing::PrintToString(resultsLines());
}

TEST_F(ActionsTest, UnbracketAndRemoveOfABracketedDirectoryStripTheBrackets) {
  const std::string d = recordDrive({{"old.com", "o"}});
  std::filesystem::create_directories(d + "/newdir");
  check();
  selectLines({"{[D:\\NEWDIR]}\tNew directory."});
  press(kIdResultsBracket);
  selectLines({"([D:\\NEWDIR])\tNew directory."});
  calls_.clear();
  press(kIdResultsBracket);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].path, "D:\\NEWDIR");
  EXPECT_TRUE(contains(resultsLines(), "[D:\\NEWDIR]\tNew directory.")) << ::testing::PrintToString(resultsLines());

  // Remove from display of the bracketed directory: the engine gets it
  // without its brackets, and the next check passes it over.
  std::filesystem::create_directories(d + "/other");
  const std::vector<std::string> lines = check();
  ASSERT_TRUE(contains(lines, "{[D:\\OTHER]}\tNew directory.")) << ::testing::PrintToString(lines);
  selectLines({"{[D:\\OTHER]}\tNew directory."});
  press(kIdResultsBracket);
  selectLines({"([D:\\OTHER])\tNew directory."});
  calls_.clear();
  SetFocus(resultsList());
  winUserKey('S');
  winTestPump();
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].command, 16);
  EXPECT_EQ(calls_[0].path, "D:\\OTHER");
  EXPECT_FALSE(contains(resultsLines(), "([D:\\OTHER])\tNew directory."));
  for (const std::string& line : check()) EXPECT_EQ(line.find("OTHER"), std::string::npos) << line;
}

TEST_F(ActionsTest, BracketTouchesOnlyThePlainLinesAndAFullListKeepsTheOldLine) {
  const std::string d = recordDrive({{"a.com", "a"}, {"b.com", "b"}, {"c.com", "c"}});
  for (const char* name : {"a.com", "b.com", "c.com"}) grow(d + "/" + name, "grown well beyond");
  check();
  selectLines({"D:\\A.COM\tVirus!?"});
  press(kIdResultsBracket);
  selectLines({"(D:\\A.COM)\tVirus!?", "D:\\B.COM\tVirus!?", "D:\\C.COM\tVirus!?"});
  calls_.clear();
  press(kIdResultsBracket);
  EXPECT_EQ(calls_.size(), 2u);
  EXPECT_EQ(resultsLines(),
            (std::vector<std::string>{"(D:\\A.COM)\tVirus!?", "(D:\\B.COM)\tVirus!?", "(D:\\C.COM)\tVirus!?"}));

  // Unbracket one; then bracket it again with a list that takes no more
  // lines: the old line stays.
  selectLines({"(D:\\C.COM)\tVirus!?"});
  press(kIdResultsBracket);
  selectLines({"D:\\C.COM\tVirus!?"});
  winFailListBoxAdds(1);
  press(kIdResultsBracket);
  winFailListBoxAdds(0);
  EXPECT_TRUE(contains(resultsLines(), "D:\\C.COM\tVirus!?"));
}

TEST_F(ActionsTest, BracketPassesMissingEntriesAndSystemAreas) {
  const std::string d = recordDrive({{"gone.com", "g"}, {"grow.com", "short"}});
  std::filesystem::remove(d + "/gone.com");
  grow(d + "/grow.com", "much longer than before");
  check();
  ASSERT_TRUE(contains(resultsLines(), "<D:\\GONE.COM>\tFile missing!"));
  SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("<<D:\\Boot Sector>>\tVirus!?"));
  // Selected by the program, not by a click (a refresh would deselect them).
  SendMessage(resultsList(), LB_SETSEL, FALSE, -1);
  for (const char* line : {"<D:\\GONE.COM>\tFile missing!", "<<D:\\Boot Sector>>\tVirus!?", "D:\\GROW.COM\tVirus!?"})
    SendMessage(resultsList(), LB_SETSEL, TRUE, indexOf(line));
  bracketSelectedEntries(shell.resultsWindow);
  winTestPump();
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].path, "D:\\GROW.COM");
  EXPECT_TRUE(contains(resultsLines(), "<D:\\GONE.COM>\tFile missing!"));
  EXPECT_TRUE(contains(resultsLines(), "(D:\\GROW.COM)\tVirus!?"));
}

TEST_F(ActionsTest, AfterAnActionTheKeysOfTheListWorkAgain) {
  const std::string d = recordDrive({{"a.com", "a"}, {"b.com", "b"}});
  grow(d + "/a.com", "grown well beyond");
  grow(d + "/b.com", "grown well beyond");
  auto listHasTheKeys = [&] {
    WinWindowInfo window, list;
    winGetWindowInfo(shell.resultsWindow, &window);
    winGetWindowInfo(resultsList(), &list);
    return window.active && list.focused;
  };
  // The busy window comes up during the action and goes at its end, while
  // the results window is still disabled; once the action is over the keys
  // of the list must reach it again, with the Info panel open or not.
  for (const bool withPanel : {false, true}) {
    SCOPED_TRACE(withPanel ? "with the Info panel" : "without a panel");
    check();
    const std::string line = withPanel ? "D:\\B.COM\tVirus!?" : "D:\\A.COM\tVirus!?";
    selectLines({line});
    if (withPanel) {
      press(kIdResultsInfo);
      ASSERT_NE(results.infoPanel, 0);
    }
    SetFocus(resultsList());
    ASSERT_TRUE(listHasTheKeys());
    bool busyShown = false;
    driver().onPump([&] { return busyShown = shell.busyWindow != 0; });
    setProgressClock([] {
      static std::int64_t now = 0;
      return now += 1000;
    });
    winUserKey('E');
    winTestPump();
    setProgressClock(nullptr);
    EXPECT_TRUE(busyShown);
    EXPECT_TRUE(contains(resultsLines(), "(" + line.substr(0, line.find('\t')) + ")\tVirus!?"));
    EXPECT_TRUE(listHasTheKeys());
  }
  // The next key goes to the list: I shows the line's entry in the panel.
  selectLines({"(D:\\A.COM)\tExcluded"});
  winUserKey('I');
  winTestPump();
  WinWindowInfo panel;
  winGetWindowInfo(results.infoPanel, &panel);
  EXPECT_EQ(panel.text, "D:\\A.COM");
}

// The Info panel has the activation when an action or an Info starts (a
// late report of the window system gave it to the panel): afterwards the
// results window is active again with the keys in its list.
TEST_F(ActionsTest, AfterEveryActionAndEveryInfoTheListHasTheKeysAgain) {
  const std::string d = recordDrive({{"a.com", "a"}, {"b.com", "b"}, {"c.com", "c"}});
  for (const char* name : {"a.com", "b.com", "c.com"}) grow(d + "/" + name, "grown well beyond");
  check();
  driver().setPrinter(true, 4800, 3200);
  const std::string line = "D:\\B.COM\tVirus!?";
  selectLines({line});
  press(kIdResultsInfo);
  ASSERT_NE(results.infoPanel, 0);
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      {"Info", [&] { press(kIdResultsInfo); }},
      {"Bracket", [&] { press(kIdResultsBracket); }},
      {"Unbracket",
       [&] {
         selectLines({"(D:\\B.COM)\tVirus!?"});
         SetActiveWindow(results.infoPanel);
         press(kIdResultsBracket);
       }},
      {"Print",
       [&] {
         SendMessage(shell.resultsWindow, WM_COMMAND, kMenuPrint, 0);
         winTestPump();
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    SetActiveWindow(results.infoPanel);
    ASSERT_EQ(GetActiveWindow(), results.infoPanel);
    step.run();
    WinWindowInfo window, list;
    winGetWindowInfo(shell.resultsWindow, &window);
    winGetWindowInfo(resultsList(), &list);
    EXPECT_TRUE(window.active);
    EXPECT_TRUE(list.focused);
  }
  EXPECT_TRUE(contains(resultsLines(), line));  // bracketed and unbracketed again
  EXPECT_EQ(driver().printedDocuments().size(), 1u);
}

TEST_F(ActionsTest, RemoveFromDisplayHidesTheEntryFromLaterChecks) {
  const std::string d = recordDrive({{"a.com", "a"}, {"b.com", "b"}});
  grow(d + "/a.com", "grown well beyond");
  grow(d + "/b.com", "grown well beyond");
  check();
  selectLines({"D:\\A.COM\tVirus!?"});
  press(kIdResultsBracket);
  selectLines({"(D:\\A.COM)\tVirus!?"});
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(shell.resultsWindow, kIdResultsDisplay)));
  calls_.clear();
  // S: Display unchecked, the line goes, the entry is marked ignored.
  SetFocus(resultsList());
  winUserKey('S');
  winTestPump();
  EXPECT_EQ(resultsLines(), std::vector<std::string>{"D:\\B.COM\tVirus!?"});
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].path, "D:\\A.COM");
  EXPECT_EQ(IsDlgButtonChecked(shell.resultsWindow, kIdResultsDisplay), BST_CHECKED);
  // With Display Excluded Files on, the next check says nothing of A.COM.
  EXPECT_EQ(check(), std::vector<std::string>{"D:\\B.COM\tVirus!?"});
}

TEST_F(ActionsTest, InitializeOfAChangedFileAndOfAMissingDirectory) {
  const std::string d = recordDrive({{"grow.com", "short"}, {"old/x.com", "x"}, {"keep.com", "k"}});
  grow(d + "/grow.com", "much longer than before");
  std::filesystem::remove_all(d + "/old");
  const std::vector<std::string> lines = check();
  ASSERT_TRUE(contains(lines, "<[D:\\OLD]>\tDirectory missing!")) << ::testing::PrintToString(lines);
  // 305 No: no questions per entry.
  answer({IDNO});
  RecordingEngine::calls.clear();
  setChangeEngineStandIn(&RecordingEngine::call);
  press(kIdResultsInitialize);
  setChangeEngineStandIn(nullptr);
  EXPECT_EQ(shell.resultsWindow, 0);
  const std::vector<std::pair<std::uint16_t, std::string>>& seen = RecordingEngine::calls;
  EXPECT_TRUE(std::find(seen.begin(), seen.end(), std::pair<std::uint16_t, std::string>{0x81, "D:\\GROW.COM"}) !=
              seen.end())
      << ::testing::PrintToString(seen);
  EXPECT_TRUE(std::find(seen.begin(), seen.end(), std::pair<std::uint16_t, std::string>{16, "D:\\OLD"}) != seen.end())
      << ::testing::PrintToString(seen);
  EXPECT_TRUE(IsWindowEnabled(shell.mainDialog));
  // The next check finds nothing.
  EXPECT_TRUE(checkExpectingNothing().empty());
  EXPECT_EQ(messages().back(), kNoChangesText);
}

// Accepted as missing, a file and a directory are passed over while they
// stay away, and are new when they come back.
TEST_F(ActionsTest, InitializedMissingEntriesThatComeBackAreNew) {
  const std::string d = recordDrive({{"gone.com", "g"}, {"old/x.com", "x"}, {"keep.com", "k"}});
  std::filesystem::remove(d + "/gone.com");
  std::filesystem::remove_all(d + "/old");
  const std::vector<std::string> lines = check();
  ASSERT_TRUE(contains(lines, "<D:\\GONE.COM>\tFile missing!")) << ::testing::PrintToString(lines);
  answer({IDNO});
  press(kIdResultsInitialize);
  EXPECT_TRUE(checkExpectingNothing().empty());
  writeHostFile(d + "/gone.com", "back again");
  writeHostFile(d + "/old/x.com", "back again");
  EXPECT_EQ(check(), (std::vector<std::string>{"{D:\\GONE.COM}\tNew file.", "{D:\\OLD\\X.COM}\tNew file.",
                                               "{[D:\\OLD]}\tNew directory."}));
}

// Info, Bracket and Initialize on an entry whose path is as long as DOS
// allows (79 characters).
TEST_F(ActionsTest, InfoBracketAndInitializeTakeAWholeDosPath) {
  std::string host;
  std::string path = "D:";
  for (char c = 'a'; c < 'a' + 6; ++c) {
    host += std::string(8, c) + "/";
    path += "\\" + std::string(8, static_cast<char>(c - 'a' + 'A'));
  }
  host += "gggggg.gg/yyyyyyyy.com";
  path += "\\GGGGGG.GG\\YYYYYYYY.COM";
  ASSERT_EQ(path.size(), 79u);
  const std::string d = recordDrive({{host, "short"}, {"keep.com", "k"}});
  grow(d + "/" + host, "much longer than before");
  const std::string line = path + "\tVirus!?";
  ASSERT_EQ(check(), std::vector<std::string>{line});

  selectLines({line});
  press(kIdResultsInfo);
  ASSERT_NE(results.infoPanel, 0);
  WinWindowInfo size;
  winGetWindowInfo(GetDlgItem(results.infoPanel, kIdInfoOldSize), &size);
  EXPECT_EQ(size.text, "        5");
  winGetWindowInfo(GetDlgItem(results.infoPanel, kIdInfoNewSize), &size);
  EXPECT_EQ(size.text, "       23");
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());

  selectLines({line});
  press(kIdResultsBracket);
  EXPECT_EQ(resultsLines(), std::vector<std::string>{"(" + path + ")\tVirus!?"});
  EXPECT_EQ(check(), std::vector<std::string>{"(" + path + ")\tExcluded"});
  selectLines({"(" + path + ")\tExcluded"});
  press(kIdResultsBracket);
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());

  ASSERT_EQ(check(), std::vector<std::string>{line});
  answer({IDYES});
  press(kIdResultsInitialize);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "Update file\n" + path + "\nin the control file?");
  EXPECT_TRUE(checkExpectingNothing().empty());
}

TEST_F(ActionsTest, InitializeOfOneLineAsksPerEntryWithTheNameAsAnArgument) {
  // "%" is a legal DOS character: it must not act as a format.
  const std::string d = recordDrive({{"100%s.com", "short"}});
  grow(d + "/100%s.com", "much longer than before");
  ASSERT_EQ(check(), std::vector<std::string>{"D:\\100%S.COM\tVirus!?"});
  answer({IDYES});
  press(kIdResultsInitialize);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "Update file\nD:\\100%S.COM\nin the control file?");
  EXPECT_EQ(shell.resultsWindow, 0);
  EXPECT_TRUE(checkExpectingNothing().empty());
}

TEST_F(ActionsTest, InitializeClosesTheWindowAfterCancelOn305AndOnAnEmptyList) {
  const std::string d = recordDrive({{"a.com", "a"}, {"b.com", "b"}});
  grow(d + "/a.com", "grown well beyond");
  grow(d + "/b.com", "grown well beyond");
  check();
  answer({IDCANCEL});
  press(kIdResultsInitialize);
  EXPECT_EQ(shell.resultsWindow, 0);
  EXPECT_TRUE(calls_.empty());
  check();
  SendMessage(resultsList(), LB_RESETCONTENT, 0, 0);
  const std::size_t shown = messages().size();
  press(kIdResultsInitialize);
  EXPECT_EQ(shell.resultsWindow, 0);
  EXPECT_EQ(messages().size(), shown);
  EXPECT_TRUE(calls_.empty());
  // Cancel in the busy window during the loop: the window closes too.
  check();
  answer({IDNO});
  cancelInBusyWindow([&] { press(kIdResultsInitialize); });
  EXPECT_EQ(shell.resultsWindow, 0);
  EXPECT_EQ(shell.busyWindow, 0);
}

TEST_F(ActionsTest, InitializeQuestionThatCannotBeBuiltAndAnUnreadableLine) {
  const std::string d = recordDrive({{"a.com", "a"}});
  grow(d + "/a.com", "grown well beyond");
  check();
  answerOk(1);
  kernelFailAllocations(1, 1);  // the line buffer, then the question's
  press(kIdResultsInitialize);
  kernelFailAllocations(0);
  EXPECT_EQ(messages().back(), "Internal Error.\n(Memory conflict)\nError code 17.");
  EXPECT_EQ(shell.resultsWindow, 0);
  check();
  const std::string longLine = "D:\\" + std::string(300, 'X') + "\tVirus!?";
  SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longLine.c_str()));
  answer({IDNO});
  answerOk(1);
  press(kIdResultsInitialize);
  EXPECT_EQ(messages().back(), "Internal Error.\n(Memory conflict)\nError code 18.");
  EXPECT_EQ(shell.resultsWindow, 0);
}

TEST_F(ActionsTest, InitializeOfASystemAreaRestoresPartitionThenBootSector) {
  std::string image;
  recordImageDriveWithChangedBoot({{"a.com", "a"}}, image);
  const std::vector<std::string> lines = check();
  std::string area;
  for (const std::string& line : lines)
    if (line.rfind("<<D:", 0) == 0) area = line;
  ASSERT_FALSE(area.empty()) << ::testing::PrintToString(lines);
  // A main-memory line is passed without a question.
  SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("<<Main Memory>>\tVirus!?"));
  calls_.clear();
  answer({IDYES, IDYES});  // 305: one at a time; 337 for drive D
  press(kIdResultsInitialize);
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[1].rfind("Restore <D:", 0), 0u) << messages()[1];
  std::vector<std::pair<std::uint16_t, std::string>> seen;
  for (const EngineCall& call : calls_) seen.emplace_back(call.command, call.path);
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint16_t, std::string>>{{22, "D:\\"}, {21, "D:\\"}}));
  EXPECT_EQ(shell.resultsWindow, 0);
  // The recorded sectors are back on the disk.
  const std::string restored = slurp(image);
  const auto expected = makeDiskImage('D');
  EXPECT_EQ(restored, std::string(expected.begin(), expected.end()));
}

// The engine's answers chosen by the test: 22 answers `partitionAnswer`.
struct StubEngine {
  static inline std::vector<std::pair<std::uint16_t, std::string>> calls;
  static inline std::uint16_t partitionAnswer = 0;
  static std::uint16_t call(std::uint16_t command, const char*, const char* path, const void* fourth) {
    recordCall(calls, command, path, fourth);
    return command == 22 ? partitionAnswer : 0;
  }
};

TEST_F(ActionsTest, InitializeWithoutAskingStillAsks337AndRestoresBootOnlyAfterThePartition) {
  const std::string d = recordDrive({{"a.com", "a"}});
  grow(d + "/a.com", "grown well beyond");
  struct Case {
    std::uint16_t partitionAnswer;
    std::vector<int> answers;  // 305, then each 337
    std::vector<std::pair<std::uint16_t, std::string>> calls;
  };
  for (const Case& c : {
           // 337 for D: Yes, for E: No; the file line is added without a question.
           Case{0, {IDNO, IDYES, IDNO}, {{22, "D:\\"}, {21, "D:\\"}, {0x81, "D:\\A.COM"}}},
           // The partition sector of D: cannot be written: no boot sector,
           // and the action stops there.
           Case{1, {IDNO, IDYES}, {{22, "D:\\"}}},
       }) {
    check();
    for (const char* line :
         {"<<D:\\Boot Sector>>\tVirus!?", "<<E:\\Boot Sector>>\tVirus!?", "<<Main Memory>>\tVirus!?"})
      SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    StubEngine::calls.clear();
    StubEngine::partitionAnswer = c.partitionAnswer;
    setChangeEngineStandIn(&StubEngine::call);
    const std::size_t shown = messages().size();
    for (const int button : c.answers) driver().answerMessageBox(button);
    press(kIdResultsInitialize);
    setChangeEngineStandIn(nullptr);
    EXPECT_EQ(StubEngine::calls, c.calls);
    ASSERT_EQ(messages().size(), shown + c.answers.size());
    EXPECT_EQ(messages()[shown + 1], "Restore <D:\\Boot Sector>?\n(All control file information will be rewritten.)");
    if (c.answers.size() > 2) {
      EXPECT_EQ(messages()[shown + 2].rfind("Restore <E:\\Boot Sector>?", 0), 0u);
    }
    EXPECT_EQ(shell.resultsWindow, 0);
    EXPECT_EQ(shell.busyWindow, 0);
  }
}

}  // namespace

// Initialize without asking over a few hundred mixed lines (changed, new
// and missing files, new and missing directories, a system area, main
// memory): the calls it makes are those of its lines in list order, and
// the control file it writes in one rewrite is byte for byte the one that
// those calls, made one by one, write.
TEST_F(ActionsTest, InitializeOfManyLinesWritesTheFileOfTheSingleCallsInListOrder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 320; ++i)
    files.push_back({"dir" + std::to_string(i / 40) + "/f" + std::to_string(i) + ".com", "f"});
  for (int i = 0; i < 3; ++i) files.push_back({"gone" + std::to_string(i) + "/x.com", "x"});
  std::string image;
  const std::string d = recordImageDriveWithChangedBoot(files, image);
  for (int i = 0; i < 320; i += 2)
    grow(d + "/dir" + std::to_string(i / 40) + "/f" + std::to_string(i) + ".com", "grown");
  for (int i = 1; i < 320; i += 5)
    std::filesystem::remove(d + "/dir" + std::to_string(i / 40) + "/f" + std::to_string(i) + ".com");
  for (int i = 0; i < 3; ++i) std::filesystem::remove_all(d + "/gone" + std::to_string(i));
  for (int i = 0; i < 30; ++i)
    writeHostFile(d + "/dir" + std::to_string(i % 6) + "/n" + std::to_string(i) + ".com", "new");
  for (int i = 0; i < 3; ++i) writeHostFile(d + "/new" + std::to_string(i) + "/y.com", "y");
  check();
  SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("<<Main Memory>>\tVirus!?"));
  const std::vector<std::string> lines = resultsLines();
  ASSERT_GT(lines.size(), 200u);
  const std::vector<char> recorded = [&] {
    const std::string text = slurp(controlFileHostPath());
    return std::vector<char>(text.begin(), text.end());
  }();

  // The calls of the lines, as the single calls were made.
  std::vector<std::pair<std::uint16_t, std::string>> expected;
  int areas = 0, missing = 0, added = 0;
  for (const std::string& line : lines) {
    std::string name = line.substr(0, line.find('\t'));
    if (name.rfind("<<", 0) == 0) {
      if (name[3] != ':') continue;  // main memory
      expected.push_back({kChangeRestorePartition, name.substr(2, 2) + "\\"});
      expected.push_back({kChangeRestoreBoot, name.substr(2, 2) + "\\"});
      ++areas;
      continue;
    }
    const bool gone = name[0] == '<';
    if (gone || name[0] == '{') name = name.substr(1, name.size() - 2);
    if (name[0] == '[') name = name.substr(1, name.size() - 2);
    expected.push_back({gone ? std::uint16_t{kChangeFlagUpdate} : addCommand(), name});
    ++(gone ? missing : added);
  }
  EXPECT_EQ(areas, 1);
  EXPECT_GT(missing, 40);
  EXPECT_GT(added, 150);

  answer({IDNO, IDYES});  // 305: all at once; 337 for D:
  RecordingEngine::calls.clear();
  RecordingEngine::commands.clear();
  setChangeEngineStandIn(&RecordingEngine::call);
  press(kIdResultsInitialize);
  setChangeEngineStandIn(nullptr);
  EXPECT_EQ(shell.resultsWindow, 0);
  EXPECT_EQ(RecordingEngine::calls, expected);
  // One engine call for the lines before the system area and one for those
  // after it: the control file is written at most twice, not once a line.
  const std::vector<std::uint16_t>& made = RecordingEngine::commands;
  EXPECT_LE(std::count(made.begin(), made.end(), std::uint16_t{kChangeOperationList}), 2)
      << ::testing::PrintToString(made);
  EXPECT_EQ(std::count(made.begin(), made.end(), addCommand()), 0);
  EXPECT_EQ(std::count(made.begin(), made.end(), std::uint16_t{kChangeFlagUpdate}), 0);
  const std::string oneRewrite = slurp(controlFileHostPath());
  ASSERT_NE(oneRewrite, std::string(recorded.begin(), recorded.end()));

  // The same calls one by one, from the file as it was recorded.
  writeHostFile(controlFileHostPath(), std::string(recorded.begin(), recorded.end()));
  const std::array<char, kMaskTableBytes> emptyMasks{};
  for (const auto& [command, path] : expected) {
    const void* fourth = command == kChangeFlagUpdate ? changeEngineFlagsArgument(kFlagsGone) : emptyMasks.data();
    ASSERT_EQ(changeEngineEntry(command, RecordingEngine::control.c_str(), path.c_str(), fourth), 0) << path;
  }
  EXPECT_TRUE(slurp(controlFileHostPath()) == oneRewrite);
}
