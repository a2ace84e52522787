// Change detection on a drive that is a floppy image: the control file and
// ZEK.TMP in the image's root (as Basic-mode runs put them), changes made by
// mtools between an update and a check seen within one process, and the
// image clean for fsck.fat after the engine's writes.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine_fixture.h"

namespace {

int mtools(const std::string& command, std::string* output = nullptr) {
  const std::string full = "MTOOLS_SKIP_CHECK=1 LC_ALL=C " + command + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(full.c_str(), "r"), ::pclose);
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  const int status = ::pclose(pipe.release());
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ImageDriveTest : public ChangeEngineTest {
 protected:
  void SetUp() override {
    ChangeEngineTest::SetUp();
    if (HasFatalFailure()) return;
    image = prefix.dir() + "/floppy.img";
    ASSERT_EQ(mtools("mkfs.fat -C '" + image + "' 1440"), 0);
    ASSERT_EQ(mtools("mmd -i '" + image + "' ::/DOS"), 0);
    put("A.COM", bytes(2500));
    put("SIZE.COM", bytes(2500));
    put("CONTENT.EXE", bytes(2500));
    put("ATTR.COM", "attr");
    put("DOS/FORMAT.COM", bytes(3000));
    put("GONE.EXE", "gone");
    ASSERT_EQ(::symlink(image.c_str(), (prefix.dir() + "/dosdevices/a:").c_str()), 0);
    dosRescanDrives();
    ASSERT_TRUE(dosDriveExists(0));
  }
  // Puts a file into the image with a fixed time two days back.
  void put(const std::string& name, const std::string& content, const char* option = "") {
    const std::string host = prefix.dir() + "/content.tmp";
    std::ofstream(host, std::ios::binary | std::ios::trunc) << content;
    std::filesystem::last_write_time(host, baseTime);
    ASSERT_EQ(mtools(std::string("mcopy -m ") + option + " -i '" + image + "' '" + host + "' '::/" + name + "'"), 0);
  }
  std::string image;
};

TEST_F(ImageDriveTest, UpdateAnMcopyAndACheckSeeTheChangeWithinOneProcess) {
  constexpr const char* kRootControl = "A:\\DEFAULT.ZEK";
  ASSERT_EQ(run(kChangeUpdateWithValues, "A:\\", kRootControl), 0);
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
  ASSERT_EQ(run(kChangeCheckWithValues, "", kRootControl), 0);
  EXPECT_TRUE(visibleReports().empty()) << ::testing::PrintToString(reports);

  // Another program changes the image between two runs of this process.
  put("SIZE.COM", bytes(2600), "-o");
  std::string content = bytes(2500);
  content[2499] = 'y';
  put("CONTENT.EXE", content, "-o");
  put("NEW.COM", "new");
  ASSERT_EQ(mtools("mattrib -i '" + image + "' +r ::/ATTR.COM"), 0);
  ASSERT_EQ(mtools("mdel -i '" + image + "' ::/GONE.EXE"), 0);

  ASSERT_EQ(run(kChangeCheckWithValues, "", kRootControl), 0);
  auto seen = visibleReports();
  std::sort(seen.begin(), seen.end(), [](const Report& a, const Report& b) { return a.text < b.text; });
  // The same codes as for the same changes on a host drive.
  EXPECT_EQ(seen, (std::vector<Report>{
                      {2056, "A:\\ATTR.COM"},
                      {2064, "A:\\CONTENT.EXE"},
                      {2000, "A:\\GONE.EXE"},
                      {2003, "A:\\NEW.COM"},
                      {2065, "A:\\SIZE.COM"},
                  }));

  // The control file replaced ZEK.TMP in the image's root, and the image
  // is sound.
  std::string listing;
  mtools("mdir -i '" + image + "' ::/", &listing);
  EXPECT_NE(listing.find("DEFAULT  ZEK"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("ZEK      TMP"), std::string::npos) << listing;
  std::string fsck;
  EXPECT_EQ(mtools("fsck.fat -n '" + image + "'", &fsck), 0) << fsck;
  EXPECT_EQ(std::count(fsck.begin(), fsck.end(), '\n'), 2) << fsck;
}

TEST_F(ImageDriveTest, AddKeepsTheRecordedDriveAndTheImageSound) {
  constexpr const char* kRootControl = "A:\\DEFAULT.ZEK";
  ASSERT_EQ(run(kChangeUpdate, "A:\\DOS", kRootControl), 0);
  ASSERT_EQ(run(kChangeAdd, "A:\\", kRootControl), 0);
  ASSERT_EQ(run(kChangeCheck, "", kRootControl), 0);
  EXPECT_TRUE(visibleReports().empty()) << ::testing::PrintToString(reports);
  std::string fsck;
  EXPECT_EQ(mtools("fsck.fat -n '" + image + "'", &fsck), 0) << fsck;
  EXPECT_EQ(std::count(fsck.begin(), fsck.end(), '\n'), 2) << fsck;
}

TEST_F(ImageDriveTest, AReadOnlyControlFileIsNotReplacedAndKeepsItsAttribute) {
  constexpr const char* kRootControl = "A:\\DEFAULT.ZEK";
  ASSERT_EQ(run(kChangeUpdate, "A:\\DOS", kRootControl), 0);
  ASSERT_EQ(mtools("mattrib -i '" + image + "' +r ::/DEFAULT.ZEK"), 0);
  std::string before;
  ASSERT_EQ(mtools("mcopy -n -i '" + image + "' ::/DEFAULT.ZEK -", &before), 0);
  EXPECT_EQ(run(kChangeAdd, "A:\\", kRootControl), kEngineStopped);
  EXPECT_EQ(messages, std::vector<std::uint16_t>{3005});  // access denied, as DOS answers
  std::string attributes, after;
  ASSERT_EQ(mtools("mattrib -i '" + image + "' ::/DEFAULT.ZEK", &attributes), 0);
  EXPECT_NE(attributes.substr(0, attributes.find("::")).find('R'), std::string::npos) << attributes;
  ASSERT_EQ(mtools("mcopy -n -i '" + image + "' ::/DEFAULT.ZEK -", &after), 0);
  EXPECT_TRUE(after == before);
}

// The control file's entry made to begin at the first cluster of a user
// file (cross-linked, as a damaged disk leaves them): the update would free
// the user file's clusters with the old control file's; it is refused as a
// write to a write-protected disk, and the user file keeps its bytes while
// other files fill the free space.
TEST_F(ImageDriveTest, AnUpdateOverACrossLinkedControlFileIsRefused) {
  constexpr const char* kRootControl = "A:\\DEFAULT.ZEK";
  const std::string user = bytes(9000, 'u');
  put("USER.TXT", user);
  ASSERT_EQ(run(kChangeUpdate, "A:\\", kRootControl), 0);
  std::string shown;
  ASSERT_EQ(mtools("mshowfat -i '" + image + "' ::/USER.TXT", &shown), 0);
  const unsigned first = static_cast<unsigned>(std::stoul(shown.substr(shown.find('<') + 1)));
  auto disk = readHost(image);
  constexpr std::size_t kRoot = 19 * 512, kRootBytes = 224 * 32;  // a 1.44 MB floppy
  const std::string name = "DEFAULT ZEK";
  const auto at = std::search(disk.begin() + kRoot, disk.begin() + kRoot + kRootBytes, name.begin(), name.end());
  ASSERT_NE(at, disk.begin() + kRoot + kRootBytes);
  at[26] = static_cast<std::uint8_t>(first);
  at[27] = static_cast<std::uint8_t>(first >> 8);
  std::ofstream(image, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));

  EXPECT_EQ(run(kChangeUpdate, "A:\\", kRootControl), kEngineStopped);
  EXPECT_EQ(messages, std::vector<std::uint16_t>{3019});
  put("FILLER.BIN", bytes(900000, 'f'));
  std::string after;
  ASSERT_EQ(mtools("mcopy -n -i '" + image + "' ::/USER.TXT -", &after), 0);
  EXPECT_TRUE(after == user) << "USER.TXT lost its bytes";
}

// A hard disk image of 65,536 sectors (mkfs.fat -C x.img 32768): function
// 36h makes it look smaller than 32 MB, so the engine takes the classic form
// of INT 25h/26h first, which DOS refuses on it; the boot sector is read,
// compared and written back through the large form all the same.
TEST_F(ImageDriveTest, ADriveOf65536SectorsHasItsBootSectorRecordedComparedAndRestored) {
  constexpr const char* kBigControl = "C:\\BIG.ZEK";
  const std::string big = prefix.dir() + "/big.img";
  ASSERT_EQ(mtools("mkfs.fat -C '" + big + "' 32768"), 0);
  ASSERT_EQ(::symlink(big.c_str(), (prefix.dir() + "/dosdevices/e:").c_str()), 0);
  dosRescanDrives();
  ASSERT_TRUE(dosDriveExists(4));
  ASSERT_EQ(run(kChangeUpdate, "E:\\", kBigControl), 0);
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
  ASSERT_EQ(run(kChangeCheck, "", kBigControl), 0);
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
  EXPECT_TRUE(visibleReports().empty()) << ::testing::PrintToString(reports);

  // A changed byte of the boot code is seen, and the restore puts it back.
  auto bytes = readHost(big);
  const auto recorded = bytes;
  bytes[300] ^= 0xFF;
  std::ofstream(big, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_EQ(run(kChangeCheck, "", kBigControl), 0);
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
  EXPECT_TRUE(hasReport(kReportBootSectorChanged, "E:\\")) << ::testing::PrintToString(reports);
  ASSERT_EQ(run(kChangeRestoreBoot, "E:\\", kBigControl), 0);
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
  EXPECT_TRUE(readHost(big) == recorded);
}

}  // namespace
