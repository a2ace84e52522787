// zekwin-cli over archives that others prepared to hide what they hold: a
// compressed file whose content begins like another format (zeros read as
// an empty tar), archives too short to hold a FAT file system, damaged
// archives and folders that cannot be read in a collection. Each is either
// searched or named; none reads as clean.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "archive_fixture.h"
#include "arj_test_archive.h"
#include "fat_tools.h"

namespace fs = std::filesystem;

namespace {

class CliHostileArchiveTest : public ArchiveFixture {
 protected:
  void SetUp() override {
    ArchiveFixture::SetUp();
    writeFile(tree + "/GAMES/DOOM.EXE", eicar);
  }
  // Runs the Python `script` with the archive to make and the EICAR file
  // as its arguments; its exit status.
  int python(const std::string& script, const std::string& archive) {
    writeFile(path("make.py"), script);
    return std::system(
        ("python3 " + shellQuoted(path("make.py")) + " " + shellQuoted(archive) + " " + shellQuoted(eicar)).c_str());
  }
};

struct Payload {
  const char* name;     // the compressed file, in the scratch folder
  const char* command;  // run in the source tree
};

// Content a format's bidder takes for its own: a tar's end (zero blocks),
// and the first bytes of a 7z.
const Payload kPayloads[] = {
    {"ZEROS.GZ", "{ head -c 1024 /dev/zero; cat GAMES/DOOM.EXE; } | gzip > ../ZEROS.GZ"},
    {"BLOCK.GZ", "{ head -c 512 /dev/zero; cat GAMES/DOOM.EXE; } | gzip > ../BLOCK.GZ"},
    {"ZEROS.BZ2", "{ head -c 4096 /dev/zero; cat GAMES/DOOM.EXE; } | bzip2 > ../ZEROS.BZ2"},
    {"SEVENZ.XZ",
     "{ printf '7z\\274\\257\\047\\034\\000\\004'; head -c 600 /dev/zero; cat GAMES/DOOM.EXE; } | xz > ../SEVENZ.XZ"},
};

TEST_F(CliHostileArchiveTest, ACompressedFileIsSearchedWhateverItsContentBeginsWith) {
  for (const Payload& p : kPayloads) {
    SCOPED_TRACE(p.name);
    ASSERT_EQ(pack(p.command), 0) << p.command;
    const std::string single = std::string(p.name).substr(0, std::string(p.name).rfind('.'));
    // As a drive of its own: its one file holds the EICAR file.
    ASSERT_EQ(cli({"drives", "add", "Z:", path(p.name)}).status, 0);
    CliRun r = cli({"--no-summary", "search", "--complete", "--masks", "*.*", "Z:\\"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Z:\\" + single + "\tEICAR-Test-File\n") << r.err;
    ASSERT_EQ(cli({"drives", "remove", "Z:"}).status, 0);
    // Inside a ZIP, where it is one more level.
    const std::string outer = path("outer.zip");
    fs::remove(outer);
    ASSERT_EQ(std::system(("cd " + shellQuoted(root) + " && zip -q outer.zip " + p.name).c_str()), 0);
    ASSERT_EQ(cli({"drives", "add", "Z:", outer}).status, 0);
    r = cli({"--no-summary", "search", "--complete", "--masks", "*.*", "Z:\\"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Z:\\" + std::string(p.name) + "\\" + single + "\tEICAR-Test-File\n") << r.err;
    ASSERT_EQ(cli({"drives", "remove", "Z:"}).status, 0);
  }
}

// An ISO 9660 image whose directory SUB leads back to the root: libarchive
// refuses it before its first entry.
void makeLoopingIso(const std::string& iso) {
  std::string bytes = readFile(iso);
  ASSERT_GT(bytes.size(), 17u * 2048);
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  const std::size_t rootRecord = 16 * 2048 + 156;
  const std::uint32_t rootExtent = u32(rootRecord + 2);
  const std::size_t start = static_cast<std::size_t>(rootExtent) * 2048;
  bool patched = false;
  for (std::size_t at = start; at < start + 2048 && at < bytes.size() && bytes[at] != 0;
       at += static_cast<unsigned char>(bytes[at])) {
    const std::size_t nameLength = static_cast<unsigned char>(bytes[at + 32]);
    if (bytes.compare(at + 33, nameLength, "SUB") != 0) continue;
    std::memcpy(bytes.data() + at + 2, &rootExtent, 4);
    const std::uint32_t big = __builtin_bswap32(rootExtent);
    std::memcpy(bytes.data() + at + 6, &big, 4);
    patched = true;
  }
  ASSERT_TRUE(patched);
  writeFile(iso, bytes);
}

TEST_F(CliHostileArchiveTest, TheCollectionSearchesShortArchivesAndNamesDamagedOnes) {
  ASSERT_EQ(pack("mkdir -p ../shelf ../iso/SUB && cp GAMES/DOOM.EXE ../iso/SUB/ && "
                 "7z a -bd -bso0 ../shelf/small.7z GAMES/DOOM.EXE && "
                 "7z a -bd -bso0 ../full.7z GAMES/DOOM.EXE && head -c 40 ../full.7z > ../shelf/cut.7z && "
                 "xorriso -as mkisofs -quiet -o ../shelf/loop.iso ../iso"),
            0);
  // Too short for a boot sector, yet an archive whose content is packed.
  ASSERT_LT(fs::file_size(path("shelf/small.7z")), 512u);
  makeLoopingIso(path("shelf/loop.iso"));

  // Given by name: searched as a drive, its packed content too.
  CliRun r = cli({"--no-summary", "search", "--host-paths", path("shelf/small.7z")});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("\tEICAR-Test-File\t" + path("shelf/small.7z") + "::\\GAMES\\DOOM.EXE\n"), std::string::npos)
      << r.out << r.err;
  // A damaged archive is named and passed over: its content is not known.
  // Its own bytes are still searched: the EICAR file after a 7z's
  // signature is found, and the run is not clean either way.
  r = cli({"--no-summary", "search", path("shelf/cut.7z")});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find(path("shelf/cut.7z") + ": 7-Zip: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("It is passed over as an archive."), std::string::npos) << r.err;
  writeFile(path("posing.com"), readFile(path("shelf/cut.7z")) + eicar);
  r = cli({"--no-summary", "search", "--complete", path("posing.com")});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("POSING.COM\tEICAR-Test-File\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.err.find(path("posing.com") + ": 7-Zip: "), std::string::npos) << r.err;

  r = cli({"--no-summary", "search", "--host-paths", "--recursive", path("shelf")});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find(path("shelf/small.7z") + "::\\GAMES\\DOOM.EXE\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.err.find("2 disk images could not be read as disk images and were passed over:\n  " +
                       path("shelf/cut.7z") + "\n  " + path("shelf/loop.iso") + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Directory structure contains loop"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1 disk image searched, 2 passed over"), std::string::npos) << r.err;

  // Made a drive, it is refused with what its reading found.
  r = cli({"drives", "add", "Z:", path("shelf/cut.7z")});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find(path("shelf/cut.7z") + ": It is an archive or CD image that cannot be read (7-Zip: "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(cli({"drives"}).out.find("Z:"), std::string::npos);

  // The same collection recorded: the damaged ones are named there too.
  r = cli({"--no-summary", "update", "--control-dir", path("baselines"), "--recursive", path("shelf")});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("1 disk image recorded in " + path("baselines") + ", 2 passed over"), std::string::npos)
      << r.err;
}

TEST_F(CliHostileArchiveTest, WhatACollectionsWalkCannotReadIsNamedAndFailsTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "a run as another user needs root (setpriv)";
  ASSERT_EQ(pack("mkdir -p ../shelf/locked && zip -q ../shelf/open.zip GAMES/DOOM.EXE && "
                 "zip -q ../shelf/private.zip GAMES/DOOM.EXE && cp ../shelf/open.zip ../shelf/locked/"),
            0);
  fs::permissions(path("shelf/private.zip"), fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(path("shelf/locked"), fs::perms::owner_all);
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  ASSERT_EQ(std::system(("chown -R 65534:65534 " + shellQuoted(prefix)).c_str()), 0);
  const std::string named = "1 directory and 1 file could not be read and were not searched:\n  " +
                            path("shelf/locked") + " (Permission denied)\n  " + path("shelf/private.zip") +
                            " (Permission denied)\n";
  CliRun r = cliAsNobody({"--no-summary", "search", "--recursive", path("shelf")});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Z:\\GAMES\\DOOM.EXE\tEICAR-Test-File\n") << r.err;
  EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
  // Nothing found: what could not be read makes the run fail.
  writeFile(tree + "/CLEAN.TXT", "clean");
  ASSERT_EQ(pack("rm ../shelf/open.zip && zip -q ../shelf/open.zip CLEAN.TXT"), 0);
  r = cliAsNobody({"--no-summary", "search", "--recursive", path("shelf")});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
  r = cliAsNobody({"--no-summary", "check", "--control-dir", prefix + "/baselines", "--recursive", path("shelf")});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
}

// An archive of more entries than a drive shows: those within the bound are
// searched, and the archive is named past the bounds against archive bombs
// (not as unreadable), so that the reason says what to do about it.
TEST_F(CliHostileArchiveTest, AnArchiveOfTooManyEntriesIsNamedPastTheBounds) {
  const std::string zip = path("many.zip");
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('A.COM', sys.argv[2])\n"
      "    for i in range(65600): z.writestr('D%d/%d' % (i // 4096, i), '')\n";
  ASSERT_EQ(python(script, zip), 0);
  ASSERT_EQ(cli({"drives", "add", "Z:", zip}).status, 0);
  const CliRun r = cli({"--no-summary", "search", "Z:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Z:\\A.COM\tEICAR-Test-File\n") << r.err;
  EXPECT_NE(r.err.find("1 file lies inside an archive past the bounds against archive bombs and was not searched:\n  " +
                       zip + " (more than 65536 entries: an archive bomb)\n"),
            std::string::npos)
      << r.err;
}

// The same bound in an ARJ, whose entries the layer's own reader walks: an
// archive of one entry that arj wrote, that entry repeated past the bound.
TEST_F(CliHostileArchiveTest, AnArjOfTooManyEntriesIsNamedPastTheBounds) {
  writeFile(tree + "/A.COM", eicar);
  ASSERT_EQ(pack("arj a -m0 -y ../one.arj A.COM >/dev/null"), 0);
  const std::string one = readFile(path("one.arj"));
  const std::vector<ArjTestEntry> entries = arjTestEntries(one);
  ASSERT_EQ(entries.size(), 1u);
  const std::size_t from = entries[0].basic - 4, to = entries[0].data + entries[0].packed;
  std::string many = one.substr(0, from);
  for (int i = 0; i < 65537; ++i) many.append(one, from, to - from);
  many.append(one, to, std::string::npos);  // the end of the archive
  const std::string arj = path("many.arj");
  writeFile(arj, many);
  ASSERT_EQ(cli({"drives", "add", "Z:", arj}).status, 0);
  const CliRun r = cli({"--no-summary", "search", "Z:\\"});
  EXPECT_NE(r.err.find("past the bounds against archive bombs"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(arj + " (more than 65536 entries: an archive bomb)"), std::string::npos) << r.err;
}

// An entry that cannot be unpacked (here: too large to be kept in memory,
// and no temporary folder) is named once, with its reason, not a second
// time by its DOS name when the search's open of it fails.
TEST_F(CliHostileArchiveTest, AnEntryThatCannotBeUnpackedIsNamedOnce) {
  std::string big(9u << 20, 'x');
  writeFile(tree + "/BIG.COM", big);
  ASSERT_EQ(pack("zip -q -0 ../big.zip BIG.COM GAMES/DOOM.EXE"), 0);
  ASSERT_EQ(cli({"drives", "add", "Z:", path("big.zip")}).status, 0);
  const char* const oldTmp = std::getenv("TMPDIR");
  const std::string kept = oldTmp != nullptr ? oldTmp : "";
  setenv("TMPDIR", (root + "/no-such-folder").c_str(), 1);
  const CliRun r = cli({"search", "--complete", "Z:\\"});
  if (oldTmp != nullptr)
    setenv("TMPDIR", kept.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Z:\\GAMES\\DOOM.EXE\tEICAR-Test-File\n") << r.err;
  EXPECT_NE(r.err.find("warning: 1 file could not be read and was not searched:\n  " + path("big.zip") +
                       "::\\BIG.COM (its bytes cannot be kept (no room for a temporary file))\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Z:\\BIG.COM"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n  left out, unreadable     1\n"), std::string::npos) << r.err;
}

// Links in a tar that point out of it (to /etc/shadow) or at an entry of
// its own: none is followed, each is named as the link it is, and only the
// plain file is searched.
TEST_F(CliHostileArchiveTest, LinksInATarAreNamedAsLinksAndNeverFollowed) {
  const std::string tar = path("links.tar");
  const std::string script =
      "import io, sys, tarfile\n"
      "with tarfile.open(sys.argv[1], 'w') as t:\n"
      "    good = tarfile.TarInfo('GOOD.COM'); good.size = len(sys.argv[2])\n"
      "    t.addfile(good, io.BytesIO(sys.argv[2].encode()))\n"
      "    for name, kind, target in [('SHADOW.COM', tarfile.SYMTYPE, '/etc/shadow'),\n"
      "                               ('HARD.COM', tarfile.LNKTYPE, '/etc/shadow'),\n"
      "                               ('COPY.COM', tarfile.LNKTYPE, 'GOOD.COM')]:\n"
      "        link = tarfile.TarInfo(name); link.type = kind; link.linkname = target\n"
      "        t.addfile(link)\n";
  ASSERT_EQ(python(script, tar), 0);
  ASSERT_EQ(cli({"drives", "add", "Z:", tar}).status, 0);
  const CliRun r = cli({"--no-summary", "search", "--masks", "*.*", "Z:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Z:\\GOOD.COM\tEICAR-Test-File\n") << r.err;
  EXPECT_NE(r.err.find("3 entries are no files DOS can read (pipes, sockets, devices, links, partitions of other "
                       "file systems) and were not searched:\n"),
            std::string::npos)
      << r.err;
  for (const char* named : {"::\\SHADOW.COM (a symbolic link)", "::\\HARD.COM (a hard link to /etc/shadow)",
                            "::\\COPY.COM (a hard link to GOOD.COM)"}) {
    EXPECT_NE(r.err.find("  " + tar + named + "\n"), std::string::npos) << named << "\n" << r.err;
  }
}

}  // namespace
