// zekwin-cli drives: the drive map listed, and drives added and removed as
// links in the prefix (directories, and FAT disk and floppy images made and
// filled by dosfstools and mtools), with the refusals that keep the map
// sound.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"
#include "fat_tools.h"
#include "partition_table.h"

namespace fs = std::filesystem;

namespace {

using CliDrives = CliFixture;

// Reads the text stored in the link, without resolving it, so a dangling link still gives its
// target. With the error_code overload a missing entry, or one that is not a link, gives an empty
// string instead of an exception.
std::string linkTarget(const std::string& link) {
  std::error_code ec;
  return fs::read_symlink(link, ec).string();
}

// A hard disk image whose partition table (sector 0) names a Linux
// partition 1 without a FAT file system and a FAT12 partition 2 holding
// the test virus as EICAR.COM.
void makeHardDisk(const std::string& image) {
  constexpr std::uint32_t kFirst = 64, kFirstSize = 64, kSecond = 128, kSecondSize = 2880;
  ASSERT_EQ(fatTool("truncate -s " + std::to_string((kSecond + kSecondSize) * 512ull) + " " + shellQuoted(image)), 0);
  ASSERT_EQ(fatTool("mkfs.fat -F 12 --offset " + std::to_string(kSecond) + " " + shellQuoted(image) + " " +
                    std::to_string(kSecondSize / 2)),
            0);
  std::string bytes = readFile(image);
  writePartitionTable(bytes, {{0, 0x83, kFirst, kFirstSize}, {0, 0x01, kSecond, kSecondSize}});
  writeFile(image, bytes);
  writeFile(image + ".put", eicarTestFile());
  ASSERT_EQ(fatTool("mcopy -i " + shellQuoted(image + "@@" + std::to_string(kSecond * 512ull)) + " " +
                    shellQuoted(image + ".put") + " ::/EICAR.COM"),
            0);
  fs::remove(image + ".put");
}

TEST_F(CliDrives, ANewPrefixListsCAndH) {
  const CliRun run = cli({"drives"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_GE(lines.size(), 1u);
  // The path is compared in canonical form, and the closing tab is the empty third column of a
  // drive without a sector source.
  EXPECT_EQ(lines[0], "C:\t" + fs::canonical(prefix + "/drive_c").string() + "\t");
  // A bare drives and drives list have to print the same text.
  EXPECT_EQ(cli({"drives", "list"}).out, run.out);
}

TEST_F(CliDrives, AddListRemove) {
  writeFile(root + "/disk.img", std::string(64 * 512, '\0'));
  fs::create_directories(root + "/other");
  // Added in lower case, yet the listing below must show D:, while the link on disk keeps the
  // lower-case name.
  ASSERT_EQ(cli({"drives", "add", "d:", tree}).status, 0);
  const CliRun sectors = cli({"drives", "add", "E:", root + "/other", "--sectors", root + "/disk.img"});
  ASSERT_EQ(sectors.status, 0) << sectors.err;
  EXPECT_EQ(linkTarget(devices() + "/d:"), tree);
  // The directory link has one colon and the sector link two, so one add with --sectors makes both
  // e: and e::.
  EXPECT_EQ(linkTarget(devices() + "/e::"), root + "/disk.img");

  CliRun list = cli({"drives"});
  // Matching through the tab and the newline pins the third column as empty; the path alone would
  // also match a line with a sector source.
  EXPECT_NE(list.out.find("D:\t" + tree + "\t\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("E:\t" + root + "/other\t" + root + "/disk.img\n"), std::string::npos) << list.out;

  // The new drive works in every command.
  writeFile(tree + "/A.COM", "a");
  EXPECT_EQ(cli({"update", "D:\\"}).status, 0);

  // JSON: one object per drive, the same as the lines.
  list = cli({"--format", "json", "drives"});
  // Without this flag the loop would pass even if no object for E: were printed.
  bool sawE = false;
  for (const std::string& line : linesOf(list.out)) {
    const nlohmann::json drive = nlohmann::json::parse(line);
    if (drive["drive"] == "E:") {
      sawE = true;
      EXPECT_EQ(drive["path"], root + "/other");
      EXPECT_EQ(drive["kind"], "directory");
      EXPECT_EQ(drive["sectors"], root + "/disk.img");
    } else {
      // What is an empty column in the lines is null in JSON, not an empty string.
      EXPECT_TRUE(drive["sectors"].is_null()) << line;
    }
  }
  EXPECT_TRUE(sawE) << list.out;

  // remove takes the x:: link along, and leaves what they lead to.
  ASSERT_EQ(cli({"drives", "remove", "e:"}).status, 0);
  // symlink_status looks at the link itself. A plain exists follows it, and would report a link
  // left behind as gone if its target were missing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(devices() + "/e:")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(devices() + "/e::")));
  EXPECT_TRUE(fs::exists(root + "/disk.img"));
  EXPECT_TRUE(fs::is_directory(root + "/other"));
  EXPECT_EQ(cli({"drives"}).out.find("E:"), std::string::npos);
}

TEST_F(CliDrives, RefusalsSayWhyAndChangeNothing) {
  writeFile(root + "/floppy.img", std::string(1440 * 1024, '\0'));  // no file system
  makeFloppy(root + "/good.img", {});
  fs::create_directory_symlink(tree, devices() + "/d:");
  fs::create_symlink(root + "/floppy.img", devices() + "/g::");  // a sector source left alone
  fs::create_directories(devices() + "/k:");                     // not a link
  mkfifo((root + "/fifo").c_str(), 0600);
  fs::create_directory_symlink("/proc/self", root + "/proc-link");
  const struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"drives", "add", "D:", root}, "D: is already in the drive map"},
      {{"drives", "add", "d:", root}, "D: is already in the drive map"},
      {{"drives", "add", "G:", root}, "G: is already in the drive map"},
      {{"drives", "add", "C:", root}, "C: is the program's own drive"},
      {{"drives", "add", "E:", root + "/nothere"}, "does not exist"},
      {{"drives", "add", "E:", root + "/floppy.img"},
       "Drive e: is left out: " + root + "/floppy.img: The image holds no FAT file system."},
      {{"drives", "add", "E:", root + "/floppy.img:2"}, "The image has no partition table."},
      {{"drives", "add", "E:", root + "/floppy.img:5"}, "The image has no partition table."},
      {{"drives", "add", "E:", root + "/floppy.img:200"}, "partitions are numbered 1 to 4 (primary) and 5 to 132"},
      {{"drives", "add", "E:", root + "/nothere.img:2"}, "'" + root + "/nothere.img' does not exist"},
      {{"drives", "add", "E:", tree + ":1"}, "is a directory: a partition number goes only after a disk image"},
      {{"drives", "add", "E:", root + "/good.img", "--sectors", root + "/floppy.img"},
       "--sectors goes only with a directory"},
      {{"drives", "add", "E:", root + "/fifo"}, "neither a directory nor a disk image"},
      // Pseudo file systems are refused when the drive is added, not at its
      // first run (through a link too).
      {{"drives", "add", "P:", "/proc"}, "'/proc' lies on a pseudo file system"},
      {{"drives", "add", "P:", "/sys/kernel"}, "'/sys/kernel' lies on a pseudo file system"},
      {{"drives", "add", "P:", root + "/proc-link"}, "lies on a pseudo file system"},
      {{"drives", "add", "E:", root, "--sectors", root + "/nothere.img"}, "does not exist"},
      {{"drives", "add", "E:", root, "--sectors", tree}, "is not a disk image"},
      {{"drives", "add", "E:"}, "needs a drive letter and a path"},
      {{"drives", "add", "EE", root}, "needs a drive letter and a path"},
      {{"drives", "add", "E:", root, "--bogus"}, "unknown option --bogus"},
      {{"drives", "remove", "C:"}, "C: is the program's own drive"},
      {{"drives", "remove", "Q:"},
       "drive Q: is not in the drive map " + fs::canonical(prefix).string() + "/dosdevices"},
      {{"drives", "remove", "K:"}, "is not a link"},
      {{"drives", "remove"}, "needs one drive letter"},
      {{"drives", "rename"}, "unknown drives action"},
  };
  const auto snapshot = [&] {
    std::string listing;
    for (const auto& entry : fs::directory_iterator(devices()))
      listing += entry.path().filename().string() + ">" + linkTarget(entry.path()) + "\n";
    return listing;
  };
  const std::string before = snapshot();
  for (const Case& c : cases) {
    const CliRun run = cli(c.args);
    EXPECT_EQ(run.status, 2) << c.args.back();
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args.back() << ": " << run.err;
    EXPECT_EQ(snapshot(), before) << c.args.back();
  }
  EXPECT_TRUE(fs::is_directory(devices() + "/k:"));
}

// A floppy image as A:, as the manual page shows it: the drive holds the
// files mcopy put in, a search of it finds the test virus, the listing names
// the image as files and sectors alike, and remove takes an x:: link made by
// hand beside it along.
TEST_F(CliDrives, AFloppyImageAsA) {
  const std::string image = root + "/floppy.img";
  makeFloppy(image, {{"EICAR.COM", eicarTestFile()}, {"README.TXT", "hello"}});
  const CliRun add = cli({"drives", "add", "A:", image});
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(add.err, "");
  EXPECT_EQ(linkTarget(devices() + "/a:"), image);

  const CliRun search = cli({"search", "A:\\"});
  EXPECT_EQ(search.status, 1) << search.err;
  EXPECT_EQ(search.out, "A:\\EICAR.COM\tEICAR-Test-File\n");

  CliRun list = cli({"drives"});
  EXPECT_NE(list.out.find("A:\t" + image + "\t" + image + "\n"), std::string::npos) << list.out;
  list = cli({"--format", "json", "drives"});
  const nlohmann::json a = nlohmann::json::parse(linesOf(list.out).at(0));
  EXPECT_EQ(a["drive"], "A:");
  EXPECT_EQ(a["kind"], "image");
  EXPECT_EQ(a["path"], image);
  EXPECT_TRUE(a["partition"].is_null());
  EXPECT_EQ(a["sectors"], image);

  // The letter is taken now, by an image as by a directory.
  EXPECT_EQ(cli({"drives", "add", "A:", tree}).status, 2);

  // An x:: link beside the image is ignored, and the DOS layer says so.
  writeFile(root + "/other.img", std::string(512, '\0'));
  fs::create_symlink(root + "/other.img", devices() + "/a::");
  list = cli({"drives"});
  EXPECT_NE(list.err.find("The link a:: is ignored"), std::string::npos) << list.err;
  EXPECT_NE(list.out.find("A:\t" + image + "\t" + image + "\n"), std::string::npos) << list.out;

  ASSERT_EQ(cli({"drives", "remove", "a:"}).status, 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(devices() + "/a:")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(devices() + "/a::")));
  EXPECT_TRUE(fs::exists(image));
  EXPECT_TRUE(fs::exists(root + "/other.img"));
  EXPECT_EQ(cli({"search", "A:\\"}).status, 2);
}

// A floppy whose root directory ends inside a sector (220 entries): mtools
// puts the data area where its count says, so the layer, which would round
// the root up, would read EICAR.COM a sector off as harmless bytes. The
// image is left out with a message instead, and the search fails.
TEST_F(CliDrives, AnImageWhoseDataAreaOtherToolsPlaceElsewhereIsLeftOut) {
  const std::string image = root + "/floppy.img";
  makeFloppy(image, {});
  std::string bytes = readFile(image);
  bytes[17] = static_cast<char>(220);  // root entries, low byte (224 before)
  writeFile(image, bytes);
  writeFile(image + ".put", eicarTestFile());
  ASSERT_EQ(fatTool("mcopy -i " + shellQuoted(image) + " " + shellQuoted(image + ".put") + " ::/EICAR.COM"), 0);
  fs::create_symlink(image, devices() + "/a:");
  const CliRun search = cli({"search", "A:\\"});
  EXPECT_EQ(search.status, 2) << search.out;
  EXPECT_EQ(search.out, "");
  EXPECT_NE(search.err.find("220 root directory entries do not fill whole sectors"), std::string::npos) << search.err;
}

// IMAGE:N names partition N of a hard disk image; the link keeps the suffix
// and the listing shows it.
TEST_F(CliDrives, APartitionOfAHardDiskImage) {
  const std::string image = root + "/hd.img";
  makeHardDisk(image);
  const CliRun add = cli({"drives", "add", "D:", image + ":2"});
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(linkTarget(devices() + "/d:"), image + ":2");
  const CliRun search = cli({"search", "D:\\"});
  EXPECT_EQ(search.status, 1) << search.err;
  EXPECT_EQ(search.out, "D:\\EICAR.COM\tEICAR-Test-File\n");

  EXPECT_NE(cli({"drives"}).out.find("D:\t" + image + ":2\t" + image + "\n"), std::string::npos);
  for (const std::string& line : linesOf(cli({"--format", "json", "drives"}).out)) {
    const nlohmann::json drive = nlohmann::json::parse(line);
    if (drive["drive"] != "D:") continue;
    EXPECT_EQ(drive["path"], image);
    EXPECT_EQ(drive["partition"], 2);
  }
  // Partition 1 holds no FAT file system: the DOS layer's words, nothing made.
  const CliRun first = cli({"drives", "add", "E:", image + ":1"});
  EXPECT_EQ(first.status, 2);
  EXPECT_NE(first.err.find("The partition holds no FAT file system."), std::string::npos) << first.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(devices() + "/e:")));
}

