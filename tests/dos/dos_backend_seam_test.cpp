// A drive of another backend: every DOS call that touches its files goes
// through the backend, none to the host, and the layer's own rules (names,
// attribute masks, handles, read buffers, limits) hold on it as on a host
// drive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dos_internal.h"
#include "dos_test_prefix.h"
#include "dos_test_util.h"
#include "host_calls.h"
#include "memory_backend.h"

using ::testing::ElementsAre;

namespace {

// Puts a backend held in memory on drive M: and runs the DOS calls on it, to show that searching,
// reading, writing, renaming and locking work there without host files. Drives count from 0 for
// A:, so M: is 12. The fixture fills the backend, attaches it and clears the host call counters.
// The tests then compare what the DOS calls report with what the backend holds, and two of them
// require that the counted host calls stayed at zero.
constexpr std::uint8_t kDriveM = 12;

class DosBackendSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    memory->addDirectory("/GAMES");
    memory->addFile("/GAMES/DOOM.EXE", std::string(5000, 'd'));
    memory->addFile("/GAMES/HIDDEN.SYS", "h", kDosAttrHidden | kDosAttrSystem);
    memory->addFile("/README.TXT", "read me", kDosAttrReadOnly | kDosAttrArchive);
    dosSetDriveBackend(kDriveM, memory);
    // Comes last, so that the host calls made while preparing the prefix are not counted.
    hostClearFaults();
  }
  // A test has to close each handle it opens, or it fails here even if its own checks passed.
  void TearDown() override { EXPECT_EQ(dosOpenHandleCount(), 0u); }
  // Host calls made since SetUp, of every kind but the inotify reads of
  // the listing cache that each DOS call makes once.
  static std::uint64_t hostFileCalls() {
    std::uint64_t calls = 0;
    for (std::size_t kind = 0; kind < static_cast<std::size_t>(HostCall::kCount); ++kind) {
      if (static_cast<HostCall>(kind) != HostCall::kRead) calls += hostCallCount(static_cast<HostCall>(kind));
    }
    return calls;
  }

  DosTestPrefix prefix;
  // Shared with the DOS layer, so a test can look at the stored files directly, past the calls it
  // is testing.
  std::shared_ptr<MemoryBackend> memory = std::make_shared<MemoryBackend>();
};

TEST_F(DosBackendSeam, FindShowsTheBackendsEntriesAndStates) {
  EXPECT_TRUE(dosDriveExists(kDriveM));
  // Attribute mask 0 finds ordinary files only; 0xFF below adds the hidden system file and the two
  // dot entries.
  EXPECT_THAT(findNames("M:\\GAMES\\*.*", 0), ElementsAre("DOOM.EXE"));
  EXPECT_THAT(findNames("M:\\GAMES\\*.*", 0xFF), ElementsAre(".", "..", "DOOM.EXE", "HIDDEN.SYS"));
  const auto found = findAll("M:\\GAMES\\DOOM.EXE", 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 5000u);
  // DOS packs a date as years since 1980, month and day: 12, 3 and 4 are 4 March 1992. The time
  // below is 10:20:00.
  EXPECT_EQ(found[0].date, (12 << 9) | (3 << 5) | 4);
  EXPECT_EQ(found[0].time, (10 << 11) | (20 << 5));
  EXPECT_EQ(dosGetAttributes("M:\\README.TXT").value, kDosAttrReadOnly | kDosAttrArchive);
  EXPECT_EQ(dosGetAttributes("m:\\games").value, kDosAttrDirectory);
  EXPECT_EQ(hostFileCalls(), 0u);
}

