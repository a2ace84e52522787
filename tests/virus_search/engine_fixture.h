// A prefix with drive D: for engine runs, a virus ID file at C:\TEST.VNL,
// the recorder as callbacks, and the mask table of a run.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos_test_prefix.h"
#include "engine_recorder.h"
#include "virus_engine.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    driveD = prefix.addDrive('D');
    masks({"*.*"});
  }

  void masks(const std::vector<std::string>& list) {
    std::memset(maskTable, 0, sizeof maskTable);
    for (std::size_t i = 0; i < list.size(); ++i)
      std::memcpy(maskTable + i * kMaskSlotBytes, list[i].data(), list[i].size());
  }
  // Writes the virus ID file and hands it to the engine.
  void virusIdFile(const std::string& text) {
    prefix.writeFile("TEST.VNL", text);
    ASSERT_EQ(virusEngineEntry(kVirusCommandSetIdFile, "C:\\TEST.VNL", "", maskTable), 0);
  }
  std::string onD(const std::string& relative, const std::string& bytes) {
    return prefix.writeFile(driveD + "/" + relative, bytes);
  }
  std::uint16_t search(std::uint16_t command, const char* start = "D:\\") {
    return virusEngineEntry(command, "C:\\DEFAULT.ZEK", start, maskTable);
  }
  // The virus reports (kReportVirusName and its place) as "name|place|code".
  std::vector<std::string> finds() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < recorder.reports.size(); ++i) {
      if (recorder.reports[i].code != kReportVirusName) continue;
      const RecordedReport& place = recorder.reports[i + 1];
      out.push_back(recorder.reports[i].text + "|" + place.text + "|" + std::to_string(place.code));
    }
    return out;
  }

  DosTestPrefix prefix;
  EngineRecorder recorder;
  std::string driveD;
  std::uint8_t maskTable[kMaskTableBytes] = {};
};

// Bytes of a file: `size` bytes of filler with `signature` at `offset`.
inline std::string fileWith(std::size_t size, std::size_t offset, const std::string& signature) {
  std::string bytes(size, '\x90');
  bytes.replace(offset, signature.size(), signature);
  return bytes;
}
