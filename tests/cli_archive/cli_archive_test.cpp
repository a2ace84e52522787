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

// Quoted for the shell.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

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
