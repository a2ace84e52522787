// The ARJ reader and its decoders: archives made by Debian's arj in every
// method unpack byte for byte, from memory and from a descriptor; damaged
// streams and streams that break the format's rules stop with their reason
// and leave the other entries of the archive readable.
#include "archive_arj.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "arj_decode.h"
#include "arj_test_archive.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ArjReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zekwin-arj-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }

  // Packs `files` (name, bytes) with `arj a -m<method>` into a new archive
  // and answers its bytes.
  std::string pack(int method, const std::vector<std::pair<std::string, std::string>>& files) {
    fs::remove_all(root + "/in");
    std::string names;
    for (const auto& [name, bytes] : files) {
      fs::create_directories(root + "/in");
      std::ofstream(root + "/in/" + name, std::ios::binary) << bytes;
      names += " " + name;
    }
    fs::remove(archivePath());
    const std::string command =
        "cd '" + root + "/in' && arj a -m" + std::to_string(method) + " -y ../t.arj" + names + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return slurp(archivePath());
  }
  std::string archivePath() const { return root + "/t.arj"; }

  std::string root;
};

struct Unpacked {
  std::map<std::size_t, std::string> bytes;   // entries that ended well
  std::map<std::size_t, std::string> failed;  // entries that failed, with the reason
};

Unpacked unpackAll(const ArchiveSource& source, std::size_t count) {
  Unpacked u;
  std::map<std::size_t, std::string> partial;
  arjExtract(
      source, [&](std::size_t i) { return i < count; },
      [&](std::size_t i, const void* data, std::size_t n) {
        if (data == nullptr) {
          u.bytes[i] = partial[i];
        } else {
          partial[i].append(static_cast<const char*>(data), n);
        }
        return true;
      },
      [&](std::size_t i, const std::string& why) { u.failed[i] = why; });
  return u;
}

ArchiveSource inMemory(const std::string& bytes) {
  return ArchiveSource{-1, bytes.size(), reinterpret_cast<const unsigned char*>(bytes.data()), 0};
}

TEST_F(ArjReaderTest, EveryMethodUnpacksEveryEntryByteForByte) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"MIXED.BIN", arjTestMixedBytes(200 * 1000)},  // more than one block of codes
      {"TEXT.TXT", arjTestMixedBytes(30000, 1 << 20)},
      {"RUN.DAT", std::string(100000, 'A') + "B"},  // long copies that overlap themselves
      {"ONE.TXT", "x"},
      {"EMPTY.TXT", ""},
  };
  for (int method = 1; method <= 4; ++method) {
    SCOPED_TRACE(method);
    const std::string archive = pack(method, files);
    const std::vector<ArjTestEntry> headers = arjTestEntries(archive);
    ASSERT_EQ(headers.size(), files.size());
    // arj stores what does not pack; the first three must be packed.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(headers[i].method, method) << headers[i].name;

    ArchiveListing listing;
    ASSERT_TRUE(arjList(inMemory(archive), listing));
    ASSERT_EQ(listing.entries.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(listing.entries[i].leftOut, "") << files[i].first;
      EXPECT_EQ(listing.entries[i].size, files[i].second.size()) << files[i].first;
    }
    // From memory, and from a descriptor in pieces of the packed stream.
    const int fd = open(archivePath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const ArchiveSource& source : {inMemory(archive), ArchiveSource{fd, archive.size(), nullptr, 0}}) {
      const Unpacked u = unpackAll(source, files.size());
      EXPECT_EQ(u.failed.size(), 0u) << (u.failed.empty() ? std::string() : u.failed.begin()->second);
      for (std::size_t i = 0; i < files.size(); ++i) {
        ASSERT_EQ(u.bytes.count(i), 1u) << files[i].first;
        EXPECT_TRUE(u.bytes.at(i) == files[i].second) << files[i].first;
      }
    }
    close(fd);
  }
}

