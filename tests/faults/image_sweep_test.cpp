// The control file's update and add on a floppy image as drive A:, with
// every pwrite and fsync of the run failed in turn (once, and from then on
// as a crash): fsck.fat finds at most lost clusters in the image, and the
// control file in the image's root reads back as the old one or, once the
// replace is done, as the whole new one.
#include <stdlib.h>
#include <unistd.h>

#include "engine_fixture.h"
#include "fat_fsck.h"
#include "fat_oracle.h"
#include "fault_points.h"

namespace {

constexpr const char* kRootControl = "A:\\DEFAULT.ZEK";

class ImageSweep : public ChangeEngineTest {
 protected:
  void SetUp() override {
    ChangeEngineTest::SetUp();
    if (HasFatalFailure()) return;
    image = prefix.dir() + "/floppy.img";
    ASSERT_TRUE(fatMakeImage(image, 12, 1440));
    ASSERT_EQ(fatRun("mmd -i " + fatQuote(image) + " ::/DOS"), 0);
    for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
             {"A.COM", "acom"}, {"B.EXE", bytes(5000, 'b')}, {"DOS/FORMAT.COM", bytes(3000)}}) {
      const std::string host = prefix.dir() + "/content.tmp";
      std::ofstream(host, std::ios::binary | std::ios::trunc) << content;
      ASSERT_EQ(fatRun("mcopy -i " + fatQuote(image) + " " + fatQuote(host) + " " + fatQuote("::/" + name)), 0);
    }
    ASSERT_EQ(::symlink(image.c_str(), (prefix.dir() + "/dosdevices/a:").c_str()), 0);
    dosRescanDrives();
    ASSERT_TRUE(dosDriveExists(0));
    ASSERT_EQ(run(kChangeUpdate, "A:\\DOS", kRootControl), 0);
    base = fatReadHostFile(image);
    ASSERT_TRUE(fatOracleContent(image, "::/DEFAULT.ZEK", oldControl));
  }
  void TearDown() override {
    hostClearFaults();
    ChangeEngineTest::TearDown();
  }
  void reset() { std::ofstream(image, std::ios::binary | std::ios::trunc) << base; }

  void sweep(std::uint16_t command, const char* start) {
    reset();
    ASSERT_EQ(run(command, start, kRootControl), 0);
    std::string newControl;
    ASSERT_TRUE(fatOracleContent(image, "::/DEFAULT.ZEK", newControl));
    ASSERT_NE(newControl, oldControl);
    const auto points = faultPoints([&] { reset(); }, [&] { run(command, start, kRootControl); }, EIO,
                                    {HostCall::kPwrite, HostCall::kFsync});
    ASSERT_GT(points.size(), 10u);
    for (const FaultPoint& point : points) {
      reset();
      armFault(point);
      const std::uint16_t result = run(command, start, kRootControl);
      const bool fired = hostFaultsFired() > 0;
      hostClearFaults();
      if (result != 0) {
        EXPECT_TRUE(fired) << point;
        ASSERT_FALSE(messages.empty()) << point;
        EXPECT_EQ(messages.back(), 3029) << point;  // "Write error."
      }
      const FatFsckReport r = fatFsck(image);
      EXPECT_TRUE(eachCopyOnlyLostClusters(r, image)) << point << "\n" << r.text;
      std::string control;
      ASSERT_TRUE(fatOracleContent(image, "::/DEFAULT.ZEK", control)) << point;
      EXPECT_TRUE(control == oldControl || control == newControl)
          << point << ": a control file of " << control.size() << " bytes";
      if (result == 0) {
        EXPECT_EQ(control, newControl) << point;
      }
    }
  }

  std::string image, base, oldControl;
};

TEST_F(ImageSweep, UpdateKeepsTheOldControlFileOrPutsTheWholeNewOne) { sweep(kChangeUpdateWithValues, "A:\\"); }

TEST_F(ImageSweep, AddKeepsTheOldControlFileOrPutsTheWholeNewOne) { sweep(kChangeAdd, "A:\\"); }

}  // namespace
