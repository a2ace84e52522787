// The change engine's write paths with every host call failed in turn:
// update and add keep the old control file byte for byte (and the next run
// removes whatever temporary file a failed one left), the flag update
// leaves each record with its old or its new flags, a restore leaves the
// control file alone and each sector old or new. A failed run shows the
// message of its failure and leaves no descriptor open.
#include <algorithm>
#include <map>
#include <sstream>

#include "disk_image.h"
#include "engine_fixture.h"
#include "fault_points.h"

namespace {

// What a failed run may show for a failed call of each kind (EIO): the DOS
// error that the layer makes of it, as 3000 + code.
std::set<std::uint16_t> allowedMessages(HostCall call) {
  switch (call) {
    case HostCall::kPwrite:
    case HostCall::kWrite:
    case HostCall::kFtruncate:
    case HostCall::kFsync:
    case HostCall::kRename:
    case HostCall::kRenameAt2:
    case HostCall::kClose: return {3029};  // "Write error."
    case HostCall::kPread:
    case HostCall::kRead: return {3030};  // "Read error."
    case HostCall::kStat:
    case HostCall::kFstat:
    case HostCall::kFstatAt:
      return {3030, 3005, 3003};  // an entry's state unknown; a file that cannot be opened; a directory
    case HostCall::kOpen: return {3029, 3003, 3005};  // a file, a directory that cannot be read
    case HostCall::kOpenAt:
      // As an open, and the directory's descriptor for an entry's state.
      return {3029, 3003, 3005, 3030};
    case HostCall::kFlock: return {3005};  // the lock refused
    case HostCall::kLstat:
      // The new file or a link on the way cannot be looked at before the
      // replace; an entry's state unknown.
      return {3029, 3030, 3005, 3003};
    case HostCall::kStatvfs: {
      // The drive's size is unknown: the sectors built from it cannot be read.
      std::set<std::uint16_t> device{3015};
      for (std::uint16_t m = 3019; m <= 3031; ++m) device.insert(m);
      return device;
    }
    default: return {3003, 3005, 3030};  // a directory that cannot be listed
  }
}

bool sameState(const FileState& a, const FileState& b) {
  return a.attribute == b.attribute && a.time == b.time && a.date == b.date && a.size == b.size;
}

class ChangeSweep : public ChangeEngineTest {
 protected:
  void SetUp() override {
    ChangeEngineTest::SetUp();
    prefix.makeDir("CTL");
    write("A.COM", "acom");
    write("B.EXE", bytes(5000, 'b'));
    write("DOS/FORMAT.COM", bytes(3000));
    write("DOS/UTIL/X.EXE", "x");
  }
  void TearDown() override {
    hostClearFaults();
    ChangeEngineTest::TearDown();
  }

