// kill -9 of a control file's update and add on an image drive, before each
// of the run's writes in turn: a child process runs the engine on drive A:
// and dies by SIGKILL just before its N-th pwrite, for every N. Afterwards
// the image's control file is the old one or the whole new one, and
// fsck.fat -n finds at worst lost clusters, or FAT copies that differ
// exactly as the layer's README says: only when the kill came between the
// write of the first copy and that of the second, the first then holding
// the new table and the second the one before it, each of them alone at
// worst lost clusters, and fsck.fat -a making them equal again.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

#include "fat_fsck.h"
#include "host_calls.h"
#include "image_drive_a.h"

namespace {

std::uint64_t gKillAt = 0;
std::uint64_t gPwrites = 0;
ssize_t pwriteThenDie(int fd, const void* buffer, std::size_t count, off_t offset) {
  if (++gPwrites == gKillAt) ::raise(SIGKILL);
  return hostRealCalls().pwrite(fd, buffer, count, offset);
}

struct KillCase {
  const char* name;
  FatLayout layout;
  std::uint16_t command;
  const char* start;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

// The two FAT copies of an image as they lie.
struct Copies {
  std::string first, second;
  bool equal() const { return first == second; }
};

class ImageKill : public ImageDriveA, public ::testing::WithParamInterface<KillCase> {
 protected:
  void SetUp() override {
    ImageDriveA::SetUp();
    if (HasFatalFailure()) return;
    prepareImage(GetParam().layout);
    if (HasFatalFailure()) return;
    FatMounted m(image, false);
    ASSERT_TRUE(m.ok()) << m.error;
    fat0 = static_cast<std::size_t>(m.vol.reservedSectors) * 512;
    fatBytes = static_cast<std::size_t>(m.vol.sectorsPerFat) * 512;
  }
  // The image as it was, read afresh as a new process would.
  void resetImage() {
    reset();
    dosRescanDrives();
  }
  Copies copies() const {
    const std::string bytes = fatReadHostFile(image);
    return {bytes.substr(fat0, fatBytes), bytes.substr(fat0 + fatBytes, fatBytes)};
  }
  // Runs the command in a child that dies before its pwrite number `killAt`
  // (0: never); true when it died by SIGKILL.
  bool runAndKill(std::uint64_t killAt) {
    std::cout.flush();
    const pid_t child = ::fork();
    if (child == 0) {
      gKillAt = killAt;
      gPwrites = 0;
      hostCallTable().pwrite = pwriteThenDie;
      const std::uint16_t result = run(GetParam().command, GetParam().start, kRootControl);
      ::_exit(result == 0 ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  std::size_t fat0 = 0, fatBytes = 0;
};

TEST_P(ImageKill, LeavesTheOldOrNewControlFileAndAtWorstLostClusters) {
  resetImage();
  hostClearFaults();
  ASSERT_EQ(run(GetParam().command, GetParam().start, kRootControl), 0);
  const std::uint64_t pwrites = hostCallCount(HostCall::kPwrite);
  ASSERT_GT(pwrites, 5u);
  std::string newControl;
  ASSERT_TRUE(fatOracleContent(image, "::/DEFAULT.ZEK", newControl));
  ASSERT_NE(newControl, oldControl);

  // Round n: killed before pwrite n, so writes 1 to n - 1 are in the image.
  std::vector<Copies> states;
  int clean = 0, lost = 0, differ = 0, oldOnes = 0;
  for (std::uint64_t n = 1; n <= pwrites; ++n) {
    SCOPED_TRACE("killed before pwrite " + std::to_string(n) + " of " + std::to_string(pwrites));
    resetImage();
    ASSERT_TRUE(runAndKill(n));
    std::string control;
    ASSERT_TRUE(fatOracleContent(image, "::/DEFAULT.ZEK", control));
    EXPECT_TRUE(control == oldControl || control == newControl) << "a control file of " << control.size() << " bytes";
    oldOnes += control == oldControl;
    states.push_back(copies());
    const FatFsckReport r = fatFsck(image);
    if (r.clean) {
      ++clean;
    } else if (onlyLostClusters(r.text)) {
      ++lost;
    } else {
      ++differ;
      // The copies differ only right after the first one was written: the
      // second still holds the table of the round before, when they were
      // equal, and the next write makes them equal again.
      EXPECT_TRUE(eachCopyOnlyLostClusters(r, image)) << r.text;
      ASSERT_FALSE(states.back().equal()) << r.text;
      ASSERT_GE(states.size(), 2u);
      const Copies& before = states[states.size() - 2];
      EXPECT_TRUE(before.equal());
      EXPECT_TRUE(states.back().second == before.first);
      // fsck.fat -a makes them equal, and the image is sound after it.
      ASSERT_EQ(fatRun("fsck.fat -a " + fatQuote(image) + " >/dev/null") & ~1, 0);
      EXPECT_TRUE(copies().equal());
      EXPECT_TRUE(fatFsck(image).clean) << fatFsck(image).text;
    }
    if (states.size() >= 2 && !states[states.size() - 2].equal()) {
      EXPECT_TRUE(states.back().equal()) << "the copies still differ one write later";
    }
  }
  std::cout << GetParam().name << ": " << pwrites << " kill points: " << clean << " clean, " << lost
            << " lost clusters only, " << differ << " with FAT copies that differ; " << oldOnes
            << " left the old control file\n";
}

const KillCase kCases[] = {
    {"Fat12UpdateWithValues", kFatLayouts[0], kChangeUpdateWithValues, "A:\\"},
    {"Fat12Add", kFatLayouts[0], kChangeAdd, "A:\\"},
    {"Fat32UpdateWithValues", kFatLayouts[2], kChangeUpdateWithValues, "A:\\"},
    {"Fat32Add", kFatLayouts[2], kChangeAdd, "A:\\"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ImageKill, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

}  // namespace
