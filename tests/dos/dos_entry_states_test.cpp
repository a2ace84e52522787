// The entry states of one engine call and readability without asking the
// host: within a call each entry costs one stat, however often it is looked
// up; the layer's own changes show at once, others' in the next call; and
// the listing shows exactly the entries the host would let the process read.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "dos_test_prefix.h"
#include "dos_test_util.h"
#include "host_calls.h"

namespace {

class DosEntryStates : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(prefix.ok()) << prefix.error(); }
  void TearDown() override { dosEndRun(); }
  DosTestPrefix prefix;
};

TEST_F(DosEntryStates, OneStatPerEntryPerEngineCall) {
  for (int i = 0; i < 20; ++i) prefix.writeFile("T/F" + std::to_string(i) + ".COM", std::string(100 + i, 'x'));
  ASSERT_EQ(findNames("C:\\T", 0x10).size(), 1u);  // C:\ listed before the call
  hostClearFaults();
  dosBeginRun();
  // The listing's own stat serves the finds, the attributes and the sizes.
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(findAll("C:\\T\\*.*", 0).size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(dosGetAttributes(("C:\\T\\F" + std::to_string(i) + ".COM").c_str()));
  EXPECT_EQ(hostCallCount(HostCall::kStat), 0u);
  EXPECT_EQ(hostCallCount(HostCall::kFstatAt), 20u);   // the listing's, one per entry
  EXPECT_EQ(hostCallCount(HostCall::kFaccessAt), 0u);  // the owner's bits, or the capabilities
  dosEndRun();

  // The next call: the listing is kept, each entry stated once again,
  // relative to its directory's descriptor.
  hostClearFaults();
  dosBeginRun();
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(findAll("C:\\T\\*.*", 0).size(), 20u);
  EXPECT_EQ(hostCallCount(HostCall::kStat), 0u);
  EXPECT_EQ(hostCallCount(HostCall::kFstatAt), 20u);
}

TEST_F(DosEntryStates, ASizeChangedByOthersShowsInTheNextCallOneChangedByTheLayerAtOnce) {
  const std::string host = prefix.writeFile("T/A.COM", std::string(100, 'a'));
  dosBeginRun();
  ASSERT_EQ(findAll("C:\\T\\A.COM", 0).at(0).size, 100u);
  std::ofstream(host, std::ios::app) << std::string(50, 'b');  // another program writes
  EXPECT_EQ(findAll("C:\\T\\A.COM", 0).at(0).size, 100u);      // this call keeps its state
  dosEndRun();
  dosBeginRun();
  EXPECT_EQ(findAll("C:\\T\\A.COM", 0).at(0).size, 150u);
  // Through DOS: the call sees its own write.
  const DosResult opened = dosOpen("C:\\T\\A.COM", kDosOpenReadWrite);
  ASSERT_TRUE(opened);
  std::uint32_t position = 0;
  ASSERT_TRUE(dosSeek(opened.value, kDosSeekEnd, 0, &position));
  ASSERT_TRUE(dosWrite(opened.value, "0123456789", 10));
  ASSERT_TRUE(dosClose(opened.value));
  EXPECT_EQ(findAll("C:\\T\\A.COM", 0).at(0).size, 160u);
  ASSERT_TRUE(dosDelete("C:\\T\\A.COM"));
  EXPECT_TRUE(findAll("C:\\T\\A.COM", 0).empty());
}

// Engine calls do not nest: a second begin inside a call would leave the
// outer call without its entry states and its left-out tally at the inner
// call's end. Builds with asserts (the sanitizer build) stop there.
TEST_F(DosEntryStates, ASecondBeginInsideAnEngineCallIsAFaultOfTheCaller) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  dosBeginRun();
  EXPECT_DEBUG_DEATH(dosBeginRun(), "an engine call is under way");
}

TEST_F(DosEntryStates, OutsideAnEngineCallEveryLookupAsksTheHost) {
  const std::string host = prefix.writeFile("T/A.COM", std::string(100, 'a'));
  ASSERT_EQ(findAll("C:\\T\\A.COM", 0).at(0).size, 100u);
  std::ofstream(host, std::ios::app) << std::string(5, 'b');
  EXPECT_EQ(findAll("C:\\T\\A.COM", 0).at(0).size, 105u);
}

// Whatever the permissions, the listing shows what the host would let the
// process read (and enter), no more and no less.
TEST_F(DosEntryStates, ListedExactlyWhenTheHostGrantsAccess) {
  const std::vector<mode_t> fileModes = {0000, 0200, 0400, 0600, 0644, 0040, 0004, 0044};
  const std::vector<mode_t> dirModes = {0000, 0100, 0400, 0500, 0700, 0600, 0055, 0005};
  std::vector<std::string> expected;
  const std::string dir = prefix.makeDir("P");
  for (mode_t mode : fileModes) {
    const std::string name = "F" + std::to_string(mode);
    const std::string host = prefix.writeFile("P/" + name, "x");
    chmod(host.c_str(), mode);
    if (faccessat(AT_FDCWD, host.c_str(), R_OK, AT_EACCESS) == 0) expected.push_back(name);
  }
  for (mode_t mode : dirModes) {
    const std::string name = "D" + std::to_string(mode);
    const std::string host = prefix.makeDir("P/" + name);
    chmod(host.c_str(), mode);
    if (faccessat(AT_FDCWD, host.c_str(), R_OK | X_OK, AT_EACCESS) == 0) expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  dosBeginRun();
  std::vector<std::string> listed = findNames("C:\\P\\*.*", 0x16);
  listed.erase(std::remove_if(listed.begin(), listed.end(), [](const std::string& n) { return n[0] == '.'; }),
               listed.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
  dosEndRun();
  for (mode_t mode : dirModes) chmod((dir + "/D" + std::to_string(mode)).c_str(), 0700);
}

}  // namespace
