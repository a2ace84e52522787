// The host call seam: counting, and failures planned by kind and number.
#include "host_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dos_backends.h"
#include "dos_test_util.h"

namespace {

class HostCalls : public DosBackendTest {
 protected:
  void TearDown() override {
    hostClearFaults();
    EXPECT_EQ(dosOpenHandleCount(), 0u);
  }
};

TEST_P(HostCalls, ThePlannedCallFailsOnceWithItsError) {
  ZEK_NEEDS_HOST_FILES();  // counts the host calls of a host drive
  writeFile("DATA.BIN", std::string(100, 'd'));
  const DosResult h = dosOpen("C:\\DATA.BIN", kDosOpenReadWrite);
  ASSERT_TRUE(h);
  hostFailCall(HostCall::kPwrite, 2, ENOSPC);
  EXPECT_TRUE(dosWrite(h.value, "a", 1));                         // the first
  EXPECT_EQ(dosWrite(h.value, "b", 1).value, kDosErrWriteFault);  // the second fails
  EXPECT_TRUE(dosWrite(h.value, "c", 1));                         // once only
  EXPECT_EQ(hostCallCount(HostCall::kPwrite), 3u);
  EXPECT_EQ(hostFaultsFired(), 1u);
  EXPECT_TRUE(dosClose(h.value));
}

TEST_P(HostCalls, FromThenOnEveryLaterCallFails) {
  ZEK_NEEDS_HOST_FILES();  // counts the host calls of a host drive
  writeFile("DATA.BIN", std::string(100, 'd'));
  const DosResult h = dosOpen("C:\\DATA.BIN", kDosOpenRead);
  ASSERT_TRUE(h);
  hostFailCall(HostCall::kPread, 1, EIO, HostFaultMode::kFromThenOn);
  char buffer[10];
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dosRead(h.value, buffer, sizeof buffer).value, kDosErrReadFault) << i;
  EXPECT_EQ(hostFaultsFired(), 3u);
  hostClearFaults();
  EXPECT_EQ(dosRead(h.value, buffer, sizeof buffer).value, 10);
  EXPECT_EQ(hostCallCount(HostCall::kPread), 1u);
  EXPECT_TRUE(dosClose(h.value));
}

TEST_P(HostCalls, AFailedCloseIsAWriteErrorAndFreesTheHandle) {
  ZEK_NEEDS_HOST_FILES();  // the close of a host file (an image's files have none)
  const DosResult h = dosCreate("C:\\NEW.TXT", 0);
  ASSERT_TRUE(h);
  ASSERT_TRUE(dosWrite(h.value, "data", 4));
  hostFailCall(HostCall::kClose, 1, EIO);
  EXPECT_EQ(dosClose(h.value).value, kDosErrWriteFault);
  EXPECT_EQ(dosOpenHandleCount(), 0u);
  EXPECT_EQ(dosClose(h.value).value, kDosErrInvalidHandle);
}

TEST_P(HostCalls, AReplacedTableEntryIsCalledAndPutBack) {
  ZEK_NEEDS_HOST_FILES();  // counts the fsyncs of a host file
  static int calls = 0;
  calls = 0;
  hostCallTable().fsync = [](int fd) {
    ++calls;
    return hostRealCalls().fsync(fd);
  };
  const DosResult h = dosCreate("C:\\NEW.TXT", 0);
  ASSERT_TRUE(h);
  EXPECT_TRUE(dosCommit(h.value));
  hostCallTable().fsync = hostRealCalls().fsync;
  EXPECT_TRUE(dosCommit(h.value));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(dosClose(h.value));
}

TEST_P(HostCalls, AFailedDirectoryReadIsNoShorterListing) {
  ZEK_NEEDS_HOST_FILES();  // counts the host calls of a host drive
  for (int i = 0; i < 20; ++i) writeFile("DIR/F" + std::to_string(i) + ".TXT", "x");
  hostFailCall(HostCall::kReadDir, 3, EIO);
  std::uint8_t record[kDosFindRecordSize] = {};
  dosSetDta(record);
  // The listing cannot be read: the directory cannot be used, rather than
  // showing part of its files as if the others were gone.
  EXPECT_EQ(dosFindFirst("C:\\DIR\\*.*", 0).value, kDosErrPathNotFound);
  dosSetDta(nullptr);
  hostClearFaults();
  EXPECT_EQ(findNames("C:\\DIR\\*.*", 0).size(), 20u);
}

TEST_P(HostCalls, AnEntryWhoseStateCannotBeReadEndsTheSearchWithAReadError) {
  ZEK_NEEDS_HOST_FILES();  // fails the stat of a host entry
  for (const char* name : {"DIR/A.TXT", "DIR/B.TXT", "DIR/C.TXT"}) writeFile(name, "x");
  ASSERT_EQ(findNames("C:\\DIR\\*.*", 0).size(), 3u);  // listed and cached
  std::uint8_t record[kDosFindRecordSize] = {};
  dosSetDta(record);
  ASSERT_TRUE(dosFindFirst("C:\\DIR\\*.*", 0));
  hostFailCall(HostCall::kFstatAt, 1, EIO);
  EXPECT_EQ(dosFindNext().value, kDosErrReadFault);    // not "no more files"
  EXPECT_EQ(dosFindNext().value, kDosErrNoMoreFiles);  // that search is over
  hostClearFaults();
  // An entry that is gone since the listing is left out without a word.
  ASSERT_TRUE(dosFindFirst("C:\\DIR\\*.*", 0));
  hostFailCall(HostCall::kFstatAt, 1, ENOENT);
  EXPECT_TRUE(dosFindNext());
  EXPECT_EQ(dosFindNext().value, kDosErrNoMoreFiles);
  dosSetDta(nullptr);
}

ZEK_DOS_BACKEND_TESTS(HostCalls);

}  // namespace
