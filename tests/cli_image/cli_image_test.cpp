// zekwin-cli with a floppy image as drive A:, as a user sets it up: a link
// dosdevices/a: to the image. A search finds a boot-sector virus and an
// infected program on the same floppy; an update, a change made with
// mtools, and a check classify the change as they do on a host drive; a
// restore writes the recorded boot sector back into the image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>

#include "../virus_search/eicar_test_file.h"
#include "cli_shell_run.h"
#include "fat_directory.h"
#include "fat_test_image.h"

namespace fs = std::filesystem;

namespace {

const std::string kBootSig = "BOOTSECTOR-VIRUS";

std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

class CliImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = scratch.path("prefix");
    ASSERT_EQ(cli({"viruses"}).status, 0);  // makes the prefix
    image = scratch.path("floppy.img");
    ASSERT_TRUE(fatMakeImage(image, 12, 1440));
    fatWriteToFile(prefix + "/drive_c/ZEKWIN/BOOT.VNL", ";\r\nBoot-Test\r\nnotes\r\n" + hexOf(kBootSig) + "\r\n");
    ASSERT_EQ(::symlink(image.c_str(), (prefix + "/dosdevices/a:").c_str()), 0);
  }

  static void fatWriteToFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  CliRun cli(const std::vector<std::string>& args) { return runCli(ZEK_CLI, prefix, args, scratch.path("stderr.txt")); }

  // Puts a file into the image, with a time two days back.
  void put(const std::string& name, const std::string& content, bool overwrite = false) {
    const std::string host = scratch.write("content", content);
    fs::last_write_time(host, baseTime);
    ASSERT_EQ(fatRun(std::string("mcopy -m ") + (overwrite ? "-o " : "") + "-i " + fatQuote(image) + " " +
                     fatQuote(host) + " " + fatQuote("::/" + name)),
              0);
  }
  // The same on the host drive D:.
  void putHost(const std::string& name, const std::string& content) {
    const std::string host = scratch.path("tree/" + name);
    fs::create_directories(fs::path(host).parent_path());
    fatWriteToFile(host, content);
    fs::last_write_time(host, baseTime);
  }

  std::string bootSector() { return fatReadHostFile(image).substr(0, 512); }
  void writeBootSector(const std::string& sector) {
    std::string bytes = fatReadHostFile(image);
    bytes.replace(0, 512, sector);
    scratch.write("floppy.img", bytes);
  }

  FatScratch scratch;
  std::string prefix, image;
  fs::file_time_type baseTime = fs::file_time_type::clock::now() - std::chrono::hours(48);
};

