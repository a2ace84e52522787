// The engine protocol's numbers are what stored habits, the front ends and
// the engines agree on: each is pinned here to its value, so that a slip in
// the one header cannot pass unnoticed by tests that only use the names.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine_protocol.h"

namespace {

struct PinnedNumber {
  const char* name;
  std::uint32_t value;
  std::uint32_t expected;
};

TEST(EngineProtocolTest, EveryNumberHasItsFixedValue) {
  const PinnedNumber numbers[] = {
      {"kVirusCommandQuickSearch", kVirusCommandQuickSearch, 13},
      {"kVirusCommandCompleteSearch", kVirusCommandCompleteSearch, 14},
      {"kVirusCommandSetIdFile", kVirusCommandSetIdFile, 19},
      {"kChangeUpdate", kChangeUpdate, 1},
      {"kChangeUpdateWithValues", kChangeUpdateWithValues, 4},
      {"kChangeAdd", kChangeAdd, 0x81},
      {"kChangeAddWithValues", kChangeAddWithValues, 0x84},
      {"kChangeCheck", kChangeCheck, 7},
      {"kChangeCheckWithValues", kChangeCheckWithValues, 10},
      {"kChangeInfo", kChangeInfo, 15},
      {"kChangeFlagUpdate", kChangeFlagUpdate, 16},
      {"kChangeTreeFlagUpdate", kChangeTreeFlagUpdate, 17},
      {"kChangeExtensionSurvey", kChangeExtensionSurvey, 18},
      {"kChangeRestoreBoot", kChangeRestoreBoot, 21},
      {"kChangeRestorePartition", kChangeRestorePartition, 22},
      {"kEngineDone", kEngineDone, 0},
      {"kEngineStopped", kEngineStopped, 0xFFFF},
      {"kFirstCallerReportCode", kFirstCallerReportCode, 1500},
      {"kReportComparisonRecord", kReportComparisonRecord, 1600},
      {"kReportVirusName", kReportVirusName, 2013},
      {"kReportInfectedPlace", kReportInfectedPlace, 0x900},
      {"kReportFileMissing", kReportFileMissing, 2000},
      {"kReportExcluded", kReportExcluded, 2001},
      {"kReportDirectoryMissing", kReportDirectoryMissing, 2002},
      {"kReportNewFile", kReportNewFile, 2003},
      {"kReportNewDirectory", kReportNewDirectory, 2004},
      {"kReportChanged", kReportChanged, 2048},
      {"kReportChangedLast", kReportChangedLast, 2175},
      {"kReportAttributeChanged", kReportAttributeChanged, 2056},
      {"kReportBootSectorChanged", kReportBootSectorChanged, 2096},
      {"kReportPartitionSectorChanged", kReportPartitionSectorChanged, 2128},
      {"kAreaBootSector", kAreaBootSector, 0x20},
      {"kAreaPartitionSector", kAreaPartitionSector, 0x40},
      {"kAreaMainMemory", kAreaMainMemory, 0x80},
      {"kChangeSize", kChangeSize, 1},
      {"kChangeDate", kChangeDate, 2},
      {"kChangeTime", kChangeTime, 4},
      {"kChangeAttribute", kChangeAttribute, 8},
      {"kChangeCheckValue", kChangeCheckValue, 16},
      {"kMaskTableBytes", kMaskTableBytes, 610},
      {"kMaskTableSlots", kMaskTableSlots, 50},
      {"kMaskSlotBytes", kMaskSlotBytes, 12},
      {"kFlagExcluded", kFlagExcluded, 1},
      {"kFlagIgnored", kFlagIgnored, 2},
      {"kFlagGone", kFlagGone, 8},
      {"kFlagsGone", kFlagsGone, 10},
  };
  for (const PinnedNumber& n : numbers) EXPECT_EQ(n.value, n.expected) << n.name;
}

}  // namespace
