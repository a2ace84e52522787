// The engine's commands on a DOS prefix of their own: update and add, the
// check with its report codes, the information query, the flag update, the
// extension survey, and the stops and failures that must keep the old
// control file.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "dos_names.h"
#include "engine_fixture.h"
#include "file_size_limit.h"
#include "host_calls.h"
#include "read_ahead_pool.h"

namespace {

using Strings = std::vector<std::string>;

// The temporary control files ("ZEK" and five hexadecimal digits, ".TMP")
// in the host directory `dir`.
Strings temporaryFiles(const std::string& dir) {
  Strings names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 12 && name.rfind("ZEK", 0) == 0 && name.substr(8) == ".TMP") names.push_back(name);
  }
  return names;
}

class UpdateTest : public ChangeEngineTest {
 protected:
  void SetUp() override {
    ChangeEngineTest::SetUp();
    prefix.makeDir("CTL");
    write("B.EXE", "bexe");
    write("A.COM", "acom");
    // Matches none of the masks in force, so no expected list below has it.
    write("README.TXT", "text");
    write("DOS/FORMAT.COM", bytes(3000));
    write("DOS/UTIL/X.EXE", "x");
    // DOSX begins with the letters of DOS but is not below it. An add of C:\DOS that compared bare
    // prefixes would also throw out C:\DOSX\Y.COM.
    write("DOSX/Y.COM", "y");
  }

  // Runs `act` once, at the first progress call of the run while `dir` (a
  // DOS directory below the root) is current; `done` says it has run.
  void onceInDirectory(const std::string& dir, bool& done, std::function<void()> act) {
    onProgress = [&done, dir, act = std::move(act)](int) {
      char current[65] = {};
      if (done || !dosGetCurrentDirectory(0, current) || std::string(current) != dir) return;
      done = true;
      act();
    };
  }
};

TEST_F(UpdateTest, WritesHeaderThenEachDirectoryDepthFirstMaskByMask) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  const auto rs = records(controlHost());
  EXPECT_EQ(paths(rs), (Strings{"H C:\\", "C:\\", "C:\\A.COM", "C:\\B.EXE", "C:\\CTL", "C:\\DOS", "C:\\DOS\\FORMAT.COM",
                                "C:\\DOS\\UTIL", "C:\\DOS\\UTIL\\X.EXE", "C:\\DOSX", "C:\\DOSX\\Y.COM", "C:\\WINDOWS",
                                "C:\\ZEKWIN"}));
  EXPECT_EQ(rs[0].flags, kFlagNoCheckValues);  // update without check values
  EXPECT_EQ(rs[2].type, kRecordFile);
  EXPECT_EQ(rs[2].state.size, 4u);
  EXPECT_EQ(rs[2].value, (CheckValue{0, 0}));
  EXPECT_EQ(rs[4].type, kRecordDirectory);
  EXPECT_EQ(changeEngineLastRun().filesRecorded, 5u);
  EXPECT_TRUE(messages.empty() || messages == std::vector<std::uint16_t>{1053});
  // No temporary file is left behind.
  EXPECT_EQ(temporaryFiles(host("CTL")), Strings{});
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

TEST_F(UpdateTest, WithCheckValuesTheHeaderSaysSoAndRecordsHoldThem) {
  ASSERT_EQ(run(kChangeUpdateWithValues, "C:\\DOS"), 0);
  const auto rs = records(controlHost());
  ASSERT_EQ(paths(rs),
            (Strings{"H C:\\DOS", "C:\\DOS", "C:\\DOS\\FORMAT.COM", "C:\\DOS\\UTIL", "C:\\DOS\\UTIL\\X.EXE"}));
  EXPECT_EQ(rs[0].flags, 0);
  EXPECT_NE(rs[2].value, (CheckValue{0, 0}));
}

// An update writes the control file anew, unlike an add, which keeps the sections and records it
// does not touch.
TEST_F(UpdateTest, ASecondUpdateLeavesOnlyTheNewSection) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOSX"), 0);
  EXPECT_EQ(paths(records(controlHost())), (Strings{"H C:\\DOSX", "C:\\DOSX", "C:\\DOSX\\Y.COM"}));
}

TEST_F(UpdateTest, TheControlFileInTheTreeIsNeverRecorded) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\", "C:\\CTL\\OWN.COM"), 0);
  ASSERT_EQ(run(kChangeUpdate, "C:\\", "C:\\CTL\\OWN.COM"), 0);
  const auto p = paths(records(host("CTL/OWN.COM")));
  EXPECT_EQ(std::find(p.begin(), p.end(), "C:\\CTL\\OWN.COM"), p.end());
  ASSERT_EQ(run(kChangeCheckWithValues, "", "C:\\CTL\\OWN.COM"), 0);
  EXPECT_EQ(reports.size(), 0u);
}

// The program's own files seen through a second drive that shows the same
// host directory (a drive of the home directory that holds the prefix):
// the control file, the run's temporary file and the window program's lock
// file are never recorded, compared or reported as new.
TEST_F(UpdateTest, TheProgramsOwnFilesThroughAnotherDriveAreNeverRecorded) {
  prefix.addDrive('H', prefix.dir());
  setMasks({"*.*"});
  const std::string lockHost = prefix.dir() + "/" + kDosInstanceLockName;
  const auto makeLock = [&] { std::ofstream(lockHost) << ""; };
  makeLock();
  std::string lock;
  ASSERT_TRUE(dosHostToDosPath(lockHost, lock));
  for (const char* command : {"update", "update again", "add"}) {
    const std::uint16_t code = command[0] == 'a' ? kChangeAdd : kChangeUpdate;
    ASSERT_EQ(run(code, "H:\\"), 0) << command;
    ASSERT_TRUE(dosSameFile("H:\\DRIVE_C\\CTL\\TEST.ZEK", kControl));
    for (const std::string& path : paths(records(controlHost()))) {
      const std::string name = path.substr(path.rfind('\\') + 1);
      EXPECT_NE(name, "TEST.ZEK") << command << ": " << path;
      EXPECT_FALSE(name.size() == 12 && name.rfind("ZEK", 0) == 0 && name.substr(8) == ".TMP")
          << command << ": " << path;
      EXPECT_NE(path, lock) << command;
    }
    // The window program's lock file comes and goes, the control file is
    // new again: nothing to report.
    std::filesystem::remove(lockHost);
    ASSERT_EQ(run(kChangeCheck, ""), 0) << command;
    EXPECT_EQ(reports.size(), 0u) << command << ": " << (reports.empty() ? "" : reports.front().text);
    makeLock();
    ASSERT_EQ(run(kChangeCheck, ""), 0) << command;
    EXPECT_EQ(reports.size(), 0u) << command << ": " << (reports.empty() ? "" : reports.front().text);
  }
}

