// zekwin-cli over the disks of emulators and virtual machines, with the
// real tools as the oracle: a FAT floppy made by mkfs.fat and mcopy,
// converted by qemu-img to each format; a hard disk with a logical
// partition made by sfdisk. In each the EICAR file is found and named with
// its host path; a boot-sector change (made in the raw form, converted
// again) is reported by a check against the image's own control file; a
// restore and an update into a read-only format are refused and change
// nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>

#include "cli_shell_run.h"
#include "fat_test_image.h"

namespace fs = std::filesystem;

namespace {

struct DiskFormat {
  const char* name;     // of the test
  const char* file;     // the image's name
  const char* convert;  // qemu-img's -O and options; empty: the raw image itself
  bool readOnly;
};

void PrintTo(const DiskFormat& format, std::ostream* os) { *os << format.name; }

constexpr DiskFormat kFormats[] = {
    {"raw", "disk.img", "", false},
    {"vhd_dynamic", "disk.vhd", "vpc", true},
    {"vhd_fixed", "disk.vhd", "vpc -o subformat=fixed", true},
    {"vhdx", "disk.vhdx", "vhdx", true},
    {"vmdk", "disk.vmdk", "vmdk", true},
    {"qcow2", "disk.qcow2", "qcow2", true},
};

class CliDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = scratch.path("prefix");
    ASSERT_EQ(cli({"viruses"}).status, 0);  // makes the prefix
    work = scratch.path("games");
    fs::create_directories(work);
  }

  CliRun cli(const std::vector<std::string>& args, const std::string& cwd = "") {
    CliStart start;
    start.workingDirectory = cwd;
    return runCli(ZEK_CLI, prefix, args, scratch.path("stderr.txt"), start);
  }

  // A 1.44 MB FAT12 floppy with EICAR.COM and a text file.
  std::string makeFloppy(const std::string& name) {
    const std::string raw = scratch.path(name);
    EXPECT_TRUE(fatMakeImage(raw, 12, 1440));
    EXPECT_EQ(fatRun("mcopy -i " + fatQuote(raw) + " " + fatQuote(kEicar) + " ::EICAR.COM"), 0);
    const std::string text = scratch.write("readme.txt", "nothing to see here\r\n");
    EXPECT_EQ(fatRun("mcopy -i " + fatQuote(raw) + " " + fatQuote(text) + " ::README.TXT"), 0);
    return raw;
  }

  // The raw image in the format, at work/FILE.
  std::string convert(const std::string& raw, const DiskFormat& format) {
    const std::string out = work + "/" + format.file;
    if (std::string(format.convert).empty()) {
      fs::copy_file(raw, out, fs::copy_options::overwrite_existing);
    } else {
      fs::remove(out);
      EXPECT_EQ(fatRun("qemu-img convert -f raw -O " + std::string(format.convert) + " " + fatQuote(raw) + " " +
                       fatQuote(out)),
                0);
    }
    return out;
  }

  // The folder of the control folder that holds the image's control files:
  // its folder's first characters, '~' and a hash, as an 8.3 name.
  std::string controlFolderOf(const std::string& image) {
    std::string start;
    for (char c : fs::path(image).parent_path().filename().string())
      if (start.size() < 3 && std::isalnum(static_cast<unsigned char>(c))) start += static_cast<char>(std::toupper(c));
    const std::string controls = scratch.path("controls");
    for (const auto& entry : fs::directory_iterator(controls)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(start + "~", 0) == 0 && name.size() == start.size() + 9) return name;
    }
    return "(no folder for " + image + ")";
  }

  static constexpr const char* kEicar = "/work/shared/testdata/EICAR.COM";
  FatScratch scratch;
  std::string prefix, work;
};

class CliDiskFormatTest : public CliDiskTest, public ::testing::WithParamInterface<DiskFormat> {};

