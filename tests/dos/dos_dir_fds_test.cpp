// The open directories of a walk: a directory swapped for a link after it
// was listed leads no read out of the tree, the descriptors a call holds
// stay one per level of the path it is in and are gone when it ends, and a
// failure of the relative calls is a DOS error, never a shorter listing.
#include "dos_dir_fds.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos_read_ahead.h"
#include "dos_test_prefix.h"
#include "dos_test_util.h"
#include "dos_unwatched_test.h"
#include "host_calls.h"

namespace {

std::size_t openDescriptorCount() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

class DosDirFdsTest : public DosUnwatchedTest {
 protected:
  // Moves C:\T\SUB away and puts a link to `target` in its place.
  void swapForLink(const std::string& target) {
    const std::string sub = prefix.hostPath("T/SUB");
    std::filesystem::rename(sub, sub + ".old");
    std::filesystem::create_directory_symlink(target, sub);
  }
};

// The directory is listed (and its entry stated) in the call; then another
// program swaps it for a link to a directory outside the drive, which holds
// a file of the same name. What the call reads is the listed file or
// nothing, never the other one.
TEST_F(DosDirFdsTest, ADirectorySwappedForALinkAfterTheListingLeadsNoReadOutOfTheTree) {
  const std::string outside = prefix.dir() + "/outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "/passwd") << "outside the drive";
  struct Case {
    const char* target;  // where the link leads
    const char* name;    // a file of that directory, and of the listed one
  } cases[] = {{"/etc", "passwd"}, {outside.c_str(), "passwd"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::filesystem::remove_all(prefix.hostPath("T"));
    prefix.writeFile(std::string("T/SUB/") + c.name, "inside");
    const std::string dosPath = std::string("C:\\T\\SUB\\") + c.name;
    dosBeginRun();
    ASSERT_EQ(findAll("C:\\T\\SUB\\*.*", 0).size(), 1u);
    swapForLink(c.target);
    std::string content;
    if (dosReadWhole(dosPath.c_str(), content)) {
      EXPECT_EQ(content, "inside");
    }
    EXPECT_EQ(content.find("outside"), std::string::npos);
    EXPECT_EQ(content.find("root:"), std::string::npos);
    dosEndRun();

    // The next call sees the link, and lists nothing through it.
    dosBeginRun();
    EXPECT_TRUE(findAll("C:\\T\\SUB\\*.*", 0).empty());
    EXPECT_FALSE(dosReadWhole(dosPath.c_str(), content));
    dosEndRun();
  }
}

// An entry not stated yet in this call (its listing kept from the last
// one) is stated where the listing was read, not through the link.
TEST_F(DosDirFdsTest, AnEntryStatedAfterTheSwapIsTheListedOne) {
  const std::string outside = prefix.dir() + "/outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "/BIG.COM") << std::string(5000, 'o');
  prefix.writeFile("T/SUB/BIG.COM", std::string(10, 'i'));
  dosBeginRun();
  ASSERT_EQ(findAll("C:\\T\\SUB\\*.*", 0).size(), 1u);
  dosEndRun();
  dosBeginRun();
  ASSERT_EQ(findAll("C:\\T\\*.*", 0x10).size(), 3u);  // ., .. and SUB: C:\T looked at in this call, SUB not yet
  const std::size_t before = openDescriptorCount();
  std::filesystem::rename(prefix.hostPath("T/SUB"), prefix.hostPath("T/SUB.old"));
  std::filesystem::create_directory_symlink(outside, prefix.hostPath("T/SUB"));
  const auto found = findAll("C:\\T\\SUB\\BIG.COM", 0);
  for (const auto& entry : found) EXPECT_NE(entry.size, 5000u);
  dosEndRun();
  EXPECT_LE(openDescriptorCount(), before);
}

// The read-ahead workers open by path; they follow no link on the way.
TEST_F(DosDirFdsTest, AReadAheadOpenFollowsNoLinkOnTheWay) {
  const std::string outside = prefix.dir() + "/outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "/X.COM") << "outside";
  const std::string inside = prefix.writeFile("T/SUB/X.COM", "inside");
  DosHostFileIdentity identity;
  const int fd = dosReadAheadOpen(inside, identity);
  ASSERT_GE(fd, 0);
  dosReadAheadClose(fd);
  swapForLink(outside);
  EXPECT_EQ(dosReadAheadOpen(inside, identity), -1);
  EXPECT_EQ(errno, ELOOP);
  // A link to a file is left to the engine too.
  std::filesystem::create_symlink(outside + "/X.COM", prefix.hostPath("T/LINK.COM"));
  EXPECT_EQ(dosReadAheadOpen(prefix.hostPath("T/LINK.COM"), identity), -1);
}

// A walk down a deep tree and back holds one descriptor per level of the
// directory it is in, and none once the call is over; outside a call none
// stays open after a DOS call.
TEST_F(DosDirFdsTest, TheDescriptorsAreOnePerLevelAndGoWithTheCall) {
  std::string deep = "T";
  std::string dos = "C:\\T";
  for (int level = 0; level < 12; ++level) {
    deep += "/D" + std::to_string(level);
    dos += "\\D" + std::to_string(level);
    prefix.writeFile(deep + "/F.COM", "x");
  }
  for (int i = 0; i < 30; ++i) prefix.writeFile("T/W" + std::to_string(i) + "/F.COM", "x");
  const std::size_t before = openDescriptorCount();
  dosBeginRun();
  std::string content;
  ASSERT_TRUE(dosReadWhole((dos + "\\F.COM").c_str(), content));
  // The drive's root, T and its 12 levels below.
  EXPECT_EQ(openDescriptorCount(), before + 14);
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(dosReadWhole(("C:\\T\\W" + std::to_string(i) + "\\F.COM").c_str(), content));
    EXPECT_EQ(openDescriptorCount(), before + 3);
  }
  dosEndRun();
  EXPECT_EQ(openDescriptorCount(), before);
  ASSERT_TRUE(dosReadWhole((dos + "\\F.COM").c_str(), content));
  EXPECT_EQ(openDescriptorCount(), before);
}

TEST(DosDirFds, OpensEachLevelRelativeToTheOneAboveWithoutFollowingALink) {
  const std::filesystem::path top = std::filesystem::temp_directory_path() / ("zek-dirfds-" + std::to_string(getpid()));
  std::filesystem::remove_all(top);
  std::filesystem::create_directories(top / "a" / "b");
  std::filesystem::create_directory_symlink(top / "a", top / "link");
  const std::string root = top.string();
  DosDirFds fds;
  hostClearFaults();
  EXPECT_GE(dosDirFd(fds, root, root + "/a/b"), 0);
  EXPECT_EQ(hostCallCount(HostCall::kOpen), 1u);  // the root, by its path
  EXPECT_EQ(hostCallCount(HostCall::kOpenAt), 2u);
  EXPECT_EQ(fds.levels.size(), 3u);
  EXPECT_GE(dosDirFd(fds, root, root + "/a"), 0);  // kept
  EXPECT_EQ(hostCallCount(HostCall::kOpenAt), 2u);
  EXPECT_EQ(dosDirFd(fds, root, root + "/link"), -1);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(dosDirFd(fds, root, root + "x/a"), -1);  // not below the root
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(dosDirFd(fds, root, "/"), -1);
  dosCloseDirFds(fds);
  EXPECT_TRUE(fds.levels.empty());
  std::filesystem::remove_all(top);
}

// The relative calls fail as the calls by path did: a directory whose
// descriptor cannot be had cannot be listed or read from, a file whose
// open fails cannot be read, an entry whose stat fails ends the search
// with a read error.
TEST_F(DosDirFdsTest, AFailedRelativeCallIsADosError) {
  prefix.writeFile("T/SUB/A.COM", "a");
  prefix.writeFile("T/SUB/B.COM", "b");
  struct Case {
    HostCall call;
    int error;
    const char* what;
    std::uint16_t findError;  // of a find in C:\T\SUB
  } cases[] = {
      {HostCall::kOpenAt, EMFILE, "the directory's descriptor", kDosErrPathNotFound},
      {HostCall::kOpenAt, EIO, "the directory's descriptor", kDosErrPathNotFound},
      {HostCall::kFstatAt, EIO, "an entry's stat", kDosErrReadFault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The listing comes from an earlier call, so that this one states the
    // entries and opens the directories itself.
    dosBeginRun();
    ASSERT_EQ(findAll("C:\\T\\SUB\\*.*", 0).size(), 2u);
    dosEndRun();
    dosBeginRun();
    ASSERT_EQ(findAll("C:\\T\\*.*", 0x10).size(), 3u);  // ., .. and SUB
    hostFailCall(c.call, 1, c.error, HostFaultMode::kFromThenOn);
    std::uint8_t record[kDosFindRecordSize] = {};
    dosSetDta(record);
    const DosResult first = dosFindFirst("C:\\T\\SUB\\*.*", 0);
    EXPECT_EQ(first ? std::uint16_t{0} : first.value, c.findError);
    dosSetDta(nullptr);
    hostClearFaults();
    // The open of the file (or of its directory) relative to the one above.
    hostFailCall(HostCall::kOpenAt, 1, EIO, HostFaultMode::kFromThenOn);
    std::string content;
    EXPECT_FALSE(dosReadWhole("C:\\T\\SUB\\A.COM", content));
    hostClearFaults();
    EXPECT_TRUE(dosReadWhole("C:\\T\\SUB\\A.COM", content));
    EXPECT_EQ(content, "a");
    dosEndRun();
  }
}

}  // namespace
