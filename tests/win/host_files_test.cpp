// The host files the layer finds for the display drivers: WIN.INI, and the
// file a print job to a port goes to.
#include <gtest/gtest.h>

#include <string>

#include "dos.h"
#include "dos_test_prefix.h"
#include "windrv.h"

namespace {

TEST(PrintPort, DevicesAreNotFiles) {
  for (const char* port : {"LPT1:", "lpt2:", "COM1:", "PRN", "NUL:", ""})
    EXPECT_EQ(winPrintFileOfPort(port), "") << port;
  EXPECT_EQ(winPrintFileOfPort("/tmp/out.pdf"), "/tmp/out.pdf");
}

TEST(PrintPort, DosPathsAndFileMapToTheirHostFiles) {
  DosTestPrefix prefix;
  ASSERT_TRUE(prefix.ok()) << prefix.error();
  EXPECT_EQ(winPrintFileOfPort("C:\\ZEKWIN\\OUT.PDF"), prefix.driveC() + "/ZEKWIN/OUT.PDF");
  EXPECT_EQ(winPrintFileOfPort(" file: "), prefix.driveC() + "/ZEKWIN/PRINT.PDF");
  EXPECT_EQ(winPrintFileOfPort("Q:\\OUT.PDF"), "");  // no such drive
}

TEST(WinIni, IsInTheWindowsDirectoryOfThePrefixInUse) {
  EXPECT_EQ(winWinIniHostPath(), "");  // no DOS started
  {
    DosTestPrefix first;
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(winWinIniHostPath(), first.driveC() + "/WINDOWS/WIN.INI");
  }
  EXPECT_EQ(winWinIniHostPath(), "");
  DosTestPrefix second;
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(winWinIniHostPath(), second.driveC() + "/WINDOWS/WIN.INI");
}

}  // namespace