TEST_F(CliDrives, ListingNamesLinksThatLeadNowhere) {
  fs::create_directory_symlink(root + "/gone", devices() + "/m:");
  writeFile(root + "/x.img", "x");
  fs::create_directory_symlink(tree, devices() + "/n:");
  fs::create_symlink(root + "/missing.img", devices() + "/n::");
  const CliRun run = cli({"drives"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find("M:"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("M: leads to " + root + "/gone, which is neither a directory nor a disk image"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("N:\t" + tree + "\t\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("N:'s sector source " + root + "/missing.img does not exist"), std::string::npos) << run.err;
}

// A host directory whose name is not UTF-8: TSV gives its bytes as they
// are, JSON puts U+FFFD in place of the bad byte.
TEST_F(CliDrives, AHostPathThatIsNotUtf8) {
  // In UTF-8 the byte E9 opens a three-byte sequence, and here the name ends right after it, so it
  // can't be decoded.
  const std::string odd = root + "/caf\xe9";
  fs::create_directories(odd);
  ASSERT_EQ(cli({"drives", "add", "E:", odd}).status, 0);
  EXPECT_NE(cli({"drives"}).out.find("E:\t" + odd + "\t\n"), std::string::npos);
  bool seen = false;
  // The option follows the command here and precedes it in AddListRemove; both places are
  // accepted.
  for (const std::string& line : linesOf(cli({"drives", "--format", "json"}).out)) {
    const nlohmann::json drive = nlohmann::json::parse(line);
    if (drive["drive"] != "E:") continue;
    seen = true;
    // The single byte E9 comes back as three, EF BF BD, so the JSON path can't be used to open the
    // directory.
    EXPECT_EQ(drive["path"], root + "/caf\xEF\xBF\xBD");
  }
  EXPECT_TRUE(seen);
}

}  // namespace
