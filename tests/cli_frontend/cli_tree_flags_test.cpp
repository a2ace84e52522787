// exclude, ignore and include --tree: the flag of every record at and below
// a directory in one pass (a cache folder left out after an update), and
// nothing beside it, not even a sibling whose name begins the same.
#include <algorithm>
#include <chrono>

#include "cli_process.h"

namespace {

class CliTreeFlags : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    std::filesystem::create_directory_symlink(tree, devices() + "/d:");
    // Each file grows with its time stamp kept (an old one, clear of the
    // control file's own time step): every check reports it as "Virus!?".
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
    const auto put = [&](const char* content) {
      for (const char* name : {"CACHE/A.COM", "CACHE/SUB/B.COM", "CACHE2/C.COM", "TOOL.COM"}) {
        writeFile(tree + "/" + name, content);
        std::filesystem::last_write_time(tree + "/" + name, old);
      }
    };
    put("x");
    ASSERT_EQ(cli({"update", "D:\\"}).status, 0);
    put("changed, and longer");
  }
  // The left columns of a check's lines, excluded ones included, in
  // plain byte order.
  std::string checked() {
    std::vector<std::string> lefts;
    for (const std::string& line : linesOf(cli({"check", "--excluded"}).out))
      lefts.push_back(line.substr(0, line.find('\t')));
    std::sort(lefts.begin(), lefts.end());
    std::string joined;
    for (const std::string& left : lefts) joined += left + " ";
    return joined;
  }
};

TEST_F(CliTreeFlags, IgnoreExcludeAndIncludeAWholeFolder) {
  EXPECT_EQ(checked(), "D:\\CACHE2\\C.COM D:\\CACHE\\A.COM D:\\CACHE\\SUB\\B.COM D:\\TOOL.COM ");
  ASSERT_EQ(cli({"ignore", "--tree", "D:\\CACHE"}).status, 0);
  EXPECT_EQ(checked(), "D:\\CACHE2\\C.COM D:\\TOOL.COM ");
  ASSERT_EQ(cli({"exclude", "--tree", "D:\\CACHE"}).status, 0);
  EXPECT_EQ(checked(), "(D:\\CACHE\\A.COM) (D:\\CACHE\\SUB\\B.COM) D:\\CACHE2\\C.COM D:\\TOOL.COM ");
  ASSERT_EQ(cli({"include", "--tree", "D:\\CACHE"}).status, 0);
  EXPECT_EQ(checked(), "D:\\CACHE2\\C.COM D:\\CACHE\\A.COM D:\\CACHE\\SUB\\B.COM D:\\TOOL.COM ");
  // Without --tree only the record of the path itself (here the directory).
  ASSERT_EQ(cli({"ignore", "D:\\CACHE"}).status, 0);
  EXPECT_EQ(checked(), "D:\\CACHE2\\C.COM D:\\CACHE\\A.COM D:\\CACHE\\SUB\\B.COM D:\\TOOL.COM ");
  // The root: every record of the drive.
  ASSERT_EQ(cli({"ignore", "--tree", "D:\\"}).status, 0);
  EXPECT_EQ(checked(), "");
}

TEST_F(CliTreeFlags, ATreeWithoutRecordsIsNamed) {
  const CliRun run = cli({"ignore", "--tree", "D:\\NOWHERE"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("D:\\NOWHERE has no record in"), std::string::npos) << run.err;
}

}  // namespace
