// Symbolic links in the DOS view, as the manual page describes them: a link
// to a file is a file (a search reports it under every name; a check keeps
// one record per name, so a link turned to another target is seen), and a
// link to a directory is never listed.
#include <chrono>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"

namespace {

class CliLinks : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    std::filesystem::create_directory_symlink(tree, devices() + "/d:");
  }
};

TEST_F(CliLinks, AFileReachedThroughALinkIsReportedUnderEveryName) {
  writeFile(tree + "/EICAR.COM", eicarTestFile());
  std::filesystem::create_symlink("EICAR.COM", tree + "/ALIAS.COM");
  const CliRun run = cli({"search", "--complete", "D:\\"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "D:\\ALIAS.COM\tEICAR-Test-File\nD:\\EICAR.COM\tEICAR-Test-File\n");
}

TEST_F(CliLinks, ALinkToADirectoryIsNotListed) {
  writeFile(root + "/elsewhere/EICAR.COM", eicarTestFile());
  std::filesystem::create_directory_symlink(root + "/elsewhere", tree + "/LINKED");
  writeFile(tree + "/TOOL.COM", "tool");
  const CliRun run = cli({"search", "--complete", "D:\\"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(CliLinks, ALinkTurnedToAnotherTargetIsSeenByTheCheck) {
  // One old time stamp for both: the link turned to B differs in size only,
  // "Virus!?", which every check shows.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
  writeFile(tree + "/A.COM", "first program");
  writeFile(tree + "/B.COM", "the second program, longer");
  std::filesystem::last_write_time(tree + "/A.COM", old);
  std::filesystem::last_write_time(tree + "/B.COM", old);
  std::filesystem::create_symlink("A.COM", tree + "/L.COM");
  ASSERT_EQ(cli({"update", "--complete", "D:\\"}).status, 0);
  ASSERT_EQ(cli({"check", "--complete"}).status, 0);
  std::filesystem::remove(tree + "/L.COM");
  std::filesystem::create_symlink("B.COM", tree + "/L.COM");
  const CliRun run = cli({"check", "--complete"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("D:\\L.COM\t"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("D:\\A.COM"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("D:\\B.COM"), std::string::npos) << run.out;
}

}  // namespace