TEST_P(CliDiskFormatTest, SearchFindsEicarAndNamesItInTheImage) {
  const DiskFormat& format = GetParam();
  convert(makeFloppy("floppy.img"), format);
  const std::string given = std::string("games/") + format.file;
  CliRun r = cli({"--format", "json", "search", given}, scratch.path(""));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("\"text\":\"EICAR-Test-File\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"host_path\":\"" + given + "::\\\\EICAR.COM\""), std::string::npos) << r.out;
  // TSV with --host-paths, and nothing left in the drive map.
  r = cli({"search", "--host-paths", given}, scratch.path(""));
  EXPECT_NE(r.out.find("\tEICAR-Test-File\t" + given + "::\\EICAR.COM\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(cli({"drives"}).out.find(format.file), std::string::npos);
}

TEST_P(CliDiskFormatTest, ABootSectorChangeIsReportedAgainstTheImagesOwnControlFile) {
  const DiskFormat& format = GetParam();
  const std::string raw = makeFloppy("floppy.img");
  const std::string image = convert(raw, format);
  const std::string controls = scratch.path("controls");
  CliRun r = cli({"update", "--control-dir", controls, image});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string stem = fs::path(format.file).stem().string();
  ASSERT_TRUE(fs::exists(controls + "/" + controlFolderOf(image) + "/DISK.ZEK")) << r.err;
  r = cli({"check", "--control-dir", controls, image});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The boot code changes in the raw form; the image is made again.
  std::string bytes = fatReadHostFile(raw);
  bytes.replace(100, 6, "CHANGE");
  scratch.write("floppy.img", bytes);
  convert(raw, format);
  r = cli({"--format", "json", "check", "--control-dir", controls, image});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("Boot Sector>>\",\"text\":\"Virus!?\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"host_path\":\"" + image + "\""), std::string::npos) << r.out;
}

