// The warning after a run that left entries out for DOS's path limits: the
// tally over several engine calls and the lines both front ends show.
#include <gtest/gtest.h>

#include "dos_test_prefix.h"
#include "left_out_warning.h"

namespace {

DosLeftOut leftOut(std::uint32_t directories, std::uint32_t files, std::vector<std::string> paths) {
  DosLeftOut out;
  out.directories = directories;
  out.files = files;
  out.firstPaths = std::move(paths);
  return out;
}

TEST(LeftOutWarning, NothingLeftOutSaysNothing) {
  LeftOutTally tally;
  tallyLeftOut(tally, DosLeftOut{});
  EXPECT_TRUE(leftOutWarning(tally).empty());
}

TEST(LeftOutWarning, CountsPathsAndTheHint) {
  DosTestPrefix prefix;
  ASSERT_TRUE(prefix.ok());
  struct Case {
    std::vector<DosLeftOut> calls;
    std::string first;
    std::size_t pathLines;
    bool more;
  };
  const std::vector<Case> cases = {
      {{leftOut(1, 0, {"/t/a"})}, "1 directory is too deep for DOS paths and was not searched:", 1, false},
      {{leftOut(0, 2, {"/t/x", "/t/y"})}, "2 files are too deep for DOS paths and were not searched:", 2, false},
      // Two calls (two start paths): the counts add up, a path shows once,
      // no more than five are named.
      {{leftOut(3, 1, {"/a", "/b", "/c", "/d"}), leftOut(2, 0, {"/d", "/e", "/f"})},
       "5 directories and 1 file are too deep for DOS paths and were not searched:", 5, true},
  };
  for (const Case& c : cases) {
    LeftOutTally tally;
    for (const DosLeftOut& call : c.calls) tallyLeftOut(tally, call);
    const std::vector<std::string> lines = leftOutWarning(tally);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), c.first);
    std::size_t paths = 0;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) paths += lines[i].rfind("  /", 0) == 0;
    EXPECT_EQ(paths, c.pathLines) << c.first;
    EXPECT_EQ(lines[lines.size() - 2] == "  ...", c.more) << c.first;
    EXPECT_NE(lines.back().find("mapped as a drive of its own"), std::string::npos);
    EXPECT_NE(lines.back().find(prefix.dir() + "/dosdevices/"), std::string::npos);
  }
}

}  // namespace