TEST_F(UpdateTest, TheRunsOwnTemporaryFileIsNeverRecorded) {
  setMasks({"*.*"});
  ASSERT_EQ(run(kChangeUpdate, "C:\\CTL"), 0);
  ASSERT_EQ(run(kChangeUpdate, "C:\\CTL"), 0);
  // Neither the control file nor the temporary file the run was writing.
  EXPECT_EQ(paths(records(controlHost())), (Strings{"H C:\\CTL", "C:\\CTL"}));
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_EQ(reports.size(), 0u);
}

TEST_F(UpdateTest, AnotherWriterOfTheControlFileIsRefused) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  const auto before = readHost(controlHost());
  // The held lock plays a second program that is writing the control file. It stays until
  // dosUnlockPath, so both refusals and the check that still works happen under it.
  const DosResult lock = dosLockPath(kControl);
  ASSERT_TRUE(lock);
  EXPECT_EQ(run(kChangeUpdate, "C:\\"), kEngineStopped);
  EXPECT_EQ(messages, std::vector<std::uint16_t>{3005});
  // A flag update changes the control file too, so it needs the same lock as an update and is
  // refused in the same way.
  EXPECT_EQ(flag("C:\\DOS", kFlagExcluded), kEngineStopped);
  EXPECT_EQ(readHost(controlHost()), before);
  // Readers are not held up.
  EXPECT_EQ(run(kChangeCheck, ""), 0);
  dosUnlockPath(lock.value);
  EXPECT_EQ(run(kChangeUpdate, "C:\\"), 0);
}

TEST_F(UpdateTest, AMissingStartDirectoryStopsWith3003AndKeepsTheOldFile) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  const auto before = readHost(controlHost());
  EXPECT_EQ(run(kChangeUpdate, "C:\\NOPE"), kEngineStopped);
  EXPECT_EQ(messages.back(), 3003);
  EXPECT_EQ(readHost(controlHost()), before);
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

TEST_F(UpdateTest, AStoppedUpdateKeepsTheOldControlFileAtEveryStopPoint) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  const auto before = readHost(controlHost());
  // Count the stop points of a whole run, then stop at a spread of them.
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  const int total = progressCalls;
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  ASSERT_EQ(readHost(controlHost()), before);
  for (int at = 1; at < total; at += std::max(1, total / 12)) {
    stopAfter = at;
    EXPECT_EQ(run(kChangeUpdate, "C:\\"), kEngineStopped) << at;
    EXPECT_EQ(readHost(controlHost()), before) << at;
    EXPECT_EQ(temporaryFiles(host("CTL")), Strings{}) << at;
    EXPECT_EQ(dosOpenHandleCount(), 0u);
  }
}

// A file and a directory that vanish between the listing and their visit
// (another program's scratch files) are left out of the records and named
// as vanished; the update goes on to its end. The file goes while the walk
// is in C:\DOS (after the root was listed, before its check value is read),
// the directory C:\DOSX likewise, before the walk comes to it.
TEST_F(UpdateTest, EntriesThatVanishDuringTheUpdateAreLeftOutAndNamed) {
  readAheadSetWorkers(1);  // the check value read at the visit, not ahead of it
  bool removed = false;
  onceInDirectory("DOS", removed, [&] {
    std::filesystem::remove(host("A.COM"));
    std::filesystem::remove_all(host("DOSX"));
  });
  EXPECT_EQ(run(kChangeUpdateWithValues, "C:\\"), 0);
  readAheadSetWorkers(0);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(paths(records(controlHost())),
            (Strings{"H C:\\", "C:\\", "C:\\B.EXE", "C:\\CTL", "C:\\DOS", "C:\\DOS\\FORMAT.COM", "C:\\DOS\\UTIL",
                     "C:\\DOS\\UTIL\\X.EXE", "C:\\WINDOWS", "C:\\ZEKWIN"}));
  const DosLeftOutGroup& vanished = dosLeftOut()[DosLeftOutReason::kVanished];
  EXPECT_EQ(vanished.entries, (std::vector<DosLeftOutEntry>{{"C:\\DOSX", true}, {"C:\\A.COM", false}}));
  onProgress = nullptr;
  // The next check finds the drive as it was recorded.
  EXPECT_EQ(run(kChangeCheckWithValues, ""), 0);
  EXPECT_TRUE(visibleReports().empty());
}

// A directory that cannot be entered but is still there (here: a file now
// stands where the directory was) is no vanished entry: the update stops
// with its DOS error, as before.
TEST_F(UpdateTest, ADirectoryThatCannotBeEnteredButIsThereStillStopsTheUpdate) {
  bool replaced = false;
  onceInDirectory("DOS", replaced, [&] {
    std::filesystem::remove_all(host("DOSX"));
    write("DOSX", "now a file");
  });
  EXPECT_NE(run(kChangeUpdate, "C:\\"), 0);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(messages, (std::vector<std::uint16_t>{3003}));
  EXPECT_TRUE(dosLeftOut()[DosLeftOutReason::kVanished].empty());
}

// A directory whose listing cannot be read is recorded without its files,
// and the run names it as one it could not read (exit status 2 in
// zekwin-cli), rather than record it as empty without a word.
TEST_F(UpdateTest, ADirectoryWhoseListingCannotBeReadIsNamed) {
  bool failing = false;
  onceInDirectory("DOS", failing, [] { hostFailCall(HostCall::kReadDir, 1, EIO, HostFaultMode::kFromThenOn); });
  EXPECT_EQ(run(kChangeUpdate, "C:\\"), 0);
  hostClearFaults();
  ASSERT_TRUE(failing);
  const Strings recorded = paths(records(controlHost()));
  EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "C:\\DOS\\FORMAT.COM"), 0);
  ASSERT_FALSE(dosLeftOut()[DosLeftOutReason::kUnreadable].empty());
  EXPECT_EQ(dosLeftOut()[DosLeftOutReason::kUnreadable].entries.front(), (DosLeftOutEntry{host("DOS"), true}));
}