TEST_F(ArjReaderTest, ADamagedStreamNeverPassesForTheEntryAndTheOthersStayReadable) {
  const std::string mixed = arjTestMixedBytes(60000);
  for (int method : {1, 4}) {
    SCOPED_TRACE(method);
    const std::string archive = pack(method, {{"BAD.BIN", mixed}, {"GOOD.TXT", arjTestMixedBytes(5000, 1 << 20)}});
    const std::vector<ArjTestEntry> headers = arjTestEntries(archive);
    ASSERT_EQ(headers.size(), 2u);
    ASSERT_EQ(headers[0].method, method);
    const ArjTestEntry& bad = headers[0];
    // Cut short: every cut leaves bits out that the stream needs.
    for (std::size_t keep :
         {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{bad.packed / 2}, std::size_t{bad.packed - 1}}) {
      std::string cut = archive;
      arjTestReplaceStream(cut, bad, cut.substr(bad.data, keep));
      Unpacked u = unpackAll(inMemory(cut), 2);
      EXPECT_EQ(u.failed[0], "damaged (its packed stream ends early)") << keep;
      EXPECT_EQ(u.bytes.count(0), 0u);
      EXPECT_EQ(u.bytes[1], arjTestMixedBytes(5000, 1 << 20));
    }
    // One bit flipped anywhere but in the last byte (which may hold only
    // padding): either the stream breaks a rule or its bytes fail the CRC.
    for (std::size_t at = 0; at + 1 < bad.packed; at += bad.packed / 61 + 1) {
      for (int bit : {0, 5}) {
        std::string flipped = archive;
        flipped[bad.data + at] = static_cast<char>(flipped[bad.data + at] ^ (1 << bit));
        Unpacked u = unpackAll(inMemory(flipped), 2);
        EXPECT_EQ(u.bytes.count(0), 0u) << at << " " << bit;
        EXPECT_EQ(u.failed[0].rfind("damaged (", 0), 0u) << u.failed[0];
        EXPECT_EQ(u.bytes[1], arjTestMixedBytes(5000, 1 << 20));
      }
    }
  }
}

// A stream written bit by bit, the most significant bit of each byte first.
struct BitStream {
  std::string bytes;
  unsigned used = 8;
  BitStream& put(std::uint32_t value, unsigned width) {
    for (unsigned k = width; k-- > 0;) {
      if (used == 8) {
        bytes += '\0';
        used = 0;
      }
      if (((value >> k) & 1) != 0) bytes.back() = static_cast<char>(bytes.back() | (0x80 >> used));
      ++used;
    }
    return *this;
  }
  // A block of methods 1 to 3 whose three tables each hold one symbol
  // (coded in no bits): `count` codes of `literal` (a byte, or 256 and up
  // for a copy of 3 and more bytes) with `positionBits` bits of position.
  BitStream& singleSymbolBlock(std::uint32_t count, unsigned literal, unsigned positionBits) {
    return put(count, 16).put(0, 5).put(0, 5).put(0, 9).put(literal, 9).put(0, 5).put(positionBits, 5);
  }
};

ArjDecodeResult decode(int method, const std::string& stream, std::uint64_t original, std::string* out = nullptr) {
  ArjPackedInput in;
  in.size = stream.size();
  in.bytes = reinterpret_cast<const unsigned char*>(stream.data());
  return arjDecode(static_cast<std::uint8_t>(method), in, original, [&](const unsigned char* p, std::size_t n) {
    if (out != nullptr) out->append(reinterpret_cast<const char*>(p), n);
    return true;
  });
}

