// The control file's update and add on a floppy image as drive A:, with
// every pwrite and fsync of the run failed in turn (once, and from then on
// as a crash): fsck.fat finds at most lost clusters in the image, and the
// control file in the image's root reads back as the old one or, once the
// replace is done, as the whole new one.
#include "fat_fsck.h"
#include "fault_points.h"
#include "image_drive_a.h"

namespace {

class ImageSweep : public ImageDriveA {
 protected:
  void SetUp() override {
    ImageDriveA::SetUp();
    if (HasFatalFailure()) return;
    prepareImage(kFatLayouts[0]);
  }
  void TearDown() override {
    hostClearFaults();
    ImageDriveA::TearDown();
  }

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
};

TEST_F(ImageSweep, UpdateKeepsTheOldControlFileOrPutsTheWholeNewOne) { sweep(kChangeUpdateWithValues, "A:\\"); }

TEST_F(ImageSweep, AddKeepsTheOldControlFileOrPutsTheWholeNewOne) { sweep(kChangeAdd, "A:\\"); }

}  // namespace
