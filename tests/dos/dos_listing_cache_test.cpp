// The cache of host listings without watches (as zekwin-cli runs): no
// inotify instance at all, one look at a directory's times per engine call
// however often the call uses its listing, others' changes seen in the next
// call; and a bound by memory, so that a tree of more directories than any
// fixed count is still listed once per call.
#include <gtest/gtest.h>

#include <string>

#include "dos_listing.h"
#include "dos_test_prefix.h"
#include "dos_test_util.h"
#include "dos_unwatched_test.h"
#include "host_calls.h"

namespace {

class DosListingCache : public DosUnwatchedTest {};

TEST_F(DosListingCache, UnwatchedListingsAreLookedAtOncePerEngineCall) {
  for (int i = 0; i < 20; ++i) prefix.writeFile("T/F" + std::to_string(i) + ".COM", "x");
  hostClearFaults();
  dosBeginRun();
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(findAll("C:\\T\\*.*", 0).size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(dosGetAttributes(("C:\\T\\F" + std::to_string(i) + ".COM").c_str()));
  // C:\ and C:\T were read within the call and are not looked at again
  // in it.
  EXPECT_EQ(hostCallCount(HostCall::kInotifyInit), 0u);
  EXPECT_EQ(hostCallCount(HostCall::kInotifyAddWatch), 0u);
  EXPECT_EQ(hostCallCount(HostCall::kStat), 0u);
  dosEndRun();

  // Another program adds a file: the next call looks at each directory's
  // times once, sees the change and reads the listing again; the entries
  // are stated once each (the listing's own stat).
  prefix.writeFile("T/NEW.COM", "x");
  const std::size_t reads = dosListingReads();
  hostClearFaults();
  dosBeginRun();
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(findAll("C:\\T\\*.*", 0).size(), 21u);
  EXPECT_EQ(dosListingReads(), reads + 1);
  EXPECT_EQ(hostCallCount(HostCall::kStat), 0u);
  // C:\ and C:\T looked at through their descriptors, and the new
  // listing's own.
  EXPECT_EQ(hostCallCount(HostCall::kFstat), 3u);
  dosEndRun();

  // A call with no change: two looks, no read, however many passes.
  hostClearFaults();
  dosBeginRun();
  for (int pass = 0; pass < 5; ++pass) EXPECT_EQ(findAll("C:\\T\\*.*", 0).size(), 21u);
  EXPECT_EQ(hostCallCount(HostCall::kFstat), 2u);
  EXPECT_EQ(hostCallCount(HostCall::kFstatAt), 21u);  // each entry's state, once in this call
  EXPECT_EQ(hostCallCount(HostCall::kStat), 0u);
  dosEndRun();
  EXPECT_EQ(dosListingReads(), reads + 1);
}

TEST_F(DosListingCache, ATreeOfMoreThan16384DirectoriesIsListedOncePerCall) {
  constexpr int kDirectories = 16500;
  for (int i = 0; i < kDirectories; ++i) prefix.makeDir("D/S" + std::to_string(i));
  dosBeginRun();
  for (int i = 0; i < kDirectories; ++i) {
    ASSERT_TRUE(findAll(("C:\\D\\S" + std::to_string(i) + "\\*.*").c_str(), 0).empty());
  }
  const std::size_t reads = dosListingReads();
  for (int i = 0; i < kDirectories; i += 500) {
    EXPECT_TRUE(findAll(("C:\\D\\S" + std::to_string(i) + "\\*.*").c_str(), 0).empty());
  }
  EXPECT_EQ(dosListingReads(), reads);  // none dropped for their number
  dosEndRun();
}

// The host calls of reading a small file whole in an engine call: the
// open, its fstat (the size and that it is a regular file), one read, the
// close; no fcntl (a local file keeps O_NONBLOCK, which Linux does not look
// at for regular files) and no second read to see the end the fstat gave.
// The stored attributes are read once per entry and call.
TEST_F(DosListingCache, ASmallFileIsReadWithOneReadAndNoFcntl) {
  prefix.writeFile("T/SMALL.COM", std::string(1500, 's'));
  hostClearFaults();
  dosBeginRun();
  for (int pass = 0; pass < 3; ++pass) EXPECT_TRUE(dosGetAttributes("C:\\T\\SMALL.COM"));
  EXPECT_EQ(hostCallCount(HostCall::kGetXattr), 1u);  // SMALL.COM's, once
  hostClearFaults();
  std::string content;
  ASSERT_TRUE(dosReadWhole("C:\\T\\SMALL.COM", content));
  EXPECT_EQ(content.size(), 1500u);
  // The file alone, relative to its directory (which the call opened with
  // the listing, and keeps open until its end).
  EXPECT_EQ(hostCallCount(HostCall::kOpen), 0u);
  EXPECT_EQ(hostCallCount(HostCall::kOpenAt), 1u);
  EXPECT_EQ(hostCallCount(HostCall::kFstat), 1u);
  EXPECT_EQ(hostCallCount(HostCall::kPread), 1u);
  EXPECT_EQ(hostCallCount(HostCall::kFcntl), 0u);
  EXPECT_EQ(hostCallCount(HostCall::kGetXattr), 0u);
  dosEndRun();
}

TEST(DosListingIndex, LooksUpByDosAndByHostName) {
  DosListing listing;
  for (const char* name : {"zeta.txt", "Alpha.doc", "b", "LONG NAME.TEXT"}) {
    DosListEntry entry;
    entry.hostName = name;
    entry.dosName = std::string("N") + std::to_string(listing.entries.size()) + ".X";
    listing.entries.push_back(entry);
  }
  listing.entries[2].dosName = "A.X";  // "b" sorts first by its DOS name
  listing.index();
  ASSERT_EQ(listing.entries.front().hostName, "b");
  for (const DosListEntry& entry : listing.entries) {
    EXPECT_EQ(listing.findHost(entry.hostName), &entry);
    EXPECT_EQ(listing.findDos(entry.dosName), &entry);
    EXPECT_EQ(listing.indexOfDos(entry.dosName), static_cast<std::size_t>(&entry - listing.entries.data()));
  }
  EXPECT_EQ(listing.findHost("ZETA.TXT"), nullptr);  // host names keep their case
  EXPECT_EQ(listing.findDos("N9.X"), nullptr);
  EXPECT_EQ(listing.indexOfDos("N9.X"), listing.entries.size());
  EXPECT_EQ(listing.findHost(""), nullptr);
}

}  // namespace
