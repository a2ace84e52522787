// Partition and boot sector copies: recorded in each drive header,
// compared by the check, written back by the restores, on two drives whose
// sectors come from image files.
#include <algorithm>

#include "disk_image.h"
#include "engine_fixture.h"

namespace {

constexpr std::size_t kSector = kDiskImageSector;
constexpr std::size_t kImageSectors = kDiskImageSectors;

std::vector<std::uint8_t> makeImage(std::uint8_t seed) { return makeDiskImage(seed); }

class SystemAreasTest : public ChangeEngineTest {
 protected:
  void SetUp() override {
    ChangeEngineTest::SetUp();
    prefix.makeDir("CTL");
    for (char letter : {'D', 'E'}) {
      const std::string root = prefix.addDrive(letter);
      prefix.writeFile(root + "/SUB/F.COM", "f");
      const std::string image = prefix.dir() + "/" + std::string(1, letter) + ".img";
      writeImage(image, makeImage(static_cast<std::uint8_t>(letter)));
      prefix.addSectorSource(letter, image);
    }
  }
  std::string image(char letter) const { return prefix.dir() + "/" + std::string(1, letter) + ".img"; }
  static void writeImage(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    writeDiskImage(path, bytes);
  }
  void changeByte(char letter, std::size_t offset) {
    auto bytes = readHost(image(letter));
    bytes[offset] ^= 0xFF;
    writeImage(image(letter), bytes);
  }
  // The image shrinks to its partition sector alone: the boot sector is gone.
  void loseBootSector(char letter) {
    auto bytes = readHost(image(letter));
    bytes.resize(kSector);
    writeImage(image(letter), bytes);
  }
  // The last message is a device-error text.
  void expectDeviceError() const {
    ASSERT_FALSE(messages.empty());
    EXPECT_GE(messages.back(), 3019);
    EXPECT_LE(messages.back(), 3031);
  }
  std::vector<Report> sectorReports() const {
    std::vector<Report> out;
    for (const auto& r : reports)
      if (r.code == kReportBootSectorChanged || r.code == kReportPartitionSectorChanged) out.push_back(r);
    return out;
  }
};

TEST_F(SystemAreasTest, HeadersHoldEachDrivesOwnSectors) {
  ASSERT_EQ(run(kChangeUpdate, "D:\\"), 0);
  // The add has to append E's section and leave D's in place, as the offsets below rely on both.
  ASSERT_EQ(run(kChangeAdd, "E:\\"), 0);
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
  const auto file = readHost(controlHost());
  std::vector<std::uint8_t> plain = file;
  // The file is decoded as one piece from its first byte. The records are read separately from the
  // file on disk, so this copy serves only to look at raw offsets.
  unscrambleBytes(plain.data(), plain.size());
  const auto d = makeImage('D');
  const auto e = makeImage('E');
  // D's header is the first thing in the file, so its copies lie at the bare header offsets.
  EXPECT_TRUE(std::equal(d.begin(), d.begin() + kSector, plain.begin() + kPartitionCopy));
  EXPECT_TRUE(std::equal(d.begin() + kSector, d.begin() + 2 * kSector, plain.begin() + kBootCopy));
  // E's header follows D's section.
  const auto rs = records(controlHost());
  // Adds up the sizes of all that precedes E's header. A header has a fixed size; a record has its
  // fixed part, the path and a closing zero, so a path of 12 characters takes kRecPath + 13 bytes.
  std::size_t offset = 0;
  for (const auto& r : rs) {
    if (r.type == kRecordDriveHeader && r.path == "E:\\") break;
    offset += r.type == kRecordDriveHeader ? kDriveHeaderSize : kRecPath + r.path.size() + 1;
  }
  EXPECT_TRUE(std::equal(e.begin() + kSector, e.begin() + 2 * kSector, plain.begin() + offset + kBootCopy));
}

TEST_F(SystemAreasTest, TheCheckReportsTheChangedSectorOfTheRightDrive) {
  ASSERT_EQ(run(kChangeUpdate, "D:\\"), 0);
  ASSERT_EQ(run(kChangeAdd, "E:\\SUB"), 0);
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_TRUE(sectorReports().empty());
  changeByte('E', kSector + 511);  // the boot sector's last byte
  changeByte('D', 100);            // the partition sector
  ASSERT_EQ(run(kChangeCheck, ""), 0);
  EXPECT_EQ(sectorReports(),
            (std::vector<Report>{{kReportPartitionSectorChanged, "D:\\"}, {kReportBootSectorChanged, "E:\\SUB"}}));
}

TEST_F(SystemAreasTest, RestoresWriteToTheRightDriveOnly) {
  ASSERT_EQ(run(kChangeUpdate, "D:\\"), 0);
  ASSERT_EQ(run(kChangeAdd, "E:\\"), 0);
  changeByte('D', kSector + 200);
  changeByte('E', kSector + 200);
  // E is damaged in both sectors and D in one, so each restore has to leave the other damage
  // alone.
  changeByte('E', 20);
  const auto dDamaged = readHost(image('D'));

  ASSERT_EQ(run(kChangeRestorePartition, "E:\\"), 0);
  EXPECT_TRUE(changeEngineLastRun().sectorWritten);
  ASSERT_EQ(run(kChangeRestoreBoot, "E:\\"), 0);
  EXPECT_TRUE(changeEngineLastRun().sectorWritten);
  // Both restores are needed before the whole image matches again, as each command writes one
  // sector.
  EXPECT_EQ(readHost(image('E')), makeImage('E'));
  EXPECT_EQ(readHost(image('D')), dDamaged);

  // The lower-case letter must find the section recorded as D:\.
  ASSERT_EQ(run(kChangeRestoreBoot, "d:\\"), 0);
  EXPECT_EQ(readHost(image('D')), makeImage('D'));
  // The control file itself is not changed by a restore.
  const auto control = readHost(controlHost());
  ASSERT_EQ(run(kChangeRestorePartition, "D:\\"), 0);
  EXPECT_EQ(readHost(controlHost()), control);
}

TEST_F(SystemAreasTest, ADriveWithoutSectionGetsNothingWritten) {
  ASSERT_EQ(run(kChangeUpdate, "D:\\"), 0);
  changeByte('E', kSector + 5);
  const auto before = readHost(image('E'));
  // A missing section is no error for the return value; only sectorWritten tells that nothing was
  // done.
  ASSERT_EQ(run(kChangeRestoreBoot, "E:\\"), 0);
  EXPECT_FALSE(changeEngineLastRun().sectorWritten);
  EXPECT_EQ(readHost(image('E')), before);
}

TEST_F(SystemAreasTest, AnAllZeroCopyIsRefusedAndNothingWritten) {
  // A header whose copies are zero, as when the sectors could not be read
  // while it was written.
  ASSERT_EQ(run(kChangeUpdate, "D:\\"), 0);
  std::vector<std::uint8_t> plain = readHost(controlHost());
  unscrambleBytes(plain.data(), plain.size());
  std::fill(plain.begin() + kPartitionCopy, plain.begin() + kPartitionCopy + kSector, 0);
  std::fill(plain.begin() + kBootCopy, plain.begin() + kBootCopy + kSector, 0);
  // Without its trailer, which would no longer match, and without the
  // header's mark for it, the file reads as one of a build that wrote none.
  plain.resize(plain.size() - kTrailerSize);
  std::fill(plain.begin() + kHdrTrailerMark, plain.begin() + kHdrTrailerMark + 4, 0);
  scrambleBytes(plain.data(), plain.size());
  writeImage(controlHost(), plain);
  changeByte('D', 3);
  changeByte('D', kSector + 3);
  const auto before = readHost(image('D'));
  for (std::uint16_t command : {kChangeRestorePartition, kChangeRestoreBoot}) {
    ASSERT_EQ(run(command, "D:\\"), 0) << command;
    EXPECT_EQ(messages, std::vector<std::uint16_t>{kMsgRestoreCopyEmpty});
    EXPECT_FALSE(changeEngineLastRun().sectorWritten);
    EXPECT_EQ(readHost(image('D')), before);
  }
}

TEST_F(SystemAreasTest, AnUnreadableBootSectorIsShownReportedAndStops) {
  ASSERT_EQ(run(kChangeUpdate, "D:\\"), 0);
  loseBootSector('D');
  EXPECT_EQ(run(kChangeCheck, ""), kEngineStopped);
  expectDeviceError();
  EXPECT_TRUE(hasReport(kReportBootSectorChanged, "D:\\"));
}

// Each drive's sectors are compared where its records begin: a drive whose
// boot sector cannot be read stops the check only after the files of the
// drives before it have been compared.
TEST_F(SystemAreasTest, AnUnreadableLaterDriveKeepsTheChangesOfTheDrivesBeforeIt) {
  ASSERT_EQ(run(kChangeUpdate, "D:\\"), 0);
  ASSERT_EQ(run(kChangeAdd, "E:\\"), 0);
  prefix.writeFile(prefix.dir() + "/drive_d/SUB/F.COM", "longer");
  prefix.writeFile(prefix.dir() + "/drive_e/SUB/F.COM", "longer");
  loseBootSector('E');
  EXPECT_EQ(run(kChangeCheck, ""), kEngineStopped);
  expectDeviceError();
  const auto seen = visibleReports();
  const auto at = [&](std::uint16_t code, const std::string& text) {
    return std::find(seen.begin(), seen.end(), Report{code, text}) - seen.begin();
  };
  const auto changedD = std::find_if(seen.begin(), seen.end(),
                                     [](const Report& r) { return r.text == "D:\\SUB\\F.COM" && r.code > 2048; });
  ASSERT_NE(changedD, seen.end()) << ::testing::PrintToString(reports);
  const auto bootE = at(kReportBootSectorChanged, "E:\\");
  ASSERT_LT(bootE, static_cast<std::ptrdiff_t>(seen.size())) << ::testing::PrintToString(reports);
  EXPECT_LT(changedD - seen.begin(), bootE);
  // E's records come after its sectors: the stop leaves them unread.
  for (const auto& r : seen) EXPECT_NE(r.text, "E:\\SUB\\F.COM");
}

}  // namespace
