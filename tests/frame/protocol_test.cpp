// The engine protocol's numbers must tell apart what they stand for: every
// command reaches one engine as one command, every report code names one
// kind of line, and a changed file's code decodes into its change bits and
// area. The values themselves are pinned by the recorded runs under
// tests/golden; here are the rules that a new or changed number can break.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "engine_protocol.h"

namespace {

bool singleBit(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

template <typename T>
bool allDistinct(const std::vector<T>& values) {
  return std::set<T>(values.begin(), values.end()).size() == values.size();
}

constexpr std::uint16_t kChangeBits[] = {kChangeSize, kChangeDate, kChangeTime, kChangeAttribute, kChangeCheckValue};
constexpr std::uint16_t kAreas[] = {kAreaBootSector, kAreaPartitionSector, kAreaMainMemory};

TEST(EngineProtocolTest, EveryCommandIsOneCommandOfOneEngine) {
  const std::vector<std::uint16_t> virus = {kVirusCommandQuickSearch, kVirusCommandCompleteSearch,
                                            kVirusCommandSetIdFile};
  const std::vector<std::uint16_t> change = {kChangeUpdate,
                                             kChangeUpdateWithValues,
                                             kChangeCheck,
                                             kChangeCheckWithValues,
                                             kChangeInfo,
                                             kChangeFlagUpdate,
                                             kChangeTreeFlagUpdate,
                                             kChangeExtensionSurvey,
                                             kChangeRestoreBoot,
                                             kChangeRestorePartition,
                                             kChangeAdd,
                                             kChangeAddWithValues};
  std::vector<std::uint16_t> all = virus;
  all.insert(all.end(), change.begin(), change.end());
  EXPECT_TRUE(allDistinct(all));
  // The add bit turns an update into an add and nothing else into anything.
  EXPECT_TRUE(singleBit(kChangeAddBit));
  for (std::uint16_t command : all) {
    if (command == kChangeAdd || command == kChangeAddWithValues) continue;
    EXPECT_EQ(command & kChangeAddBit, 0) << command;
  }
  EXPECT_EQ(kChangeAdd & ~kChangeAddBit, kChangeUpdate);
  EXPECT_EQ(kChangeAddWithValues & ~kChangeAddBit, kChangeUpdateWithValues);
  // The engines answer -1 for a stopped run, in the 16 bits of the answer.
  EXPECT_EQ(kEngineStopped, static_cast<std::uint16_t>(-1));
  EXPECT_NE(kEngineDone, kEngineStopped);
}

TEST(EngineProtocolTest, AChangedFilesCodeDecodesIntoItsBitsAndArea) {
  std::uint16_t bits = 0;
  for (std::uint16_t bit : kChangeBits) {
    EXPECT_TRUE(singleBit(bit)) << bit;
    EXPECT_EQ(bits & bit, 0) << bit;
    bits |= bit;
  }
  for (std::uint16_t area : kAreas) {
    EXPECT_TRUE(singleBit(area)) << area;
    EXPECT_EQ(area & bits, 0) << area;
    EXPECT_EQ(area & kReportChanged, 0) << area;
  }
  EXPECT_EQ(kAreaFlags, kAreaBootSector | kAreaPartitionSector | kAreaMainMemory);
  EXPECT_EQ(kReportChanged & bits, 0);
  // The largest code a system area's change can have is the range's last.
  const std::uint16_t systemAreas = kAreaBootSector | kAreaPartitionSector;
  EXPECT_LE(kReportChanged | systemAreas | bits, kReportChangedLast);
  EXPECT_EQ((kReportBootSectorChanged & ~kReportChanged) & ~bits, kAreaBootSector);
  EXPECT_EQ((kReportPartitionSectorChanged & ~kReportChanged) & ~bits, kAreaPartitionSector);
  EXPECT_EQ(kReportAttributeChanged & ~kReportChanged, kChangeAttribute);
}

TEST(EngineProtocolTest, EveryReportCodeNamesOneKindOfLine) {
  // Each code that makes a line, or a record, is a caller's code (lower
  // ones only change the progress text), and no two kinds share one.
  std::vector<std::uint32_t> codes = {kReportComparisonRecord, kReportVirusName, kReportFileMissing,
                                      kReportExcluded,         kReportNewFile,   kReportDirectoryMissing,
                                      kReportNewDirectory};
  for (std::uint16_t area : {std::uint16_t{kAreaFile}, std::uint16_t{kAreaBootSector},
                             std::uint16_t{kAreaPartitionSector}, std::uint16_t{kAreaMainMemory}}) {
    codes.push_back(kReportInfectedPlace + area);
  }
  for (std::uint32_t code = kReportChanged + 1; code <= kReportChangedLast; ++code) codes.push_back(code);
  for (std::uint32_t code : codes) EXPECT_GE(code, kFirstCallerReportCode) << code;
  EXPECT_TRUE(allDistinct(codes));
}

TEST(EngineProtocolTest, FlagsAreBitsAndGoneIsPassedOverByOldReaders) {
  EXPECT_TRUE(singleBit(kFlagExcluded));
  EXPECT_TRUE(singleBit(kFlagIgnored));
  EXPECT_TRUE(singleBit(kFlagGone));
  EXPECT_TRUE(allDistinct(std::vector<std::uint16_t>{kFlagExcluded, kFlagIgnored, kFlagGone}));
  EXPECT_EQ(kFlagsGone & kFlagIgnored, kFlagIgnored);
  EXPECT_EQ(kFlagsGone & kFlagExcluded, 0);
}

}  // namespace