  // The temporary control files in the control file's directory.
  std::vector<std::string> temporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(host("CTL"))) {
      const std::string name = entry.path().filename().string();
      if (name.size() == 12 && name.rfind("ZEK", 0) == 0 && name.substr(8) == ".TMP") names.push_back(name);
    }
    return names;
  }
  void putControl(const std::vector<std::uint8_t>& bytes) {
    for (const std::string& name : temporaryFiles()) std::filesystem::remove(host("CTL/" + name));
    // What a killed run left, which the next run removes first.
    if (leftover_) std::ofstream(host("CTL/ZEK0ABCD.TMP")) << "left by a killed run";
    std::ofstream(controlHost(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  bool leftover_ = false;

  // Sweeps `command` from a control file `before`; `after` is what the
  // command makes of it without faults.
  void sweepReplace(std::uint16_t command, const char* start, const std::vector<std::uint8_t>& before,
                    int error = EIO) {
    const auto reset = [&] { putControl(before); };
    reset();
    ASSERT_EQ(run(command, start), 0);
    const auto after = readHost(controlHost());
    ASSERT_NE(after, before);
    std::filesystem::copy_file(controlHost(), host("CTL/EXPECTED.ZEK"),
                               std::filesystem::copy_options::overwrite_existing);
    const auto points = faultPoints(
        reset, [&] { run(command, start); }, error, error == EIO ? std::set<HostCall>{} : diskFullCalls());
    ASSERT_FALSE(points.empty());
    for (const FaultPoint& point : points) {
      reset();
      const std::set<int> fds = openDescriptors();
      armFault(point);
      const std::uint16_t result = run(command, start);
      const bool fired = hostFaultsFired() > 0;
      hostClearFaults();
      const auto now = readHost(controlHost());
      if (result == kEngineStopped) {
        EXPECT_TRUE(fired) << point;
        ASSERT_FALSE(messages.empty()) << point;
        if (error == EIO) {
          EXPECT_EQ(allowedMessages(point.call).count(messages.back()), 1u) << point << ": message " << messages.back();
        } else {
          // (A directory opened for its listing fails as a missing path.)
          const bool listing =
              (point.call == HostCall::kOpen || point.call == HostCall::kOpenAt) && messages.back() == 3003;
          EXPECT_TRUE(messages.back() == 3029 || listing)
              << point << ": a full disk is a write error, not " << messages.back();
        }
        // The old file, or (when only the sync of the directory after the
        // replace failed) the whole new one; never anything else.
        if (now != before) {
          EXPECT_EQ(now, after) << point << ": the control file is neither the old nor the new one";
          EXPECT_EQ(messages.back(), 3029) << point;
        }
      } else {
        EXPECT_EQ(result, 0) << point;
        if (now != after) {
          // Sectors that could not be read are recorded as zeros and said
          // so (1053); the records stay what they are.
          EXPECT_NE(std::find(messages.begin(), messages.end(), kMsgPartitionUnreadable), messages.end())
              << point << ": a run that failed says it completed";
          MemoryFile::reset();
          EXPECT_EQ(paths(records(controlHost())), paths(records(host("CTL/EXPECTED.ZEK")))) << point;
        }
      }
      EXPECT_EQ(newDescriptors(fds), std::set<int>{}) << point;
      EXPECT_EQ(dosOpenHandleCount(), 0u) << point;
      // The next run replaces whatever the failed one left.
      ASSERT_EQ(run(command, start), 0) << point;
      EXPECT_EQ(readHost(controlHost()), after) << point;
      EXPECT_EQ(temporaryFiles(), std::vector<std::string>{}) << point;
    }
  }
};

TEST_F(ChangeSweep, UpdateKeepsTheOldControlFileAtEveryFailure) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  const auto before = readHost(controlHost());
  write("DOS/NEW.COM", "new");
  sweepReplace(kChangeUpdateWithValues, "C:\\", before);
}

TEST_F(ChangeSweep, UpdateKeepsTheOldControlFileWhenTheDiskIsFull) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  const auto before = readHost(controlHost());
  write("DOS/NEW.COM", "new");
  sweepReplace(kChangeUpdate, "C:\\", before, ENOSPC);
}

TEST_F(ChangeSweep, AnUpdateOverALeftoverKeepsTheOldControlFileAtEveryFailure) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  const auto before = readHost(controlHost());
  write("DOS/NEW.COM", "new");
  leftover_ = true;
  sweepReplace(kChangeUpdate, "C:\\", before);
}

TEST_F(ChangeSweep, AddKeepsTheOldControlFileAtEveryFailure) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  const auto before = readHost(controlHost());
  write("DOS/NEW.COM", "new");
  sweepReplace(kChangeAdd, "C:\\DOS", before);
}

