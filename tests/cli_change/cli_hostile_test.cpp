// zekwin-cli as root in folders that others share: links another user
// (the unprivileged 65534, through setpriv) planted beside or in the place
// of a control file, a second writer of the control file from another
// prefix or user, two updates at once in one folder, and a recorded tree
// that holds the prefix itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_shell_run.h"
#include "dos.h"
#include "dos_test_prefix.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// The command line of a run of zekwin-cli on the prefix `prefixDir`, as
// 65534 when `asNobody`; its standard error goes to `errFile`.
std::string cliCommand(const std::string& prefixDir, const std::vector<std::string>& args, bool asNobody,
                       const std::string& errFile) {
  CliStart start;
  if (asNobody) start.runAs = kAsNobody;
  return ::cliCommand(ZEKWIN_CLI, prefixDir, args, errFile, start);
}

CliRun runCli(const std::string& prefixDir, const std::vector<std::string>& args, bool asNobody = false) {
  const std::string errFile = prefixDir + ".stderr";
  return runShell(cliCommand(prefixDir, args, asNobody, errFile), errFile);
}

class CliHostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    dosShutdown();  // the CLI opens the prefix itself
    // Others may pass through to the shared folder.
    ASSERT_EQ(chmod(prefix.dir().c_str(), 0755), 0);
    ASSERT_EQ(chmod(prefix.driveC().c_str(), 0755), 0);
    prefix.writeFile("TREE/A.COM", "a");
    prefix.writeFile("TREE/SUB/B.EXE", "b");
    ASSERT_EQ(runCli(prefix.dir(), {"drives"}).status, 0);
  }

  bool root() const { return geteuid() == 0; }
  CliRun cli(const std::vector<std::string>& args) { return runCli(prefix.dir(), args); }

  // A folder every user may write in (mode 1777, as /tmp).
  std::string sharedFolder() {
    const std::string shared = prefix.makeDir("SHARED");
    EXPECT_EQ(chmod(shared.c_str(), 01777), 0);
    return shared;
  }
  // `link` -> `target`, made by 65534.
  static void plant(const std::string& target, const std::string& link) {
    const std::string command = std::string(kAsNobody) + "ln -s " + shellQuoted(target) + " " + shellQuoted(link);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // A file of root's only (mode 0600) outside every drive.
  std::string victim(const std::string& name, const std::string& bytes) {
    const std::string path = prefix.dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(chmod(path.c_str(), 0600), 0);
    return path;
  }
  // A prefix of its own for another run (of 65534 when `nobody`), with
  // drive S: the shared folder.
  std::string otherPrefix(const std::string& name, const std::string& shared, bool nobody) {
    const std::string dir = prefix.dir() + "/" + name;
    fs::create_directory(dir);
    if (nobody) {
      EXPECT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(runCli(dir, {"drives"}, nobody).status, 0);
    fs::create_directory_symlink(shared, dir + "/dosdevices/s:");
    return dir;
  }

  DosTestPrefix prefix;
};

// A link named as the old fixed temporary file, planted beside the control
// file, is never written through: update, add and the flag updates leave
// its target as it was, and the control file stays a file of its own.
TEST_F(CliHostileTest, APlantedTemporaryLinkLeadsNoWriteAnywhere) {
  if (!root()) GTEST_SKIP() << "planting as another user needs root (setpriv)";
  const std::string shared = sharedFolder();
  const std::string target = victim("victim", "secret");
  plant(target, shared + "/ZEK.TMP");
  plant(target, shared + "/ZEK$.TMP");
  const std::string control = "C:\\SHARED\\DEFAULT.ZEK";
  CliRun r = cli({"update", "--control", control, "C:\\TREE"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = cli({"add", "--control", control, "C:\\TREE\\SUB"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* command : {"exclude", "include", "ignore"}) {
    r = cli({command, "--control", control, "C:\\TREE\\A.COM"});
    EXPECT_EQ(r.status, 0) << command << ": " << r.err;
  }
  r = cli({"check", "--control", control, "--normal"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFile(target), "secret");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(fs::is_symlink(shared + "/DEFAULT.ZEK"));
  EXPECT_TRUE(fs::is_regular_file(shared + "/DEFAULT.ZEK"));
  EXPECT_TRUE(fs::is_symlink(shared + "/ZEK.TMP"));
  EXPECT_EQ(fs::read_symlink(shared + "/ZEK.TMP"), target);
  // Nothing of the runs is left behind in the folder.
  for (const auto& entry : fs::directory_iterator(shared)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "DEFAULT.ZEK" || name == "ZEK.TMP" || name == "ZEK$.TMP") << name;
  }
}

// A link planted in the place of the control file: the flag updates do not
// rewrite its target in place, and an update does not replace it.
TEST_F(CliHostileTest, APlantedControlFileLinkIsNeverWrittenThrough) {
  if (!root()) GTEST_SKIP() << "planting as another user needs root (setpriv)";
  const std::string shared = sharedFolder();
  ASSERT_EQ(cli({"update", "--control", "C:\\WINDOWS\\REAL.ZEK", "C:\\TREE"}).status, 0);
  const std::string recorded = readFile(prefix.driveC() + "/WINDOWS/REAL.ZEK");
  const std::string target = victim("victim.zek", recorded);
  plant(target, shared + "/DEFAULT.ZEK");
  const std::string control = "C:\\SHARED\\DEFAULT.ZEK";
  // Refused with the file named, and why.
  const std::string named = "the control file C:\\SHARED\\DEFAULT.ZEK (" + shared +
                            "/DEFAULT.ZEK) is a link that another user made: a write never follows it (Access denied)";
  for (const char* command : {"exclude", "ignore"}) {
    const CliRun r = cli({command, "--control", control, "C:\\TREE\\A.COM"});
    EXPECT_EQ(r.status, 2) << command << ": " << r.err;
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
  }
  const CliRun r = cli({"update", "--control", control, "C:\\TREE"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
  EXPECT_EQ(readFile(target), recorded);
  EXPECT_TRUE(fs::is_symlink(shared + "/DEFAULT.ZEK"));
  // The user's own link to a control file is followed: the file it leads
  // to is replaced, and the link stays.
  const std::string own = prefix.dir() + "/own.zek";
  fs::copy_file(prefix.driveC() + "/WINDOWS/REAL.ZEK", own);
  fs::create_symlink(own, prefix.driveC() + "/WINDOWS/LINKED.ZEK");
  EXPECT_EQ(cli({"update", "--control", "C:\\WINDOWS\\LINKED.ZEK", "C:\\TREE\\SUB"}).status, 0);
  EXPECT_EQ(cli({"exclude", "--control", "C:\\WINDOWS\\LINKED.ZEK", "C:\\TREE\\SUB\\B.EXE"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(prefix.driveC() + "/WINDOWS/LINKED.ZEK"));
  EXPECT_NE(readFile(own), recorded);
}

// --control-dir named through a link that another user planted in a shared
// folder: the run writes no control file where the link leads, and says
// so; the user's own link to a folder is followed.
TEST_F(CliHostileTest, APlantedControlFolderLinkLeadsNoControlFileAnywhere) {
  if (!root()) GTEST_SKIP() << "planting as another user needs root (setpriv)";
  const std::string shared = sharedFolder();
  const std::string image = prefix.dir() + "/floppy.img";
  ASSERT_EQ(std::system(("mkfs.fat -C " + shellQuoted(image) + " 1440 >/dev/null").c_str()), 0);
  const std::string rootOnly = prefix.dir() + "/rootonly";
  fs::create_directory(rootOnly);
  ASSERT_EQ(chmod(rootOnly.c_str(), 0700), 0);
  plant(rootOnly, shared + "/baselines");
  const CliRun r = cli({"update", "--control-dir", shared + "/baselines", image});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("--control-dir " + shared + "/baselines"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(rootOnly));
  const std::string own = prefix.dir() + "/own";
  fs::create_directory_symlink(rootOnly, own);
  EXPECT_EQ(cli({"update", "--control-dir", own, image}).status, 0);
  EXPECT_FALSE(fs::is_empty(rootOnly));  // its control file
}

// While a writer holds the control file (here this test, as root), another
// writer stops with error 5 whichever prefix it runs in and whoever it is,
// and the control file stays as it was.
TEST_F(CliHostileTest, ASecondWriterFromAnotherPrefixOrUserStopsWithError5) {
  if (!root()) GTEST_SKIP() << "a run as another user needs root (setpriv)";
  const std::string shared = sharedFolder();
  prefix.writeFile("SHARED/F.COM", "f");
  ASSERT_EQ(cli({"update", "--control", "C:\\SHARED\\DEFAULT.ZEK", "C:\\SHARED"}).status, 0);
  const std::string before = readFile(shared + "/DEFAULT.ZEK");
  // The lock as this process holds it (the DOS of the test's own prefix).
  std::string error;
  ASSERT_TRUE(dosStartup(prefix.dir(), {}, &error)) << error;
  const DosResult lock = dosLockPath("C:\\SHARED\\DEFAULT.ZEK");
  ASSERT_TRUE(lock);
  struct Writer {
    const char* name;
    bool nobody;
  };
  for (const Writer writer : {Writer{"same user, another prefix", false}, Writer{"another user and prefix", true}}) {
    const std::string other = otherPrefix(writer.nobody ? "nobody" : "second", shared, writer.nobody);
    for (const char* command : {"update", "add"}) {
      const CliRun r = runCli(other, {command, "--control", "S:\\DEFAULT.ZEK", "S:\\"}, writer.nobody);
      EXPECT_EQ(r.status, 2) << writer.name << " " << command << ": " << r.err;
      EXPECT_NE(r.err.find("Access denied."), std::string::npos) << writer.name << ": " << r.err;
      // Another control file of the same folder is held as well.
      const CliRun beside = runCli(other, {command, "--control", "S:\\OTHER.ZEK", "S:\\"}, writer.nobody);
      EXPECT_EQ(beside.status, 2) << writer.name << " " << command << ": " << beside.err;
    }
    const CliRun flag = runCli(other, {"exclude", "--control", "S:\\DEFAULT.ZEK", "S:\\F.COM"}, writer.nobody);
    EXPECT_EQ(flag.status, 2) << writer.name << ": " << flag.err;
    EXPECT_EQ(readFile(shared + "/DEFAULT.ZEK"), before) << writer.name;
    EXPECT_FALSE(fs::exists(shared + "/OTHER.ZEK")) << writer.name;
  }
  dosUnlockPath(lock.value);
  // Once the lock is gone, the other user writes.
  const std::string other = prefix.dir() + "/nobody";
  const CliRun r = runCli(other, {"update", "--control", "S:\\OTHER.ZEK", "S:\\"}, true);
  EXPECT_EQ(r.status, 0) << r.err;
  dosShutdown();
}

// Two updates at once whose control files lie in one folder, the second
// as another user in another prefix: a run that says it succeeded holds
// its own records (its check finds nothing), never the other's.
TEST_F(CliHostileTest, TwoUpdatesInOneFolderNeverTakeEachOthersRecords) {
  if (!root()) GTEST_SKIP() << "a run as another user needs root (setpriv)";
  const std::string shared = sharedFolder();
  for (int i = 0; i < 150; ++i) prefix.writeFile("TA/F" + std::to_string(i) + ".COM", "a");
  const std::string treeB = prefix.dir() + "/tb";
  for (int i = 0; i < 120; ++i) {
    fs::create_directories(treeB);
    std::ofstream(treeB + "/G" + std::to_string(i) + ".EXE") << "b";
  }
  ASSERT_EQ(chmod(treeB.c_str(), 0755), 0);
  const std::string other = otherPrefix("nobody", shared, true);
  fs::create_directory_symlink(treeB, other + "/dosdevices/t:");
  int bothWrote = 0;
  for (int round = 0; round < 20; ++round) {
    fs::remove(shared + "/A.ZEK");
    fs::remove(shared + "/B.ZEK");
    const std::string a = cliCommand(prefix.dir(), {"update", "--control", "C:\\SHARED\\A.ZEK", "C:\\TA"}, false,
                                     prefix.dir() + "/a.err");
    const std::string b =
        cliCommand(other, {"update", "--control", "S:\\B.ZEK", "T:\\"}, true, prefix.dir() + "/b.err");
    const std::string both = "(" + a + ") & (" + b + ") & wait";
    ASSERT_EQ(std::system(both.c_str()), 0);
    const std::string errA = readFile(prefix.dir() + "/a.err");
    const std::string errB = readFile(prefix.dir() + "/b.err");
    const bool wroteA = errA.find("150 files recorded") != std::string::npos;
    const bool wroteB = errB.find("120 files recorded") != std::string::npos;
    // A run that did not write stopped for the lock.
    if (!wroteA) {
      EXPECT_NE(errA.find("Access denied."), std::string::npos) << round << ": " << errA;
    }
    if (!wroteB) {
      EXPECT_NE(errB.find("Access denied."), std::string::npos) << round << ": " << errB;
    }
    if (wroteA && wroteB) ++bothWrote;
    if (wroteA) {
      const CliRun r = cli({"check", "--control", "C:\\SHARED\\A.ZEK", "--normal"});
      EXPECT_EQ(r.status, 0) << round << ": " << r.out << r.err;
    }
    if (wroteB) {
      const CliRun r = runCli(other, {"check", "--control", "S:\\B.ZEK", "--normal"}, true);
      EXPECT_EQ(r.status, 0) << round << ": " << r.out << r.err;
    }
  }
  std::printf("rounds in which both runs wrote: %d of 20\n", bothWrote);
}

// A recorded tree that holds the prefix (drive H: a home directory with
// the prefix in it): the control file, its temporary file and the lock of
// the control file are never recorded, compared or reported, also when
// another control file is written in between.
TEST_F(CliHostileTest, ATreeHoldingThePrefixChecksWithoutALine) {
  fs::create_directory_symlink(prefix.dir(), prefix.dir() + "/dosdevices/h:");
  const std::string elsewhere = prefix.dir() + ".elsewhere";
  fs::create_directory(elsewhere);
  std::ofstream(elsewhere + "/X.COM") << "x";
  fs::create_directory_symlink(elsewhere, prefix.dir() + "/dosdevices/d:");
  CliRun r = cli({"update", "--masks", "*.*", "H:\\"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Two updates within one time step: the control file changed in size.
  r = cli({"update", "--masks", "*.*", "H:\\"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* between : {"nothing", "another control file"}) {
    if (std::string(between) != "nothing") {
      r = cli({"update", "--control", "D:\\OTHER.ZEK", "D:\\"});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    for (int time = 0; time < 2; ++time) {
      r = cli({"check", "--normal"});
      EXPECT_EQ(r.status, 0) << between << ": " << r.out << r.err;
      EXPECT_EQ(r.out, "") << between;
    }
  }
  fs::remove_all(elsewhere);
}

}  // namespace
