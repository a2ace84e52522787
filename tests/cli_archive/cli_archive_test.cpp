// zekwin-cli over archives and CD images as read-only drives, each made in
// the test by Debian's own packer: the EICAR file inside is found and named
// with its archive in host_path, a changed entry is reported by a check
// against the control file on the host, an encrypted entry is named as left
// out, and nothing is ever written into the archive.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "arj_test_archive.h"
#include "cli_process.h"
#include "eicar_test_file.h"

namespace fs = std::filesystem;

namespace {

class CliArchiveTest : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    eicar = eicarTestFile();
    ASSERT_EQ(eicar.size(), 68u);
    put("GAMES/DOOM.EXE", eicar);
    put("README.TXT", "read me");
  }

  void put(const std::string& name, const std::string& content) {
    const std::string host = tree + "/" + name;
    writeFile(host, content);
    fs::last_write_time(host, baseTime);
  }
  std::string path(const std::string& name) const { return root + "/" + name; }

  // Runs `command` in the source tree (the packers write to its parent).
  int pack(const std::string& command) { return std::system(("cd " + shellQuoted(tree) + " && " + command).c_str()); }

  std::string eicar;
  fs::file_time_type baseTime = fs::file_time_type::clock::now() - std::chrono::hours(48);
};

struct Format {
  const char* archive;  // its name in the scratch folder
  const char* command;  // run in the source tree
  const char* inside;   // where the EICAR file shows
};

const Format kFormats[] = {
    {"games.zip", "zip -qr ../games.zip .", "\\GAMES\\DOOM.EXE"},
    {"games.7z", "7z a -bd -bso0 ../games.7z .", "\\GAMES\\DOOM.EXE"},
    {"games.tar", "tar cf ../games.tar .", "\\GAMES\\DOOM.EXE"},
    {"games.tar.xz", "tar cJf ../games.tar.xz .", "\\GAMES\\DOOM.EXE"},
    {"games.tgz", "tar czf ../games.tgz .", "\\GAMES\\DOOM.EXE"},
    {"games.cpio", "find . | cpio -o -H newc --quiet > ../games.cpio", "\\GAMES\\DOOM.EXE"},
    {"games.iso", "xorriso -as mkisofs -quiet -J -o ../games.iso .", "\\GAMES\\DOOM.EXE"},
    {"games.cab", "gcab -c ../games.cab GAMES/DOOM.EXE README.TXT", "\\GAMES\\DOOM.EXE"},
    {"games.arj", "arj a -m0 -y ../games.arj GAMES/DOOM.EXE README.TXT >/dev/null", "\\GAMES\\DOOM.EXE"},
    {"DOOM.EXE.gz", "gzip -c GAMES/DOOM.EXE > ../DOOM.EXE.gz", "\\DOOM.EXE"},
    {"DOOM.EXE.bz2", "bzip2 -c GAMES/DOOM.EXE > ../DOOM.EXE.bz2", "\\DOOM.EXE"},
    {"DOOM.EXE.xz", "xz -c GAMES/DOOM.EXE > ../DOOM.EXE.xz", "\\DOOM.EXE"},
    // COMPRESS.EXE's SZDD: mscompress appends "_" and leaves the header's
    // missing letter empty, so the file keeps its name.
    {"DOOM.EX_", "cp GAMES/DOOM.EXE d.exe && mscompress d.exe && mv d.exe_ ../DOOM.EX_ && rm d.exe", "\\DOOM.EX_"},
    // The same with the letter stored, as COMPRESS -R writes it: SETUP.EX_
    // unpacks as SETUP.EXE.
    {"SETUP.EX_",
     "cp GAMES/DOOM.EXE s.exe && mscompress s.exe && mv s.exe_ ../SETUP.EX_ && rm s.exe && "
     "printf E | dd of=../SETUP.EX_ bs=1 seek=9 conv=notrunc status=none",
     "\\SETUP.EXE"},
    // KWAJ, uncompressed, with the name in its header (no Debian tool
    // writes KWAJ files).
    {"DOOM.KWJ",
     "{ printf 'KWAJ\\210\\360\\047\\321\\000\\000\\027\\000\\030\\000DOOM\\000EXE\\000'; "
     "cat GAMES/DOOM.EXE; } > ../DOOM.KWJ",
     "\\DOOM.EXE"},
};

