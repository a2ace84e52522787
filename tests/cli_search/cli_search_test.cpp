// zekwin-cli from the outside: a prefix of its own, a tree on a mapped
// drive, the installed DEFAULT.VNL, and the exit status of each run.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"
#include "dos_names.h"

namespace fs = std::filesystem;

namespace {

class CliTest : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    fs::create_directory_symlink(tree, devices() + "/d:");
  }

  void eicarAt(const std::string& relative) { writeFile(tree + "/" + relative, eicarTestFile()); }
};

TEST_F(CliTest, FindsTheEicarTestFileWithTheInstalledVirusIdFile) {
  EXPECT_EQ(readFile(prefix + "/drive_c/ZEKWIN/DEFAULT.VNL"), readFile(ZEK_DEFAULT_VNL));
  eicarAt("GAMES/EICAR.COM");
  writeFile(tree + "/CLEAN.COM", "just a file");
  CliRun run = cli({"search", "--no-summary", tree});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "D:\\GAMES\\EICAR.COM\tEICAR-Test-File\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(CliTest, DosPathsQuickAndCompleteAndAFileAsStartPath) {
  eicarAt("A/EICAR.COM");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"search", "d:\\a"},
                                               {"search", "--quick", "D:\\"},
                                               {"search", "--complete", "D:"},
                                               {"search", tree + "/A/EICAR.COM"}}) {
    CliRun run = cli(args);
    EXPECT_EQ(run.status, 1) << args.back() << run.err;
    EXPECT_EQ(run.out, "D:\\A\\EICAR.COM\tEICAR-Test-File\n") << args.back();
  }
}

