/*
 * Starts the DOS layer on fresh, existing and unusable prefix directories, then checks drive
 * numbers, current directories, path conversion, free space and main memory. The DosPrefix tests
 * call dosStartup themselves and check the links, files and error text it leaves; where they need
 * a directory, TempDir supplies it. The DosDrives tests get a started prefix from their fixture
 * and run once per backend, and those that look at host paths skip the image backend. The layer's
 * state belongs to the process, so a later dosStartup reads the prefix anew, which two tests rely
 * on.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dos_backends.h"
#include "dos_test_prefix.h"
#include "dos_test_util.h"

namespace fs = std::filesystem;

namespace {

// A temporary directory of its own, for the tests that make prefixes
// without the fixture.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X's in this buffer, so path_ is copied from it after
    // the call.
    std::string pattern = fs::temp_directory_path().string() + "/zekwin-dos-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    // The layer is shut down while its prefix still exists. The error_code form of remove_all then
    // reports a failed removal in ec instead of throwing out of a destructor.
    dosShutdown();
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(DosPrefix, ANewPrefixGetsItsDrivesAndDefaults) {
  TempDir temp;
  const std::string home = temp.path() + "/home";
  fs::create_directories(home);
  const char* savedHome = std::getenv("HOME");
  const std::string oldHome = savedHome != nullptr ? savedHome : "";
  // The h: link is made from HOME, so HOME points into the temporary directory during the start.
  // It is put back before the assertion, as a failed ASSERT returns at once and would leave the
  // changed value to later tests.
  setenv("HOME", home.c_str(), 1);
  const std::string prefix = temp.path() + "/prefix";
  std::string error;
  const bool started = dosStartup(prefix, {{"C:\\ZEKWIN\\DEFAULT.VNL", "signatures"}}, &error);
  setenv("HOME", oldHome.c_str(), 1);
  ASSERT_TRUE(started) << error;

  EXPECT_TRUE(fs::is_directory(prefix + "/drive_c/WINDOWS"));
  EXPECT_TRUE(fs::is_directory(prefix + "/drive_c/ZEKWIN"));
  EXPECT_EQ(fs::read_symlink(prefix + "/dosdevices/c:"), "../drive_c");
  EXPECT_EQ(fs::read_symlink(prefix + "/dosdevices/h:"), home);
  // Bit 0 stands for A:, so C: is bit 2 and H: is bit 7: 4 + 128 = 132. The current disk below
  // counts the same way, 2 being C:.
  EXPECT_EQ(dosDriveMask(), (1u << 2) | (1u << 7));
  EXPECT_EQ(dosGetCurrentDisk().value, 2);
  std::string read;
  ASSERT_TRUE(dosReadWhole("C:\\ZEKWIN\\DEFAULT.VNL", read));
  EXPECT_EQ(read, "signatures");
  // The layer reports the prefix with links resolved, so the expected path is made canonical too.
  EXPECT_EQ(dosPrefixDir(), fs::canonical(prefix).string());

  // A second start keeps what the user changed.
  ASSERT_TRUE(dosWriteWhole("C:\\ZEKWIN\\DEFAULT.VNL", "edited"));
  // An existing prefix is not filled up again: the removed h: link stays away, and the default
  // file keeps its edited bytes.
  fs::remove(prefix + "/dosdevices/h:");
  ASSERT_TRUE(dosStartup(prefix, {{"C:\\ZEKWIN\\DEFAULT.VNL", "signatures"}}, &error)) << error;
  ASSERT_TRUE(dosReadWhole("C:\\ZEKWIN\\DEFAULT.VNL", read));
  EXPECT_EQ(read, "edited");
  EXPECT_FALSE(dosDriveExists(7));
}

// Runs started side by side on a prefix that does not exist yet (a batch
// of zekwin-cli processes under xargs -P) must all start.
TEST(DosPrefix, RunsStartedAtOnceOnANewPrefixAllStart) {
  TempDir temp;
  // A child that met this file half written would read fewer than 200000 bytes and fail its
  // comparison.
  const std::string signatures(200000, 'v');
  const std::vector<DosInstallFile> defaults = {{"C:\\ZEKWIN\\DEFAULT.VNL", signatures}};
  for (int round = 0; round < 10; ++round) {
    const std::string prefix = temp.path() + "/prefix" + std::to_string(round);
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        std::string error;
        const bool started = dosStartup(prefix, defaults, &error);
        std::string read;
        const bool whole = started && dosReadWhole("C:\\ZEKWIN\\DEFAULT.VNL", read) && read == defaults[0].bytes;
        if (!whole) fprintf(stderr, "child: %s\n", error.c_str());
        // _exit ends the child without running its copy of temp's destructor, which would delete
        // the directory that the parent and the other children still use.
        _exit(whole ? 0 : 1);
      }
      children.push_back(pid);
    }
    // The directory is looked at after all eight children have ended, since a scratch file seen
    // earlier could belong to a start still under way.
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    EXPECT_EQ(fs::read_symlink(prefix + "/dosdevices/c:"), "../drive_c");
    for (const auto& entry : fs::directory_iterator(prefix + "/drive_c/ZEKWIN")) {
      EXPECT_EQ(entry.path().filename(), "DEFAULT.VNL");  // no scratch file left
    }
  }
}

TEST(DosPrefix, DefaultPrefixFollowsTheEnvironment) {
  const char* saved = std::getenv("ZEKWIN_PREFIX");
  // The value is copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string old = saved != nullptr ? saved : "";
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const std::string oldData = savedData != nullptr ? savedData : "";
  // Each step removes the variable that outranks the next: ZEKWIN_PREFIX is taken as it stands,
  // XDG_DATA_HOME gets /zekwin added, and HOME comes last.
  setenv("ZEKWIN_PREFIX", "/somewhere/prefix", 1);
  EXPECT_EQ(dosDefaultPrefix(), "/somewhere/prefix");
  unsetenv("ZEKWIN_PREFIX");
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(dosDefaultPrefix(), "/data/zekwin");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(dosDefaultPrefix(), std::string(std::getenv("HOME")) + "/.local/share/zekwin");
  if (saved != nullptr) setenv("ZEKWIN_PREFIX", old.c_str(), 1);
  if (savedData != nullptr) setenv("XDG_DATA_HOME", oldData.c_str(), 1);
}

TEST(DosPrefix, AnUnusablePrefixIsReported) {
  std::string error;
  // No directory can be made in /proc, not even by root, so this start fails whoever runs the
  // test.
  EXPECT_FALSE(dosStartup("/proc/zekwin-cannot-be-here", {}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(dosDriveMask(), 0u);
}

TEST(DosPrefix, APrefixWithoutDriveCIsReported) {
  TempDir temp;
  // As dosdevices exists already, the start does not add the missing c: link but fails with a
  // message that names the drive.
  fs::create_directories(temp.path() + "/dosdevices");
  fs::create_directory_symlink(temp.path(), temp.path() + "/dosdevices/d:");
  std::string error;
  EXPECT_FALSE(dosStartup(temp.path(), {}, &error));
  EXPECT_NE(error.find("Drive C:"), std::string::npos) << error;
}

class DosDrives : public DosBackendTest {};

TEST_P(DosDrives, EachDriveKeepsItsCurrentDirectory) {
  ZEK_NEEDS_HOST_FILES();
  makeDir("DOS/UTIL");
  const std::string d = prefix.addDrive('D');
  fs::create_directories(d + "/GAMES");
  char buffer[64];
  ASSERT_TRUE(dosChangeDirectory("C:\\DOS\\UTIL"));
  // Two ways of counting drives meet here: dosSelectDisk takes 2 for C: and 3 for D:, while
  // dosGetCurrentDirectory takes 3 for C:, 4 for D: and 0 for the current drive. The text it
  // returns has no drive and no leading backslash, so a root gives an empty string.
  ASSERT_TRUE(dosChangeDirectory("D:GAMES"));  // relative to D:'s current directory
  ASSERT_TRUE(dosGetCurrentDirectory(0, buffer));
  EXPECT_STREQ(buffer, "DOS\\UTIL");
  ASSERT_TRUE(dosGetCurrentDirectory(4, buffer));
  EXPECT_STREQ(buffer, "GAMES");
  ASSERT_TRUE(dosSelectDisk(3));
  EXPECT_EQ(dosGetCurrentDisk().value, 3);
  ASSERT_TRUE(dosGetCurrentDirectory(0, buffer));
  EXPECT_STREQ(buffer, "GAMES");
  ASSERT_TRUE(dosChangeDirectory(".."));
  ASSERT_TRUE(dosGetCurrentDirectory(0, buffer));
  EXPECT_STREQ(buffer, "");
  ASSERT_TRUE(dosGetCurrentDirectory(3, buffer));
  EXPECT_STREQ(buffer, "DOS\\UTIL");
  ASSERT_TRUE(dosSelectDisk(2));
  // From DOS\UTIL the steps lead to DOS, DOS, DOS\UTIL, DOS and then the root.
  ASSERT_TRUE(dosChangeDirectory("..\\.\\UTIL\\..\\.."));
  ASSERT_TRUE(dosGetCurrentDirectory(0, buffer));
  EXPECT_STREQ(buffer, "");

  EXPECT_EQ(dosChangeDirectory("..").value, kDosErrPathNotFound);  // above the root
  EXPECT_EQ(dosChangeDirectory("C:\\NONE").value, kDosErrPathNotFound);
  EXPECT_EQ(dosChangeDirectory("Q:\\").value, kDosErrInvalidDrive);
  // 16 counted from zero and 17 counted from one both mean Q:. The failed calls leave C: current.
  EXPECT_EQ(dosSelectDisk(16).value, kDosErrInvalidDrive);
  EXPECT_EQ(dosGetCurrentDisk().value, 2);
  EXPECT_EQ(dosGetCurrentDirectory(17, buffer).value, kDosErrInvalidDrive);
}

TEST_P(DosDrives, RelativePathsUseTheCurrentDirectory) {
  writeFile("DOS/FORMAT.COM", "fmt");
  ASSERT_TRUE(dosChangeDirectory("\\DOS"));
  std::string read;
  ASSERT_TRUE(dosReadWhole("FORMAT.COM", read));
  EXPECT_EQ(read, "fmt");
  ASSERT_TRUE(dosReadWhole("C:FORMAT.COM", read));
  ASSERT_TRUE(dosReadWhole("..\\DOS\\FORMAT.COM", read));
  ASSERT_TRUE(dosReadWhole("C:/DOS/FORMAT.COM", read));
  ASSERT_TRUE(dosReadWhole("C:\\DOS\\FORMAT.COM.", read));
}

TEST_P(DosDrives, HostAndDosPathsConvertThroughTheLongestRoot) {
  ZEK_NEEDS_HOST_FILES();
  writeFile("USERS/ANNA/Letter to Bob.txt", "x");
  const std::string anna = prefix.hostPath("USERS/ANNA");
  prefix.addDrive('E', anna);
  // The file lies below the roots of C:, E: and F:. E: beats C: by its longer root and F: by its
  // letter.
  prefix.addDrive('F', anna);  // same root: the lower letter wins
  std::string dos;
  ASSERT_TRUE(dosHostToDosPath(anna + "/Letter to Bob.txt", dos));
  // The short name of the long host name is taken from a find, so the test does not depend on how
  // it is formed.
  EXPECT_EQ(dos, "E:\\" + findNames("E:\\*.TXT", 0).at(0));
  ASSERT_TRUE(dosHostToDosPath(prefix.hostPath("USERS"), dos));
  EXPECT_EQ(dos, "C:\\USERS");
  ASSERT_TRUE(dosHostToDosPath(prefix.driveC(), dos));
  EXPECT_EQ(dos, "C:\\");
  ASSERT_TRUE(dosHostToDosPath(anna, dos));
  EXPECT_EQ(dos, "E:\\");
  // A missing last part is accepted, but a missing directory before it is not.
  ASSERT_TRUE(dosHostToDosPath(prefix.hostPath("USERS/new.txt"), dos));  // what a create would make
  EXPECT_EQ(dos, "C:\\USERS\\NEW.TXT");
  EXPECT_FALSE(dosHostToDosPath("/definitely/not/mapped", dos));
  EXPECT_FALSE(dosHostToDosPath(prefix.hostPath("USERS/no such dir/x.txt"), dos));

  std::string host;
  ASSERT_TRUE(dosDosToHostPath("C:\\USERS\\ANNA", host));
  EXPECT_EQ(host, anna);
  ASSERT_TRUE(dosDosToHostPath("c:\\users\\new.txt", host));
  EXPECT_EQ(host, prefix.hostPath("USERS/NEW.TXT"));
  EXPECT_FALSE(dosDosToHostPath("C:\\NONE\\X.TXT", host));
}

TEST_P(DosDrives, PathsNeverLeaveTheDriveRoots) {
  ZEK_NEEDS_HOST_FILES();
  makeDir("A/B");
  writeFile("A/B/F.TXT", "x");
  writeFile("a\\b.txt", "backslash in a host name");
  const std::string outside = prefix.dir() + "/OUTSIDE.TXT";
  std::ofstream(outside) << "outside";
  const std::string pieces[] = {"C:",          "\\",   "/",        "..", ".",   "A",       "B",    "F.TXT", "*", "?",
                                "OUTSIDE.TXT", "\\\\", "a\\b.txt", ":",  "...", "DRIVE_C", "\xE9", " ",     "."};
  // The fixed seed makes each run try the same 20000 paths. A path has 1 to 9 pieces; the first
  // has 1 + 48 % 9 = 4.
  std::uint32_t seed = 12345;
  std::string host;
  int resolved = 0;
  int entered = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string path;
    const int count = 1 + static_cast<int>((seed >> 8) % 9);
    for (int j = 0; j < count; ++j) {
      seed = seed * 1103515245u + 12345u;
      path += pieces[(seed >> 16) % std::size(pieces)];
    }
    if (dosDosToHostPath(path, host)) {
      ++resolved;
      // rfind with position 0 tests whether the host path begins with drive C:'s root.
      EXPECT_EQ(host.rfind(prefix.driveC(), 0), 0u) << path << " -> " << host;
    }
    std::uint8_t record[kDosFindRecordSize];
    dosSetDta(record);
    if (dosFindFirst(path.c_str(), 0xFF)) {
      EXPECT_STRNE(reinterpret_cast<char*>(record + kDosFindName), "OUTSIDE.TXT") << path;
    }
    // record ends with this pass of the loop, so the layer must not keep its address.
    dosSetDta(nullptr);
    if (const DosResult h = dosOpen(path.c_str(), kDosOpenRead)) dosClose(h.value);
    if (dosChangeDirectory(path.c_str())) {
      ++entered;
      char current[64];
      ASSERT_TRUE(dosGetCurrentDirectory(0, current));
      // The 3 counts the "C:\" that the returned text leaves out.
      EXPECT_LE(std::strlen(current) + 3, kDosMaxDirectoryPath);
      dosChangeDirectory("C:\\");
    }
  }
  EXPECT_EQ(dosOpenHandleCount(), 0u);
  // Without these lower bounds the test would also pass if every path were refused.
  EXPECT_GT(resolved, 500);  // the random paths do reach real entries
  EXPECT_GT(entered, 100);
}

TEST_P(DosDrives, DiskFreeSpaceInSixteenBitFields) {
  DosDiskFree free;
  const DosResult r = dosGetDiskFreeSpace(3, &free);
  ASSERT_TRUE(r);
  EXPECT_EQ(free.bytesPerSector, 512);
  EXPECT_GE(free.sectorsPerCluster, 1);
  EXPECT_LE(free.sectorsPerCluster, 64);
  // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4.
  EXPECT_EQ(free.sectorsPerCluster & (free.sectorsPerCluster - 1), 0);  // a power of two
  EXPECT_LE(free.freeClusters, free.totalClusters);
  EXPECT_GT(free.totalClusters, 0);
  // Drive 0 is the current drive, here C:, so the result equals that of drive 3.
  EXPECT_EQ(dosGetDiskFreeSpace(0, &free).value, r.value);
  EXPECT_EQ(dosGetDiskFreeSpace(9, &free).value, kDosErrInvalidDrive);
}

TEST_P(DosDrives, MemoryImageMeansRealMode) {
  ZEK_NEEDS_HOST_FILES();
  EXPECT_EQ(dosMainMemorySize(), 0u);
  std::string image(800 * 1024, '\0');
  image[0x7C00] = 'B';
  image[704 * 1024 - 1] = 'E';
  // The temporary stream is closed at the end of this statement, so the whole image is on disk
  // before dosStartup looks for it.
  std::ofstream(prefix.dir() + "/memory.img", std::ios::binary)
      .write(image.data(), static_cast<std::streamsize>(image.size()));
  std::string error;
  ASSERT_TRUE(dosStartup(prefix.dir(), {}, &error)) << error;
  // The image holds 800 KiB, but main memory ends at 704 KiB, so the rest cannot be read.
  EXPECT_EQ(dosMainMemorySize(), 704u * 1024);
  char chunk[2048];
  // The chunk starts at 0x7800, which puts the byte from 0x7C00 at index 0x400. A read across the
  // end is cut short, and one that starts there returns 0.
  EXPECT_EQ(dosReadMainMemory(0x7800, chunk, sizeof chunk), sizeof chunk);
  EXPECT_EQ(chunk[0x400], 'B');
  EXPECT_EQ(dosReadMainMemory(704 * 1024 - 1, chunk, sizeof chunk), 1u);
  EXPECT_EQ(chunk[0], 'E');
  EXPECT_EQ(dosReadMainMemory(704 * 1024, chunk, sizeof chunk), 0u);
}

ZEK_DOS_BACKEND_TESTS(DosDrives);

}  // namespace