TEST_F(CliArchiveTest, TheEicarFileInsideEveryFormatIsFoundAndNamedWithItsArchive) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.archive);
    ASSERT_EQ(pack(f.command), 0) << f.command;
    const std::string archive = path(f.archive);
    const std::string before = readFile(archive);
    CliRun r = cli({"drives", "add", "Z:", archive});
    ASSERT_EQ(r.status, 0) << r.err;
    r = cli({"search", "--format", "json", "--complete", "--masks", "*.*", "Z:\\"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string dosPath = std::string("Z:") + f.inside;
    std::string escaped;
    for (char c : archive + "::" + f.inside) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_NE(r.out.find("\"host_path\":\"" + escaped + "\""), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("EICAR"), std::string::npos) << r.out;
    // No system sectors of its own: the archive's bytes are no boot sector.
    EXPECT_EQ(r.out.find("Boot Sector"), std::string::npos) << r.out;
    // A control file cannot be written into the archive.
    r = cli({"update", "--control", "Z:\\ARCHIVE.ZEK", "Z:\\"});
    EXPECT_NE(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("which is read-only (an archive or CD image,"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(archive), before);
    ASSERT_EQ(cli({"drives", "remove", "Z:"}).status, 0);
  }
}

// CRC-16 of LZH headers (polynomial A001h, reflected, from 0).
std::uint16_t lzhCrc(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

TEST_F(CliArchiveTest, TheEicarFileInAnLzhArchiveIsFound) {
  // The fixture (made by make_lzh.py) keeps GAMES\DOOM.EXE coded: its
  // level-0 header is 38 bytes, the CRC at 36, the 68 bytes after it.
  std::string lzh = readFile(ZEK_LZH_FIXTURE);
  ASSERT_GT(lzh.size(), 38u + 68u);
  ASSERT_EQ(lzh.substr(2, 5), "-lh0-");
  const std::string decoded = eicarTestFile();
  lzh.replace(38, 68, decoded);
  const std::uint16_t crc = lzhCrc(decoded);
  lzh[36] = static_cast<char>(crc & 0xFF);
  lzh[37] = static_cast<char>(crc >> 8);
  // The header's own checksum covers the CRC too.
  unsigned sum = 0;
  for (std::size_t k = 2; k < 38; ++k) sum += static_cast<unsigned char>(lzh[k]);
  lzh[1] = static_cast<char>(sum & 0xFF);
  writeFile(path("GAMES.LZH"), lzh);
  ASSERT_EQ(cli({"drives", "add", "Z:", path("GAMES.LZH")}).status, 0);
  const CliRun r = cli({"search", "--masks", "*.*", "--host-paths", "Z:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("Z:\\GAMES\\DOOM.EXE\tEICAR-Test-File\t" + path("GAMES.LZH") + "::\\GAMES\\DOOM.EXE"),
            std::string::npos)
      << r.out << r.err;
}

TEST_F(CliArchiveTest, AChangedEntryIsReportedByACheckAgainstTheControlFile) {
  put("LONG file name.com", "a program with a long name");
  ASSERT_EQ(pack("zip -qr ../games.zip ."), 0);
  ASSERT_EQ(cli({"drives", "add", "Z:", path("games.zip")}).status, 0);
  CliRun r = cli({"update", "--complete", "--masks", "*.*", "Z:\\"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = cli({"check", "--complete"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The same size, date and time, another content: a new archive.
  std::string changed = eicar;
  changed[10] ^= 1;
  put("GAMES/DOOM.EXE", changed);
  fs::remove(path("games.zip"));
  ASSERT_EQ(pack("zip -qr ../games.zip ."), 0);
  r = cli({"check", "--complete", "--normal"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Z:\\GAMES\\DOOM.EXE\tVirus!?\n") << r.err;
  // The long name keeps its alias from run to run: it is no new file.
  EXPECT_EQ(r.out.find("New file"), std::string::npos);
}

TEST_F(CliArchiveTest, ArjEntriesOfEveryMethodAreFoundAndCheckedAgainstTheControlFile) {
  // The EICAR file deep inside 200 KB that take more than one block of
  // codes, and an empty file.
  const std::string mixed = arjTestMixedBytes(200 * 1000);
  const auto program = [&](const std::string& eicarBytes) {
    return mixed.substr(0, 150000) + eicarBytes + mixed.substr(150000);
  };
  put("GAMES/DOOM.EXE", program(eicar));
  put("EMPTY.TXT", "");
  for (int method = 1; method <= 4; ++method) {
    SCOPED_TRACE(method);
    const std::string archive = path("games.arj");
    const std::string command =
        "arj a -m" + std::to_string(method) + " -y ../games.arj GAMES/DOOM.EXE EMPTY.TXT >/dev/null";
    fs::remove(archive);
    ASSERT_EQ(pack(command), 0);
    ASSERT_EQ(arjTestEntries(readFile(archive)).at(0).method, method);
    if (method == 1) {
      ASSERT_EQ(cli({"drives", "add", "Z:", archive}).status, 0);
    }
    CliRun r = cli({"search", "--format", "json", "--no-summary", "--complete", "--masks", "*.*", "Z:\\"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("\"host_path\":\"" + archive + "::\\\\GAMES\\\\DOOM.EXE\""), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.err, "");
    r = cli({"update", "--complete", "--masks", "*.*", "Z:\\"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = cli({"check", "--complete"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // One byte of the program changed, size, date and time kept: a new
    // archive in the same method.
    std::string changed = eicar;
    changed[10] ^= 1;
    put("GAMES/DOOM.EXE", program(changed));
    fs::remove(archive);
    ASSERT_EQ(pack(command), 0);
    r = cli({"check", "--complete", "--normal"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Z:\\GAMES\\DOOM.EXE\tVirus!?\n") << r.err;
    put("GAMES/DOOM.EXE", program(eicar));
  }
}

TEST_F(CliArchiveTest, ADamagedArjEntryIsNamedAsLeftOutWhileTheRestIsSearched) {
  put("BAD.COM", arjTestMixedBytes(20000));
  put("GAMES/DOOM.EXE", eicar + arjTestMixedBytes(4000, 1 << 20));  // packs, the EICAR file in its first bytes
  const struct {
    const char* what;
    int method;
    std::function<void(std::string&, const ArjTestEntry&)> damage;
    const char* named;
  } cases[] = {
      {"cut short", 1,
       [](std::string& a, const ArjTestEntry& e) { arjTestReplaceStream(a, e, a.substr(e.data, e.packed / 2)); },
       "damaged (its packed stream ends early)"},
      {"bits of its tables flipped", 1,
       [](std::string& a, const ArjTestEntry& e) { a[e.data + 2] = static_cast<char>(a[e.data + 2] | 0xF8); },
       "damaged (a damaged code table)"},
      {"another CRC in its header", 1,
       [](std::string& a, const ArjTestEntry& e) { arjTestSetField(a, e, kArjCrcField, e.crc ^ 1, 4); },
       "damaged (its CRC does not match)"},
      {"a larger size in its header", 1,
       [](std::string& a, const ArjTestEntry& e) { arjTestSetField(a, e, kArjOriginalField, e.original + 1000, 4); },
       "damaged (its packed stream ends early)"},
      {"a smaller size in its header", 1,
       [](std::string& a, const ArjTestEntry& e) { arjTestSetField(a, e, kArjOriginalField, e.original - 1000, 4); },
       "damaged (its CRC does not match)"},
      {"a copy from before its first byte", 4,
       [](std::string& a, const ArjTestEntry& e) { a[e.data] = static_cast<char>(a[e.data] | 0x80); },
       "damaged (a back-reference before its first byte)"},
      {"an unknown method", 1,
       [](std::string& a, const ArjTestEntry& e) { arjTestSetField(a, e, kArjMethodField, 7, 1); },
       "ARJ method 7, which is unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = path("games.arj");
    fs::remove(archive);
    ASSERT_EQ(pack("arj a -m" + std::to_string(c.method) + " -y ../games.arj BAD.COM GAMES/DOOM.EXE >/dev/null"), 0);
    std::string bytes = readFile(archive);
    const std::vector<ArjTestEntry> entries = arjTestEntries(bytes);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_EQ(entries[0].method, c.method);
    ASSERT_EQ(entries[1].method, c.method);
    c.damage(bytes, entries[0]);
    writeFile(archive, bytes);
    if (c.method == 1 && std::string(c.what) == "cut short") {
      ASSERT_EQ(cli({"drives", "add", "Z:", archive}).status, 0);
    }
    const CliRun r = cli({"search", "--masks", "*.*", "Z:\\"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Z:\\GAMES\\DOOM.EXE\tEICAR-Test-File\n") << r.err;
    EXPECT_NE(r.err.find(archive + "::\\BAD.COM (" + c.named + ")"), std::string::npos) << r.err;
  }
}

TEST_F(CliArchiveTest, EntriesThatLeadOutOrCollideOrLinkAreNamedNotShown) {
  const std::string zip = path("evil.zip");
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('../../etc/OUT.COM', sys.argv[2])\n"
      "    z.writestr('A/B.COM', sys.argv[2])\n"
      "    z.writestr('A', 'a file where a directory is')\n"
      "    link = zipfile.ZipInfo('LINK.COM')\n"
      "    link.external_attr = 0o120777 << 16\n"
      "    z.writestr(link, '/etc/passwd')\n";
  writeFile(path("evil.py"), script);
  ASSERT_EQ(std::system(("python3 " + shellQuoted(path("evil.py")) + " " + shellQuoted(zip) + " " + shellQuoted(eicar) +
                         " 2>/dev/null")
                            .c_str()),
            0);
  ASSERT_EQ(cli({"drives", "add", "Z:", zip}).status, 0);
  const CliRun r = cli({"search", "--masks", "*.*", "Z:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Z:\\A\\B.COM\tEICAR-Test-File\n") << r.err;
  for (const std::string& named :
       {zip + "::\\..\\..\\etc\\OUT.COM (its path leads out of the archive)",
        zip + "::\\A (the archive holds another entry of the same name)", zip + "::\\LINK.COM (a symbolic link)"}) {
    EXPECT_NE(r.err.find(named), std::string::npos) << named << "\n" << r.err;
  }
}

TEST_F(CliArchiveTest, AnEncryptedEntryIsNamedAsLeftOut) {
  put("PLAIN.COM", eicar);
  ASSERT_EQ(pack("zip -q -P secret ../games.zip GAMES/DOOM.EXE && zip -q ../games.zip PLAIN.COM"), 0);
  ASSERT_EQ(cli({"drives", "add", "Z:", path("games.zip")}).status, 0);
  const CliRun r = cli({"search", "--masks", "*.*", "Z:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Z:\\PLAIN.COM\tEICAR-Test-File\n") << r.err;
  EXPECT_NE(r.err.find(path("games.zip") + "::\\GAMES\\DOOM.EXE (encrypted)"), std::string::npos) << r.err;
}

TEST_F(CliArchiveTest, ArchivesInsideArchivesAndImagesAreSearchedAndNamedWithTheirChain) {
  // A ZIP on a CD image, the image inside a ZIP.
  writeFile(path("inner/DOOM.EXE"), eicar);
  fs::last_write_time(path("inner/DOOM.EXE"), baseTime);
  ASSERT_EQ(std::system(("cd " + shellQuoted(path("inner")) + " && zip -q ../DOOM.ZIP DOOM.EXE").c_str()), 0);
  writeFile(path("cd/GAMES/README.TXT"), "games");
  fs::rename(path("DOOM.ZIP"), path("cd/GAMES/DOOM.ZIP"));
  ASSERT_EQ(std::system(("cd " + shellQuoted(path("cd")) + " && xorriso -as mkisofs -quiet -J -o ../shareware.iso . " +
                         "2>/dev/null && cd .. && zip -q outer.zip shareware.iso")
                            .c_str()),
            0);
  ASSERT_EQ(cli({"drives", "add", "Z:", path("shareware.iso")}).status, 0);
  ASSERT_EQ(cli({"drives", "add", "Y:", path("outer.zip")}).status, 0);
  CliRun r = cli({"search", "--format", "json", "--masks", "*.*", "Z:\\", "Y:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  ASSERT_EQ(linesOf(r.out).size(), 2u) << r.out;
  EXPECT_NE(r.out.find("\"host_path\":\"" + path("shareware.iso") + "::\\\\GAMES\\\\DOOM.ZIP::\\\\DOOM.EXE\""),
            std::string::npos)
      << r.out;
  // The image inside the ZIP has a long name: its alias is part of the chain.
  EXPECT_NE(
      r.out.find("\"host_path\":\"" + path("outer.zip") + "::\\\\SHA~AI2Q.ISO::\\\\GAMES\\\\DOOM.ZIP::\\\\DOOM.EXE\""),
      std::string::npos)
      << r.out;
  // The nested archive is a directory of the drive: a check finds a change
  // inside it.
  r = cli({"update", "--complete", "--masks", "*.*", "Z:\\"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string changed = eicar;
  changed[10] ^= 1;
  writeFile(path("inner/DOOM.EXE"), changed);
  fs::last_write_time(path("inner/DOOM.EXE"), baseTime);  // the same date and time
  fs::remove(path("cd/GAMES/DOOM.ZIP"));
  fs::remove(path("shareware.iso"));
  ASSERT_EQ(
      std::system(("cd " + shellQuoted(path("inner")) + " && zip -q ../cd/GAMES/DOOM.ZIP DOOM.EXE && cd ../cd && " +
                   "xorriso -as mkisofs -quiet -J -o ../shareware.iso . 2>/dev/null")
                      .c_str()),
      0);
  r = cli({"check", "--complete"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("Z:\\GAMES\\DOOM.ZIP\\DOOM.EXE\t"), std::string::npos) << r.out;
}

TEST_F(CliArchiveTest, AnArjInsideAZipIsSearchedAndNamedWithItsChain) {
  // Packed (method 1), so only the decoder shows the EICAR file.
  put("GAMES/DOOM.EXE", eicar + arjTestMixedBytes(4000, 1 << 20));
  ASSERT_EQ(
      pack("arj a -m1 -y ../GAMES.ARJ GAMES/DOOM.EXE README.TXT >/dev/null && cd .. && zip -qX outer.zip GAMES.ARJ"),
      0);
  ASSERT_EQ(cli({"drives", "add", "Y:", path("outer.zip")}).status, 0);
  const CliRun r = cli({"search", "--format", "json", "--masks", "*.*", "Y:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  ASSERT_EQ(linesOf(r.out).size(), 1u) << r.out;
  EXPECT_NE(r.out.find("\"host_path\":\"" + path("outer.zip") + "::\\\\GAMES.ARJ::\\\\GAMES\\\\DOOM.EXE\""),
            std::string::npos)
      << r.out;
}

TEST_F(CliArchiveTest, AZipInsideAFloppyImageInsideAZipIsSearchedAndChecked) {
  // outer.zip holds DISK1.IMA, a FAT image whose GAMES\INNER.ZIP holds the
  // EICAR file: a 1.44 MB floppy (kept in memory), a 12 MB disk (past the
  // bound of one entry in memory: read from the temporary file), and a 64 KB
  // one filled so that the ZIP on it lies near the image's end (an
  // archive reader that looks for a ZIP's end there must not take the image
  // for that ZIP).
  const auto makeOuter = [&](const std::string& program, int kilobytes = 1440) {
    writeFile(path("inner/X.COM"), program);
    fs::last_write_time(path("inner/X.COM"), baseTime);
    fs::remove(path("INNER.ZIP"));
    fs::remove(path("DISK1.IMA"));
    fs::remove(path("outer.zip"));
    return std::system(
        ("cd " + shellQuoted(root) + " && (cd inner && zip -qX ../INNER.ZIP X.COM) && " + "mkfs.fat -C DISK1.IMA " +
         std::to_string(kilobytes) + " >/dev/null && mmd -i DISK1.IMA ::GAMES && " +
         (kilobytes == 64 ? "head -c 40000 /dev/zero > FILL.BIN && mcopy -i DISK1.IMA FILL.BIN :: && " : "") +
         "mcopy -m -i DISK1.IMA INNER.ZIP ::GAMES/ && zip -qX outer.zip DISK1.IMA")
            .c_str());
  };
  CliRun r;
  for (const int kilobytes : {12288, 64, 1440}) {
    ASSERT_EQ(makeOuter(eicar, kilobytes), 0);
    if (kilobytes == 12288) {
      ASSERT_EQ(cli({"drives", "add", "Y:", path("outer.zip")}).status, 0);
    }
    r = cli({"search", "--format", "json", "--masks", "*.*", "Y:\\"});
    EXPECT_EQ(r.status, 1) << kilobytes << r.err;
    ASSERT_EQ(linesOf(r.out).size(), 1u) << kilobytes << r.out << r.err;
    EXPECT_NE(
        r.out.find("\"host_path\":\"" + path("outer.zip") + "::\\\\DISK1.IMA::\\\\GAMES\\\\INNER.ZIP::\\\\X.COM\""),
        std::string::npos)
        << kilobytes << r.out;
  }
  r = cli({"update", "--complete", "--masks", "*.*", "Y:\\"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = cli({"check", "--complete"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The same size, date and time three levels down, another content.
  std::string changed = eicar;
  changed[10] ^= 1;
  ASSERT_EQ(makeOuter(changed), 0);
  r = cli({"check", "--complete"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("Y:\\DISK1.IMA\\GAMES\\INNER.ZIP\\X.COM\t"), std::string::npos) << r.out << r.err;
}

// Puts `bytes` into the file `path` at `offset`, the rest unchanged.
void patchFile(const std::string& path, std::uint64_t offset, const std::string& bytes) {
  std::string content = readFile(path);
  ASSERT_LE(offset + bytes.size(), content.size());
  content.replace(offset, bytes.size(), bytes);
  writeFile(path, content);
}

// A JSON string of a path, as the json format writes it.
std::string jsonPath(const std::string& path) {
  std::string out;
  for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

TEST_F(CliArchiveTest, ABootSectorVirusOnAFloppyImageInsideAZipIsFoundAndNamedWithItsChain) {
  // The EICAR bytes in the boot code, past the parameter block: the
  // floppy still mounts, and its one file is clean.
  const std::string image = tree + "/GAMES/DISK1.IMA";
  ASSERT_EQ(std::system(("mkfs.fat -C " + shellQuoted(image) + " 1440 >/dev/null").c_str()), 0);
  patchFile(image, 100, eicar);
  ASSERT_EQ(std::system(("echo clean > " + shellQuoted(root + "/CLEAN.TXT") + " && mcopy -i " + shellQuoted(image) +
                         " " + shellQuoted(root + "/CLEAN.TXT") + " ::")
                            .c_str()),
            0);
  fs::remove(tree + "/GAMES/DOOM.EXE");
  ASSERT_EQ(pack("zip -qr ../games.zip ."), 0);
  ASSERT_EQ(cli({"drives", "add", "Y:", path("games.zip")}).status, 0);
  CliRun r = cli({"search", "--masks", "*.*", "Y:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  // A floppy has no partition sector: sector 0 is its boot sector.
  EXPECT_EQ(r.out, "<<Y:\\GAMES\\DISK1.IMA\\Boot Sector>>\tEICAR-Test-File\n") << r.err;
  r = cli({"search", "--format", "json", "--masks", "*.*", "Y:\\"});
  EXPECT_NE(r.out.find("\"host_path\":\"" + jsonPath(path("games.zip") + "::\\GAMES\\DISK1.IMA") + "\""),
            std::string::npos)
      << r.out;
  // A search of another directory of the drive does not come to it.
  r = cli({"search", "--masks", "*.*", "Y:\\GAMES\\DISK1.IMA"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "<<Y:\\GAMES\\DISK1.IMA\\Boot Sector>>\tEICAR-Test-File\n") << r.err;
}

// A 40 MB hard disk with a partition table: P1 a FAT16 partition that holds
// GAMES\X.COM, P2 a Linux partition. `infectSectors` puts the EICAR bytes
// into the code of the partition sector and of P1's boot sector.
class CliNestedDiskTest : public CliArchiveTest {
 protected:
  int makeDisk(const std::string& program, bool infectSectors) {
    const std::string disk = root + "/disk.raw";
    writeFile(root + "/X.COM", program);
    fs::last_write_time(root + "/X.COM", baseTime);
    fs::remove(disk);
    const int made = std::system(
        ("cd " + shellQuoted(root) + " && truncate -s 40M disk.raw && " +
         "printf 'label: dos\\nstart=2048, size=30720, type=6\\nstart=32768, type=83\\n' | sfdisk -q disk.raw && " +
         "mkfs.fat --offset 2048 disk.raw 15360 >/dev/null 2>&1 && mmd -i disk.raw@@1M ::GAMES && " +
         "mcopy -m -i disk.raw@@1M X.COM ::GAMES/")
            .c_str());
    if (made != 0 || !infectSectors) return made;
    patchFile(disk, 16, eicar);
    patchFile(disk, (1u << 20) + 100, eicar);
    return 0;
  }
  // The disk as `name` in games.zip, converted by qemu-img (no options: the
  // raw disk itself).
  int packDisk(const std::string& options, const std::string& name) {
    fs::remove(path("games.zip"));
    fs::remove(path(name));
    const std::string convert = options.empty()
                                    ? "cp disk.raw " + shellQuoted(name)
                                    : "qemu-img convert -f raw " + options + " disk.raw " + shellQuoted(name);
    return std::system(("cd " + shellQuoted(root) + " && " + convert + " && zip -qX games.zip " + shellQuoted(name) +
                        " && rm " + shellQuoted(name))
                           .c_str());
  }
};

struct DiskFormat {
  const char* options;  // of qemu-img convert
  const char* name;     // in the ZIP
  const char* dosName;  // as the drive shows it
};

const DiskFormat kDiskFormats[] = {
    {"-O vpc", "DISK.VHD", "DISK.VHD"},
    // Past the bytes of one entry kept in memory: read from the temporary file.
    {"-O vpc -o subformat=fixed", "FIXED.VHD", "FIXED.VHD"},
    {"-O qcow2", "DISK.QCOW2", "DIS~VSSE.QCO"},
    {"-O vmdk", "DISK.VMDK", "DIS~FDSE.VMD"},
    {"-O vmdk -o subformat=streamOptimized", "STREAM.VMDK", "STR~S60D.VMD"},
    {"-O vhdx", "DISK.VHDX", "DIS~E2NC.VHD"},
    {"", "DISK.IMG", "DISK.IMG"},
};

TEST_F(CliNestedDiskTest, APartitionedDiskInsideAZipIsSearchedInEveryContainerFormat) {
  ASSERT_EQ(makeDisk(eicar, true), 0);
  for (const DiskFormat& f : kDiskFormats) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(packDisk(f.options, f.name), 0);
    ASSERT_EQ(cli({"drives", "add", "Y:", path("games.zip")}).status, 0);
    CliRun r = cli({"search", "--masks", "*.*", "Y:\\"});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string y = std::string("Y:\\") + f.dosName;
    // In the order of the results list, which sorts its lines.
    EXPECT_EQ(r.out, "<<" + y + "\\P1\\Boot Sector>>\tEICAR-Test-File\n<<" + y +
                         "\\Partition Sector>>\tEICAR-Test-File\n" + y + "\\P1\\GAMES\\X.COM\tEICAR-Test-File\n")
        << r.err;
    const std::string chain = path("games.zip") + "::\\" + f.dosName;
    // Entries left out are named by their stored names.
    EXPECT_NE(
        r.err.find(path("games.zip") + "::\\" + f.name + "::\\P2 (a partition of type 83h, not a FAT file system"),
        std::string::npos)
        << r.err;
    r = cli({"search", "--format", "json", "--masks", "*.*", "Y:\\"});
    for (const std::string& host : {chain, chain + "::\\P1", chain + "::\\P1\\GAMES\\X.COM"}) {
      EXPECT_NE(r.out.find("\"host_path\":\"" + jsonPath(host) + "\""), std::string::npos) << host << "\n" << r.out;
    }
    ASSERT_EQ(cli({"drives", "remove", "Y:"}).status, 0);
  }
}

TEST_F(CliNestedDiskTest, AChangedFileInsideAVhdIsReportedByACheckAgainstTheControlFile) {
  ASSERT_EQ(makeDisk("a clean program", false), 0);
  ASSERT_EQ(packDisk("-O vpc", "DISK.VHD"), 0);
  ASSERT_EQ(cli({"drives", "add", "Y:", path("games.zip")}).status, 0);
  CliRun r = cli({"update", "--complete", "--masks", "*.*", "Y:\\"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = cli({"check", "--complete"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The same size, date and time inside the VHD, another content.
  ASSERT_EQ(makeDisk("a clean progran", false), 0);
  ASSERT_EQ(packDisk("-O vpc", "DISK.VHD"), 0);
  r = cli({"check", "--complete"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Y:\\DISK.VHD\\P1\\GAMES\\X.COM\tVirus!?\n") << r.err;
}

TEST_F(CliNestedDiskTest, ADamagedVhdInsideAZipIsNamedAsLeftOutWhileTheRestIsSearched) {
  ASSERT_EQ(makeDisk("a clean program", false), 0);
  ASSERT_EQ(std::system(("cd " + shellQuoted(root) + " && qemu-img convert -f raw -O vpc disk.raw BAD.VHD").c_str()),
            0);
  // The dynamic disk header (after the footer's copy) loses its cookie.
  patchFile(path("BAD.VHD"), 512, "xxxxxxxx");
  writeFile(path("CLEAN.COM"), "clean");
  ASSERT_EQ(std::system(("cd " + shellQuoted(root) + " && zip -qX games.zip BAD.VHD CLEAN.COM").c_str()), 0);
  ASSERT_EQ(cli({"drives", "add", "Y:", path("games.zip")}).status, 0);
  CliRun r = cli({"search", "--masks", "*.*", "Y:\\"});
  // Its bytes are searched as a file, its disk is not: no clean run.
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "") << r.err;
  EXPECT_NE(r.err.find(path("games.zip") + "::\\BAD.VHD (a damaged or unsupported VHD disk ("), std::string::npos)
      << r.err;
  // Beside it, a find is a find.
  writeFile(path("INFECTED.COM"), eicar);
  ASSERT_EQ(std::system(("cd " + shellQuoted(root) + " && zip -qX games.zip INFECTED.COM").c_str()), 0);
  r = cli({"search", "--masks", "*.*", "Y:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Y:\\INFECTED.COM\tEICAR-Test-File\n") << r.err;
  EXPECT_NE(r.err.find(path("games.zip") + "::\\BAD.VHD (a damaged or unsupported VHD disk ("), std::string::npos)
      << r.err;
}

TEST_F(CliNestedDiskTest, ADeclaredSizeOfTerabytesIsNoReasonToAllocate) {
  // A QCOW2 of 2 TiB in some hundred kilobytes, whose FAT32 boot sector
  // claims a FAT of 8 GiB: the FAT would be held in memory whole.
  const std::string raw = path("f32.raw");
  ASSERT_EQ(std::system(("mkfs.fat -F 32 -C " + shellQuoted(raw) + " 40000 >/dev/null").c_str()), 0);
  patchFile(raw, 32, std::string("\xF0\xFF\xFF\xFF", 4));  // total sectors
  patchFile(raw, 36, std::string("\xFF\xFF\xFF\x00", 4));  // sectors per FAT
  ASSERT_EQ(std::system(("cd " + shellQuoted(root) + " && qemu-img convert -f raw -O qcow2 f32.raw BIG.QCO && " +
                         "qemu-img resize -q BIG.QCO 2T && zip -qX games.zip BIG.QCO")
                            .c_str()),
            0);
  ASSERT_EQ(cli({"drives", "add", "Y:", path("games.zip")}).status, 0);
  const CliRun r = cli({"search", "--masks", "*.*", "Y:\\"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find(path("games.zip") + "::\\BIG.QCO (a QCOW2 disk that holds no FAT file system the layer reads"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("(its FAT of 8589934080 bytes passes the bound of 16 MiB for a disk inside an archive)"),
            std::string::npos)
      << r.err;
}

TEST_F(CliArchiveTest, ABombOfAPebibyteIsNamedAndStopsNothingElse) {
  // 16 ZIPs of 16 ZIPs ... five levels down, 1 GiB of zeros at the bottom:
  // 2^50 bytes in some 30 kilobytes.
  ASSERT_EQ(std::system(("python3 " + shellQuoted(ZEK_MAKE_BOMB) + " " + shellQuoted(path("42.zip"))).c_str()), 0);
  ASSERT_LT(fs::file_size(path("42.zip")), 64u * 1024);
  put("INFECTED.COM", eicar);
  ASSERT_EQ(pack("cp ../42.zip . && zip -q ../games.zip 42.zip INFECTED.COM && rm 42.zip"), 0);
  ASSERT_EQ(cli({"drives", "add", "Z:", path("games.zip")}).status, 0);
  const CliRun r = cli({"search", "--masks", "*.*", "Z:\\"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Z:\\INFECTED.COM\tEICAR-Test-File\n") << r.err;
  EXPECT_NE(r.err.find("42.zip::\\0.zip::\\0.zip::\\0.zip (an archive nested deeper than 3 levels"), std::string::npos)
      << r.err;
}

TEST_F(CliArchiveTest, TheCollectionCommandTakesArchivesAsFilesAndInFolders) {
  // Some bytes that do not pack: the folder's walk looks at files of a
  // sector and more.
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919) >> 3);
  put("NOISE.DAT", noise);
  ASSERT_EQ(pack("zip -qr ../games.zip . && mkdir -p ../shelf && tar czf ../shelf/games.tgz ."), 0);
  CliRun r = cli({"search", "--format", "json", "--masks", "*.*", path("games.zip")});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find(path("games.zip") + "::\\\\GAMES\\\\DOOM.EXE"), std::string::npos) << r.out << r.err;
  r = cli({"search", "--format", "json", "--masks", "*.*", "--recursive", path("shelf")});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find(path("shelf/games.tgz") + "::\\\\GAMES\\\\DOOM.EXE"), std::string::npos) << r.out << r.err;
}

TEST_F(CliArchiveTest, AFileThatIsNoArchiveIsStillNoDrive) {
  const std::string text = path("notes.txt");
  writeFile(text, "just some text\n");
  const CliRun r = cli({"drives", "add", "Z:", text});
  const CliRun s = cli({"search", "Z:\\"});
  EXPECT_NE(s.status, 0) << s.out;
  EXPECT_NE((r.err + s.err).find("Nor is it an archive or CD image"), std::string::npos) << r.err << s.err;
}

}  // namespace
