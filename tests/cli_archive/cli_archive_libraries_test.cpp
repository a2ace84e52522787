// The libraries of archives and disk containers are opened only when a
// drive needs one. One that cannot be loaded (ZEK_TEST_REFUSE_LIBRARY makes
// the load or a function of it fail for real) leaves its archive or
// container out with the reason, as a damaged one is; the bytes are still
// searched as a file, and the rest of the run goes on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "archive_fixture.h"

namespace {

constexpr const char* kNoFile = "cannot open shared object file: No such file or directory";

class CliArchiveLibrariesTest : public ArchiveFixture {
 protected:
  void SetUp() override {
    ArchiveFixture::SetUp();
    writeFile(tree + "/GAMES/DOOM.EXE", eicar);
    writeFile(root + "/host/INFECTED.COM", eicar);
  }
  void TearDown() override {
    unsetenv("ZEK_TEST_REFUSE_LIBRARY");
    ArchiveFixture::TearDown();
  }
  // A FAT floppy whose GAMES\DOOM.EXE is the EICAR file, as `name` in the
  // scratch folder, converted by qemu-img with `options` (none: raw).
  int makeFloppy(const std::string& options, const std::string& name) {
    return std::system(("cd " + shellQuoted(root) + " && mkfs.fat -C floppy.img 1440 >/dev/null && " +
                        "mmd -i floppy.img ::GAMES && mcopy -i floppy.img tree/GAMES/DOOM.EXE ::GAMES/ && " +
                        (options.empty() ? "mv floppy.img " : "qemu-img convert -f raw " + options + " floppy.img ") +
                        shellQuoted(name) + " && rm -f floppy.img")
                           .c_str());
  }
};

TEST_F(CliArchiveLibrariesTest, AnArchiveOrDiskWhoseLibraryCannotBeLoadedIsPassedOverWithTheReason) {
  struct Case {
    const char* refused;  // ZEK_TEST_REFUSE_LIBRARY
    const char* file;     // in the scratch folder
    const char* make;     // run in the source tree
    std::string named;    // in the messages
    const char* found;    // the EICAR file's path on the drive, with the library
  };
  const Case cases[] = {
      {"libarchive.so.13", "games.zip", "zip -q0r ../games.zip .",
       std::string("games.zip: libarchive.so.13 cannot be loaded: ") + kNoFile + ". It is passed over as an archive.",
       "\\GAMES\\DOOM.EXE"},
      {"libarchive.so.13:symbols", "games.tar", "tar cf ../games.tar .",
       "games.tar: libarchive.so.13 cannot be loaded: it has no function archive_read_new. It is passed over as an "
       "archive.",
       "\\GAMES\\DOOM.EXE"},
      {"libmspack.so.0", "DOOM.EX_", "cp GAMES/DOOM.EXE d.exe && mscompress d.exe && mv d.exe_ ../DOOM.EX_ && rm d.exe",
       std::string("DOOM.EX_: libmspack.so.0 cannot be loaded: ") + kNoFile + ". It is passed over as an archive.",
       "Z:\\DOOM.EX_"},
      {"libvhdi.so.1", "disk.vhd", "",
       std::string("disk.vhd: The image is a VHD disk that cannot be read here (libvhdi.so.1 cannot be loaded: ") +
           kNoFile + ").",
       "\\GAMES\\DOOM.EXE"},
      {"libqcow.so.1:symbols", "disk.qcow2", "",
       "disk.qcow2: The image is a QCOW2 disk that cannot be read here (libqcow.so.1 cannot be loaded: it has no "
       "function libqcow_file_initialize).",
       "\\GAMES\\DOOM.EXE"},
      {"libbfio.so.1", "disk.vmdk", "",
       std::string("disk.vmdk: The image is a VMDK disk that cannot be read here (libbfio.so.1 cannot be loaded: ") +
           kNoFile + ").",
       "\\GAMES\\DOOM.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = path(c.file);
    if (c.make[0] != '\0') {
      ASSERT_EQ(pack(c.make), 0);
    } else {
      const std::string ext = file.substr(file.rfind('.') + 1);
      ASSERT_EQ(makeFloppy(ext == "vhd" ? "-O vpc" : "-O " + ext, file), 0);
    }
    setenv("ZEK_TEST_REFUSE_LIBRARY", c.refused, 1);
    const CliRun r = cli({"search", "--masks", "*.*", file, root + "/host"});
    unsetenv("ZEK_TEST_REFUSE_LIBRARY");
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("left out, damaged image  1"), std::string::npos) << r.err;
    // The rest of the run goes on.
    EXPECT_NE(r.out.find("INFECTED.COM\tEICAR-Test-File"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    // ... and with the library the same file is read as what it is.
    const CliRun loaded = cli({"search", "--masks", "*.*", file});
    EXPECT_EQ(loaded.status, 1) << loaded.err;
    EXPECT_EQ(loaded.err.find("cannot be loaded"), std::string::npos) << loaded.err;
    EXPECT_NE(loaded.out.find(std::string(c.found) + "\tEICAR-Test-File"), std::string::npos)
        << loaded.out << loaded.err;
  }
}

TEST_F(CliArchiveLibrariesTest, AnArchiveOrDiskInsideWhoseLibraryCannotBeLoadedIsNamedAsLeftOut) {
  // An ARJ (read natively) holding a ZIP, and a ZIP holding a VHD.
  ASSERT_EQ(pack("zip -q0r ../INNER.ZIP . && cd .. && arj a -m0 -y outer.arj INNER.ZIP >/dev/null"), 0);
  ASSERT_EQ(makeFloppy("-O vpc", path("DISK.VHD")), 0);
  ASSERT_EQ(std::system(("cd " + shellQuoted(root) + " && zip -qX games.zip DISK.VHD").c_str()), 0);
  const struct {
    const char* refused;
    const char* archive;
    std::string named;
    const char* asFile;
  } cases[] = {
      {"libarchive.so.13", "outer.arj",
       std::string("outer.arj::\\INNER.ZIP (libarchive.so.13 cannot be loaded: ") + kNoFile +
           "; searched as a file, its entries not)",
       "Z:\\INNER.ZIP"},
      {"libvhdi.so.1", "games.zip",
       std::string("games.zip::\\DISK.VHD (a VHD disk that cannot be read here (libvhdi.so.1 cannot be loaded: ") +
           kNoFile + "): its disk is not searched, its bytes are searched as a file)",
       "Z:\\DISK.VHD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    setenv("ZEK_TEST_REFUSE_LIBRARY", c.refused, 1);
    const CliRun r = cli({"search", "--masks", "*.*", path(c.archive)});
    unsetenv("ZEK_TEST_REFUSE_LIBRARY");
    EXPECT_NE(r.err.find(path(c.named)), std::string::npos) << r.err;
    // Its bytes are searched as a file: the stored ZIP's and the VHD's
    // hold the EICAR file's.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find(c.asFile + std::string("\tEICAR-Test-File")), std::string::npos) << r.out << r.err;
  }
}

TEST_F(CliArchiveLibrariesTest, AFileThatIsNoArchiveIsSearchedAsOneWithoutTheLibrary) {
  writeFile(path("README.TXT"), "nothing packed here");
  setenv("ZEK_TEST_REFUSE_LIBRARY", "libarchive.so.13,libmspack.so.0", 1);
  const CliRun r = cli({"search", "--masks", "*.*", path("README.TXT"), root + "/host"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.find("cannot be loaded"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("files searched           2"), std::string::npos) << r.err;
}

}  // namespace
