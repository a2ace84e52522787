// Drive A: as a FAT image that mtools fills with a few programs, with its
// control file A:\DEFAULT.ZEK recorded for A:\DOS: the start of the sweeps
// of the control file's writes on an image.
#pragma once

#include <unistd.h>

#include "engine_fixture.h"
#include "fat_oracle.h"
#include "fat_test_image.h"

class ImageDriveA : public ChangeEngineTest {
 protected:
  static constexpr const char* kRootControl = "A:\\DEFAULT.ZEK";

  // Makes the image, records A:\DOS, and keeps the image's bytes (`base`)
  // and the control file's (`oldControl`).
  void prepareImage(const FatLayout& layout) {
    image = prefix.dir() + "/disk.img";
    ASSERT_TRUE(fatMakeImage(image, layout.bits, layout.kilobytes, layout.options));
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
  void reset() { std::ofstream(image, std::ios::binary | std::ios::trunc) << base; }

  std::string image, base, oldControl;
};
