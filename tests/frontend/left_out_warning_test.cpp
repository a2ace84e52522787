// The warning after a run that left entries out: the tally over several
// engine calls, the lines both front ends show, and which reasons make the
// run's outcome a failure.
#include "left_out_warning.h"

#include <gtest/gtest.h>

#include "dos_test_prefix.h"

namespace {

// One engine call's entries of `reason`: `directories` and `files` are
// paths, in the order counted.
DosLeftOut leftOut(std::vector<std::string> directories, std::vector<std::string> files,
                   DosLeftOutReason reason = DosLeftOutReason::kTooDeep) {
  DosLeftOut out;
  for (std::string& path : directories) out[reason].entries.push_back({std::move(path), true});
  for (std::string& path : files) out[reason].entries.push_back({std::move(path), false});
  return out;
}

TEST(LeftOutWarning, NothingLeftOutSaysNothing) {
  LeftOutTally tally;
  tallyLeftOut(tally, DosLeftOut{});
  EXPECT_TRUE(tally.empty());
  EXPECT_FALSE(tally.failed());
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
      {{leftOut({"/t/a"}, {})}, "1 directory is too deep for DOS paths and was not searched:", 1, false},
      {{leftOut({}, {"/t/x", "/t/y"})}, "2 files are too deep for DOS paths and were not searched:", 2, false},
      // Two calls (two start paths, or a search and an update of one
      // drive): an entry both counted counts once; no more than five are
      // named.
      {{leftOut({"/a", "/b", "/c"}, {"/d"}), leftOut({"/c", "/e", "/f"}, {"/d"})},
       "5 directories and 1 file are too deep for DOS paths and were not searched:",
       5,
       true},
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
    EXPECT_FALSE(tally.failed()) << "too deep is by design";
  }
}

// Each reason has its words; the ones that might hide a virus (unreadable,
// no DOS name) fail the run, the others (vanished, too deep, pipes and
// sockets) do not.
TEST(LeftOutWarning, EachReasonHasItsLinesAndItsOutcome) {
  DosTestPrefix prefix;
  ASSERT_TRUE(prefix.ok());
  const struct {
    DosLeftOutReason reason;
    const char* first;
    bool failed;
  } cases[] = {
      {DosLeftOutReason::kUnreadable, "1 file could not be read and was not searched:", true},
      {DosLeftOutReason::kNoDosName,
       "1 file has no DOS name (too many names alike in its directory) and was not searched:", true},
      {DosLeftOutReason::kVanished, "1 file vanished during the run and was left out:", false},
      {DosLeftOutReason::kTooDeep, "1 file is too deep for DOS paths and was not searched:", false},
      {DosLeftOutReason::kNotAFile,
       "1 entry is no file DOS can read (a pipe, a socket, a device, a link, a partition of another file system) "
       "and was not searched:",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dosLeftOutIsFailure(c.reason), c.failed) << c.first;
    LeftOutTally tally;
    tallyLeftOut(tally, leftOut({}, {"/t/x"}, c.reason));
    EXPECT_EQ(tally.failed(), c.failed) << c.first;
    const std::vector<std::string> lines = leftOutWarning(tally);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.first);
    EXPECT_EQ(lines[1], "  /t/x");
    EXPECT_EQ(lines.size(), c.reason == DosLeftOutReason::kTooDeep ? 3u : 2u);
  }

  // Several reasons in one run: unreadable first, each with its own paths.
  LeftOutTally tally;
  tallyLeftOut(tally, leftOut({"/deep"}, {}, DosLeftOutReason::kTooDeep));
  tallyLeftOut(tally, leftOut({}, {"/gone1", "/gone2"}, DosLeftOutReason::kVanished));
  EXPECT_FALSE(tally.failed());
  tallyLeftOut(tally, leftOut({"/secret"}, {"/private"}, DosLeftOutReason::kUnreadable));
  EXPECT_TRUE(tally.failed());
  const std::vector<std::string> lines = leftOutWarning(tally);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "1 directory and 1 file could not be read and were not searched:");
  EXPECT_EQ(lines[1], "  /secret");
  EXPECT_EQ(lines[2], "  /private");
  EXPECT_EQ(lines[3], "2 files vanished during the run and were left out:");
  EXPECT_EQ(lines[6], "1 directory is too deep for DOS paths and was not searched:");
  EXPECT_EQ(lines[7], "  /deep");
}

}  // namespace
