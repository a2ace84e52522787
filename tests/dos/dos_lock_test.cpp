#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "dos_backends.h"
#include "dos_test_prefix.h"

namespace {

class DosLocks : public DosBackendTest {};

// Runs `body` in a child process started on the same prefix; its exit code.
int inChild(const std::string& prefixDir, int (*body)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::string error;
    if (!dosStartup(prefixDir, {}, &error)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST_P(DosLocks, ASecondWriterStopsWithError5) {
  ZEK_NEEDS_HOST_FILES();
  const DosResult first = dosLockPath("C:\\WINDOWS\\DEFAULT.ZEK");
  ASSERT_TRUE(first);
  EXPECT_EQ(dosLockPath("c:\\windows\\default.zek").value, kDosErrAccessDenied);  // same process
  // Another process: held.
  EXPECT_EQ(inChild(prefix.dir(), [] { return static_cast<int>(dosLockPath("C:\\WINDOWS\\DEFAULT.ZEK").value); }),
            kDosErrAccessDenied);
  // The lock is the directory's: another file of it is held too, a file of
  // another directory is free.
  EXPECT_EQ(inChild(prefix.dir(), [] { return static_cast<int>(dosLockPath("C:\\WINDOWS\\OTHER.ZEK").value); }),
            kDosErrAccessDenied);
  EXPECT_EQ(inChild(prefix.dir(), [] { return dosLockPath("C:\\OTHER.ZEK").carry ? 1 : 0; }), 0);
  dosUnlockPath(first.value);
  EXPECT_EQ(inChild(prefix.dir(), [] { return dosLockPath("C:\\WINDOWS\\DEFAULT.ZEK").carry ? 1 : 0; }), 0);
  const DosResult again = dosLockPath("C:\\WINDOWS\\DEFAULT.ZEK");
  EXPECT_TRUE(again);
  dosUnlockPath(again.value);
  // No lock file anywhere: not in the prefix, not beside the control file.
  EXPECT_FALSE(std::filesystem::exists(prefix.dir() + "/locks"));
  for (const auto& entry : std::filesystem::directory_iterator(prefix.driveC() + "/WINDOWS")) {
    ADD_FAILURE() << "unexpected " << entry.path();
  }
  EXPECT_EQ(dosLockPath("C:\\NODIR\\X.ZEK").value, kDosErrPathNotFound);
}

TEST_P(DosLocks, AChildHoldingTheLockBlocksTheParent) {
  // The child starts the DOS of the prefix again, which needs a directory
  // as drive C:.
  if (imageDrive()) GTEST_SKIP() << "a prefix starts only with a directory as drive C:";
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const std::string dir = prefix.dir();
  const pid_t pid = fork();
  if (pid == 0) {
    std::string error;
    if (!dosStartup(dir, {}, &error)) _exit(100);
    const DosResult lock = dosLockPath("C:\\DEFAULT.ZEK");
    const char answer = lock ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = write(ready[1], &answer, 1);
    char c;
    n = read(release[0], &c, 1);
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  EXPECT_EQ(dosLockPath("C:\\DEFAULT.ZEK").value, kDosErrAccessDenied);
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  // The lock went with the process.
  const DosResult lock = dosLockPath("C:\\DEFAULT.ZEK");
  EXPECT_TRUE(lock);
  dosUnlockPath(lock.value);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

ZEK_DOS_BACKEND_TESTS(DosLocks);

}  // namespace