TEST_F(DosBackendSeam, FilesAreReadWrittenAndChangedThroughTheBackend) {
  std::string content;
  // The last argument is smaller than the file, yet all 5000 bytes must arrive.
  ASSERT_TRUE(dosReadWhole("M:\\GAMES\\DOOM.EXE", content, 1000));
  EXPECT_EQ(content, std::string(5000, 'd'));
  ASSERT_TRUE(dosWriteWhole("M:\\GAMES\\SAVE.DAT", "level 3"));
  ASSERT_NE(memory->find("/GAMES/SAVE.DAT"), nullptr);
  EXPECT_EQ(memory->find("/GAMES/SAVE.DAT")->bytes, "level 3");
  // A second handle's buffer follows a write through the first.
  const DosResult reader = dosOpen("M:\\GAMES\\SAVE.DAT", kDosOpenRead);
  const DosResult writer = dosOpen("M:\\GAMES\\SAVE.DAT", kDosOpenReadWrite);
  ASSERT_TRUE(reader && writer);
  char buffer[16] = {};
  ASSERT_EQ(dosRead(reader.value, buffer, 5).value, 5);
  ASSERT_TRUE(dosWrite(writer.value, "LEVEL", 5));
  std::uint32_t position = 0;
  ASSERT_TRUE(dosSeek(reader.value, kDosSeekSet, 0, &position));
  ASSERT_EQ(dosRead(reader.value, buffer, 7).value, 7);
  EXPECT_EQ(std::string(buffer, 7), "LEVEL 3");
  ASSERT_TRUE(dosSeek(reader.value, kDosSeekEnd, 0, &position));
  EXPECT_EQ(position, 7u);
  EXPECT_TRUE(dosCommit(writer.value));
  EXPECT_TRUE(dosClose(reader.value));
  EXPECT_TRUE(dosClose(writer.value));

  EXPECT_EQ(dosOpen("M:\\README.TXT", kDosOpenWrite).value, kDosErrAccessDenied);
  EXPECT_EQ(dosDelete("M:\\README.TXT").value, kDosErrAccessDenied);
  // DOOM.EXE exists, and a rename never replaces a file; dosSyncReplace below does.
  EXPECT_EQ(dosRename("M:\\GAMES\\SAVE.DAT", "M:\\GAMES\\DOOM.EXE").value, kDosErrAccessDenied);
  ASSERT_TRUE(dosRename("M:\\GAMES\\SAVE.DAT", "M:\\SAVE.OLD"));
  EXPECT_THAT(findNames("M:\\*.*", 0), ElementsAre("README.TXT", "SAVE.OLD"));
  // Once hidden, the file drops out of a search with mask 0, but it can still be replaced and
  // deleted by name.
  ASSERT_TRUE(dosSetAttributes("M:\\SAVE.OLD", kDosAttrHidden));
  EXPECT_THAT(findNames("M:\\*.*", 0), ElementsAre("README.TXT"));
  ASSERT_TRUE(dosWriteWhole("M:\\NEW.ZEK", "new"));
  ASSERT_TRUE(dosSyncReplace("M:\\NEW.ZEK", "M:\\SAVE.OLD"));
  EXPECT_EQ(memory->find("/SAVE.OLD")->bytes, "new");
  EXPECT_EQ(memory->find("/NEW.ZEK"), nullptr);
  ASSERT_TRUE(dosDelete("M:\\SAVE.OLD"));
  EXPECT_EQ(memory->find("/SAVE.OLD"), nullptr);
  // Checked before the last rename, which names drive C: and may therefore reach the host.
  EXPECT_EQ(hostFileCalls(), 0u);
  EXPECT_EQ(dosRename("M:\\README.TXT", "C:\\README.TXT").value, kDosErrNotSameDevice);
}

TEST_F(DosBackendSeam, TheDriveHasNoHostPathsAndItsOwnSize) {
  std::string host;
  EXPECT_FALSE(dosDriveHasHostFiles(kDriveM));
  EXPECT_TRUE(dosDriveHasHostFiles(2));
  EXPECT_FALSE(dosDosToHostPath("M:\\README.TXT", host));
  EXPECT_TRUE(dosDosToHostPath("C:\\WINDOWS", host));
  DosDiskFree free;
  // This call counts drives from 1 for A:, one more than the number used elsewhere here.
  ASSERT_TRUE(dosGetDiskFreeSpace(kDriveM + 1, &free));
  EXPECT_EQ(free.totalClusters, 2880u);
  EXPECT_EQ(free.freeClusters, 1000u);
  // A write lock names the backend's file.
  const DosResult lock = dosLockPath("M:\\README.TXT");
  ASSERT_TRUE(lock);
  dosUnlockPath(lock.value);
}

}  // namespace