// A run killed as soon as the new control file is in place (before the
// directory is synced).
constexpr int kAfterTheReplace = -1;

int renameThenDie(const char* from, const char* to) {
  const int result = hostRealCalls().rename(from, to);
  raise(SIGKILL);
  return result;
}

// kill -9 at a spread of a whole run's progress points and just after the
// replace: the control file is the old one or the new one, never a mix;
// the leftover goes with the next run.
TEST_F(UpdateTest, AKilledUpdateOrAddLeavesTheOldOrTheNewControlFile) {
  struct Case {
    const char* name;
    std::uint16_t command;
    const char* start;
  };
  for (const Case c : {Case{"update", kChangeUpdateWithValues, "C:\\"}, Case{"add", kChangeAdd, "C:\\DOS"}}) {
    ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
    write("DOS/NEW.COM", "new");
    const auto before = readHost(controlHost());
    ASSERT_EQ(run(c.command, c.start), 0);
    const auto after = readHost(controlHost());
    ASSERT_NE(after, before);
    const int total = progressCalls;
    int old = 0;
    int fresh = 0;
    std::vector<int> points;
    for (int at = 1; at <= total; at += std::max(1, total / 16)) points.push_back(at);
    points.push_back(kAfterTheReplace);
    for (const int at : points) {
      std::ofstream(controlHost(), std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        onProgress = [at](int calls) {
          if (calls == at) raise(SIGKILL);
        };
        if (at == kAfterTheReplace) hostCallTable().rename = &renameThenDie;
        run(c.command, c.start);
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " " << at;
      const auto now = readHost(controlHost());
      EXPECT_TRUE(now == before || now == after) << c.name << " killed at " << at;
      (now == before ? old : fresh) += 1;
    }
    EXPECT_GT(old, 0) << c.name;
    EXPECT_GT(fresh, 0) << c.name;
    // The next run removes whatever temporary file the killed ones left.
    ASSERT_EQ(run(c.command, c.start), 0);
    EXPECT_EQ(temporaryFiles(host("CTL")), Strings{}) << c.name;
    std::filesystem::remove(host("DOS/NEW.COM"));
  }
}

TEST_F(UpdateTest, AFullDiskStopsWith3029AndKeepsTheOldControlFile) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  const auto before = readHost(controlHost());
  for (int i = 0; i < 400; ++i) write("MANY/F" + std::to_string(i) + ".COM", "z");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A size limit plays the full disk: writes past 4096 bytes fail.
    const FileSizeLimit limit(4096);
    const std::uint16_t result = run(kChangeUpdate, "C:\\");
    const bool shown = std::find(messages.begin(), messages.end(), 3029) != messages.end();
    _exit(result == kEngineStopped && shown ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the run did not stop with message 3029";
  EXPECT_EQ(readHost(controlHost()), before);
  EXPECT_EQ(temporaryFiles(host("CTL")), Strings{});
}

// ---- Add -------------------------------------------------------------------------------

TEST_F(UpdateTest, AddOfADirectoryReplacesItsRecordsAtTheEndOfItsSection) {
  // The second drive gives the control file a section after C:, which shows that the new records
  // go to the end of their own section and not to the end of the file.
  prefix.addDrive('D');
  prefix.writeFile(prefix.dir() + "/drive_d/D.COM", "d");
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  ASSERT_EQ(run(kChangeAdd, "D:\\"), 0);
  write("DOS/NEW.COM", "n");
  ASSERT_EQ(run(kChangeAdd, "C:\\DOS"), 0);
  // The C:\DOS records leave their place between C:\CTL and C:\DOSX and come back after C:\ZEKWIN,
  // still before the header of D:. NEW.COM is among them because the add reads the directory from
  // disk again.
  EXPECT_EQ(paths(records(controlHost())),
            (Strings{"H C:\\", "C:\\", "C:\\A.COM", "C:\\B.EXE", "C:\\CTL", "C:\\DOSX", "C:\\DOSX\\Y.COM",
                     "C:\\WINDOWS", "C:\\ZEKWIN", "C:\\DOS", "C:\\DOS\\FORMAT.COM", "C:\\DOS\\NEW.COM", "C:\\DOS\\UTIL",
                     "C:\\DOS\\UTIL\\X.EXE", "H D:\\", "D:\\", "D:\\D.COM"}));
}

TEST_F(UpdateTest, AddOfARootReplacesTheWholeSectionInItsPlace) {
  prefix.addDrive('D');
  prefix.writeFile(prefix.dir() + "/drive_d/D.COM", "d");
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  ASSERT_EQ(run(kChangeAdd, "D:\\"), 0);
  ASSERT_EQ(run(kChangeAddWithValues, "C:\\"), 0);
  const auto rs = records(controlHost());
  EXPECT_EQ(paths(rs), (Strings{"H C:\\", "C:\\", "C:\\A.COM", "C:\\B.EXE", "C:\\CTL", "C:\\DOS", "C:\\DOS\\FORMAT.COM",
                                "C:\\DOS\\UTIL", "C:\\DOS\\UTIL\\X.EXE", "C:\\DOSX", "C:\\DOSX\\Y.COM", "C:\\WINDOWS",
                                "C:\\ZEKWIN", "H D:\\", "D:\\", "D:\\D.COM"}));
  EXPECT_EQ(rs[0].flags, 0);  // the new header, with check values
}

TEST_F(UpdateTest, AddOfAFileReplacesItsRecordAtTheEndOfTheSection) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  write("A.COM", "longer now");
  ASSERT_EQ(run(kChangeAdd, "C:\\A.COM"), 0);
  const auto rs = records(controlHost());
  EXPECT_EQ(paths(rs),
            (Strings{"H C:\\", "C:\\", "C:\\B.EXE", "C:\\CTL", "C:\\DOS", "C:\\DOS\\FORMAT.COM", "C:\\DOS\\UTIL",
                     "C:\\DOS\\UTIL\\X.EXE", "C:\\DOSX", "C:\\DOSX\\Y.COM", "C:\\WINDOWS", "C:\\ZEKWIN", "C:\\A.COM"}));
  EXPECT_EQ(rs.back().state.size, 10u);
}