TEST_F(CliImageTest, SearchFindsTheBootSectorVirusAndTheInfectedProgram) {
  // The signature lies in the boot code, outside the parameter block
  // (bytes 0Bh-3Dh), so the floppy still mounts.
  std::string boot = bootSector();
  boot.replace(100, kBootSig.size(), kBootSig);
  writeBootSector(boot);
  put("INFECTED.COM", "xx" + kBootSig + "yy");
  put("CLEAN.EXE", "clean");
  const CliRun r = cli({"search", "--complete", "--vnl", "C:\\ZEKWIN\\BOOT.VNL", "A:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  // A floppy's sector 0 is its partition sector and its boot sector.
  EXPECT_EQ(r.out, "<<A:\\Boot Sector>>\tBoot-Test\n<<A:\\Partition Sector>>\tBoot-Test\nA:\\INFECTED.COM\tBoot-Test\n")
      << r.err;
}

TEST_F(CliImageTest, ChangesAreClassifiedAsOnAHostDrive) {
  ASSERT_EQ(::symlink(scratch.path("tree").c_str(), (prefix + "/dosdevices/d:").c_str()), 0);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"SIZE.COM", std::string(2500, 's')}, {"CONTENT.EXE", std::string(2500, 'c')}, {"SAME.COM", "same"}};
  ASSERT_EQ(fatRun("mmd -i " + fatQuote(image) + " ::/DOS"), 0);
  for (const auto& [name, content] : files) {
    put(name, content);
    putHost(name, content);
  }
  put("DOS/FORMAT.COM", "format");
  putHost("DOS/FORMAT.COM", "format");
  CliRun r = cli({"update", "--complete", "--masks", "*.*", "A:\\", "D:\\"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = cli({"check", "--complete", "--normal"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;

  // The same changes on both drives: mcopy -o on the image.
  std::string content(2500, 'c');
  content[2499] = 'y';
  put("SIZE.COM", std::string(2600, 's'), true);
  put("CONTENT.EXE", content, true);
  put("DOS/NEW.COM", "new");
  putHost("SIZE.COM", std::string(2600, 's'));
  putHost("CONTENT.EXE", content);
  putHost("DOS/NEW.COM", "new");
  r = cli({"check", "--complete", "--normal"});
  EXPECT_EQ(r.status, 1) << r.err;
  std::multiset<std::string> onImage, onHost;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_GE(line.size(), 3u) << line;
    const std::size_t drive = line.find(":\\");
    ASSERT_NE(drive, std::string::npos) << line;
    std::string rest = line;
    rest.erase(drive - 1, 1);  // the letter
    (line[drive - 1] == 'A' ? onImage : onHost).insert(rest);
  }
  EXPECT_EQ(onImage.size(), 3u) << r.out;
  EXPECT_EQ(onImage, onHost) << r.out;
  const FatFsckReport fsck = fatFsck(image);
  EXPECT_TRUE(fsck.clean) << fsck.text;
}

TEST_F(CliImageTest, RestoreWritesTheRecordedBootSectorIntoTheImage) {
  put("PROG.COM", "program");
  const std::string original = bootSector();
  CliRun r = cli({"update", "--complete", "A:\\"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A virus rewrites the boot code and, in passing, the parameter block
  // (112 root entries instead of 224: the files move out of sight).
  std::string infected = original;
  infected.replace(100, kBootSig.size(), kBootSig);
  infected[17] = 112;
  writeBootSector(infected);
  r = cli({"check", "--complete"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("<<A:\\Boot Sector>>"), std::string::npos) << r.out;
  r = cli({"restore", "--yes", "A:"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(bootSector(), original);
  const FatFsckReport fsck = fatFsck(image);
  EXPECT_TRUE(fsck.clean) << fsck.text;
  r = cli({"check", "--complete"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(CliImageTest, LinksThatCannotBeUsedAreNamed) {
  const std::string other = scratch.write("other.img", std::string(512 * 2880, '\0'));
  ASSERT_EQ(::symlink(other.c_str(), (prefix + "/dosdevices/a::").c_str()), 0);
  std::string odd = fatReadHostFile(image);
  odd[12] = 4;  // 1024-byte sectors
  scratch.write("odd.img", odd);
  ASSERT_EQ(::symlink(scratch.path("odd.img").c_str(), (prefix + "/dosdevices/b:").c_str()), 0);
  put("PROG.COM", "program");
  const CliRun r = cli({"search", "--complete", "A:\\"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("a:: is ignored"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("512-byte sectors"), std::string::npos) << r.err;
}

// Names DOS cannot open, as a virus or a damaged disk leaves them in a
// directory entry: each file is still searched and recorded, under an alias
// that stays the same from run to run. One image per FAT type, made by
// mkfs.fat and mcopy, its entries then edited byte by byte.
class CliInvalidNameTest : public CliImageTest, public ::testing::WithParamInterface<FatLayout> {};

// The stored name bytes of each case: the file was put in as `N<i>.COM`
// (N00 to N99, padded), then these bytes replace the start of its name.
struct NameEdit {
  const char* what;
  std::string bytes;  // from byte 0 of the 11-byte name
};
const std::vector<NameEdit> kNameEdits = {
    {"question mark", "N?"},
    {"star", "N*"},
    {"dot", "N."},
    {"slash", "N/"},
    {"backslash", "N\\"},
    {"colon", "N:"},
    {"quote", "N\""},
    {"bar", "N|"},
    {"less", "N<"},
    {"greater", "N>"},
    {"plus", "N+"},
    {"comma", "N,"},
    {"semicolon", "N;"},
    {"equals", "N="},
    {"bracket", "N["},
    {"space", "N "},
    {"DEL", "N\x7F"},
    {"two dots", ".."},
    {"leading space", " N"},
    {"control byte", "N\x01"},
    {"closing bracket", "N]"},
};

TEST_P(CliInvalidNameTest, EveryInvalidNameIsSearchedAndRecordedUnderAStableAlias) {
  const FatLayout& layout = GetParam();
  ASSERT_TRUE(fatMakeImage(image, layout.bits, layout.kilobytes, layout.options));
  std::vector<std::string> stored;
  for (std::size_t i = 0; i < kNameEdits.size(); ++i) {
    const unsigned number = static_cast<unsigned>(i % 100);  // two digits: the 8.3 name fits
    char name[16];
    std::snprintf(name, sizeof name, "N%02u.COM", number);
    put(name, eicarTestFile());
    char raw[12];
    std::snprintf(raw, sizeof raw, "N%02u     COM", number);
    stored.emplace_back(raw, 11);
  }
  put("CLEAN.COM", "clean");
  // Each entry is found by its 11 name bytes and attribute 20h; the bytes
  // appear nowhere else in the image.
  std::string bytes = fatReadHostFile(image);
  for (std::size_t i = 0; i < kNameEdits.size(); ++i) {
    const std::size_t at = bytes.find(stored[i] + '\x20');
    ASSERT_NE(at, std::string::npos) << kNameEdits[i].what;
    bytes.replace(at, kNameEdits[i].bytes.size(), kNameEdits[i].bytes);
  }
  scratch.write("floppy.img", bytes);

  CliRun r = cli({"search", "--complete", "--masks", "*.COM", "A:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  std::set<std::string> found;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.find("~"), std::string::npos) << line;
    EXPECT_NE(line.find(".COM\tEICAR-Test-File"), std::string::npos) << line;
    found.insert(line);
  }
  EXPECT_EQ(found.size(), kNameEdits.size()) << r.out << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;

  r = cli({"update", "--complete", "--masks", "*.COM", "A:\\"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(std::to_string(kNameEdits.size() + 1) + " files recorded"), std::string::npos) << r.err;
  // The next run knows every file under the name it was recorded with.
  r = cli({"check", "--complete", "--normal"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  const CliRun again = cli({"search", "--complete", "--masks", "*.COM", "A:\\"});
  EXPECT_EQ(std::set<std::string>(found), [&] {
    std::set<std::string> second;
    std::istringstream l(again.out);
    for (std::string line; std::getline(l, line);) second.insert(line);
    return second;
  }());
}

// Under its alias such a file is deleted and renamed as DOS does it (the
// results window's Delete); the disk stays sound.
TEST_P(CliInvalidNameTest, AFileUnderItsAliasIsDeletedAndRenamed) {
  const FatLayout& layout = GetParam();
  ASSERT_TRUE(fatMakeImage(image, layout.bits, layout.kilobytes, layout.options));
  put("N01.COM", eicarTestFile());
  put("N02.COM", std::string(5000, 'k'));
  std::string bytes = fatReadHostFile(image);
  for (const char* name : {"N01     COM", "N02     COM"}) {
    const std::size_t at = bytes.find(std::string(name) + '\x20');
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1] = '*';
  }
  scratch.write("floppy.img", bytes);
  std::vector<std::string> aliases;
  {
    FatMounted mounted(image);
    ASSERT_TRUE(mounted.ok()) << mounted.error;
    const std::vector<FatDirEntry>* entries = nullptr;
    ASSERT_EQ(fatListDirectory(mounted.vol, 0, &entries), 0);
    for (const FatDirEntry& e : *entries)
      if (!e.label) aliases.push_back(e.name);
    ASSERT_EQ(aliases.size(), 2u);
    std::sort(aliases.begin(), aliases.end());
    std::string content;
    for (const std::string& alias : aliases) ASSERT_EQ(fatReadWhole(mounted.vol, alias, content), 0) << alias;
    FatDirEntry e;
    const bool firstIsTheVirus = fatLookup(mounted.vol, fatSplitPath(aliases[0]), e) == 0 && e.size == 68;
    EXPECT_EQ(fatDeleteFile(mounted.vol, fatSplitPath(aliases[firstIsTheVirus ? 0 : 1])), 0);
    EXPECT_EQ(fatRenameFile(mounted.vol, fatSplitPath(aliases[firstIsTheVirus ? 1 : 0]), fatSplitPath("KEPT.COM")), 0);
  }
  const FatFsckReport fsck = fatFsck(image);
  EXPECT_TRUE(fsck.clean) << fsck.text;
  const CliRun r = cli({"search", "--complete", "--masks", "*.COM", "A:\\"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string listing;
  EXPECT_EQ(fatRun("mdir -b -i " + fatQuote(image) + " ::/", &listing), 0);
  EXPECT_EQ(listing, "::/KEPT.COM\n");
}

INSTANTIATE_TEST_SUITE_P(Layouts, CliInvalidNameTest, ::testing::ValuesIn(kFatLayouts), fatLayoutName);

// A file the search cannot read (its chain leaves the disk) is not passed
// over in silence: it is named on standard error and the run exits 2.
TEST_F(CliImageTest, AFileThatCannotBeReadIsNamedAndTheRunFails) {
  put("BROKEN.COM", std::string(3000, 'b'));
  put("CLEAN.COM", "clean");
  std::string bytes = fatReadHostFile(image);
  const std::size_t at = bytes.find(std::string("BROKEN  COM") + '\x20');
  ASSERT_NE(at, std::string::npos);
  bytes[at + 26] = '\xF0';  // first cluster 0FF0h: beyond the floppy's clusters
  bytes[at + 27] = '\x0F';
  scratch.write("floppy.img", bytes);
  const CliRun r = cli({"search", "--complete", "A:\\"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("warning: 1 file could not be read and was not searched:\n  A:\\BROKEN.COM\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
