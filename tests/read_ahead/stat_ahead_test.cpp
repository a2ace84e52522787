// The stat-ahead of unwatched listings: a walk with workers reading its
// directories ahead sees what it sees without them (names, sizes, dates,
// stored attributes), takes their reads, and reads a directory itself
// when another program changed it after a worker read it.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dos.h"
#include "dos_stat_ahead.h"
#include "dos_test_prefix.h"
#include "dos_test_util.h"
#include "host_calls.h"

namespace {

constexpr int kTops = 6;
constexpr int kSubs = 5;

class StatAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    dosWatchHostDirectories(false);
    dosStatAheadSetStartAfter(1);  // the tree is small
    for (int t = 0; t < kTops; ++t) {
      for (int s = 0; s < kSubs; ++s) {
        const std::string dir = "T/D" + std::to_string(t) + "/S" + std::to_string(s);
        for (int f = 0; f < 4; ++f)
          prefix.writeFile(dir + "/F" + std::to_string(f) + ".COM", std::string(10 + t * 7 + s * 3 + f, 'x'));
      }
    }
    // Stored attributes where the file system keeps them.
    const std::string system = prefix.hostPath("T/D2/S3/F1.COM");
    setxattr(system.c_str(), "user.DOSATTRIB", "0x24", 5, 0);
  }
  void TearDown() override {
    dosEndRun();
    dosStatAheadSetWorkers(0);
    dosStatAheadSetStartAfter(0);
    dosWatchHostDirectories(true);
    hostClearFaults();
  }

  // Every directory of the tree, depth first in DOS order, as a walk goes.
  static std::vector<std::string> directories() {
    std::vector<std::string> dirs{"C:\\T"};
    for (int t = 0; t < kTops; ++t) {
      dirs.push_back("C:\\T\\D" + std::to_string(t));
      for (int s = 0; s < kSubs; ++s) dirs.push_back(dirs.back().substr(0, 7) + "\\S" + std::to_string(s));
    }
    return dirs;
  }
  // What a walk of one engine call sees: each directory's entries with
  // their attributes, sizes, dates and times.
  static std::string walk() {
    std::string seen;
    for (const std::string& dir : directories()) {
      for (const FoundEntry& e : findAll((dir + "\\*.*").c_str(), 0x16)) {
        seen += dir + "\\" + e.name + " " + std::to_string(e.attributes) + " " + std::to_string(e.size) + " " +
                std::to_string(e.date) + " " + std::to_string(e.time) + "\n";
      }
    }
    return seen;
  }
  // Waits until the workers have opened `count` directories.
  static bool workersOpened(std::uint64_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hostCallCount(HostCall::kOpenAt2) < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The last one opened is read, too, once the walk may take it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
  }
  DosTestPrefix prefix;
};

TEST_F(StatAhead, AWalkWithWorkersSeesWhatItSeesWithoutThemAndTakesTheirReads) {
  // Past the timestamp tick of the tree's last change, so that the reads
  // may be taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  dosBeginRun();
  const std::string alone = walk();
  dosEndRun();
  dosForgetAllListings();
  ASSERT_NE(alone.find("C:\\T\\D2\\S3\\F1.COM 36 "), std::string::npos) << "the stored attributes show: " << alone;
  for (const unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    dosStatAheadSetWorkers(workers);
    const std::uint64_t taken = dosStatAheadTaken();
    hostClearFaults();
    dosBeginRun();
    // The walk lists C:\T, which starts the workers on the tree below; it
    // comes to the rest once they have read it (a walk of a real run has
    // the engine's work between its directories, and no need to wait).
    ASSERT_EQ(findAll("C:\\T\\*.*", 0x10).size(), static_cast<std::size_t>(kTops) + 2);
    ASSERT_TRUE(workersOpened(static_cast<std::uint64_t>(kTops + kTops * kSubs)));
    EXPECT_EQ(walk(), alone);
    dosEndRun();
    dosForgetAllListings();
    EXPECT_GT(dosStatAheadTaken(), taken);
  }
}

TEST_F(StatAhead, ADirectoryChangedAfterTheWorkersReadItIsReadAgain) {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  dosStatAheadSetWorkers(2);
  hostClearFaults();
  dosBeginRun();
  // C:\T is read by the walk, which starts the workers on its directories.
  ASSERT_EQ(findAll("C:\\T\\*.*", 0x10).size(), static_cast<std::size_t>(kTops) + 2);
  ASSERT_TRUE(workersOpened(static_cast<std::uint64_t>(kTops + kTops * kSubs)));
  // Another program adds a file to a directory the workers have read.
  prefix.writeFile("T/D1/S2/NEW.COM", "new");
  const std::uint64_t taken = dosStatAheadTaken();
  const std::string seen = walk();
  EXPECT_NE(seen.find("C:\\T\\D1\\S2\\NEW.COM"), std::string::npos) << seen;
  EXPECT_GT(dosStatAheadTaken(), taken);  // the others were taken
  dosEndRun();
}

// A small tree is walked without threads: the workers start only once the
// walk has read kDosStatAheadAfter directories itself.
TEST_F(StatAhead, ASmallTreeStartsNoWorker) {
  dosStatAheadSetStartAfter(0);
  dosStatAheadSetWorkers(2);
  hostClearFaults();
  dosBeginRun();
  ASSERT_FALSE(walk().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(hostCallCount(HostCall::kOpenAt2), 0u);
  dosEndRun();
  static_assert(kTops + kTops * kSubs + 4 < kDosStatAheadAfter, "the tree is smaller than the bound");
}

// The workers go with the engine call: none runs, and none holds a
// directory open, once it is over.
TEST_F(StatAhead, TheWorkersEndWithTheCall) {
  dosStatAheadSetWorkers(4);
  dosBeginRun();
  ASSERT_FALSE(walk().empty());
  dosEndRun();
  hostClearFaults();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(hostCallCount(HostCall::kOpenAt2), 0u);
  EXPECT_EQ(hostCallCount(HostCall::kReadDir), 0u);
}

}  // namespace
