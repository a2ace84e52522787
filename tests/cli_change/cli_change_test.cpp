// zekwin-cli's change-detection commands, run as a user runs them: a tree
// is recorded, changed, and checked; the lines and the exit status are
// what the user sees.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_shell_run.h"
#include "dos_test_prefix.h"

namespace {

// Gives a test a new prefix with a small tree on drive C and runs zekwin-cli on it. One run hands
// nothing to the next except what lies on disk, above all the control file, so the order of the
// calls within a test is part of what it checks.
class CliChangeTest : public ::testing::Test {
 protected:
  // The default masks take four of the five files: CONTENT.EXE, SAME.COM, GONE.COM and
  // SUB\DEEP.EXE. The update test counts on that number, so another .COM or .EXE file here changes
  // it.
  void SetUp() override {
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    // The CLI opens the prefix itself.
    dosShutdown();
    write("TREE/CONTENT.EXE", std::string(3000, 'c'));
    write("TREE/SAME.COM", "same");
    write("TREE/GONE.COM", "gone");
    write("TREE/SUB/DEEP.EXE", "deep");
    write("TREE/README.TXT", "not by a mask");
  }

  // Runs within a test share one stderr.txt, so they have to follow one another and not overlap.
  CliRun cli(const std::vector<std::string>& args, const std::string& input = "") {
    CliStart start;
    start.input = input;
    return runCli(ZEKWIN_CLI, prefix.dir(), args, prefix.dir() + "/stderr.txt", start);
  }

  // Gives the file the fixture's fixed time, so files written at different moments of a test carry
  // the same stamp. Returns the host path.
  std::string write(const std::string& relative, const std::string& bytes) {
    const std::string host = prefix.writeFile(relative, bytes);
    std::filesystem::last_write_time(host, baseTime);
    return host;
  }
  // Changes content behind an unchanged date and time. The file must exist already, as its time is
  // read first; the unnamed stream closes at the end of its statement, so the last write comes
  // before the old time is put back.
  void rewriteKeepingTime(const std::string& relative, const std::string& content) {
    const std::string h = prefix.driveC() + "/" + relative;
    const auto when = std::filesystem::last_write_time(h);
    std::ofstream(h, std::ios::binary | std::ios::trunc) << content;
    std::filesystem::last_write_time(h, when);
  }

