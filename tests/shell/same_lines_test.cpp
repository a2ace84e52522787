// The window program and zekwin-cli build their lines in one module: the
// same runs on the same prefix give the same lines, in the same order, under
// both display options.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_shell_run.h"
#include "eicar_test_file.h"
#include "runs_fixture.h"

namespace {

class SameLinesTest : public RunsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::vector<std::string> cliLines(const std::vector<std::string>& args) {
    return linesOf(runCli(ZEK_CLI, prefix().dir(), args, "/dev/null").out);
  }
  void closeResults() {
    if (shell.resultsWindow != 0) SendMessage(shell.resultsWindow, WM_CLOSE, 0, 0);
  }
};

TEST_P(SameLinesTest, TwoEntrySearchWithADuplicateFind) {
  installVirusIds();
  driveWith('D', {{"a.com", eicarTestFile()}, {"sub/e.com", eicarTestFile()}, {"sub/clean.exe", "fine"}});
  startAdvanced("[-c-] ([-d-]) ([d:\\sub])", GetParam());
  choose(204);
  const std::vector<std::string> window = resultsLines();
  EXPECT_EQ(window, (std::vector<std::string>{"D:\\A.COM\tEICAR-Test-File", "D:\\SUB\\E.COM\tEICAR-Test-File"}));
  EXPECT_EQ(cliLines({"search", "D:\\", "D:\\SUB"}), window);
}

TEST_P(SameLinesTest, CheckWithChanges) {
  installVirusIds();
  const std::string d = driveWith('D', {{"same.com", "unchanged"},
                                        {"grow.com", "short"},
                                        {"gone.com", "bye"},
                                        {"redate.exe", "dated"},
                                        {"old/x.com", "x"}});
  startAdvanced("[-c-] ([-d-])", GetParam());
  choose(205);
  ASSERT_TRUE(std::filesystem::exists(prefix().driveC() + "/WINDOWS/DEFAULT.ZEK"));
  // A longer file with its old date and time, a file gone, a new file and a
  // directory, a new date, a directory gone.
  const auto stamp = std::filesystem::last_write_time(d + "/grow.com");
  writeHostFile(d + "/grow.com", "much longer than before");
  std::filesystem::last_write_time(d + "/grow.com", stamp);
  std::filesystem::remove(d + "/gone.com");
  writeHostFile(d + "/new.com", "new");
  writeHostFile(d + "/newdir/n.com", "n");
  std::filesystem::last_write_time(d + "/redate.exe", stamp - std::chrono::hours(24 * 40));
  std::filesystem::remove_all(d + "/old");

  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, FALSE, -1);
  updateSelection(shell.mainDialog);
  choose(207);
  const std::vector<std::string> window = resultsLines();
  ASSERT_FALSE(window.empty());
  EXPECT_NE(std::find(window.begin(), window.end(), "D:\\GROW.COM\tVirus!?"), window.end());
  // New files are normal changes: shown only with that option.
  const bool normalShown = std::string(GetParam()) == "26";
  EXPECT_EQ(std::find(window.begin(), window.end(), "{D:\\NEW.COM}\tNew file.") != window.end(), normalShown);
  EXPECT_EQ(cliLines({"check"}), window);
  closeResults();
}

INSTANTIATE_TEST_SUITE_P(DisplayOptions, SameLinesTest, ::testing::Values("2", "26"));

}  // namespace