TEST_F(ChangeSweep, AFlagUpdateLeavesEachRecordOldOrNew) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  const auto before = readHost(controlHost());
  const auto oldRecords = records(controlHost());
  const auto reset = [&] { putControl(before); };
  reset();
  ASSERT_EQ(flag("C:\\DOS", kFlagExcluded), 0);
  const auto newRecords = records(controlHost());
  ASSERT_EQ(newRecords.size(), oldRecords.size());
  const auto points = faultPoints(reset, [&] { flag("C:\\DOS", kFlagExcluded); });
  ASSERT_FALSE(points.empty());
  for (const FaultPoint& point : points) {
    reset();
    const std::set<int> fds = openDescriptors();
    armFault(point);
    const std::uint16_t result = flag("C:\\DOS", kFlagExcluded);
    hostClearFaults();
    const auto now = records(controlHost());
    ASSERT_EQ(now.size(), oldRecords.size()) << point;
    EXPECT_EQ(readHost(controlHost()).size(), before.size()) << point;
    for (std::size_t i = 0; i < now.size(); ++i) {
      EXPECT_TRUE(now[i].flags == oldRecords[i].flags || now[i].flags == newRecords[i].flags) << point << " " << i;
      EXPECT_EQ(now[i].path, oldRecords[i].path) << point;
      EXPECT_EQ(now[i].type, oldRecords[i].type) << point;
      EXPECT_TRUE(sameState(now[i].state, oldRecords[i].state)) << point;
      EXPECT_TRUE(now[i].value == oldRecords[i].value) << point;
    }
    if (result == kEngineStopped) {
      ASSERT_FALSE(messages.empty()) << point;
      EXPECT_EQ(allowedMessages(point.call).count(messages.back()), 1u) << point << ": message " << messages.back();
    } else {
      for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].flags, newRecords[i].flags) << point << " " << i;
    }
    EXPECT_EQ(newDescriptors(fds), std::set<int>{}) << point;
    EXPECT_EQ(dosOpenHandleCount(), 0u) << point;
  }
}

// A flag update writes the records, then the trailer, then syncs the file.
// Whichever call fails (a crash between the writes leaves the same file),
// the next check either reads a file whose trailer matches it, old or new,
// or says it no longer does: it never passes a half-updated file in silence.
TEST_F(ChangeSweep, AFlagUpdateCutShortIsNeverCheckedInSilence) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  const auto before = readHost(controlHost());
  const auto reset = [&] { putControl(before); };
  reset();
  ASSERT_EQ(flag("C:\\A.COM", kFlagIgnored), 0);
  const auto after = readHost(controlHost());
  ASSERT_NE(after, before);
  const auto points = faultPoints(reset, [&] { flag("C:\\A.COM", kFlagIgnored); });
  int mismatches = 0;
  for (const FaultPoint& point : points) {
    reset();
    armFault(point);
    const std::uint16_t result = flag("C:\\A.COM", kFlagIgnored);
    hostClearFaults();
    const auto now = readHost(controlHost());
    if (result == 0) {
      EXPECT_EQ(now, after) << point;
    }
    const bool whole = now == before || now == after;
    ASSERT_EQ(run(kChangeCheck, ""), whole ? 0 : kEngineStopped) << point;
    if (whole) {
      EXPECT_TRUE(messages.empty()) << point;
    } else {
      EXPECT_EQ(messages, std::vector<std::uint16_t>{kMsgControlFileMismatch}) << point;
      EXPECT_TRUE(visibleReports().empty()) << point;
      ++mismatches;
    }
  }
  // The failed trailer write is among the points: its records are new.
  EXPECT_GT(mismatches, 0);
}

// The in-place flag update reaches the disk before it answers: it syncs the
// file, and a sync that fails is a write error, not a success. A path that
// no record has writes nothing.
TEST_F(ChangeSweep, AFlagUpdateSyncsTheControlFile) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  hostClearFaults();
  ASSERT_EQ(flag("C:\\A.COM", kFlagExcluded), 0);
  EXPECT_GE(hostCallCount(HostCall::kFsync), 1u);
  hostFailCall(HostCall::kFsync, 1, EIO);
  EXPECT_EQ(flag("C:\\A.COM", 0), kEngineStopped);
  EXPECT_EQ(messages, std::vector<std::uint16_t>{3029});
  hostClearFaults();
  const auto unchanged = readHost(controlHost());
  ASSERT_EQ(flag("C:\\NONE.COM", kFlagExcluded), 0);
  EXPECT_EQ(hostCallCount(HostCall::kFsync), 0u);
  EXPECT_EQ(readHost(controlHost()), unchanged);
}

