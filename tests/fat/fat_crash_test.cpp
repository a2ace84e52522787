// Crashes and failed host calls in the middle of the writers: the N-th
// pwrite or fsync fails (once, or from then on, as a crash), for every N of
// a control file update (ZEK.TMP written, then put in the place of
// DEFAULT.ZEK) and of deletes, truncations and directory growth. Afterwards
// fsck.fat finds at most lost clusters, and the old control file reads
// back whole (or the new one does).
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "fat_fsck.h"
#include "fat_oracle.h"
#include "fat_table.h"
#include "fat_test_image.h"

namespace {

enum class Kind { kPwrite, kFsync };

struct Fault {
  Kind kind = Kind::kPwrite;
  long failAt = 0;  // 0: no failure
  bool fromThenOn = false;
  long pwrites = 0, fsyncs = 0;
};
// Every range written, so that the image is put back by rewriting only those.
std::vector<std::pair<off_t, std::size_t>> gTouched;
Fault gFault;

bool failNow(Kind kind, long count) {
  if (gFault.failAt == 0 || kind != gFault.kind)
    return gFault.failAt != 0 && gFault.fromThenOn &&
           (gFault.kind == Kind::kPwrite ? gFault.pwrites : gFault.fsyncs) >= gFault.failAt;
  return gFault.fromThenOn ? count >= gFault.failAt : count == gFault.failAt;
}

ssize_t faultyPwrite(int fd, const void* b, std::size_t n, off_t off) {
  if (failNow(Kind::kPwrite, ++gFault.pwrites)) {
    errno = EIO;
    return -1;
  }
  gTouched.emplace_back(off, n);
  return ::pwrite(fd, b, n, off);
}
int faultyFsync(int fd) {
  if (failNow(Kind::kFsync, ++gFault.fsyncs)) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}
const FatIo kFaultyIo{[](int fd, void* b, std::size_t n, off_t off) { return ::pread(fd, b, n, off); }, faultyPwrite,
                      faultyFsync, [](int fd, struct stat* st) { return ::fstat(fd, st); }};

void restore(const std::string& image, const std::string& base) {
  std::FILE* f = std::fopen(image.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  for (const auto& [off, n] : gTouched) {
    std::fseek(f, static_cast<long>(off), SEEK_SET);
    std::fwrite(base.data() + off, 1, n, f);
  }
  std::fclose(f);
  gTouched.clear();
}

// Changes in two distant sectors of the FAT go out as one write per copy,
// the first copy whole before the second: a crash in between leaves the
// second copy the table from before, never part of the change.
TEST(FatFlushOrder, EachCopyInOneWriteTheFirstCopyFirst) {
  FatScratch scratch;
  const std::string image = scratch.path("disk.img");
  ASSERT_TRUE(fatMakeImage(image, 16, 20480));
  gFault = Fault{};
  gTouched.clear();
  FatMounted m(image, true, 0, kFaultyIo);
  ASSERT_TRUE(m.ok()) << m.error;
  const std::uint64_t fat0 = static_cast<std::uint64_t>(m.vol.reservedSectors) * 512;
  const std::uint64_t fatBytes = static_cast<std::uint64_t>(m.vol.sectorsPerFat) * 512;
  ASSERT_GT(m.vol.clusterCount, 10000u);
  fatSetEntry(m.vol, 3, fatEndOfChain(m.vol));      // sector 0 of the FAT
  fatSetEntry(m.vol, 10000, fatEndOfChain(m.vol));  // sector 39
  ASSERT_EQ(fatFlushTable(m.vol), 0);
  ASSERT_EQ(gTouched.size(), 2u);
  EXPECT_EQ(static_cast<std::uint64_t>(gTouched[0].first), fat0);
  EXPECT_EQ(static_cast<std::uint64_t>(gTouched[1].first), fat0 + fatBytes);
  for (const auto& [offset, count] : gTouched) EXPECT_EQ(count, 40u * 512);
  gTouched.clear();
}

struct Scenario {
  const char* name;
  std::uint16_t (*run)(FatVolume& vol);
};

const std::string kOld = fatPattern(9000, 1);
const std::string kNew = fatPattern(20000, 2);

std::uint16_t updateControlFile(FatVolume& vol) {
  if (std::uint16_t err = fatWriteWhole(vol, "ZEK.TMP", kNew)) return err;
  return fatReplaceFile(vol, fatSplitPath("ZEK.TMP"), fatSplitPath("DEFAULT.ZEK"));
}

std::uint16_t otherWrites(FatVolume& vol) {
  if (std::uint16_t err = fatDeleteFile(vol, fatSplitPath("OTHER.TXT"))) return err;
  if (std::uint16_t err = fatWriteWhole(vol, "BIG.TXT", "short now")) return err;  // cut by the create
  for (int i = 0; i < 18; ++i)                                                     // more than one cluster of entries
    if (std::uint16_t err = fatWriteWhole(vol, "SUB\\F" + std::to_string(i), fatPattern(700, i))) return err;
  return fatRenameFile(vol, fatSplitPath("SUB\\F3"), fatSplitPath("MOVED"));
}

const Scenario kScenarios[] = {{"Update", updateControlFile}, {"OtherWrites", otherWrites}};

struct SweepCase {
  FatLayout layout;
  Scenario scenario;
};
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.layout.name << c.scenario.name; }

class FatCrashTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FatCrashTest, EveryFailurePointLeavesAtMostLostClusters) {
  FatScratch scratch;
  const std::string base = scratch.path("base.img");
  const std::string image = scratch.path("disk.img");
  ASSERT_TRUE(fatMakeImage(base, GetParam().layout.bits, GetParam().layout.kilobytes, GetParam().layout.options));
  ASSERT_EQ(fatRun("mmd -i " + fatQuote(base) + " ::/SUB"), 0);
  for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
           {"DEFAULT.ZEK", kOld}, {"OTHER.TXT", fatPattern(3000, 3)}, {"BIG.TXT", fatPattern(30000, 4)}})
    ASSERT_EQ(fatRun("mcopy -i " + fatQuote(base) + " " + fatQuote(scratch.write("c", content)) + " ::/" + name), 0);
  const std::string baseBytes = fatReadHostFile(base);

  // A clean run counts the calls.
  scratch.write("disk.img", baseBytes);
  gFault = Fault{};
  {
    FatMounted m(image, true, 0, kFaultyIo);
    ASSERT_TRUE(m.ok()) << m.error;
    ASSERT_EQ(GetParam().scenario.run(m.vol), 0);
  }
  const long pwrites = gFault.pwrites, fsyncs = gFault.fsyncs;
  ASSERT_GT(pwrites, 5);
  ASSERT_GT(fsyncs, 3);
  const FatFsckReport clean = fatFsck(image);
  ASSERT_TRUE(clean.clean) << clean.text;

  for (Kind kind : {Kind::kPwrite, Kind::kFsync}) {
    for (bool fromThenOn : {false, true}) {
      const long count = kind == Kind::kPwrite ? pwrites : fsyncs;
      for (long n = 1; n <= count; ++n) {
        SCOPED_TRACE(std::string(kind == Kind::kPwrite ? "pwrite " : "fsync ") + std::to_string(n) +
                     (fromThenOn ? " and on" : " once"));
        restore(image, baseBytes);
        if (n == 1) {
          ASSERT_TRUE(fatReadHostFile(image) == baseBytes);
        }
        gFault = Fault{kind, n, fromThenOn};
        std::uint16_t result = 0;
        {
          FatMounted m(image, true, 0, kFaultyIo);
          ASSERT_TRUE(m.ok()) << m.error;
          result = GetParam().scenario.run(m.vol);
        }
        if (fromThenOn) {
          EXPECT_NE(result, 0);  // a failure is never reported as success
        }
        const FatFsckReport r = fatFsck(image);
        EXPECT_TRUE(eachCopyOnlyLostClusters(r, image)) << r.text;
        std::string control;
        ASSERT_TRUE(fatOracleContent(image, "::/DEFAULT.ZEK", control));
        EXPECT_TRUE(control == kOld || control == kNew) << control.size() << " bytes";
      }
    }
  }
}

const SweepCase kSweeps[] = {
    {kFatLayouts[0], kScenarios[0]},
    {kFatLayouts[0], kScenarios[1]},
    {kFatLayouts[2], kScenarios[0]},
    {kFatLayouts[2], kScenarios[1]},
};
INSTANTIATE_TEST_SUITE_P(Sweeps, FatCrashTest, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           return std::string(info.param.layout.name) + info.param.scenario.name;
                         });

}  // namespace
