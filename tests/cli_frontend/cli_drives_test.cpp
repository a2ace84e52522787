// zekwin-cli drives: the drive map listed, and drives added and removed as
// links in the prefix, with the refusals that keep the map sound.
#include <nlohmann/json.hpp>

#include "cli_process.h"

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
  writeFile(root + "/floppy.img", std::string(1440 * 1024, '\0'));
  // The links are made directly, so the refusals don't depend on an earlier add. D: is taken by
  // its directory link, G: only by a sector link, and E: stays free, so its refusals come from the
  // arguments.
  fs::create_directory_symlink(tree, devices() + "/d:");
  fs::create_symlink(root + "/floppy.img", devices() + "/g::");  // a sector source left alone
  fs::create_directories(devices() + "/k:");                      // not a link
  // A fifo exists but is neither a directory nor a regular file, which separates this refusal from
  // the one for a missing path.
  mkfifo((root + "/fifo").c_str(), 0600);
  const struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"drives", "add", "D:", root}, "D: is already in the drive map"},
      {{"drives", "add", "d:", root}, "D: is already in the drive map"},
      {{"drives", "add", "G:", root}, "G: is already in the drive map"},
      {{"drives", "add", "C:", root}, "C: is the program's own drive"},
      {{"drives", "add", "E:", root + "/nothere"}, "does not exist"},
      {{"drives", "add", "E:", root + "/floppy.img"}, "is a file"},
      {{"drives", "add", "E:", root + "/fifo"}, "neither a directory nor a disk image"},
      {{"drives", "add", "E:", root, "--sectors", root + "/nothere.img"}, "does not exist"},
      {{"drives", "add", "E:", root, "--sectors", tree}, "is not a disk image"},
      {{"drives", "add", "E:"}, "needs a drive letter and a path"},
      {{"drives", "add", "EE", root}, "needs a drive letter and a path"},
      {{"drives", "add", "E:", root, "--bogus"}, "unknown option --bogus"},
      {{"drives", "remove", "C:"}, "C: is the program's own drive"},
      {{"drives", "remove", "Q:"}, "drive Q: is not in the drive map " + fs::canonical(prefix).string() + "/dosdevices"},
      {{"drives", "remove", "K:"}, "is not a link"},
      {{"drives", "remove"}, "needs one drive letter"},
      {{"drives", "rename"}, "unknown drives action"},
  };
  // One line per entry, name and target, so an added, removed or redirected link changes the text.
  // The directory k: gives "k:>" with nothing after it.
  const auto snapshot = [&] {
    std::string listing;
    for (const auto& entry : fs::directory_iterator(devices()))
      listing += entry.path().filename().string() + ">" + linkTarget(entry.path()) + "\n";
    return listing;
  };
  // Taken once, before the first case: each refusal is compared with the starting map, so a change
  // made by one case can't become the baseline of the next.
  const std::string before = snapshot();
  for (const Case& c : cases) {
    const CliRun run = cli(c.args);
    EXPECT_EQ(run.status, 2) << c.args.back();
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args.back() << ": " << run.err;
    EXPECT_EQ(snapshot(), before) << c.args.back();
  }
  // The snapshot shows an empty target for anything that is not a link, so that k: is still a
  // directory needs its own check.
  EXPECT_TRUE(fs::is_directory(devices() + "/k:"));
}

TEST_F(CliDrives, ListingNamesLinksThatLeadNowhere) {
  // The target is never created; a symlink can be made without it.
  fs::create_directory_symlink(root + "/gone", devices() + "/m:");
  writeFile(root + "/x.img", "x");
  fs::create_directory_symlink(tree, devices() + "/n:");
  // Here the directory is good and only the sector source is missing: N: stays listed with an
  // empty third column, whereas M: is left out. Both are named on standard error, and the status
  // stays 0.
  fs::create_symlink(root + "/missing.img", devices() + "/n::");
  const CliRun run = cli({"drives"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find("M:"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("M: leads to " + root + "/gone, which is not a directory"), std::string::npos) << run.err;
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