  DosTestPrefix prefix;
  // Thirty hours back is more than a day, so both date and time differ from those a plain rewrite
  // during the test would leave.
  std::filesystem::file_time_type baseTime = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
};

TEST_F(CliChangeTest, UpdateChangeCheck) {
  CliRun r = cli({"update", "C:\\TREE"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Standard output is kept for the change lines; the summary goes to standard error.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("4 files recorded"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(prefix.driveC() + "/WINDOWS/DEFAULT.ZEK"));

  r = cli({"check"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("No changes found"), std::string::npos) << r.err;

  std::string content(3000, 'c');
  content[10] = 'X';  // in the first block: size, date and time kept
  rewriteKeepingTime("TREE/CONTENT.EXE", content);
  write("TREE/NEW.COM", "new");
  std::filesystem::remove(prefix.driveC() + "/TREE/GONE.COM");
  write("TREE/NEWDIR/INSIDE.COM", "inside");

  // Complete Check is on by default: the content change is seen.
  r = cli({"check"});
  EXPECT_EQ(r.status, 1) << r.err;
  // The exact comparison also shows that the missing file, the new file and the new directory get
  // no line without --normal.
  EXPECT_EQ(r.out, "C:\\TREE\\CONTENT.EXE\tVirus!?\n");

  r = cli({"check", "--normal"});
  EXPECT_EQ(r.status, 1) << r.err;
  // The order of the lines is part of the check. INSIDE.COM has no line of its own: its new
  // directory stands for it.
  EXPECT_EQ(r.out,
            "<C:\\TREE\\GONE.COM>\tFile missing!\n"
            "C:\\TREE\\CONTENT.EXE\tVirus!?\n"
            "{C:\\TREE\\NEW.COM}\tNew file.\n"
            "{[C:\\TREE\\NEWDIR]}\tNew directory.\n");

  // Without check values the content change goes unseen.
  r = cli({"check", "--quick"});
  // GONE.COM is still missing and NEW.COM still new here, yet the status is 0: changes that are
  // not shown without --normal do not raise it either.
  EXPECT_EQ(r.status, 0) << r.out << r.err;

  // Recorded anew, nothing is left to report.
  ASSERT_EQ(cli({"update", "C:\\TREE"}).status, 0);
  r = cli({"check", "--normal"});
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(CliChangeTest, InfoShowsTheOldAndTheNewState) {
  ASSERT_EQ(cli({"update", "C:\\TREE"}).status, 0);
  rewriteKeepingTime("TREE/SAME.COM", "grown by six");
  // The path is given in small letters and must still find the record; the output has it in
  // capitals.
  CliRun r = cli({"info", "c:\\tree\\same.com"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("C:\\TREE\\SAME.COM\n"), std::string::npos) << r.out;
  // The space after the number closes it, so a size such as 120 would not match.
  EXPECT_NE(r.out.find("now:      size 12 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("recorded: size 4 "), std::string::npos) << r.out;
  r = cli({"info", "C:\\TREE\\README.TXT"});
  EXPECT_NE(r.out.find("recorded: no record"), std::string::npos) << r.out;
}

TEST_F(CliChangeTest, ExcludeIncludeIgnore) {
  ASSERT_EQ(cli({"update", "C:\\TREE"}).status, 0);
  // With the file gone there is a change for the exclusion to hide.
  std::filesystem::remove(prefix.driveC() + "/TREE/SAME.COM");
  ASSERT_EQ(cli({"exclude", "C:\\TREE\\SAME.COM"}).status, 0);
  CliRun r = cli({"check", "--normal", "--excluded"});
  EXPECT_EQ(r.out, "(C:\\TREE\\SAME.COM)\tExcluded\n");
  r = cli({"check", "--normal"});
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(cli({"include", "C:\\TREE\\SAME.COM"}).status, 0);
  // The file is still gone from the disk, so include works on the record alone, and the missing
  // file is reported again.
  EXPECT_EQ(cli({"check", "--normal"}).out, "<C:\\TREE\\SAME.COM>\tFile missing!\n");
  ASSERT_EQ(cli({"ignore", "C:\\TREE\\SAME.COM"}).status, 0);
  EXPECT_EQ(cli({"check", "--normal", "--excluded"}).status, 0);

  r = cli({"exclude", "C:\\TREE\\README.TXT"});
  // README.TXT exists but was not recorded. Status 2 means the command failed, as opposed to 1 for
  // changes found.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("has no record"), std::string::npos) << r.err;
}

// Paths as long as DOS allows: a directory of 66 characters is recorded,
// and info, exclude and add take a file of 79.
TEST_F(CliChangeTest, WholeDosPaths) {
  std::string host;
  std::string directory = "C:";
  // Builds one path in two notations, host and DOS. Drive and six names make 2 + 6 * 9 = 56
  // characters, \GGGGGG.GG brings 66, and \YYYYYYYY.COM brings 79.
  for (char c = 'A'; c < 'A' + 6; ++c) {
    host += std::string(8, c) + "/";
    directory += "\\" + std::string(8, c);
  }
  host += "GGGGGG.GG";
  directory += "\\GGGGGG.GG";
  const std::string file = directory + "\\YYYYYYYY.COM";
  ASSERT_EQ(directory.size(), 66u);
  ASSERT_EQ(file.size(), 79u);
  write(host + "/YYYYYYYY.COM", "y");
  CliRun r = cli({"update", directory});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 file recorded"), std::string::npos) << r.err;
  rewriteKeepingTime(host + "/YYYYYYYY.COM", "grown");
  r = cli({"check"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, file + "\tVirus!?\n");
  r = cli({"info", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("now:      size 5 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("recorded: size 1 "), std::string::npos) << r.out;
  r = cli({"exclude", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(cli({"check", "--excluded"}).out, "(" + file + ")\tExcluded\n");
  r = cli({"add", file});
  ASSERT_EQ(r.status, 0) << r.err;
  r = cli({"check", "--normal", "--excluded"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(CliChangeTest, SettingsGiveTheDefaults) {
  // Normal changes shown, Complete Check off, another control file.
  write("WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nFlags=9\r\nFile=C:\\CTL\\MINE.ZEK\r\nMasks=(*.COM) *.EXE\r\n");
  prefix.makeDir("CTL");
  ASSERT_EQ(cli({"update", "C:\\TREE"}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(prefix.driveC() + "/CTL/MINE.ZEK"));
  std::filesystem::remove(prefix.driveC() + "/TREE/GONE.COM");
  // Normal changes are shown here, so a selected new file would give a line. Its absence below
  // shows that the mask in parentheses, *.COM, is the one in use.
  write("TREE/SUB/NEWER.EXE", "not selected");
  const CliRun r = cli({"check"});
  EXPECT_EQ(r.out, "<C:\\TREE\\GONE.COM>\tFile missing!\n");
  // --control names another file.
  EXPECT_EQ(cli({"check", "--control", "C:\\CTL\\OTHER.ZEK"}).status, 2);
}

TEST_F(CliChangeTest, CheckWithoutControlFile) {
  CliRun r = cli({"check"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
  // With a start directory named, a check that finds no control file records the tree instead of
  // failing, and the plain check after it has something to compare with.
  r = cli({"check", "C:\\TREE"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(prefix.driveC() + "/WINDOWS/DEFAULT.ZEK"));
  EXPECT_EQ(cli({"check"}).status, 0);
}

// A missing path, an unknown option, a wildcard in the start directory and a directory where
// restore wants a drive all end with 2, so a script cannot take them for changes found.
TEST_F(CliChangeTest, WrongCommandLines) {
  EXPECT_EQ(cli({"update"}).status, 2);
  EXPECT_EQ(cli({"info"}).status, 2);
  EXPECT_EQ(cli({"check", "--bogus"}).status, 2);
  EXPECT_EQ(cli({"update", "C:\\TREE\\*.COM"}).status, 2);
  EXPECT_EQ(cli({"restore", "C:\\TREE"}).status, 2);
}

TEST_F(CliChangeTest, AStoppedUpdateKeepsTheOldControlFile) {
  ASSERT_EQ(cli({"update", "C:\\TREE"}).status, 0);
  const std::string control = prefix.driveC() + "/WINDOWS/DEFAULT.ZEK";
  const std::string before = readFile(control);
  // A start directory that does not exist stops the run.
  const CliRun r = cli({"update", "C:\\NOWHERE"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Path not found."), std::string::npos) << r.err;
  // Compared byte by byte, so a partly rewritten control file fails too.
  EXPECT_EQ(readFile(control), before);
  EXPECT_FALSE(std::filesystem::exists(prefix.driveC() + "/WINDOWS/ZEK.TMP"));
}

// Two drives whose sectors come from image files: the restore writes the
// recorded sectors of the drive named, and only after a yes.
TEST_F(CliChangeTest, RestoreWritesTheRightDrive) {
  // Sector 0 is a partition table whose one entry starts at sector 1 and spans 63 sectors, filling
  // the 64 of the image; sector 1 is the boot sector. The seed shifts the filler bytes, so the
  // images of D and E differ in both sectors. The same seed gives the same image, which lets later
  // calls serve as the expected content.
  auto makeImage = [](char seed) {
    std::string image(64 * 512, '\0');
    for (int i = 0; i < 446; ++i) image[i] = static_cast<char>(seed + i);
    image[0x1BE] = '\x80';
    image[0x1BE + 4] = 1;
    image[0x1BE + 8] = 1;
    image[0x1BE + 12] = 63;
    image[510] = '\x55';
    image[511] = '\xAA';
    image[512] = '\xEB';
    image[513] = '\x3C';
    image[514] = '\x90';
    image[512 + 12] = 2;  // 512 bytes per sector
    image[512 + 13] = 1;
    image[512 + 24] = 63;
    image[512 + 26] = 16;
    // The jump at the start of the sector leads to byte 2 + 0x3C = 62, so the filler begins there
    // and leaves the fields before it alone.
    for (int i = 62; i < 510; ++i) image[512 + i] = static_cast<char>(seed * 5 + i);
    image[512 + 510] = '\x55';
    image[512 + 511] = '\xAA';
    return image;
  };
  for (char letter : {'D', 'E'}) {
    // Adding 32 turns the capital into the small letter that dosdevices uses: 'D' is 68, 'd' is
    // 100.
    const std::string root = prefix.dir() + "/drive_" + std::string(1, static_cast<char>(letter + 32));
    std::filesystem::create_directories(root);
    std::ofstream(root + "/F.COM") << "f";
    std::filesystem::create_directory_symlink(
        root, prefix.dir() + "/dosdevices/" + std::string(1, static_cast<char>(letter + 32)) + ":");
    const std::string image = prefix.dir() + "/" + std::string(1, letter) + ".img";
    std::ofstream(image, std::ios::binary) << makeImage(letter);
    // The name with one colon gives the drive its files, the one with two colons its sectors.
    std::filesystem::create_symlink(
        image, prefix.dir() + "/dosdevices/" + std::string(1, static_cast<char>(letter + 32)) + "::");
  }
  ASSERT_EQ(cli({"update", "D:", "E:"}).status, 0);
  const std::string dImage = prefix.dir() + "/D.img";
  const std::string eImage = prefix.dir() + "/E.img";
  std::string damaged = makeImage('E');
  // Byte 612 lies in the filler of the boot sector, and an XOR with a nonzero value is sure to
  // change it; the partition table stays as recorded.
  damaged[512 + 100] ^= 0x55;
  std::ofstream(eImage, std::ios::binary | std::ios::trunc) << damaged;
  std::string dDamaged = makeImage('D');
  dDamaged[512 + 100] ^= 0x55;
  std::ofstream(dImage, std::ios::binary | std::ios::trunc) << dDamaged;

  CliRun r = cli({"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("<<D:\\Boot Sector>>\tVirus!?"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("<<E:\\Boot Sector>>\tVirus!?"), std::string::npos) << r.out;

  // No terminal and no --yes: nothing is written.
  r = cli({"restore", "E:"}, "y\n");
  // The "y" came through a pipe and does not count as consent.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(readFile(eImage), damaged);

  r = cli({"restore", "--yes", "E:"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(eImage), makeImage('E'));
  // D was damaged as well, so a restore that touched the wrong drive, or both, would show here.
  EXPECT_EQ(readFile(dImage), dDamaged);
  r = cli({"check"});
  // The status is left out because D's boot sector still differs from its record.
  EXPECT_EQ(r.out.find("<<E:\\Boot Sector>>"), std::string::npos) << r.out;
}

}  // namespace