TEST_P(CliDiskFormatTest, WritesIntoAReadOnlyFormatAreRefusedAndChangeNothing) {
  const DiskFormat& format = GetParam();
  if (!format.readOnly) GTEST_SKIP() << "a raw image is written as before";
  const std::string image = convert(makeFloppy("floppy.img"), format);
  CliRun r = cli({"drives", "add", "x:", image});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
  const std::string before = fatReadHostFile(image);
  // An update whose control file lies on the drive: named before it runs,
  // with where to keep it instead.
  r = cli({"update", "--control", "X:\\DEFAULT.ZEK", "X:\\"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("lies on drive X:, which is read-only"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--control-dir DIR"), std::string::npos) << r.err;
  // A restore of the system areas, from a control file on the host.
  r = cli({"update", "--control", "C:\\X.ZEK", "X:\\"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = cli({"restore", "--yes", "--control", "C:\\X.ZEK", "X:"});
  EXPECT_NE(r.status, 0) << r.out << r.err;
  EXPECT_EQ(fatReadHostFile(image), before);
}

INSTANTIATE_TEST_SUITE_P(Formats, CliDiskFormatTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<DiskFormat>& info) { return info.param.name; });

// A hard disk: FAT16 primary 1, extended 2 with logical 5 (EICAR) and an
// unformatted logical 6, as sfdisk writes the chain.
std::string makeHardDisk(FatScratch& scratch, const std::string& eicar) {
  const std::string disk = scratch.path("hd.img");
  const std::string p1 = scratch.path("p1.img");
  const std::string p5 = scratch.path("p5.img");
  EXPECT_EQ(fatRun("truncate -s 20M " + fatQuote(disk)), 0);
  EXPECT_EQ(fatRun("printf 'label: dos\\nstart=2048,size=4096,type=6\\nstart=8192,size=30000,type=5\\n"
                   "start=10240,size=8192,type=6\\nstart=20480,size=8192,type=e\\n' | sfdisk -q " +
                   fatQuote(disk)),
            0);
  EXPECT_EQ(fatRun("mkfs.fat -C -n PRIM " + fatQuote(p1) + " 2048 >/dev/null"), 0);
  EXPECT_EQ(fatRun("mkfs.fat -C -n LOGI " + fatQuote(p5) + " 4096 >/dev/null"), 0);
  EXPECT_EQ(fatRun("mcopy -i " + fatQuote(p5) + " " + fatQuote(eicar) + " ::EICAR.COM"), 0);
  EXPECT_EQ(fatRun("dd if=" + fatQuote(p1) + " of=" + fatQuote(disk) + " bs=512 seek=2048 conv=notrunc status=none"),
            0);
  EXPECT_EQ(fatRun("dd if=" + fatQuote(p5) + " of=" + fatQuote(disk) + " bs=512 seek=10240 conv=notrunc status=none"),
            0);
  return disk;
}

TEST_F(CliDiskTest, ALogicalPartitionIsADriveAndIsSearched) {
  const std::string disk = makeHardDisk(scratch, kEicar);
  // drives add without a number lists the partitions and says which it took.
  CliRun r = cli({"drives", "add", "d:", disk});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("partition 5 (logical): FAT16, sectors 10240 to 18431"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("D: is partition 1"), std::string::npos) << r.err;
  r = cli({"drives", "add", "e:", disk + ":5"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = cli({"search", "E:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "E:\\EICAR.COM\tEICAR-Test-File\n");
  // Written as a primary is: a file added shows to mtools in partition 5.
  r = cli({"update", "--control", "E:\\DEFAULT.ZEK", "E:\\"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string listing;
  EXPECT_EQ(fatRun("mdir -i " + fatQuote(disk) + "@@" + std::to_string(10240 * 512) + " ::", &listing), 0);
  EXPECT_NE(listing.find("DEFAULT  ZEK"), std::string::npos) << listing;
  // A search of the whole disk goes through every FAT partition and names
  // the one that has no file system.
  r = cli({"--format", "json", "search", "hd.img"}, scratch.path(""));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("\"host_path\":\"hd.img:5::\\\\EICAR.COM\""), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("hd.img:6: The partition holds no FAT file system. It is passed over."), std::string::npos)
      << r.err;
}

TEST_F(CliDiskTest, ACollectionIsSearchedAndADamagedImageIsPassedOver) {
  const std::string raw = makeFloppy("floppy.img");
  fs::create_directories(work + "/sub");
  fs::copy_file(raw, work + "/a.img");
  ASSERT_EQ(fatRun("qemu-img convert -f raw -O qcow2 " + fatQuote(raw) + " " + fatQuote(work + "/sub/b.qcow2")), 0);
  // A QCOW2 header cut short, and a sector with 55 AA but no file system.
  std::string qcow = fatReadHostFile(work + "/sub/b.qcow2");
  scratch.write("games/bad.qcow2", qcow.substr(0, 100));
  scratch.write("games/blank.img", std::string(510, '\0') + "\x55\xAA" + std::string(4096, '\0'));
  scratch.write("games/notes.txt", "not an image\n");
  // Its last data cluster cut off: the library would copy past its buffer.
  scratch.write("games/cut.qcow2", qcow.substr(0, qcow.size() - 256));
  const CliRun r = cli({"--format", "json", "search", "--recursive", "games"}, scratch.path(""));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("\"host_path\":\"games/a.img::\\\\EICAR.COM\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"host_path\":\"games/sub/b.qcow2::\\\\EICAR.COM\""), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("games/bad.qcow2: The image is a damaged or unsupported QCOW2 disk"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("games/blank.img: The image holds no FAT file system. Nor is it an archive or CD image that can "
                       "be read. It is passed over."),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("games/cut.qcow2: The image is a damaged or unsupported QCOW2 disk (a data cluster lies "
                       "outside the file)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("2 disk images searched, 3 passed over"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("notes.txt"), std::string::npos);
}

// A hard disk without a partition number: each FAT partition is checked
// against a control file of its own, the one IMAGE:N has.
TEST_F(CliDiskTest, EachPartitionOfAHardDiskHasItsOwnControlFile) {
  const std::string disk = makeHardDisk(scratch, kEicar);
  ASSERT_EQ(fatRun("mdel -i " + fatQuote(disk) + "@@" + std::to_string(10240 * 512) + " ::EICAR.COM"), 0);
  const std::string controls = scratch.path("controls");
  CliRun r = cli({"update", "--control-dir", controls, disk});
  ASSERT_EQ(r.status, 2) << r.err;  // partition 6 holds no file system
  EXPECT_TRUE(fs::exists(controls + "/" + controlFolderOf(disk) + "/HD_1.ZEK")) << r.err;
  EXPECT_TRUE(fs::exists(controls + "/" + controlFolderOf(disk) + "/HD_5.ZEK")) << r.err;
  EXPECT_NE(r.err.find("1 disk image recorded"), std::string::npos) << r.err;
  // The boot sector of partition 5 changes: its check says so, and names it.
  std::string bytes = fatReadHostFile(disk);
  bytes.replace(10240 * 512 + 100, 6, "CHANGE");
  scratch.write("hd.img", bytes);
  r = cli({"--format", "json", "check", "--control-dir", controls, disk});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_NE(r.out.find("Boot Sector>>\",\"text\":\"Virus!?\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"host_path\":\"" + disk + ":5\""), std::string::npos) << r.out;
  // Partition 1 alone is unchanged against the same baseline.
  r = cli({"check", "--control-dir", controls, disk + ":1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// Images of the same name in different folders: each has its own control
// file, found again however a later command line names the image.
TEST_F(CliDiskTest, ImagesOfTheSameNameInDifferentFoldersKeepApart) {
  const std::string raw = makeFloppy("floppy.img");
  fs::create_directories(work + "/a");
  fs::create_directories(work + "/b");
  fs::copy_file(raw, work + "/a/disk.img");
  fs::copy_file(raw, work + "/b/disk.img");
  const std::string controls = scratch.path("controls");
  CliRun r = cli({"update", "--control-dir", controls, "games/a/disk.img", "games/b/disk.img"}, scratch.path(""));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("2 disk images recorded"), std::string::npos) << r.err;
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(controls)) folders.push_back(entry.path().filename().string());
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_NE(folders[0], folders[1]);
  for (const std::string& folder : folders) EXPECT_TRUE(fs::exists(controls + "/" + folder + "/DISK.ZEK")) << folder;
  // b's boot sector changes: only b is reported.
  std::string bytes = fatReadHostFile(work + "/b/disk.img");
  bytes.replace(100, 6, "CHANGE");
  scratch.write("games/b/disk.img", bytes);
  r = cli({"--format", "json", "check", "--control-dir", controls, "games/a/disk.img", "games/b/disk.img"},
          scratch.path(""));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("\"host_path\":\"games/b/disk.img\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("games/a/"), std::string::npos) << r.out;
  // Named from elsewhere, absolutely, or through a link to its folder: a's
  // own baseline, not a new one.
  fs::create_directory_symlink(work + "/a", scratch.path("link"));
  for (const auto& [name, cwd] : std::vector<std::pair<std::string, std::string>>{
           {work + "/a/disk.img", "/"}, {"disk.img", work + "/a"}, {scratch.path("link") + "/disk.img", ""}}) {
    r = cli({"check", "--control-dir", controls, name}, cwd);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.err.find("for the first time"), std::string::npos) << name << ": " << r.err;
  }
  ASSERT_EQ(std::distance(fs::directory_iterator(controls), fs::directory_iterator()), 2);
}

// A link planted under the name of an image's folder in the control folder
// is never written through: the image is passed over, and the run fails.
TEST_F(CliDiskTest, ALinkPlantedAsTheImagesControlFolderIsNotFollowed) {
  fs::copy_file(makeFloppy("floppy.img"), work + "/disk.img");
  const std::string controls = scratch.path("controls");
  ASSERT_EQ(cli({"update", "--control-dir", controls, work + "/disk.img"}).status, 0);
  const std::string folder = controlFolderOf(work + "/disk.img");
  fs::remove_all(controls + "/" + folder);
  const std::string elsewhere = scratch.path("elsewhere");
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, controls + "/" + folder);
  const CliRun r = cli({"update", "--control-dir", controls, work + "/disk.img"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(folder + ": not a directory; " + work + "/disk.img is passed over."), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A damaged image might hold what the run looks for: it is left out as an
// unreadable file is, in the warning, the summary and the metrics, and
// the run ends 2 unless something was found.
struct DamagedImageCase {
  const char* name;
  std::vector<std::string> command;  // before the images
  bool withEicar;                    // a sound image with EICAR besides the damaged ones
  int status;
};
void PrintTo(const DamagedImageCase& c, std::ostream* os) { *os << c.name; }

class CliDamagedImageTest : public CliDiskTest, public ::testing::WithParamInterface<DamagedImageCase> {};

TEST_P(CliDamagedImageTest, IsCountedAsLeftOut) {
  const DamagedImageCase& c = GetParam();
  const std::string raw = makeFloppy("floppy.img");
  if (!c.withEicar) {
    ASSERT_EQ(fatRun("mdel -i " + fatQuote(raw) + " ::EICAR.COM"), 0);
  }
  fs::copy_file(raw, work + "/a.img");
  ASSERT_EQ(fatRun("qemu-img convert -f raw -O qcow2 " + fatQuote(raw) + " " + fatQuote(work + "/b.qcow2")), 0);
  scratch.write("games/bad.qcow2", fatReadHostFile(work + "/b.qcow2").substr(0, 100));
  scratch.write("games/blank.img", std::string(510, '\0') + "\x55\xAA" + std::string(4096, '\0'));
  std::vector<std::string> args = c.command;
  args.insert(args.end(), {"--metrics", scratch.path("run.prom"), "games/a.img", "games/bad.qcow2", "games/blank.img"});
  const CliRun r = cli(args, scratch.path(""));
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find("warning: 2 disk images could not be read as disk images and were passed over:\n"
                       "  games/bad.qcow2\n  games/blank.img\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\n  left out, damaged image  2\n"), std::string::npos) << r.err;
  EXPECT_NE(fatReadHostFile(scratch.path("run.prom")).find("reason=\"damaged_image\"} 2\n"), std::string::npos);
}

const DamagedImageCase kDamagedImageCases[] = {
    {"search_clean", {"search"}, false, 2},
    {"search_found", {"search"}, true, 1},
    {"update", {"update", "--control-dir", "ctl"}, false, 2},
    {"check", {"check", "--control-dir", "ctl"}, false, 2},
};
INSTANTIATE_TEST_SUITE_P(Commands, CliDamagedImageTest, ::testing::ValuesIn(kDamagedImageCases),
                         [](const ::testing::TestParamInfo<DamagedImageCase>& info) { return info.param.name; });

// The summary and the metrics count images as well as files: four images
// of two searched files each (and one damaged), in each command.
struct ImageCountCase {
  const char* name;
  std::vector<std::string> command;
  const char* done;  // the summary's word for what was done
};
void PrintTo(const ImageCountCase& c, std::ostream* os) { *os << c.name; }

class CliImageCountTest : public CliDiskTest, public ::testing::WithParamInterface<ImageCountCase> {};

TEST_P(CliImageCountTest, TheSummaryAndTheMetricsCountImages) {
  const ImageCountCase& c = GetParam();
  const std::string raw = makeFloppy("floppy.img");
  const std::string program = scratch.write("prog.exe", "MZ not much of a program\r\n");
  ASSERT_EQ(fatRun("mcopy -i " + fatQuote(raw) + " " + fatQuote(program) + " ::PROG.EXE"), 0);
  std::vector<std::string> args = c.command;
  args.insert(args.end(), {"--metrics", scratch.path("run.prom")});
  for (int i = 0; i < 4; ++i) {
    const std::string image = work + "/d" + std::to_string(i) + ".img";
    fs::copy_file(raw, image);
    args.push_back(image);
  }
  scratch.write("games/blank.img", std::string(510, '\0') + "\x55\xAA" + std::string(4096, '\0'));
  args.push_back(work + "/blank.img");
  const CliRun r = cli(args, scratch.path(""));
  // README.TXT is outside the default masks: EICAR.COM and PROG.EXE count.
  EXPECT_TRUE(std::regex_search(r.err, std::regex(std::string("\n  disk images ") + c.done + " +4\n"))) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("\n  disk images passed over +1\n"))) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("\n  files [a-z]+ +8\n"))) << r.err;
  const std::string metrics = fatReadHostFile(scratch.path("run.prom"));
  EXPECT_NE(metrics.find("zekwin_run_images{command=\"" + c.command[0] + "\",outcome=\"done\"} 4\n"), std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("zekwin_run_images{command=\"" + c.command[0] + "\",outcome=\"passed_over\"} 1\n"),
            std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("zekwin_run_files{command=\"" + c.command[0] + "\"} 8\n"), std::string::npos) << metrics;
}

const ImageCountCase kImageCountCases[] = {
    {"search", {"search"}, "searched"},
    {"update", {"update", "--control-dir", "ctl"}, "recorded"},
    {"check", {"check", "--control-dir", "ctl"}, "compared"},
};
INSTANTIATE_TEST_SUITE_P(Commands, CliImageCountTest, ::testing::ValuesIn(kImageCountCases),
                         [](const ::testing::TestParamInfo<ImageCountCase>& info) { return info.param.name; });

}  // namespace
