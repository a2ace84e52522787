// The cache of host listings without watches (as zekwin-cli runs): no
// inotify instance at all, one look at a directory's times per engine call
// however often the call uses its listing, others' changes seen in the next
// call; and a bound by memory, so that a tree of more directories than any
// fixed count is still listed once per call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos_listing.h"
#include "dos_names.h"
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

// What the heap holds in use, by glibc's own count.
std::size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A listing of a large directory keeps its entries and the host names that
// differ from their DOS names, a few bytes each, and nothing per entry
// besides: 65,536 entries (past any 16-bit count), DOS names at the 8.3
// maximum, and host names that differ from them all the way through the
// name block's growth, each found by either name.
TEST_F(DosListingCache, ALargeDirectoryCostsItsEntriesAndTheNamesThatDiffer) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps no heap figures";
#endif
  constexpr unsigned kEntries = 65536;
  struct Case {
    const char* dir;
    bool ownDosNames;  // every host name its own DOS name, as on a FAT drive
  };
  for (const Case& c : {Case{"SAME", true}, Case{"OTHER", false}}) {
    SCOPED_TRACE(c.dir);
    const std::string dir = prefix.makeDir(c.dir);
    std::vector<std::string> hostNames;
    std::size_t differingBytes = 0;
    for (unsigned i = 0; i < kEntries; ++i) {
      char name[64];
      if (c.ownDosNames)
        std::snprintf(name, sizeof name, "F%07u.COM", i);  // 12 characters: 8.3 at its longest
      else if (i % 3 == 0)
        std::snprintf(name, sizeof name, "f%07u.com", i);  // folds to its DOS name
      else
        std::snprintf(name, sizeof name, "long file name %u.text", i);  // an alias
      hostNames.emplace_back(name);
      if (!c.ownDosNames) differingBytes += hostNames.back().size() + 1;
      const int fd = ::open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    const std::vector<std::string> dosNames = dosMapNames(hostNames);

    const std::size_t before = heapInUse();
    const DosListingRef listing = dosListDirectory(dir);
    const std::size_t kept = heapInUse() - before;
    ASSERT_NE(listing, nullptr);
    ASSERT_EQ(listing->entries.size(), kEntries);
    // 20 bytes an entry, 4 more for the host name index where the orders
    // differ, the names that differ, and the slot: where two copied
    // strings an entry cost more than 64 bytes.
    EXPECT_LE(kept, kEntries * 24u + differingBytes + 4096u) << kept / kEntries << " bytes an entry";
    RecordProperty(std::string(c.dir) + "_bytes_an_entry", static_cast<int>(kept / kEntries));

    for (unsigned i = 0; i < kEntries; ++i) {
      const DosListEntry* byDos = listing->findDos(dosNames[i]);
      ASSERT_NE(byDos, nullptr) << dosNames[i];
      ASSERT_EQ(listing->hostName(*byDos), hostNames[i]);
      ASSERT_EQ(listing->findHost(hostNames[i]), byDos) << hostNames[i];
    }
  }
}

// One directory under two host paths (a bind mount): inotify gives both
// paths one watch, and a change seen through it drops both listings. Runs
// where the test may have a mount namespace of its own.
TEST(DosListingWatch, AChangeSeenThroughAWatchOfTwoPathsDropsBothListings) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
  DosTestPrefix prefix;
  ASSERT_TRUE(prefix.ok()) << prefix.error();
  dosWatchHostDirectories(true);
  prefix.writeFile("SHARED/OLD.TXT", "1");
  const std::string other = prefix.addDrive('D');
  if (::mount(prefix.hostPath("SHARED").c_str(), other.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "no bind mount: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{other};
  EXPECT_EQ(findNames("C:\\SHARED\\*.TXT", 0), std::vector<std::string>{"OLD.TXT"});
  EXPECT_EQ(findNames("D:\\*.TXT", 0), std::vector<std::string>{"OLD.TXT"});
  // Both listings are watched, through one watch: neither looks at times.
  for (const char* name : {"NEW.TXT", "THIRD.TXT"}) {
    prefix.writeFile(std::string("SHARED/") + name, "1");
    for (const char* pattern : {"C:\\SHARED\\*.TXT", "D:\\*.TXT"}) {
      const std::vector<std::string> names = findNames(pattern, 0);
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << pattern << " " << name;
    }
  }
}

// Refused names go to the caller's left-out list: an entry listed without a
// DOS name could be neither found nor named.
TEST(DosListingIndex, ANameLongerThan83OrEmptyIsRefused) {
  DosListing listing;
  EXPECT_FALSE(listing.add("no alias found", "", false));
  EXPECT_TRUE(listing.add("x", "ABCDEFGH.XYZ", false));
  EXPECT_FALSE(listing.add("y", "ABCDEFGHI.XYZ", false));
  EXPECT_FALSE(listing.add("ABCDEFGHI.XYZ", "ABCDEFGHI.XYZ", false));
  listing.index();
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].dosName(), "ABCDEFGH.XYZ");
  EXPECT_EQ(listing.hostName(listing.entries[0]), "x");
}

TEST(DosListingIndex, LooksUpByDosAndByHostName) {
  DosListing listing;
  for (const char* name : {"zeta.txt", "Alpha.doc", "b", "LONG NAME.TEXT"}) {
    // "b" sorts first by its DOS name
    std::string dosName = "N";
    dosName += std::to_string(listing.entries.size());
    dosName += ".X";
    ASSERT_TRUE(listing.add(name, std::string_view(name) == "b" ? "A.X" : dosName, false));
  }
  listing.index();
  ASSERT_EQ(listing.hostName(listing.entries.front()), "b");
  for (const DosListEntry& entry : listing.entries) {
    EXPECT_EQ(listing.findHost(listing.hostName(entry)), &entry);
    EXPECT_EQ(listing.findDos(entry.dosName()), &entry);
    EXPECT_EQ(listing.indexOfDos(entry.dosName()), static_cast<std::size_t>(&entry - listing.entries.data()));
  }
  EXPECT_EQ(listing.findHost("ZETA.TXT"), nullptr);  // host names keep their case
  EXPECT_EQ(listing.findDos("N9.X"), nullptr);
  EXPECT_EQ(listing.indexOfDos("N9.X"), listing.entries.size());
  EXPECT_EQ(listing.findHost(""), nullptr);
}

}  // namespace
