// A settings write with every host call failed in turn: the profile file is
// the old one or the whole new one, a failure says FALSE, and neither a
// temporary file nor a descriptor is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fault_points.h"
#include "kernel.h"
#include "kernel_prefix.h"

namespace {

class SettingsSweep : public KernelPrefix {
 protected:
  void TearDown() override { hostClearFaults(); }
  std::filesystem::path iniPath() const { return windowsDir() / "ZEKWIN.INI"; }
  std::size_t entriesInWindowsDir() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(windowsDir())) ++n;
    return n;
  }
};

TEST_F(SettingsSweep, ASettingsWriteKeepsTheOldFileAtEveryFailure) {
  const std::string before = "; keep me\r\n[ZEKWIN]\r\nFlags=5\r\nDrive=([-c-]) \r\n";
  const auto reset = [&] { writeHostFile(iniPath(), before); };
  const auto write = [] { return WritePrivateProfileString("ZEKWIN", "Flags", "7", "ZEKWIN.INI"); };
  reset();
  ASSERT_EQ(write(), TRUE);
  const std::string after = readHostFile(iniPath());
  ASSERT_NE(after, before);
  const std::size_t entries = entriesInWindowsDir();
  const auto points = faultPoints(reset, [&] { write(); });
  ASSERT_FALSE(points.empty());
  for (const FaultPoint& point : points) {
    reset();
    const std::set<int> fds = openDescriptors();
    armFault(point);
    const BOOL result = write();
    hostClearFaults();
    const std::string now = readHostFile(iniPath());
    if (result == FALSE) {
      EXPECT_EQ(now, before) << point;
    } else {
      EXPECT_EQ(now, after) << point << ": a write that failed says it succeeded";
    }
    EXPECT_EQ(entriesInWindowsDir(), entries) << point << ": a temporary file is left";
    EXPECT_EQ(newDescriptors(fds), std::set<int>{}) << point;
  }
}

}  // namespace
