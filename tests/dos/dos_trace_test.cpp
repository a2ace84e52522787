// The DOS area of the developer trace.
#include <gtest/gtest.h>

#include <string>

#include "dos_backends.h"
#include "dos_test_util.h"
#include "trace.h"

namespace {

// Captures stderr while DOS calls run and compares the text with what the trace should print. Both
// tests write their file first, set gTraceAreas from an area list, and clear it before the capture
// is read, so later calls add nothing to the text.
class DosTrace : public DosBackendTest {
 protected:
  void TearDown() override { gTraceAreas = saved_; }
  // Read when the fixture is constructed, before a test changes the mask, so TearDown can put it
  // back even after a fatal assertion.
  std::uint32_t saved_ = gTraceAreas;
};

TEST_P(DosTrace, ADosCallAndItsResultMakeOneLine) {
  writeFile("README.TXT", "hello");
  gTraceAreas = traceParseAreas("dos");
  ::testing::internal::CaptureStderr();
  const DosResult opened = dosOpen("C:\\README.TXT", kDosOpenRead);
  const DosResult missing = dosOpen("C:\\NONE.TXT", kDosOpenRead);
  gTraceAreas = 0;
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(opened);
  EXPECT_EQ(missing.value, kDosErrFileNotFound);
  EXPECT_EQ(lines, "zek-trace dos: 3Dh open C:\\README.TXT mode 0: ok " + std::to_string(opened.value) +
                       "\nzek-trace dos: 3Dh open C:\\NONE.TXT mode 0: error 2\n");
  EXPECT_TRUE(dosClose(opened.value));
}

TEST_P(DosTrace, OffByDefaultAndForOtherAreas) {
  writeFile("README.TXT", "hello");
  for (const char* areas : {"", "msg,engine"}) {
    gTraceAreas = traceParseAreas(areas);
    ::testing::internal::CaptureStderr();
    std::string content;
    EXPECT_TRUE(dosReadWhole("C:\\README.TXT", content));
    gTraceAreas = 0;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << areas;
  }
}

ZEK_DOS_BACKEND_TESTS(DosTrace);

}  // namespace
