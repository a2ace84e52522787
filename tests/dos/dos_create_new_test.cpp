// Files made new (5Bh, 5Ah), the replacement that takes only such a file,
// the rule of links for writes, leftovers, and two paths of one file.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dos_backends.h"
#include "dos_test_prefix.h"
#include "dos_test_util.h"

namespace {

class DosCreateNew : public DosBackendTest {
 protected:
  std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_P(DosCreateNew, CreateNewFailsWith80WhenTheNameExistsAndTouchesNothing) {
  writeFile("OLD.TXT", "old");
  makeDir("SUB");
  EXPECT_EQ(dosCreateNew("C:\\OLD.TXT", 0).value, kDosErrFileExists);
  EXPECT_EQ(dosCreateNew("c:\\old.txt", 0).value, kDosErrFileExists);
  EXPECT_EQ(dosCreateNew("C:\\SUB", 0).value, kDosErrFileExists);
  std::string read;
  ASSERT_TRUE(dosReadWhole("C:\\OLD.TXT", read));
  EXPECT_EQ(read, "old");
  EXPECT_EQ(dosCreateNew("C:\\NODIR\\NEW.TXT", 0).value, kDosErrPathNotFound);
  ASSERT_TRUE(dosWriteWhole("C:\\NEW.TXT", "new", true));
  ASSERT_TRUE(dosReadWhole("C:\\NEW.TXT", read));
  EXPECT_EQ(read, "new");
  EXPECT_EQ(dosCreateNew("C:\\NEW.TXT", 0).value, kDosErrFileExists);
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

TEST_P(DosCreateNew, CreateUniqueMakesANewNameEachTime) {
  char first[80] = "C:\\WINDOWS\\";
  const DosResult a = dosCreateUnique(first, sizeof first, 0);
  ASSERT_TRUE(a) << a.value;
  char second[80] = "C:\\WINDOWS\\";
  const DosResult b = dosCreateUnique(second, sizeof second, 0);
  ASSERT_TRUE(b) << b.value;
  EXPECT_TRUE(dosClose(a.value));
  EXPECT_TRUE(dosClose(b.value));
  EXPECT_STRNE(first, second);
  for (const char* path : {first, second}) {
    const std::string name = std::string(path).substr(std::strlen("C:\\WINDOWS\\"));
    ASSERT_EQ(name.size(), 8u) << path;
    for (char c : name) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(c)) << path;
    EXPECT_TRUE(dosGetAttributes(path)) << path;
  }
  char noBackslash[80] = "C:\\WINDOWS";
  EXPECT_EQ(dosCreateUnique(noBackslash, sizeof noBackslash, 0).value, kDosErrPathNotFound);
  char missing[80] = "C:\\NODIR\\";
  EXPECT_EQ(dosCreateUnique(missing, sizeof missing, 0).value, kDosErrPathNotFound);
  EXPECT_STREQ(missing, "C:\\NODIR\\");
  char small[16] = "C:\\WINDOWS\\";  // no room for the 13 bytes of a name
  EXPECT_TRUE(dosCreateUnique(small, sizeof small, 0).carry);
}

TEST_P(DosCreateNew, OnlyAFileMadeNewReplacesAnother) {
  writeFile("CONTROL.ZEK", "old");
  writeFile("PLAIN.TMP", "plain");
  std::string read;
  if (hostFiles()) {
    // A file made some other way (by another program, put in the place of
    // the made one) never takes the control file's place.
    EXPECT_EQ(dosSyncReplace("C:\\PLAIN.TMP", "C:\\CONTROL.ZEK").value, kDosErrAccessDenied);
    ASSERT_TRUE(dosReadWhole("C:\\CONTROL.ZEK", read));
    EXPECT_EQ(read, "old");
    ASSERT_TRUE(dosWriteWhole("C:\\MADE.TMP", "made", true));
    std::ofstream(prefix.driveC() + "/OTHER.TMP") << "other";
    std::filesystem::rename(prefix.driveC() + "/MADE.TMP", prefix.driveC() + "/MADE.OLD");
    std::filesystem::rename(prefix.driveC() + "/OTHER.TMP", prefix.driveC() + "/MADE.TMP");
    EXPECT_EQ(dosSyncReplace("C:\\MADE.TMP", "C:\\CONTROL.ZEK").value, kDosErrAccessDenied);
    ASSERT_TRUE(dosReadWhole("C:\\CONTROL.ZEK", read));
    EXPECT_EQ(read, "old");
    ASSERT_TRUE(dosDelete("C:\\MADE.TMP"));
  }
  ASSERT_TRUE(dosWriteWhole("C:\\MADE.TMP", "made", true));
  ASSERT_TRUE(dosSyncReplace("C:\\MADE.TMP", "C:\\CONTROL.ZEK"));
  ASSERT_TRUE(dosReadWhole("C:\\CONTROL.ZEK", read));
  EXPECT_EQ(read, "made");
}

TEST_P(DosCreateNew, TwoPathsOfOneFile) {
  writeFile("SUB/A.TXT", "a");
  writeFile("SUB/B.TXT", "b");
  EXPECT_TRUE(dosSameFile("C:\\SUB\\A.TXT", "c:\\sub\\a.txt"));
  EXPECT_FALSE(dosSameFile("C:\\SUB\\A.TXT", "C:\\SUB\\B.TXT"));
  EXPECT_FALSE(dosSameFile("C:\\SUB\\A.TXT", "C:\\SUB\\NONE.TXT"));
  EXPECT_TRUE(dosSameFile("C:\\SUB", "C:\\SUB\\"));
  if (!hostFiles()) return;
  // One host directory as two drives.
  prefix.addDrive('H', prefix.driveC() + "/SUB");
  EXPECT_TRUE(dosSameFile("C:\\SUB\\A.TXT", "H:\\A.TXT"));
  EXPECT_TRUE(dosSameFile("C:\\SUB", "H:\\"));
  EXPECT_FALSE(dosSameFile("C:\\SUB\\B.TXT", "H:\\A.TXT"));
}

TEST_P(DosCreateNew, ALeftoverGoesOnlyWhenItIsARegularFileOfTheUser) {
  writeFile("ZEK12345.TMP", "left");
  ASSERT_TRUE(dosDeleteLeftover("C:\\ZEK12345.TMP"));
  EXPECT_EQ(dosGetAttributes("C:\\ZEK12345.TMP").value, kDosErrFileNotFound);
  makeDir("SUB");
  EXPECT_EQ(dosDeleteLeftover("C:\\SUB").value, kDosErrAccessDenied);
  if (!hostFiles()) return;
  // A link is never a leftover, nor a file of another user.
  writeFile("TARGET.TXT", "target");
  std::filesystem::create_symlink(prefix.driveC() + "/TARGET.TXT", prefix.driveC() + "/ZEK00001.TMP");
  EXPECT_EQ(dosDeleteLeftover("C:\\ZEK00001.TMP").value, kDosErrAccessDenied);
  EXPECT_TRUE(std::filesystem::is_symlink(prefix.driveC() + "/ZEK00001.TMP"));
  if (geteuid() == 0) {
    const std::string other = writeFile("ZEK00002.TMP", "theirs");
    ASSERT_EQ(lchown(other.c_str(), 65534, 65534), 0);
    EXPECT_EQ(dosDeleteLeftover("C:\\ZEK00002.TMP").value, kDosErrAccessDenied);
    EXPECT_TRUE(std::filesystem::exists(other));
  }
}

TEST_P(DosCreateNew, AWriteLockOfAnImageDriveFlocksTheImage) {
  if (!imageDrive()) GTEST_SKIP() << "drive C: is a host directory";
  const DosResult lock = dosLockPath("C:\\WINDOWS\\DEFAULT.ZEK");
  ASSERT_TRUE(lock);
  // Any other process that locks the image (another prefix's run, another
  // user's) is refused.
  const std::string image = dosfat::image(prefix);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  dosUnlockPath(lock.value);
  EXPECT_TRUE(std::filesystem::is_regular_file(image));
}

ZEK_DOS_BACKEND_TESTS(DosCreateNew);

// ---- Links (host drives) -----------------------------------------------------------

// A shared directory (mode 1777, as /tmp, or 0777) that another user (the
// unprivileged 65534) plants links in with setpriv; the process runs as
// root, as the virus scanner does.
class DosLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    if (geteuid() != 0) GTEST_SKIP() << "planting links as another user needs root (setpriv)";
    shared = prefix.makeDir("SHARED");
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(prefix.driveC().c_str(), 0755), 0);
    ASSERT_EQ(chmod(prefix.dir().c_str(), 0755), 0);
    victim = prefix.dir() + "/victim";
    std::ofstream(victim) << "secret";
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  }

  // Makes `link` -> `target` as the user 65534.
  static void plant(const std::string& target, const std::string& link) {
    const std::string command =
        "setpriv --reuid=65534 --regid=65534 --clear-groups ln -s '" + target + "' '" + link + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  std::string victimText() {
    std::ifstream in(victim, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  DosTestPrefix prefix;
  std::string shared;
  std::string victim;
};

TEST_F(DosLinks, APlantedLinkLeadsNoWriteAnywhere) {
  plant(victim, shared + "/LINK.ZEK");
  const DosResult attributes = dosGetAttributes("C:\\SHARED\\LINK.ZEK");
  ASSERT_TRUE(attributes) << "the link is listed as the file it leads to";
  EXPECT_EQ(dosCreate("C:\\SHARED\\LINK.ZEK", 0).value, kDosErrAccessDenied);
  EXPECT_EQ(dosOpen("C:\\SHARED\\LINK.ZEK", kDosOpenReadWrite).value, kDosErrAccessDenied);
  EXPECT_EQ(dosOpen("C:\\SHARED\\LINK.ZEK", kDosOpenWrite).value, kDosErrAccessDenied);
  EXPECT_EQ(dosSetAttributes("C:\\SHARED\\LINK.ZEK", kDosAttrReadOnly).value, kDosErrAccessDenied);
  EXPECT_EQ(dosCreateNew("C:\\SHARED\\LINK.ZEK", 0).value, kDosErrFileExists);
  ASSERT_TRUE(dosWriteWhole("C:\\SHARED\\NEW.TMP", "new", true));
  EXPECT_EQ(dosSyncReplace("C:\\SHARED\\NEW.TMP", "C:\\SHARED\\LINK.ZEK").value, kDosErrAccessDenied);
  EXPECT_EQ(victimText(), "secret");
  struct stat st {};
  ASSERT_EQ(stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(std::filesystem::is_symlink(shared + "/LINK.ZEK"));
  // Reading through it is no write: it stays allowed.
  std::string read;
  ASSERT_TRUE(dosReadWhole("C:\\SHARED\\LINK.ZEK", read));
  EXPECT_EQ(read, "secret");
  // A dangling link is not created through.
  plant(prefix.dir() + "/made-through-link", shared + "/DANGLING.TMP");
  EXPECT_EQ(dosCreateNew("C:\\SHARED\\DANGLING.TMP", 0).value, kDosErrFileExists);
  EXPECT_EQ(dosCreate("C:\\SHARED\\DANGLING.TMP", 0).carry, true);
  EXPECT_FALSE(std::filesystem::exists(prefix.dir() + "/made-through-link"));
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

TEST_F(DosLinks, TheUsersOwnLinksAndTheDirectoryOwnersAreFollowed) {
  // The process's own link: written through, and a replace keeps the link.
  const std::string kept = prefix.dir() + "/kept.zek";
  std::ofstream(kept) << "old";
  std::filesystem::create_symlink(kept, shared + "/OWN.ZEK");
  ASSERT_TRUE(dosWriteWhole("C:\\SHARED\\OWN.ZEK", "written"));
  ASSERT_TRUE(dosWriteWhole("C:\\SHARED\\OWN.TMP", "replaced", true));
  ASSERT_TRUE(dosSyncReplace("C:\\SHARED\\OWN.TMP", "C:\\SHARED\\OWN.ZEK"));
  EXPECT_TRUE(std::filesystem::is_symlink(shared + "/OWN.ZEK"));
  std::ifstream in(kept);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "replaced");
  // A link of the directory's owner: followed (the owner could replace
  // the file anyway).
  const std::string home = prefix.makeDir("HOME");
  ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
  const std::string theirs = home + "/theirs.txt";
  ASSERT_EQ(std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'echo x > " + theirs + "'").c_str()),
            0);
  plant(theirs, home + "/LINK.TXT");
  EXPECT_TRUE(dosWriteWhole("C:\\HOME\\LINK.TXT", "through"));
  std::ifstream again(theirs);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "through");
  // ... but only to a file of theirs: the owner's link to root's file (a
  // DEFAULT.ZEK planted in their own home) leads no write there.
  plant(victim, home + "/DEFAULT.ZEK");
  EXPECT_EQ(dosOpen("C:\\HOME\\DEFAULT.ZEK", kDosOpenReadWrite).value, kDosErrAccessDenied);
  EXPECT_EQ(dosCreate("C:\\HOME\\DEFAULT.ZEK", 0).value, kDosErrAccessDenied);
  ASSERT_TRUE(dosWriteWhole("C:\\HOME\\NEW.TMP", "new", true));
  EXPECT_EQ(dosSyncReplace("C:\\HOME\\NEW.TMP", "C:\\HOME\\DEFAULT.ZEK").value, kDosErrAccessDenied);
  EXPECT_EQ(victimText(), "secret");
  // A chain is checked link by link: an own link to a planted one stops.
  plant(victim, shared + "/PLANTED");
  std::filesystem::create_symlink(shared + "/PLANTED", prefix.driveC() + "/CHAIN.ZEK");
  EXPECT_EQ(dosOpen("C:\\CHAIN.ZEK", kDosOpenReadWrite).value, kDosErrAccessDenied);
  EXPECT_EQ(victimText(), "secret");
}

}  // namespace