TEST_F(CliTest, LinesAreSortedAndNotRepeated) {
  eicarAt("b.com");
  eicarAt("A.COM");
  eicarAt("SUB/C.EXE");
  CliRun run = cli({"search", "--masks", "*.* *.COM", "D:\\"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "D:\\A.COM\tEICAR-Test-File\nD:\\B.COM\tEICAR-Test-File\nD:\\SUB\\C.EXE\tEICAR-Test-File\n");
}

TEST_F(CliTest, MasksFromTheSettingsOrTheCommandLine) {
  eicarAt("X.COM");
  // Only the masks in parentheses are selected.
  EXPECT_EQ(cli({"search", "--masks", "*.COM (*.EXE)", "D:\\"}).status, 0);
  EXPECT_EQ(cli({"search", "--masks", "*.exe (*.com)", "D:\\"}).status, 1);
  EXPECT_EQ(cli({"search", "--masks", "*.EXE *.COM", "D:\\"}).status, 1);
  // The window program's settings file.
  writeFile(prefix + "/drive_c/WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nMasks=*.COM (*.TXT)\r\n");
  EXPECT_EQ(cli({"search", "D:\\"}).status, 0);
  writeFile(prefix + "/drive_c/WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nMasks=(*.COM)\r\n");
  EXPECT_EQ(cli({"search", "D:\\"}).status, 1);
  // Nothing selected: refused, not run.
  writeFile(prefix + "/drive_c/WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nMasks=*.COM *.EXE\r\n");
  CliRun refused = cli({"search", "D:\\"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("mask"), std::string::npos);
  // A long list, as the window program writes it (past 32,767 bytes), is
  // read whole: its last, selected mask counts.
  std::string longList;
  while (longList.size() < 40000) longList += "*.X" + std::to_string(longList.size() % 1000) + " ";
  writeFile(prefix + "/drive_c/WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nMasks=" + longList + "(*.COM)\r\n");
  EXPECT_EQ(cli({"search", "D:\\"}).status, 1);
}

TEST_F(CliTest, CompleteCheckFromTheFlagsUnlessTheCommandLineSaysOtherwise) {
  // The test file in the middle of a larger file: only a complete search reads it.
  std::string bytes(10000, '\x90');
  bytes.replace(3000, 68, eicarTestFile());
  writeFile(tree + "/MIDDLE.COM", bytes);
  EXPECT_EQ(cli({"search", "D:\\"}).status, 1);  // no settings: Complete Check on
  writeFile(prefix + "/drive_c/WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nFlags=1\r\n");
  EXPECT_EQ(cli({"search", "D:\\"}).status, 0);
  EXPECT_EQ(cli({"search", "--complete", "D:\\"}).status, 1);
  writeFile(prefix + "/drive_c/WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nFlags=5\r\n");
  EXPECT_EQ(cli({"search", "D:\\"}).status, 1);
  EXPECT_EQ(cli({"search", "--quick", "D:\\"}).status, 0);
}

TEST_F(CliTest, TheVirusIdFileOfTheSettingsOrOfTheCommandLine) {
  eicarAt("X.COM");
  writeFile(tree + "/MY.VNL", ";mine\nMy-Test\nnotes\n58354F21\n");
  CliRun run = cli({"search", "--vnl", tree + "/MY.VNL", "D:\\"});
  EXPECT_EQ(run.out, "D:\\X.COM\tMy-Test\n");
  writeFile(prefix + "/drive_c/WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nVirus ID File=D:\\MY.VNL\r\n");
  EXPECT_EQ(cli({"search", "D:\\"}).out, "D:\\X.COM\tMy-Test\n");
  CliRun list = cli({"viruses"});
  EXPECT_EQ(list.status, 0);  // a list is no finding
  EXPECT_EQ(list.out, "0001\tMy-Test\n");
  // A virus ID file that is not there: its message, and the run stops.
  CliRun missing = cli({"search", "--vnl", "D:\\NONE.VNL", "D:\\"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("Virus ID file (VNL) cannot be opened"), std::string::npos) << missing.err;
}

TEST_F(CliTest, WrongCommandLinesAndPathsAnswerTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"search"}, "PATH"},
      {{"frobnicate"}, "unknown command"},
      {{"search", "--bogus", "D:\\"}, "unknown option"},
      {{"update", "/"}, "not inside any drive"},  // a search takes it through a drive of its own
      {{"search", "/nonexistent-zekwin-path"}, "does not exist"},
      {{"search", "D:\\MISSING"}, "DOS error"},
  };
  for (const Case& c : cases) {
    CliRun run = cli(c.args);
    EXPECT_EQ(run.status, 2) << c.args.back();
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(CliTest, CtrlCStopsTheRunAsCancelWould) {
  // A large sparse file keeps a complete search busy long enough.
  const std::string big = tree + "/BIG.COM";
  { std::ofstream(big, std::ios::binary); }
  fs::resize_file(big, 4LL << 30);
  pid_t pid = start({"search", "--complete", "D:\\"});
  // Wait until the engine has the file open, then interrupt.
  bool open = false;
  for (int i = 0; i < 2000 && !open; ++i) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
      if (fs::read_symlink(fd.path(), ec) == big) open = true;
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(open);
  kill(pid, SIGINT);
  CliRun run = finish(pid);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
}

// Entries the search could not read are named with their host paths and
// make the exit status 2 (1 when something was found). As an unprivileged
// user: a file and a directory of root's that others may not read.
TEST_F(CliTest, EntriesThatCannotBeReadAreNamedAndFailTheRun) {
  writeFile(tree + "/CLEAN.COM", "just a file");
  writeFile(tree + "/LOCKED.COM", "root's own");
  writeFile(tree + "/PRIVATE/INSIDE.COM", "root's own");
  fs::permissions(tree + "/LOCKED.COM", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(tree + "/PRIVATE", fs::perms::owner_all);
  // The rest may be read by anyone; the prefix belongs to the user.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  ASSERT_EQ(std::system(("chown -R 65534:65534 '" + prefix + "'").c_str()), 0);
  CliRun run = cliAsNobody({"search", "D:\\"});
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("zekwin-cli: warning: 1 directory and 1 file could not be read and were not searched:\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("  " + tree + "/LOCKED.COM\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("  " + tree + "/PRIVATE\n"), std::string::npos) << run.err;
  // The summary counts them under their reason.
  EXPECT_TRUE(std::regex_search(run.err, std::regex("\n  left out, unreadable +2\n"))) << run.err;
  EXPECT_TRUE(std::regex_search(run.err, std::regex("\n  files searched +1\n"))) << run.err;

  eicarAt("GAMES/EICAR.COM");
  fs::permissions(tree + "/GAMES", fs::perms::all);
  fs::permissions(tree + "/GAMES/EICAR.COM", fs::perms::all);
  run = cliAsNobody({"search", "D:\\"});
  EXPECT_EQ(run.status, 1) << run.err;  // found comes first
  EXPECT_EQ(run.out, "D:\\GAMES\\EICAR.COM\tEICAR-Test-File\n");
  EXPECT_NE(run.err.find("could not be read"), std::string::npos) << run.err;

  // Masks that do not match the file: only the directory is named (its
  // files might match), in a search and in an update alike.
  for (const std::string command : {"search", "update"}) {
    run = cliAsNobody({command, "--masks", "*.EXE", "D:\\"});
    EXPECT_EQ(run.status, 2) << command << run.err;
    EXPECT_NE(run.err.find("zekwin-cli: warning: 1 directory could not be read and was not searched:\n  " + tree +
                           "/PRIVATE\n"),
              std::string::npos)
        << command << run.err;
    EXPECT_EQ(run.err.find("LOCKED.COM"), std::string::npos) << command << run.err;
  }
  run = cliAsNobody({"check"});
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_EQ(run.err.find("LOCKED.COM"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(tree + "/PRIVATE\n"), std::string::npos) << run.err;
  // Nothing left out: no warning.
  run = cliAsNobody({"search", "--no-summary", "--masks", "*.EXE", "D:\\GAMES"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// A name that finds no free alias within the bound (here all its first
// aliases are the names of other files) is not searched; the run names it
// and exits 2, and the other files keep their names.
TEST_F(CliTest, ANameWithoutAFreeAliasIsNamedAndFailsTheRun) {
  const std::string name = "an infected program.com";
  eicarAt(name);
  for (std::uint32_t a = 0; a < kDosAliasAttempts; ++a) writeFile(tree + "/" + dosAliasName(name, a), "x");
  CliRun run = cli({"search", "--masks", "*.COM", "D:\\"});
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("zekwin-cli: warning: 1 file has no DOS name (too many names alike in its directory) and "
                         "was not searched:\n  " +
                         tree + "/" + name + "\n"),
            std::string::npos)
      << run.err;
  // One name fewer in the way: the last attempt within the bound is free.
  fs::remove(tree + "/" + dosAliasName(name, kDosAliasAttempts - 1));
  run = cli({"search", "--masks", "*.COM", "D:\\"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "D:\\" + dosAliasName(name, kDosAliasAttempts - 1) + "\tEICAR-Test-File\n");
}

}  // namespace

// The deepest directory a DOS path can name, 32 levels below the root, is
// searched and recorded from the root as from a deeper start; what lies
// deeper, or has too long a path, is named in a warning, and the exit
// status stays what the lines make it.
TEST_F(CliTest, TheDeepestLevelIsSearchedAndWhatLiesDeeperIsNamed) {
  std::string deepest;  // D:\A\A\...\A, 32 levels: 66 characters
  std::string hostDeepest = tree;
  for (int level = 0; level < 32; ++level) {
    deepest += "\\A";
    hostDeepest += "/A";
  }
  ASSERT_EQ(deepest.size() + 2, 66u);
  eicarAt(hostDeepest.substr(tree.size() + 1) + "/EICAR.COM");           // a 76-character path
  writeFile(hostDeepest + "/TOODEEP/X.COM", "below the deepest level");  // a 74-character directory
  writeFile(hostDeepest + "/TOODEEP/AND/MORE.COM", "x");
  // A file whose directory fits has a path of at most 79 characters: the
  // longest alias in the deepest directory still fits.
  writeFile(hostDeepest + "/LONGFILENAME.COM", "x");
  const std::string found = "D:" + deepest + "\\EICAR.COM\tEICAR-Test-File\n";
  for (const std::string& start : {std::string("D:\\"), "D:" + deepest.substr(0, 20)}) {
    CliRun run = cli({"search", "--complete", "--masks", "*.*", start});
    EXPECT_EQ(run.status, 1) << start << run.err;
    EXPECT_EQ(run.out, found) << start;
    EXPECT_NE(run.err.find("zekwin-cli: warning: 1 directory is too deep for DOS paths and was not searched:\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("  " + hostDeepest + "/TOODEEP\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("mapped as a drive of its own"), std::string::npos) << run.err;
  }

  CliRun update = cli({"update", "--complete", "--masks", "*.*", "D:\\"});
  EXPECT_EQ(update.status, 0) << update.err;
  EXPECT_NE(update.err.find("1 directory is too deep"), std::string::npos) << update.err;
  CliRun check = cli({"check", "--complete"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;  // the deepest directory is no new one
  EXPECT_EQ(check.out, "");

  // Nothing too deep: no warning.
  fs::remove_all(hostDeepest + "/TOODEEP");
  CliRun clean = cli({"search", "--no-summary", "--complete", "--masks", "*.*", "D:\\"});
  EXPECT_EQ(clean.status, 1);
  EXPECT_EQ(clean.err, "");
}
