// zekwin-cli's command line, one rule for every command: --opt=value and
// --opt value, options before and after the paths, "--" ends them, -q and
// --quiet, and errors that name the option and the command.
#include <chrono>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"

namespace {

class CliOptions : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    writeFile(tree + "/EICAR.COM", eicarTestFile());
    std::filesystem::create_directory_symlink(tree, devices() + "/d:");
  }
};

TEST_F(CliOptions, EveryFormOfAnOptionGivesTheSameRun) {
  const std::string vnl = "C:\\ZEKWIN\\DEFAULT.VNL";
  const std::string found = "D:\\EICAR.COM\tEICAR-Test-File\n";
  const std::vector<std::vector<std::string>> forms = {
      {"search", "--vnl", vnl, "D:\\"},
      {"search", "--vnl=" + vnl, "D:\\"},
      {"search", "D:\\", "--vnl", vnl},
      {"search", "--complete", "--vnl=" + vnl, "--", "D:\\"},
      {"--format", "tsv", "search", "D:\\"},
      {"--format=tsv", "search", "D:\\"},
      {"search", "--format=tsv", "D:\\"},
      {"search", "D:\\", "--format", "tsv"},
      {"search", "--quick", "--complete", "D:\\"},
      {"-q", "search", "D:\\"},
      {"search", "-q", "D:\\"},
      {"search", "--quiet", "D:\\"},
  };
  for (auto args : forms) {
    args.insert(args.begin(), "--no-summary");  // the run's summary is another test's
    const CliRun run = cli(args);
    EXPECT_EQ(run.status, 1) << args[1] << ": " << run.err;
    EXPECT_EQ(run.out, found) << args[1];
    EXPECT_EQ(run.err, "") << args[1];
  }
  // JSON by either form, before or after the command.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--format=json", "search", "D:\\"},
                                                                {"search", "--format", "json", "D:\\"}}) {
    const CliRun run = cli(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.starts_with("{\"path\":\"D:\\\\EICAR.COM\"")) << run.out;
  }
}

TEST_F(CliOptions, MistakesNameTheOptionAndTheCommand) {
  const struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"check", "--bogus"}, "unknown option --bogus for check"},
      {{"search", "-x", "D:\\"}, "unknown option -x for search"},
      {{"search", "--yes", "D:\\"}, "unknown option --yes for search"},  // restore's, not search's
      {{"drives", "add", "E:", tree, "--bogus=1"}, "unknown option --bogus=1 for drives"},
      {{"viruses", "--masks", "*.EXE"}, "unknown option --masks for viruses"},
      {{"search", "D:\\", "--vnl"}, "--vnl needs a value"},
      {{"update", "--control"}, "--control needs a value"},
      {{"--prefix"}, "--prefix needs a value"},
      {{"--bogus", "search", "D:\\"}, "unknown option --bogus"},
      {{"search", "--", "--complete"}, "'--complete' does not exist"},  // a PATH after "--"
      {{"search", "--format=xml", "D:\\"}, "unknown format 'xml'"},
  };
  for (const Case& c : cases) {
    const CliRun run = cli(c.args, c.args[0] != "--prefix");
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_EQ(run.out, "") << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.says << ": " << run.err;
  }
}

// --quiet leaves only results lines and errors: a clean update and check
// print nothing at all; without it each says what it did.
TEST_F(CliOptions, QuietRunsOfACleanTreePrintNothing) {
  std::filesystem::remove(tree + "/EICAR.COM");
  // An old time stamp: a file written in the same two-second step as the
  // control file would itself be a finding of the check.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
  writeFile(tree + "/TOOL.COM", "tool");
  std::filesystem::last_write_time(tree + "/TOOL.COM", old);
  const CliRun loud = cli({"update", "D:\\"});
  EXPECT_EQ(loud.status, 0);
  EXPECT_NE(loud.err.find("1 file recorded"), std::string::npos) << loud.err;
  const CliRun quietUpdate = cli({"-q", "update", "D:\\"});
  EXPECT_EQ(quietUpdate.status, 0);
  EXPECT_EQ(quietUpdate.err + quietUpdate.out, "");
  EXPECT_NE(cli({"check"}).err.find("No changes found"), std::string::npos);
  for (const auto& args : std::vector<std::vector<std::string>>{{"check", "-q"}, {"--quiet", "check"}}) {
    const CliRun run = cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
  }
  // A finding still prints its line, and an error its message.
  writeFile(tree + "/TOOL.COM", "tool, changed");
  std::filesystem::last_write_time(tree + "/TOOL.COM", old);  // grown, its time kept: "Virus!?"
  const CliRun changed = cli({"check", "-q"});
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.out.find("D:\\TOOL.COM"), std::string::npos);
  const CliRun wrong = cli({"check", "-q", "--control", "C:\\NONE.ZEK"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("does not exist"), std::string::npos);
}

}  // namespace
