// zekwin-cli with a floppy image as drive A:, as a user sets it up: a link
// dosdevices/a: to the image. A search finds a boot-sector virus and an
// infected program on the same floppy; an update, a change made with
// mtools, and a check classify the change as they do on a host drive; a
// restore writes the recorded boot sector back into the image.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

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

struct CliRun {
  int status = -1;
  std::string out, err;
};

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

  CliRun cli(const std::vector<std::string>& args) {
    std::string command = fatQuote(ZEK_CLI) + " --prefix " + fatQuote(prefix);
    for (const auto& a : args) command += " " + fatQuote(a);
    const std::string errFile = scratch.path("stderr.txt");
    CliRun r;
    command += " 2>" + fatQuote(errFile);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return r;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) r.out.append(buffer, n);
    const int status = ::pclose(pipe.release());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = fatReadHostFile(errFile);
    return r;
  }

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

}  // namespace