TEST_F(ChangeSweep, ALeftoverTemporaryFileIsReplacedByTheNextRun) {
  ASSERT_EQ(run(kChangeUpdate, "C:\\DOS"), 0);
  const auto before = readHost(controlHost());
  // The write fails and so does the removal of the half-written file.
  hostFailCall(HostCall::kPwrite, 1, ENOSPC, HostFaultMode::kFromThenOn);
  hostFailCall(HostCall::kUnlink, 1, EIO, HostFaultMode::kFromThenOn);
  EXPECT_EQ(run(kChangeUpdate, "C:\\"), kEngineStopped);
  hostClearFaults();
  EXPECT_EQ(messages, std::vector<std::uint16_t>{3029});
  EXPECT_EQ(readHost(controlHost()), before);
  ASSERT_EQ(temporaryFiles().size(), 1u);
  ASSERT_EQ(run(kChangeUpdate, "C:\\"), 0);
  EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
  EXPECT_EQ(paths(records(controlHost())).front(), "H C:\\");
}

// ---- Restores ---------------------------------------------------------------------------

constexpr std::size_t kSector = 512;
constexpr std::size_t kImageSectors = 64;

// A disk image whose partition table in sector 0 points at a boot sector in
// sector 1; `seed` makes each image's bytes its own.
std::vector<std::uint8_t> diskImage(std::uint8_t seed) { return makeDiskImage(seed, kImageSectors); }

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class RestoreSweep : public ChangeSweep {
 protected:
  void SetUp() override {
    ChangeSweep::SetUp();
    const std::string root = prefix.addDrive('D');
    prefix.writeFile(root + "/SUB/F.COM", "f");
    image = prefix.dir() + "/D.img";
    writeBytes(image, diskImage('D'));
    prefix.addSectorSource('D', image);
  }

  void sweepRestore(std::uint16_t command, std::size_t sector) {
    ASSERT_EQ(run(kChangeUpdate, "D:\\"), 0);
    const auto control = readHost(controlHost());
    const auto recorded = readHost(image);
    auto damaged = recorded;
    for (std::size_t i = 100; i < 140; ++i) damaged[sector * kSector + i] ^= 0x5A;
    const auto reset = [&] { writeBytes(image, damaged); };
    reset();
    ASSERT_EQ(run(command, "D:\\"), 0);
    ASSERT_EQ(readHost(image), recorded);
    const auto points = faultPoints(reset, [&] { run(command, "D:\\"); });
    ASSERT_FALSE(points.empty());
    for (const FaultPoint& point : points) {
      reset();
      const std::set<int> fds = openDescriptors();
      armFault(point);
      const std::uint16_t result = run(command, "D:\\");
      hostClearFaults();
      EXPECT_EQ(readHost(controlHost()), control) << point;
      const auto now = readHost(image);
      ASSERT_EQ(now.size(), recorded.size()) << point;
      for (std::size_t s = 0; s < kImageSectors; ++s) {
        const auto from = static_cast<std::ptrdiff_t>(s * kSector);
        const auto to = from + static_cast<std::ptrdiff_t>(kSector);
        const bool old = std::equal(now.begin() + from, now.begin() + to, damaged.begin() + from);
        const bool fresh = std::equal(now.begin() + from, now.begin() + to, recorded.begin() + from);
        EXPECT_TRUE(old || fresh) << point << ": sector " << s;
      }
      if (result == kEngineStopped) {
        ASSERT_FALSE(messages.empty()) << point;
        // A DOS error, or a device error of the sector write (3019 + code).
        EXPECT_GE(messages.back(), 3000) << point;
        EXPECT_LE(messages.back(), 3031) << point;
      } else if (now != recorded) {
        // A write that did not reach the disk is never reported as made.
        EXPECT_FALSE(changeEngineLastRun().sectorWritten) << point;
        EXPECT_FALSE(messages.empty()) << point << ": the sector was not written, and nothing said so";
      }
      EXPECT_EQ(newDescriptors(fds), std::set<int>{}) << point;
      EXPECT_EQ(dosOpenHandleCount(), 0u) << point;
    }
  }

  std::string image;
};

TEST_F(RestoreSweep, ARestoredBootSectorIsOldOrNewAtEveryFailure) { sweepRestore(kChangeRestoreBoot, 1); }

TEST_F(RestoreSweep, ARestoredPartitionSectorIsOldOrNewAtEveryFailure) { sweepRestore(kChangeRestorePartition, 0); }

}  // namespace
