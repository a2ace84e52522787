// A profile write replaces the file whole or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "file_size_limit.h"
#include "kernel.h"
#include "kernel_prefix.h"

namespace {

// Each test first puts ZEKWIN.INI in place, or a link or a directory under its name, then writes
// through the INI call and looks at the result on the host side.
class ProfileReplace : public KernelPrefix {
 protected:
  std::filesystem::path iniPath() const { return windowsDir() / "ZEKWIN.INI"; }
  // The Drive line ends in a blank before its CRLF, so an edit that tidied lines it was not asked
  // to change would fail the byte comparison.
  const std::string before_ = "; keep me\r\n[ZEKWIN]\r\nFlags=5\r\nDrive=([-c-]) \r\n";

  // Counting entries catches a temporary file left behind under whatever name it was given.
  std::size_t entriesInWindowsDir() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(windowsDir())) ++n;
    return n;
  }
};

}  // namespace

TEST_F(ProfileReplace, AWriteThatCannotCompleteLeavesTheOldFileAndNoLeftovers) {
  writeHostFile(iniPath(), before_);
  const std::size_t entries = entriesInWindowsDir();
  // The value alone is longer than the 4096 given to the limit below, while the old file is far
  // shorter.
  const std::string big(8000, 'm');
  {
    // The limit has to end with this block, because the second write of the same value is expected
    // to succeed.
    FileSizeLimit limit(4096);
    EXPECT_EQ(WritePrivateProfileString("ZEKWIN", "Masks", big.c_str(), "ZEKWIN.INI"), FALSE);
  }
  EXPECT_EQ(readHostFile(iniPath()), before_);
  EXPECT_EQ(entriesInWindowsDir(), entries);
  // Once the disk takes it, the same write succeeds.
  EXPECT_EQ(WritePrivateProfileString("ZEKWIN", "Masks", big.c_str(), "ZEKWIN.INI"), TRUE);
  // Drive is the section's last key and also ends the file, so the new key's line simply follows
  // the old bytes.
  EXPECT_EQ(readHostFile(iniPath()), before_ + "Masks=" + big + "\r\n");
  EXPECT_EQ(entriesInWindowsDir(), entries);
}

TEST_F(ProfileReplace, AReadOnlyFileIsNotReplaced) {
  writeHostFile(iniPath(), before_);
  // Putting a new file over an old name needs write permission on the directory, not on the file,
  // so the file's own mode has to be respected separately. There is no branch for root here: the
  // refusal is expected there too.
  std::filesystem::permissions(iniPath(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_EQ(WritePrivateProfileString("ZEKWIN", "Flags", "63", "ZEKWIN.INI"), FALSE);
  EXPECT_EQ(readHostFile(iniPath()), before_);
}

TEST_F(ProfileReplace, ADirectoryThatTakesNoNewFileFailsTheWrite) {
  writeHostFile(iniPath(), before_);
  namespace fs = std::filesystem;
  if (::geteuid() != 0) {
    fs::permissions(windowsDir(), fs::perms::owner_read | fs::perms::owner_exec);
    // The file itself is still writable at this point, so FALSE also shows that the write does not
    // fall back to overwriting it in place.
    EXPECT_EQ(WritePrivateProfileString("ZEKWIN", "Flags", "63", "ZEKWIN.INI"), FALSE);
  } else {
    // Root writes into read-only directories, so the write runs in a child
    // that has given up root: everything may be read, nothing written.
    for (fs::path dir = windowsDir(); dir != prefix().parent_path(); dir = dir.parent_path()) {
      // User 65534 needs search permission on each level down to the file. The loop includes the
      // prefix itself and ends at its parent, so windowsDir() must lie below the prefix.
      fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    }
    // With the file writable for everyone, the directory is what stops the child's write.
    fs::permissions(iniPath(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first, since a process that has given up root may no longer change it.
      // _exit keeps the child from running the test program's exit handlers or flushing its copied
      // output buffers.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      ::_exit(WritePrivateProfileString("ZEKWIN", "Flags", "63", "ZEKWIN.INI") == FALSE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write was reported as done; 3: could not give up root";
  }
  EXPECT_EQ(readHostFile(iniPath()), before_);
  std::size_t leftovers = 0;
  // Each comparison adds 0 or 1: ZEKWIN.INI adds nothing, one stray file makes the sum 1.
  for (const auto& entry : fs::directory_iterator(windowsDir())) leftovers += entry.path() != iniPath();
  EXPECT_EQ(leftovers, 0u);
}

TEST_F(ProfileReplace, ALinkedSettingsFileStaysALinkAndItsPermissionsStay) {
  const auto elsewhere = prefix() / "dotfiles.ini";
  writeHostFile(elsewhere, before_);
  // Owner-only access is narrower than what a new file usually gets, so a replacement that did not
  // carry the mode over would show.
  std::filesystem::permissions(elsewhere, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(elsewhere, iniPath());
  EXPECT_EQ(WritePrivateProfileString("ZEKWIN", "Flags", "63", "ZEKWIN.INI"), TRUE);
  // Renaming a new file onto the link's own name would have turned it into a regular file and left
  // dotfiles.ini with the old settings.
  EXPECT_TRUE(std::filesystem::is_symlink(iniPath()));
  EXPECT_EQ(readHostFile(elsewhere), "; keep me\r\n[ZEKWIN]\r\nFlags=63\r\nDrive=([-c-]) \r\n");
  EXPECT_EQ(std::filesystem::status(elsewhere).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A link of another user's (65534, made with setpriv) where the settings
// file belongs, in a directory others may write to: the settings writer
// does not follow it, and its target stays as it was.
TEST_F(ProfileReplace, APlantedLinkIsNotWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "planting as another user needs root (setpriv)";
  const auto victim = prefix() / "victim.ini";
  writeHostFile(victim, before_);
  std::filesystem::permissions(prefix(), std::filesystem::perms::all);
  // With the sticky bit, user 65534 may add entries here but may not remove or rename those of
  // others.
  std::filesystem::permissions(windowsDir(), std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  const std::string command =
      "setpriv --reuid=65534 --regid=65534 --clear-groups ln -s '" + victim.string() + "' '" + iniPath().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(WritePrivateProfileString("ZEKWIN", "Flags", "63", "ZEKWIN.INI"), FALSE);
  EXPECT_EQ(readHostFile(victim), before_);
  // The link is still there, so the write failed outright instead of swapping the link for a new
  // file.
  EXPECT_TRUE(std::filesystem::is_symlink(iniPath()));
}

TEST_F(ProfileReplace, AnUnreadableFileIsNeitherReadNorOverwritten) {
  // A directory where the file should be: the defaults, and no write.
  std::filesystem::create_directory(iniPath());
  char buffer[8];
  // The 1 is the length of the default "4". Reading treats the directory like a missing file, but
  // writing must not, or it would try to create one.
  EXPECT_EQ(GetPrivateProfileString("ZEKWIN", "Flags", "4", buffer, sizeof buffer, "ZEKWIN.INI"), 1);
  EXPECT_EQ(WritePrivateProfileString("ZEKWIN", "Flags", "63", "ZEKWIN.INI"), FALSE);
  EXPECT_TRUE(std::filesystem::is_directory(iniPath()));
}