TEST_F(UpdateTest, AFileAddedOnANewDriveGetsASectionOfItsOwn) {
  prefix.addDrive('D');
  prefix.writeFile(prefix.dir() + "/drive_d/SUB/E.EXE", "e");
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  ASSERT_EQ(run(kChangeAdd, "D:\\SUB\\E.EXE"), 0);
  // The header of the new section names the directory of the file, D:\SUB, but that directory gets
  // no record of its own, unlike when a directory is added.
  EXPECT_EQ(paths(records(controlHost())), (Strings{"H C:\\DOS", "C:\\DOS", "C:\\DOS\\FORMAT.COM", "C:\\DOS\\UTIL",
                                                    "C:\\DOS\\UTIL\\X.EXE", "H D:\\SUB", "D:\\SUB\\E.EXE"}));
  // And a check reads it as a sound section.
  EXPECT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_TRUE(visibleReports().empty()) << ::testing::PrintToString(reports);
}

TEST_F(UpdateTest, AddIntoAMissingControlFileMakesIt) {
  ASSERT_EQ(run(kChangeAdd, "C:\\DOSX"), 0);
  EXPECT_EQ(paths(records(controlHost())), (Strings{"H C:\\DOSX", "C:\\DOSX", "C:\\DOSX\\Y.COM"}));
}

TEST_F(UpdateTest, AStoppedAddKeepsTheControlFile) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  const auto before = readHost(controlHost());
  stopAfter = 6;
  EXPECT_EQ(run(kChangeAdd, "C:\\DOS"), kEngineStopped);
  EXPECT_EQ(readHost(controlHost()), before);
  EXPECT_EQ(temporaryFiles(host("CTL")), Strings{});
  stopAfter = -1;
  EXPECT_EQ(run(kChangeAdd, "C:\\NOPE"), kEngineStopped);
  EXPECT_EQ(messages.back(), 3003);
  EXPECT_EQ(readHost(controlHost()), before);
}

// A stop at a run's very first progress point (the control file's lock)
// gives the lock back: the next run is not refused with error 5.
TEST_F(UpdateTest, AStopAtTheLockGivesTheLockBack) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  for (const std::uint16_t command : {std::uint16_t{kChangeAdd}, std::uint16_t{kChangeFlagUpdate}}) {
    SCOPED_TRACE(command);
    stopAfter = 1;
    EXPECT_EQ(run(command, "C:\\DOS"), kEngineStopped);
    stopAfter = -1;
    EXPECT_EQ(run(command, "C:\\DOS"), 0);
    EXPECT_EQ(messages, std::vector<std::uint16_t>{});
  }
}

// Check values are decided per section: a drive recorded without them
// does not take them from the drives after it.
TEST_F(UpdateTest, CheckValuesAreDecidedPerSection) {
  prefix.addDrive('D');
  const std::string d = prefix.dir() + "/drive_d/";
  prefix.writeFile(d + "V.COM", bytes(1500, 'v'));
  std::filesystem::last_write_time(d + "V.COM", baseTime);
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOSX"), 0);  // flags word 4
  ASSERT_EQ(run(kChangeAddWithValues, "D:\\"), 0);
  const auto rs = records(controlHost());
  // The C: section takes indexes 0 to 2 (header, C:\DOSX, Y.COM), so 3 is the header of D:, 4 its
  // root directory and 5 V.COM.
  ASSERT_EQ(rs[3].path, "D:\\");
  EXPECT_EQ(rs[3].flags, 0);
  EXPECT_NE(rs[5].value, (CheckValue{0, 0}));
  // Content changed in the first block, size and time kept.
  std::string changed = bytes(1500, 'v');
  changed[3] = 'w';
  // The time has to be read before the file is rewritten, as the write sets a new one. With time
  // and size restored, only the check value can give the change away.
  const auto when = std::filesystem::last_write_time(d + "V.COM");
  std::ofstream(d + "V.COM", std::ios::binary | std::ios::trunc) << changed;
  std::filesystem::last_write_time(d + "V.COM", when);
  ASSERT_EQ(run(kChangeCheckWithValues, ""), 0);
  EXPECT_EQ(visibleReports(), (std::vector<Report>{{2064, "D:\\V.COM"}}));
  // Added to C:, whose header says it was recorded without check values,
  // the records get none, whatever the command asked for.
  ASSERT_EQ(run(kChangeAddWithValues, "C:\\DOSX"), 0);
  // Counting the matches shows two things: the loop did find the record, and the add replaced the
  // old one instead of leaving a duplicate.
  int seen = 0;
  for (const auto& r : records(controlHost())) {
    if (r.path != "C:\\DOSX\\Y.COM") continue;
    ++seen;
    EXPECT_EQ(r.value, (CheckValue{0, 0}));
  }
  EXPECT_EQ(seen, 1);
  // Added below D:, whose header says it has check values, the records get
  // them even from the add without: the next Complete Check sees the new
  // file as it is, not as changed content.
  std::filesystem::create_directory(d + "SUB");
  prefix.writeFile(d + "SUB/W.COM", bytes(700, 'w'));
  ASSERT_EQ(run(kChangeAdd, "D:\\SUB"), 0);
  seen = 0;
  for (const auto& r : records(controlHost())) {
    if (r.path != "D:\\SUB\\W.COM") continue;
    ++seen;
    EXPECT_NE(r.value, (CheckValue{0, 0}));
  }
  EXPECT_EQ(seen, 1);
  ASSERT_EQ(run(kChangeCheckWithValues, ""), 0);
  // V.COM is reported again because neither the check nor the add of another directory renewed its
  // record. W.COM is missing from the list because its recorded value fits its content.
  EXPECT_EQ(visibleReports(), (std::vector<Report>{{2064, "D:\\V.COM"}}));
}

// ---- Check ---------------------------------------------------------------------------

