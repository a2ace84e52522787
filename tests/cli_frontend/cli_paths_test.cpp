// Paths as a user gives them to zekwin-cli: a host path outside every drive
// is searched through a drive made for the run alone (the drive map stays as
// it was), while a path to record must lie in the map; a path that cannot
// be used is named with the reason, and the other paths of the run go on.
#include <sys/stat.h>
#include <unistd.h>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"

namespace fs = std::filesystem;

namespace {

class CliPaths : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    outside = root + "/outside";  // in no drive: H: is the test's home, not this
    writeFile(outside + "/games/EICAR.COM", eicarTestFile());
    writeFile(outside + "/games/TOOL.COM", "tool");
  }
  std::string mapListing() const {
    std::string listing;
    for (const auto& entry : fs::directory_iterator(devices())) listing += entry.path().filename().string() + "\n";
    return listing;
  }
  std::string outside;
};

TEST_F(CliPaths, AHostPathOutsideEveryDriveIsSearchedThroughADriveOfItsOwn) {
  const std::string before = mapListing();
  const std::string real = fs::canonical(outside).string();
  for (const std::string& path : {outside + "/games", outside + "/games/EICAR.COM"}) {
    const CliRun run = cli({"--format", "json", "search", "--complete", path});
    EXPECT_EQ(run.status, 1) << path << ": " << run.err;
    EXPECT_NE(run.out.find("\"host_path\":\"" + real + "/games/EICAR.COM\""), std::string::npos) << run.out;
    EXPECT_EQ(linesOf(run.out).size(), 1u) << run.out;
    EXPECT_EQ(mapListing(), before);  // nothing written to the drive map
  }
}

TEST_F(CliPaths, APathToRecordMustLieInTheDriveMap) {
  for (const char* command : {"update", "add", "check"}) {
    const CliRun run = cli({command, outside + "/games"});
    EXPECT_EQ(run.status, 2) << command;
    EXPECT_NE(run.err.find("'" + outside + "/games' is not inside any drive of the drive map"), std::string::npos)
        << command << ": " << run.err;
    EXPECT_NE(run.err.find("zekwin-cli drives add D: " + outside + "/games"), std::string::npos) << run.err;
  }
}

TEST_F(CliPaths, APathThatCannotBeUsedIsNamedWithItsReason) {
  fs::create_directory_symlink(tree, devices() + "/d:");
  std::string deep = tree;
  for (int i = 0; i < 10; ++i) deep += "/LEVEL" + std::to_string(i);  // D:\LEVEL0\...\LEVEL9: 72 characters
  fs::create_directories(deep);
  fs::create_directory_symlink(outside + "/games", tree + "/LINKED");
  const struct Case {
    std::string path, says;
  } cases[] = {
      {root + "/nothere", "'" + root + "/nothere' does not exist"},
      {root + "/nothere/x.com", "'" + root + "/nothere/x.com' does not exist"},
      {tree + "/LINKED", "is a link to a directory, which the DOS drives never list"},
  };
  for (const Case& c : cases) {
    const CliRun run = cli({"search", c.path});
    EXPECT_EQ(run.status, 2) << c.path;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.path << ": " << run.err;
  }
  // Too deep for DOS in its drive: to record it, it must be a drive of its
  // own; a search reaches it through one made for the run.
  const CliRun update = cli({"update", deep});
  EXPECT_EQ(update.status, 2);
  EXPECT_NE(update.err.find("lies in drive D: but is too deep for DOS paths there"), std::string::npos) << update.err;
  writeFile(deep + "/EICAR.COM", eicarTestFile());
  const CliRun search = cli({"--format=json", "search", deep});
  EXPECT_EQ(search.status, 1) << search.err;
  EXPECT_NE(search.out.find("\"host_path\":\"" + fs::canonical(deep).string() + "/EICAR.COM\""), std::string::npos)
      << search.out;
}

// With several paths, one that fails is named and the others are searched:
// exit 1 when something was found, else 2.
TEST_F(CliPaths, OneBadPathAmongSeveralStopsNothingElse) {
  const CliRun found = cli({"search", root + "/nothere", outside + "/games", "Q:\\"});
  EXPECT_EQ(found.status, 1) << found.err;
  EXPECT_EQ(linesOf(found.out).size(), 1u) << found.out;
  EXPECT_NE(found.err.find("does not exist"), std::string::npos) << found.err;
  EXPECT_NE(found.err.find("drive Q: is not in the drive map"), std::string::npos) << found.err;
  fs::remove(outside + "/games/EICAR.COM");
  const CliRun clean = cli({"search", root + "/nothere", outside + "/games"});
  EXPECT_EQ(clean.status, 2);
  EXPECT_EQ(clean.out, "");
}

// An unreadable directory is named as such. Root reads everything, so the
// run is made as nobody there, with a prefix of its own that nobody may use.
TEST_F(CliPaths, AnUnreadableDirectoryIsNamedAsSuch) {
  const std::string shared = root + "/shared";
  fs::create_directories(shared + "/locked");
  writeFile(shared + "/locked/EICAR.COM", eicarTestFile());
  chmod(root.c_str(), 0755);
  chmod(shared.c_str(), 0777);
  chmod((shared + "/locked").c_str(), 0000);
  CliStart start;
  if (geteuid() == 0)
    start.runAs = "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=" + shellQuoted(shared) + " ";
  const CliRun r = runCli(ZEK_CLI, shared + "/prefix", {"search", shared + "/locked"}, root + "/err.txt", start);
  chmod((shared + "/locked").c_str(), 0700);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("'" + shared + "/locked' cannot be read: Permission denied"), std::string::npos) << r.err;
}

}  // namespace