TEST(ArjDecode, StreamsThatBreakTheRulesOfTheFormatAreNamed) {
  // 65,535 literals in no bits, then what the case says.
  const auto after65535 = [] { return BitStream{}.singleSymbolBlock(0xFFFF, 'A', 0); };
  const struct {
    const char* what;
    int method;
    std::string stream;
    std::uint64_t original;
    const char* why;
  } cases[] = {
      {"a block of no codes", 1, BitStream{}.put(0, 16).put(0, 32).bytes, 10, "a block of no codes"},
      {"more code lengths than symbols", 1, BitStream{}.put(1, 16).put(31, 5).put(0, 32).bytes, 10,
       "a damaged code table"},
      {"a single symbol past the table", 2, BitStream{}.put(1, 16).put(0, 5).put(19, 5).put(0, 32).bytes, 10,
       "a damaged code table"},
      {"lengths that leave codes unused", 3, BitStream{}.put(1, 16).put(2, 5).put(1, 3).put(2, 3).put(0, 32).bytes, 10,
       "a damaged code table"},
      {"a code length past 16 bits", 1, BitStream{}.put(1, 16).put(1, 5).put(0xFFFF, 16).put(0, 16).bytes, 10,
       "a damaged code table"},
      {"a copy before the first byte", 1, BitStream{}.singleSymbolBlock(1, 256, 1).put(0, 8).bytes, 3,
       "a back-reference before its first byte"},
      {"a copy beyond the window", 1, after65535().singleSymbolBlock(1, 256, 16).put(0, 15).bytes, 65535 + 3,
       "a back-reference beyond the window"},
      {"a copy past the original size", 1, after65535().singleSymbolBlock(1, 256, 1).bytes, 65535 + 2,
       "its packed stream gives more bytes than its header says"},
      {"method 4: a copy before the first byte", 4, BitStream{}.put(1, 1).put(0, 1).put(0, 1).put(0, 9).bytes, 3,
       "a back-reference before its first byte"},
      {"method 4: a copy past the original size", 4,
       BitStream{}.put(0, 1).put('A', 8).put(1, 1).put(0, 1).put(0, 1).put(0, 1).put(0, 9).bytes, 3,
       "its packed stream gives more bytes than its header says"},
      {"method 4: the stream ends early", 4, BitStream{}.put(0, 1).put('A', 8).bytes, 2,
       "its packed stream ends early"},
      {"an empty stream", 1, "", 1, "its packed stream ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ArjDecodeResult r = decode(c.method, c.stream, c.original);
    EXPECT_EQ(r.status, ArjDecodeStatus::kDamaged);
    EXPECT_EQ(r.why, c.why);
  }
}

TEST(ArjDecode, TheSameRulesLetAValidStreamThrough) {
  // The cases above without their fault: one block of 65,535 literals coded
  // in no bits, and the same followed by a block of one copy of 8 bytes from
  // 2 back; in method 4 a literal and a copy of 3 bytes from 1 back.
  std::string out;
  EXPECT_EQ(decode(1, BitStream{}.singleSymbolBlock(0xFFFF, 'A', 0).bytes, 65535, &out).status, ArjDecodeStatus::kOk);
  EXPECT_EQ(out, std::string(65535, 'A'));
  out.clear();
  const std::string copy = BitStream{}.singleSymbolBlock(0xFFFF, 'B', 0).singleSymbolBlock(1, 256 + 5, 1).bytes;
  EXPECT_EQ(decode(1, copy, 65535 + 8, &out).status, ArjDecodeStatus::kOk);
  EXPECT_EQ(out, std::string(65535 + 8, 'B'));
  out.clear();
  EXPECT_EQ(
      decode(4, BitStream{}.put(0, 1).put('A', 8).put(1, 1).put(0, 1).put(0, 1).put(0, 1).put(0, 9).bytes, 4, &out)
          .status,
      ArjDecodeStatus::kOk);
  EXPECT_EQ(out, "AAAA");
}

TEST(ArjDecode, PackedBytesThatCannotBeReadOrKeptStopTheEntry) {
  const std::string stream = BitStream{}.singleSymbolBlock(0xFFFF, 'A', 0).bytes;
  ArjPackedInput in;
  in.size = stream.size();
  in.read = [](std::uint64_t, unsigned char*, std::size_t) { return false; };
  const auto keep = [](const unsigned char*, std::size_t) { return true; };
  EXPECT_EQ(arjDecode(1, in, 65535, keep).status, ArjDecodeStatus::kUnreadable);
  in.read = [&](std::uint64_t at, unsigned char* out, std::size_t n) {
    std::copy_n(stream.data() + at, n, out);
    return true;
  };
  EXPECT_EQ(arjDecode(1, in, 65535, keep).status, ArjDecodeStatus::kOk);
  EXPECT_EQ(arjDecode(1, in, 65535, [](const unsigned char*, std::size_t) { return false; }).status,
            ArjDecodeStatus::kSinkRefused);
  EXPECT_EQ(arjDecode(7, in, 65535, keep).status, ArjDecodeStatus::kDamaged);
}

}  // namespace