class CheckTest : public ChangeEngineTest {
 protected:
  void SetUp() override {
    ChangeEngineTest::SetUp();
    prefix.makeDir("CTL");
    setMasks({"*.COM", "*.EXE", "*.CO"});
    for (const char* name : {"SIZE.COM", "SIZEATTR.COM", "DATE.COM", "SDT.COM", "ATTR.COM", "SAME.COM", "GONE.COM",
                             "A.COM", "DOS/XY.COM", "OLD/IN.COM"})
      write(name, bytes(2500));
    write("CONTENT.EXE", bytes(2500));
    write("FIRST.EXE", bytes(2500));
  }
  void touch(const std::string& relative, std::chrono::seconds by) {
    const std::string h = host(relative);
    std::filesystem::last_write_time(h, std::filesystem::last_write_time(h) + by);
  }
};

TEST_F(CheckTest, ReportsEachKindOfChange) {
  ASSERT_EQ(run(kChangeUpdateWithValues, "C:\\"), 0);
  rewriteKeepingTime("SIZE.COM", bytes(2600));
  // The rewrite has to come before the write permission is taken away, or the file could not be
  // opened for writing.
  rewriteKeepingTime("SIZEATTR.COM", bytes(2600));
  std::filesystem::permissions(host("SIZEATTR.COM"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  touch("DATE.COM", std::chrono::hours(24));
  rewriteKeepingTime("SDT.COM", bytes(10));
  // 25 hours change both the date and the time of day, whereas the 24 hours of DATE.COM leave the
  // time of day as it was.
  touch("SDT.COM", std::chrono::hours(25));
  std::filesystem::permissions(host("ATTR.COM"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  std::string last = bytes(2500);
  // The last of the 2500 bytes; FIRST.EXE below changes near the beginning instead. Size and time
  // stay the same in both, so both depend on the check values.
  last[2499] = 'y';
  rewriteKeepingTime("CONTENT.EXE", last);
  std::string first = bytes(2500);
  first[5] = 'y';
  rewriteKeepingTime("FIRST.EXE", first);
  std::filesystem::remove(host("GONE.COM"));
  std::filesystem::remove_all(host("OLD"));
  // A new directory gives one report with its name in brackets; the file inside gets none. The
  // removed directory OLD, by contrast, is reported together with its recorded file.
  write("NEWDIR/INSIDE.COM", "n");
  write("NEW.COM", "n");
  // A.CO equals the first characters of A.COM, so a comparison that ended with the shorter name
  // would take it for a recorded file.
  write("A.CO", "prefix of a recorded name");
  write("DOS/X.COM", "prefix of a recorded name");
  write("NOMASK.TXT", "t");

  ASSERT_EQ(run(kChangeCheckWithValues, ""), 0);
  auto seen = visibleReports();
  // Sorting by text makes the comparison independent of the order in which the engine reports. The
  // bracketed directories come last because '[' sorts after 'C'.
  std::sort(seen.begin(), seen.end(), [](const Report& a, const Report& b) { return a.text < b.text; });
  // A changed file's code is 2048 plus one bit for each difference: 1 size, 2 date, 4 time, 8
  // attributes, 16 check value. SDT.COM gives 2048 + 1 + 2 + 4 + 16 = 2071, and SIZEATTR.COM 2048
  // + 1 + 8 + 16 = 2073.
  EXPECT_EQ(seen, (std::vector<Report>{
                      {2003, "C:\\A.CO"},
                      {2056, "C:\\ATTR.COM"},
                      {2064, "C:\\CONTENT.EXE"},
                      {2050, "C:\\DATE.COM"},
                      {2003, "C:\\DOS\\X.COM"},
                      {2064, "C:\\FIRST.EXE"},
                      {2000, "C:\\GONE.COM"},
                      {2003, "C:\\NEW.COM"},
                      {2000, "C:\\OLD\\IN.COM"},
                      {2071, "C:\\SDT.COM"},
                      {2065, "C:\\SIZE.COM"},
                      {2073, "C:\\SIZEATTR.COM"},
                      {2004, "[C:\\NEWDIR]"},
                      {2002, "[C:\\OLD]"},
                  }));

  // Without check values the content changes go unseen, and so does the
  // check value bit of the others.
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_FALSE(hasReport(2064, "C:\\CONTENT.EXE"));
  EXPECT_FALSE(hasReport(2064, "C:\\FIRST.EXE"));
  EXPECT_TRUE(hasReport(2049, "C:\\SIZE.COM"));
  EXPECT_TRUE(hasReport(2057, "C:\\SIZEATTR.COM"));
  // 2071 less the 16 of the check value.
  EXPECT_TRUE(hasReport(2055, "C:\\SDT.COM"));
}

// A directory of 65,536 files, a third each under names that are their own
// DOS names (8.3 at its longest), that fold to theirs, and that get an
// alias: the check finds each recorded file by its name in the listing and
// each new one missing from the recorded paths, among them all.
TEST_F(ChangeEngineTest, ACheckOfADirectoryOf65536FilesFindsEachChange) {
  constexpr unsigned kFiles = 65536;
  setMasks({"*.COM"});
  prefix.makeDir("CTL");
  const std::string dir = prefix.makeDir("BIG");
  const auto hostName = [](const char* form, unsigned i) {
    char name[64];
    std::snprintf(name, sizeof name, form, i);
    return std::string(name);
  };
  const auto nameOf = [&](unsigned i) {
    return hostName(i % 3 == 0 ? "F%07u.COM" : i % 3 == 1 ? "f%07u.com" : "long name %u.com", i);
  };
  std::vector<std::string> names;
  for (unsigned i = 0; i < kFiles; ++i) {
    names.push_back(nameOf(i));
    const int fd = ::open((dir + "/" + names.back()).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  ASSERT_EQ(run(kChangeUpdate, "C:\\BIG"), 0);

  const std::vector<std::string> before = dosMapNames(names);
  for (unsigned i : {300u, 40001u, 65535u}) std::filesystem::remove(dir + "/" + names[i]);
  rewriteKeepingTime("BIG/" + names[777], "grown");
  const std::vector<std::string> added = {"NEW00000.COM", "new00001.com", "long new name.com"};
  for (const std::string& name : added) names.push_back(name);
  for (const std::string& name : added) write("BIG/" + name, "n");
  const std::vector<std::string> after = dosMapNames(names);

  ASSERT_EQ(run(kChangeCheck, ""), 0);
  std::vector<Report> expected = {{2000, "C:\\BIG\\" + before[300]},
                                  {2000, "C:\\BIG\\" + before[40001]},
                                  {2000, "C:\\BIG\\" + before[65535]},
                                  {2049, "C:\\BIG\\" + before[777]}};
  for (std::size_t k = kFiles; k < names.size(); ++k) expected.push_back({2003, "C:\\BIG\\" + after[k]});
  auto seen = visibleReports();
  const auto byText = [](const Report& a, const Report& b) { return a.text < b.text; };
  std::sort(seen.begin(), seen.end(), byText);
  std::sort(expected.begin(), expected.end(), byText);
  EXPECT_EQ(seen, expected);
}

TEST_F(CheckTest, AnUnchangedTreeReportsNothingButComparesItsSectors) {
  ASSERT_EQ(run(kChangeUpdateWithValues, "C:\\"), 0);
  ASSERT_EQ(run(kChangeCheckWithValues, ""), 0);
  EXPECT_TRUE(visibleReports().empty()) << ::testing::PrintToString(reports);
}

// The command asks for check values, but the header says that none were recorded. Comparing
// against the zeros in the records would report every file as changed.
TEST_F(CheckTest, ADriveRecordedWithoutCheckValuesIsCheckedWithout) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  std::string last = bytes(2500);
  last[2499] = 'y';
  rewriteKeepingTime("CONTENT.EXE", last);
  ASSERT_EQ(run(kChangeCheckWithValues, ""), 0);
  EXPECT_TRUE(visibleReports().empty()) << ::testing::PrintToString(reports);
}

// Masks match as a DOS search matches them, whatever their case: a mask
// typed in lower case in the settings records and checks the same files.
TEST_F(CheckTest, LowerCaseMasksMatchAsDosMatchesThem) {
  setMasks({"*.com", "first.ExE"});
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  EXPECT_EQ(paths(records(controlHost())), (Strings{"H C:\\DOS", "C:\\DOS", "C:\\DOS\\XY.COM"}));
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  EXPECT_EQ(changeEngineLastRun().filesRecorded, 11u);  // ten .COM files and FIRST.EXE
  write("NEW.COM", "n");
  write("DOS/NEW.EXE", "not by a mask");
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_EQ(visibleReports(), (std::vector<Report>{{kReportNewFile, "C:\\NEW.COM"}}));
}

TEST_F(CheckTest, ExcludedAndIgnoredRecords) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  ASSERT_EQ(flag("C:\\SAME.COM", kFlagExcluded), 0);
  EXPECT_EQ(changeEngineLastRun().recordsFlagged, 1u);
  ASSERT_EQ(flag("C:\\GONE.COM", kFlagIgnored | kFlagExcluded), 0);
  ASSERT_EQ(flag("C:\\OLD", kFlagExcluded), 0);
  // A path in lower case changes nothing.
  ASSERT_EQ(flag("c:\\size.com", kFlagIgnored), 0);
  EXPECT_EQ(changeEngineLastRun().recordsFlagged, 0u);
  std::filesystem::remove(host("GONE.COM"));
  std::filesystem::remove_all(host("OLD"));
  rewriteKeepingTime("SIZE.COM", bytes(1));

  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(run(kChangeCheck, ""), 0);
    auto seen = visibleReports();
    std::sort(seen.begin(), seen.end(), [](const Report& a, const Report& b) { return a.text < b.text; });
    EXPECT_EQ(seen, (std::vector<Report>{
                        {2001, "C:\\OLD"}, {2000, "C:\\OLD\\IN.COM"}, {2001, "C:\\SAME.COM"}, {2049, "C:\\SIZE.COM"}}));
  }
  // Checked again after the flags go back to 0.
  ASSERT_EQ(flag("C:\\GONE.COM", 0), 0);
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_TRUE(hasReport(2000, "C:\\GONE.COM"));
}

// Entries deleted or accepted as missing are marked gone (kFlagsGone):
// passed over while they stay away, reported as new when they come back.
// Ignored entries (3) stay silent whatever happens to them.
TEST_F(CheckTest, GoneEntriesThatComeBackAreNew) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  for (const char* path : {"C:\\GONE.COM", "C:\\OLD", "C:\\OLD\\IN.COM"}) ASSERT_EQ(flag(path, kFlagsGone), 0);
  ASSERT_EQ(flag("C:\\SAME.COM", kFlagExcluded | kFlagIgnored), 0);
  std::filesystem::remove(host("GONE.COM"));
  std::filesystem::remove_all(host("OLD"));
  std::filesystem::remove(host("SAME.COM"));
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_TRUE(visibleReports().empty()) << ::testing::PrintToString(reports);

  write("GONE.COM", bytes(2500));
  write("OLD/IN.COM", "reinfected");
  write("SAME.COM", bytes(2500));
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  auto seen = visibleReports();
  std::sort(seen.begin(), seen.end(), [](const Report& a, const Report& b) { return a.text < b.text; });
  EXPECT_EQ(seen, (std::vector<Report>{{kReportNewFile, "C:\\GONE.COM"},
                                       {kReportNewFile, "C:\\OLD\\IN.COM"},
                                       {kReportNewDirectory, "[C:\\OLD]"}}));
}

// With an empty path there is no directory to record, so the check stops with 3002. With one it
// records that directory as an update would and has no changes to report.
TEST_F(CheckTest, AMissingControlFileIsMadeWithAStartPathAndRefusedWithout) {
  EXPECT_EQ(run(kChangeCheck, ""), kEngineStopped);
  EXPECT_EQ(messages, std::vector<std::uint16_t>{3002});
  EXPECT_FALSE(std::filesystem::exists(controlHost()));
  ASSERT_EQ(run(kChangeCheck, "C:\\DOS"), 0);
  EXPECT_TRUE(changeEngineLastRun().controlFileCreated);
  EXPECT_TRUE(visibleReports().empty());
  EXPECT_EQ(paths(records(controlHost())), (Strings{"H C:\\DOS", "C:\\DOS", "C:\\DOS\\XY.COM"}));
}

// One way to spoil a control file. make gets its own copy of the good bytes and returns the
// damaged ones; being a plain function pointer, it takes only lambdas without captures.
struct DamagedFile {
  const char* name;
  std::vector<std::uint8_t> (*make)(std::vector<std::uint8_t> good);
};

// The offset of the last record of a stored control file: the records are
// walked by their lengths up to the length 0 of the trailer or the end.
std::size_t lastRecordOffset(const std::vector<std::uint8_t>& stored) {
  std::size_t at = 0;
  std::size_t last = 0;
  while (at + 2 <= stored.size()) {
    const std::size_t length = unscrambleByte(stored[at]) | (unscrambleByte(stored[at + 1]) << 8);
    if (length == 0) break;
    last = at;
    at += length;
  }
  return last;
}

const DamagedFile kDamagedFiles[] = {
    {"empty", [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>{}; }},
    {"garbage",
     [](std::vector<std::uint8_t> g) {
       for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<std::uint8_t>(i * 7);
       return g;
     }},
    {"header cut short",
     [](std::vector<std::uint8_t> g) {
       g.resize(1000);
       return g;
     }},
    {"short record",
     [](std::vector<std::uint8_t> g) {
       g[1705] = scrambleByte(5);
       g[1706] = scrambleByte(0);
       return g;
     }},
    {"cut one byte short",
     [](std::vector<std::uint8_t> g) {
       g.pop_back();
       return g;
     }},
    {"cut inside the last record",
     [](std::vector<std::uint8_t> g) {
       g.resize(lastRecordOffset(g) + 20);
       return g;
     }},
    {"zero length followed by more records",
     [](std::vector<std::uint8_t> g) {
       g.insert(g.begin() + 1705, {scrambleByte(0), scrambleByte(0)});
       return g;
     }},
    {"last record runs past the end",
     [](std::vector<std::uint8_t> g) {
       g[lastRecordOffset(g)] = scrambleByte(140);
       return g;
     }},
    {"bytes after the end",
     [](std::vector<std::uint8_t> g) {
       g.insert(g.end(), g.begin() + 1705, g.begin() + 1705 + 30);
       return g;
     }},
};

// GoogleTest finds this through the namespace of DamagedFile and prints the case's name in
// failures instead of the raw bytes of the struct.
void PrintTo(const DamagedFile& c, std::ostream* out) { *out << c.name; }

// CheckTest already derives from the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class DamagedCheckTest : public CheckTest, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedCheckTest, StopsWith3013AndLeavesTheFile) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  const auto damaged = GetParam().make(readHost(controlHost()));
  std::ofstream(controlHost(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
  for (std::uint16_t command : {kChangeCheck, kChangeAdd, kChangeInfo, kChangeFlagUpdate}) {
    const std::uint16_t answer =
        command == kChangeFlagUpdate ? flag("C:\\DOS\\XY.COM", kFlagIgnored) : run(command, "C:\\DOS");
    EXPECT_EQ(answer, kEngineStopped) << command;
    EXPECT_EQ(messages, std::vector<std::uint16_t>{3013}) << command;
    EXPECT_EQ(readHost(controlHost()), damaged);
  }
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedCheckTest, ::testing::ValuesIn(kDamagedFiles), [](const auto& info) {
  std::string n = info.param.name;
  std::replace(n.begin(), n.end(), ' ', '_');
  return n;
});

// A flags word flipped to "ignored" in a file on disk: without the trailer
// the check would pass over the changed file in silence. Every command that
// reads the control file refuses it with a message of its own instead, and
// none of them changes it.
TEST_F(CheckTest, AControlFileThatNoLongerMatchesItsTrailerIsRefused) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  std::vector<std::uint8_t> stored = readHost(controlHost());
  std::vector<std::uint8_t> plain = stored;
  unscrambleBytes(plain.data(), plain.size());
  const std::string path = "C:\\SIZE.COM";
  const auto at = std::search(plain.begin(), plain.end(), path.begin(), path.end());
  ASSERT_NE(at, plain.end());
  const std::size_t record = static_cast<std::size_t>(at - plain.begin()) - kRecPath;
  stored[record + kRecFlags] = scrambleByte(kFlagIgnored);
  std::ofstream(controlHost(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
  rewriteKeepingTime("SIZE.COM", bytes(2600));

  for (std::uint16_t command :
       {kChangeCheck, kChangeCheckWithValues, kChangeAdd, kChangeInfo, kChangeFlagUpdate, kChangeRestoreBoot}) {
    const std::uint16_t answer = command == kChangeFlagUpdate ? flag("C:\\A.COM", kFlagExcluded) : run(command, "C:\\");
    EXPECT_EQ(answer, kEngineStopped) << command;
    EXPECT_EQ(messages, std::vector<std::uint16_t>{kMsgControlFileMismatch}) << command;
    EXPECT_TRUE(visibleReports().empty()) << command;
    EXPECT_EQ(readHost(controlHost()), stored) << command;
  }
  EXPECT_EQ(dosOpenHandleCount(), 0u);
  // Cut at the end of a record, it would read as a file of an older build
  // that lacks the last records; its header's mark says it is not.
  stored.resize(lastRecordOffset(stored));
  std::ofstream(controlHost(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
  EXPECT_EQ(run(kChangeCheck, ""), kEngineStopped);
  EXPECT_EQ(messages, std::vector<std::uint16_t>{kMsgControlFileMismatch});
  // A new control file is the way on.
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_TRUE(messages.empty());
}

// ---- Information query -------------------------------------------------------------------

TEST_F(CheckTest, InformationQueryReportsOldAndNewState) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  rewriteKeepingTime("SIZE.COM", bytes(77));
  write("NEW.COM", "new");
  std::filesystem::remove(host("GONE.COM"));
  // The block has two halves of 9 bytes, the file as it is now and then as it was recorded. Within
  // each half the time starts at offset 1 and the size at 5, so the recorded size is at 9 + 5 =
  // 14.
  const auto query = [&](const char* path) {
    // Empties the block first, so that a query that hands over nothing fails the size check
    // instead of passing with the previous answer.
    comparison.clear();
    EXPECT_EQ(run(kChangeInfo, path), 0);
    EXPECT_EQ(comparison.size(), kComparisonBlockSize);
    return comparison;
  };
  auto block = query("C:\\SIZE.COM");
  EXPECT_EQ(getU32(block.data() + 5), 77u);
  EXPECT_EQ(getU32(block.data() + 14), 2500u);
  EXPECT_EQ(getU16(block.data() + 1), getU16(block.data() + 10));  // time kept
  EXPECT_EQ(block[0], block[9]);
  block = query("c:\\size.com");  // case is ignored here
  EXPECT_EQ(getU32(block.data() + 14), 2500u);
  block = query("C:\\NEW.COM");
  EXPECT_EQ(getU32(block.data() + 5), 3u);
  // A file without a record has zeros in the recorded half; for a removed file, as below, it is
  // the current half that is zero.
  EXPECT_TRUE(std::all_of(block.begin() + 9, block.end(), [](std::uint8_t b) { return b == 0; }));
  block = query("C:\\GONE.COM");
  EXPECT_TRUE(std::all_of(block.begin(), block.begin() + 9, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(getU32(block.data() + 14), 2500u);
  // A directory gives zeros in both halves, although C:\DOS exists and is recorded.
  block = query("C:\\DOS");
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(CheckTest, QueriesOnAMissingControlFileMakeNone) {
  EXPECT_EQ(run(kChangeInfo, "C:\\A.COM"), kEngineStopped);
  EXPECT_EQ(flag("C:\\A.COM", 1), kEngineStopped);
  EXPECT_FALSE(std::filesystem::exists(controlHost()));
}

// ---- Extension survey -----------------------------------------------------------------------

TEST_F(ChangeEngineTest, ExtensionSurveyHandsOverEachExtensionOnce) {
  write("SURVEY/A.EXE", "a");
  write("SURVEY/B.EXE", "b");
  write("SURVEY/C.COM", "c");
  // An extension of one letter, to show the form in which short ones are handed over.
  write("SURVEY/D.C", "d");
  write("SURVEY/README", "r");
  write("SURVEY/SUB/E.DLL", "e");
  write("SURVEY/SUB/F.COM", "f");
  setMasks({"*.*"});
  ASSERT_EQ(run(kChangeExtensionSurvey, "C:\\SURVEY"), 0);
  // Extensions come in the order they are first met, and the second COM, in SUB, is not repeated.
  // Short ones are filled up to three characters with zeros, which is why the string is built with
  // its length. README has no extension and adds nothing.
  EXPECT_EQ(extensions, (Strings{"EXE", "COM", std::string("C\0\0", 3), "DLL"}));
  EXPECT_FALSE(std::filesystem::exists(controlHost()));
}

TEST_F(ChangeEngineTest, UnknownCommandsDoNothing) {
  EXPECT_EQ(run(0, "C:\\"), 0);
  EXPECT_EQ(run(99, "C:\\"), 0);
  EXPECT_TRUE(messages.empty());
}

// Every command takes whole DOS paths: a directory path of 66 characters
// and a file path of 79. A drive header keeps the deepest directory of the
// start path that fits its 56 characters; the readers take only the drive
// from it.
class DeepPathTest : public ChangeEngineTest {
 protected:
  void SetUp() override {
    ChangeEngineTest::SetUp();
    prefix.makeDir("CTL");
    for (char c = 'A'; c < 'A' + 6; ++c) {
      ancestor += "\\" + std::string(8, c);
      hostDirectory += std::string(8, c) + "/";
    }
    directory = ancestor + "\\GGGGGG.GG";
    hostDirectory += "GGGGGG.GG";
    file = directory + "\\YYYYYYYY.COM";
    write(hostDirectory + "/YYYYYYYY.COM", "y");
  }
  std::string ancestor = "C:";  // 56 characters
  std::string directory;        // 66
  std::string file;             // 79
  std::string hostDirectory;
};

TEST_F(DeepPathTest, EveryCommandTakesWholeDosPaths) {
  ASSERT_EQ(ancestor.size(), 56u);
  ASSERT_EQ(directory.size(), 66u);
  ASSERT_EQ(file.size(), 79u);
  // Update of the 66-character directory.
  ASSERT_EQ(run(kChangeUpdate, directory.c_str()), 0) << ::testing::PrintToString(messages);
  EXPECT_EQ(paths(records(controlHost())), (Strings{"H " + ancestor, directory, file}));
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_TRUE(visibleReports().empty()) << ::testing::PrintToString(reports);
  // The check reports the 79-character file, and every command takes it.
  rewriteKeepingTime(hostDirectory + "/YYYYYYYY.COM", "grown");
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_EQ(visibleReports(), (std::vector<Report>{{2049, file}}));
  comparison.clear();
  ASSERT_EQ(run(kChangeInfo, file.c_str()), 0) << ::testing::PrintToString(messages);
  ASSERT_EQ(comparison.size(), kComparisonBlockSize);
  EXPECT_EQ(getU32(comparison.data() + 5), 5u);
  EXPECT_EQ(getU32(comparison.data() + 14), 1u);
  ASSERT_EQ(flag(file.c_str(), kFlagExcluded), 0);
  EXPECT_EQ(changeEngineLastRun().recordsFlagged, 1u);
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_EQ(visibleReports(), (std::vector<Report>{{kReportExcluded, file}}));
  ASSERT_EQ(run(kChangeAdd, file.c_str()), 0) << ::testing::PrintToString(messages);
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_TRUE(visibleReports().empty()) << ::testing::PrintToString(reports);
  // Add of the directory into a control file of another drive: a section
  // of its own, whose header keeps the ancestor.
  ASSERT_EQ(run(kChangeUpdate, "C:\\CTL"), 0);
  ASSERT_EQ(run(kChangeAdd, directory.c_str()), 0) << ::testing::PrintToString(messages);
  EXPECT_EQ(paths(records(controlHost())), (Strings{"H C:\\CTL", "C:\\CTL", directory, file}));
}

TEST_F(DeepPathTest, APathLongerThanDosAllowsIsRefusedNotCut) {
  // Its first 79 characters name the recorded file.
  const std::string longer = file + "X";
  ASSERT_EQ(run(kChangeUpdate, directory.c_str()), 0);
  const auto before = readHost(controlHost());
  for (std::uint16_t command : {kChangeUpdate, kChangeAdd, kChangeInfo, kChangeCheck}) {
    EXPECT_EQ(run(command, longer.c_str()), kEngineStopped) << command;
    EXPECT_EQ(messages, std::vector<std::uint16_t>{3003}) << command;
  }
  EXPECT_EQ(flag(longer.c_str(), kFlagExcluded), kEngineStopped);
  EXPECT_EQ(readHost(controlHost()), before);
}

}  // namespace
