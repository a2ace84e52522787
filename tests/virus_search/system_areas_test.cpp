// Main memory, partition sector and boot sector of the start drive.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "engine_fixture.h"
#include "signature_masking.h"

namespace {

const std::string kPartitionSig = "PARTITION-VIRUS!";
const std::string kBootSig = "BOOTSECTOR-VIRUS";
const std::string kMemorySig = "MEMORY-RESIDENT!";

std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

const std::string kVnl = ";\r\nPart\r\nn\r\n" + hexOf(kPartitionSig) + "\r\nBoot\r\nn\r\n" + hexOf(kBootSig) +
                         "\r\nMem\r\nn\r\n" + hexOf(kMemorySig) + "\r\n";

// A disk image: sector 0 a partition table whose one partition starts at
// sector 1, sector 1 a boot sector; the given texts at offset 100 of each.
std::string diskImage(const std::string& inPartition, const std::string& inBoot) {
  std::string image(64 * 512, '\0');
  image.replace(100, inPartition.size(), inPartition);
  image[510] = '\x55';
  image[511] = '\xAA';
  image[0x1BE] = '\x80';
  image[0x1BE + 4] = '\x06';
  image[0x1BE + 8] = 1;    // first sector
  image[0x1BE + 12] = 63;  // sectors
  std::string boot(512, '\0');
  boot[0] = '\xEB';
  boot[11] = 0;
  boot[12] = 2;  // 512 bytes per sector
  boot[24] = 63;
  boot[26] = 16;
  boot.replace(100, inBoot.size(), inBoot);
  boot[510] = '\x55';
  boot[511] = '\xAA';
  image.replace(512, 512, boot);
  return image;
}

class SystemAreasTest : public EngineTest {
 protected:
  void image(const std::string& partition, const std::string& boot) {
    std::string host = prefix.writeFile(prefix.dir() + "/disk_d.img", diskImage(partition, boot));
    prefix.addSectorSource('D', host);
  }
  // Gives the prefix a main memory (real mode) and starts its DOS again.
  void memory(const std::string& bytes) {
    prefix.writeFile(prefix.dir() + "/memory.img", bytes);
    dosShutdown();
    ASSERT_TRUE(dosStartup(prefix.dir(), {}));
    virusEngineForgetMemorySearch();
  }
};

TEST_F(SystemAreasTest, PartitionAndBootSectorFindsAreReportedInOrderAndTheWalkGoesOn) {
  virusIdFile(kVnl);
  image(kPartitionSig, kBootSig);
  onD("FILE.COM", "x" + kBootSig);
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0);
  EXPECT_EQ(finds(), (std::vector<std::string>{"Part|D:\\|2368", "Boot|D:\\|2336", "Boot|D:\\FILE.COM|2304"}));
  EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(SystemAreasTest, AnUnreadablePartitionSectorIsShownAndTheRunGoesOn) {
  virusIdFile(kVnl);
  image("", kBootSig);
  // Drive E: with an empty sector source: neither sector reads.
  prefix.addDrive('E');
  prefix.addSectorSource('E', prefix.writeFile(prefix.dir() + "/empty.img", ""));
  EXPECT_EQ(virusEngineEntry(kVirusCommandQuickSearch, "", "E:\\", maskTable), 0xFFFF);
  ASSERT_EQ(recorder.messages.size(), 2u);
  EXPECT_EQ(recorder.messages[0], 1053);
  EXPECT_GE(recorder.messages[1], 3019);  // the boot sector's device error stops the run
  EXPECT_LE(recorder.messages[1], 3031);
  EXPECT_TRUE(finds().empty());
}

TEST_F(SystemAreasTest, MainMemoryIsSearchedOnceInRealModeAndAFindStopsTheRun) {
  virusIdFile(kVnl);
  std::string ram(200000, '\0');
  ram.replace(150000, kMemorySig.size(), kMemorySig);
  memory(ram);
  ASSERT_EQ(virusEngineEntry(kVirusCommandSetIdFile, "C:\\TEST.VNL", "", maskTable), 0);
  onD("FILE.COM", "x" + kMemorySig);
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0xFFFF);
  EXPECT_EQ(finds(), std::vector<std::string>{"Mem|D:\\|2432"});
  EXPECT_TRUE(recorder.sawProgressText("Arbeitsspeicher .."));
  EXPECT_EQ(recorder.progress.back().total, 352 + 1);
  EXPECT_FALSE(recorder.sawProgressText("D:\\FILE.COM"));

  // The next search leaves memory alone: the file is found, total is the file count.
  recorder.reports.clear();
  recorder.progress.clear();
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0);
  EXPECT_EQ(finds(), std::vector<std::string>{"Mem|D:\\FILE.COM|2304"});
  EXPECT_FALSE(recorder.sawProgressText("Arbeitsspeicher .."));
  EXPECT_EQ(recorder.progress.back().total, 1);
}

TEST_F(SystemAreasTest, TheSignatureTableHeldInMemoryIsNeverFound) {
  virusIdFile(kVnl);
  // Memory holds the signature as the compiled table holds it (masked).
  std::string masked = kMemorySig;
  maskBytes(reinterpret_cast<std::uint8_t*>(masked.data()), masked.size());
  std::string ram(100000, '\0');
  ram.replace(5000, masked.size(), masked);
  memory(ram);
  ASSERT_EQ(virusEngineEntry(kVirusCommandSetIdFile, "C:\\TEST.VNL", "", maskTable), 0);
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0);
  EXPECT_TRUE(recorder.sawProgressText("Arbeitsspeicher .."));
  EXPECT_TRUE(finds().empty());
}

// Image drives made by mkfs.fat around the size where the classic form of
// INT 25h stops: function 36h's figures leave out the FATs and the root, so
// a drive of 65,536 sectors looks smaller than 32 MB to the engine, which
// then tries the classic form first and must go on with the large one.
struct ImageSize {
  const char* name;
  unsigned kilobytes;
};
class BootSectorOfImageDrive : public SystemAreasTest, public ::testing::WithParamInterface<ImageSize> {};

TEST_P(BootSectorOfImageDrive, IsReadAndSearched) {
  virusIdFile(kVnl);
  const std::string image = prefix.dir() + "/big.img";
  const std::string make = "mkfs.fat -C '" + image + "' " + std::to_string(GetParam().kilobytes) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);  // inside the boot code
    f.write(kBootSig.data(), static_cast<std::streamsize>(kBootSig.size()));
  }
  ASSERT_EQ(::symlink(image.c_str(), (prefix.dir() + "/dosdevices/e:").c_str()), 0);
  dosRescanDrives();
  ASSERT_TRUE(dosDriveExists(4));
  EXPECT_EQ(virusEngineEntry(kVirusCommandQuickSearch, "", "E:\\", maskTable), 0);
  EXPECT_TRUE(recorder.messages.empty()) << ::testing::PrintToString(recorder.messages);
  // Without a partition table the image's sector 0 is both sectors.
  EXPECT_EQ(finds(), (std::vector<std::string>{"Boot|E:\\|2368", "Boot|E:\\|2336"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BootSectorOfImageDrive,
                         ::testing::Values(ImageSize{"Sectors65534", 32767}, ImageSize{"Sectors65536", 32768},
                                           ImageSize{"Sectors65664", 32832}, ImageSize{"Sectors80000", 40000}),
                         [](const ::testing::TestParamInfo<ImageSize>& info) { return info.param.name; });

}  // namespace
