// A check for changes that comes to a recorded directory it cannot read (a
// directory of root's that the user may not read, a directory of a FAT
// image whose first cluster lies past the disk) names the directory as one
// it could not read and fails the run: its records are neither missing nor
// unchanged, so no "File missing!" and no clean exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli_process.h"
#include "fat_tools.h"

namespace fs = std::filesystem;

namespace {

using CliUnreadableCheck = CliFixture;

// The root directory entry of `name` in a 1.44 MB floppy made by
// mkfs.fat: its first cluster set to one past the disk's clusters.
void pointPastTheDisk(const std::string& image, const std::string& name) {
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  constexpr std::streamoff kRoot = 19 * 512;  // one reserved sector, two FATs of nine
  for (int i = 0; i < 16; ++i) {
    char entry[32];
    f.seekg(kRoot + i * 32);
    f.read(entry, sizeof entry);
    if (std::string(entry, name.size()) != name) continue;
    entry[26] = static_cast<char>(0xF0);  // cluster 4080: a floppy has 2,847
    entry[27] = 0x0F;
    f.seekp(kRoot + i * 32);
    f.write(entry, sizeof entry);
    return;
  }
  FAIL() << name << " is not in the root directory";
}

TEST_F(CliUnreadableCheck, AnImageDirectoryPastTheDiskIsNamedNotMissing) {
  const std::string image = root + "/disk.img";
  makeFloppy(image, {});
  ASSERT_EQ(fatTool("mmd -i " + shellQuoted(image) + " ::/SUB"), 0);
  writeFile(root + "/a.com", "a program");
  ASSERT_EQ(fatTool("mcopy -i " + shellQuoted(image) + " " + shellQuoted(root + "/a.com") + " ::/SUB/A.COM"), 0);
  ASSERT_EQ(cli({"drives", "add", "Z:", image}).status, 0);
  ASSERT_EQ(cli({"--no-summary", "update", "--masks", "*.*", "Z:\\"}).status, 0);
  ASSERT_EQ(cli({"--no-summary", "update", "--control-dir", root + "/baselines", image}).status, 0);
  pointPastTheDisk(image, "SUB        ");

  CliRun r = cli({"--no-summary", "check", "--normal"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("1 directory could not be read and was not searched:\n  Z:\\SUB\n"), std::string::npos) << r.err;
  // The collection's check of the same image against its own control file.
  r = cli({"--no-summary", "check", "--normal", "--control-dir", root + "/baselines", image});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("1 directory could not be read and was not searched:\n"), std::string::npos) << r.err;
}

TEST_F(CliUnreadableCheck, AHostDirectoryTheUserMayNotReadIsNamedNotMissing) {
  writeFile(tree + "/PRIVATE/INSIDE.COM", "a program");
  writeFile(tree + "/CLEAN.COM", "just a file");
  fs::create_directory_symlink(tree, devices() + "/d:");
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  ASSERT_EQ(std::system(("chown -R 65534:65534 " + shellQuoted(prefix) + " " + shellQuoted(tree)).c_str()), 0);
  ASSERT_EQ(cliAsNobody({"--no-summary", "update", "--masks", "*.*", "D:\\"}).status, 0);
  fs::permissions(tree + "/PRIVATE", fs::perms::none);

  CliRun r = cliAsNobody({"--no-summary", "check", "--normal"});
  fs::permissions(tree + "/PRIVATE", fs::perms::owner_all);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("1 directory could not be read and was not searched:\n  " + tree + "/PRIVATE\n"),
            std::string::npos)
      << r.err;

  // Gone for real, the same directory is missing, and so is its file.
  fs::remove_all(tree + "/PRIVATE");
  r = cliAsNobody({"--no-summary", "check", "--normal"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("<[D:\\PRIVATE]>\tDirectory missing!\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("<D:\\PRIVATE\\INSIDE.COM>\tFile missing!\n"), std::string::npos) << r.out;
}

}  // namespace
