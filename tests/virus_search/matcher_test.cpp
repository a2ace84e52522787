// The matcher: the wildcard rule, the end of the valid bytes, and the
// index that finds the first matching entry of the whole table.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "signature_masking.h"
#include "signature_matcher.h"
#include "signature_table.h"
#include "virus_id_file.h"

namespace {

std::vector<std::uint8_t> tableOf(const std::string& text) {
  std::vector<std::uint8_t> table(kSignatureTableBytes);
  EXPECT_TRUE(compileVirusIdFile(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), false, table.data()));
  return table;
}

SignatureEntry entryOf(const std::string& signature) {
  std::vector<std::uint8_t> table = tableOf(";\r\nX\r\nn\r\n" + signature + "\r\n");
  SignatureEntry entry;
  std::size_t offset = 0;
  EXPECT_TRUE(loadSignatureEntry(table.data(), offset, entry));
  return entry;
}

// Every entry of a table, loaded one by one as the table walk does.
std::vector<SignatureEntry> entriesOf(const std::vector<std::uint8_t>& table) {
  std::vector<SignatureEntry> entries;
  std::size_t offset = 0;
  SignatureEntry entry;
  while (loadSignatureEntry(table.data(), offset, entry)) entries.push_back(entry);
  return entries;
}

// The answer of the entry-by-entry walk: the first entry that matches, or -1.
int walkAnswer(const std::vector<SignatureEntry>& entries, const std::uint8_t* data, std::size_t valid) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (matchSignature(entries[i], data, valid)) return static_cast<int>(i);
  return -1;
}

// Appends `length` random literal pairs (bytes of `alphabet` values) to a
// signature line, and the same bytes to the bytes that plant it.
void appendRandomRun(std::mt19937& random, unsigned alphabet, int length, std::string& sig, std::vector<int>& plant) {
  static const char* digits = "0123456789ABCDEF";
  for (int k = 0; k < length; ++k) {
    const int v = static_cast<int>(random() % alphabet);
    sig += {digits[v >> 4], digits[v & 15]};
    plant.push_back(v);
  }
}

bool matches(const std::string& signature, std::vector<std::uint8_t> data, std::size_t valid = SIZE_MAX) {
  if (valid == SIZE_MAX) valid = data.size();
  data.resize(kSectorBufferBytes, 0x90);
  maskBytes(data.data(), data.size());
  return matchSignature(entryOf(signature), data.data(), valid);
}

TEST(Matcher, WildcardRule) {
  struct Case {
    const char* signature;
    std::vector<std::uint8_t> data;
    bool match;
  } cases[] = {
      {"E8??0000CD21", {0xE8, 0x77, 0x00, 0x00, 0xCD, 0x21}, true},
      {"E8??0000CD21", {0xE8, 0x77, 0x66, 0x00, 0x00, 0xCD, 0x21}, true},  // a gap of any length
      {"E8??0000CD21", {0xE8, 0x00, 0x00, 0xCD, 0x21}, false},             // a gap is at least one byte
      {"E8????0000CD21", {0xE8, 0x77, 0x00, 0x00, 0xCD, 0x21}, true},      // adjacent wildcards: one gap
      {"E8??00??21", {0x21, 0x00, 0xE8, 0x01, 0x00, 0x02, 0x21}, true},
      {"E8??00??21", {0xE8, 0x01, 0x00, 0x21}, false},
      {"E8??00??21", {0x00, 0x21, 0xE8, 0x01, 0x02}, false},               // segments must come in order
      {"CD21", {0x00, 0xCD, 0x21}, true},
      {"CD21", {0xCD, 0x22, 0x21}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(matches(c.signature, c.data), c.match) << c.signature;
}

TEST(Matcher, ASignatureMatchesWhereverItLiesWithinTheValidBytes) {
  std::vector<std::uint8_t> data(kSectorBufferBytes, 0x90);
  data[2046] = 0xCD;
  data[2047] = 0x21;
  EXPECT_TRUE(matches("CD21", data));             // ends at the buffer's last byte
  EXPECT_FALSE(matches("CD21", data, 2047));      // its last byte not read
  std::vector<std::uint8_t> one(10, 0x90);
  one[9] = 0x4D;
  EXPECT_TRUE(matches("4D", one));                // a one-byte signature on the last byte read
  EXPECT_TRUE(matches("4D??4D", {0x4D, 0x00, 0x4D}));
  EXPECT_FALSE(matches("4D??4D", {0x4D, 0x00, 0x4D}, 2));
}

TEST(Matcher, EmptyTableMatchesNothing) {
  SignatureIndex index;
  std::vector<std::uint8_t> table = tableOf(";\r\n");
  index.build(table.data());
  std::vector<std::uint8_t> data(kSectorBufferBytes, 0xFF);
  EXPECT_EQ(index.firstMatch(data.data(), data.size()), -1);
}

TEST(SignatureIndex, FirstEntryInTableOrderWins) {
  std::vector<std::uint8_t> table = tableOf(";\r\nLate\r\nn\r\nAABB\r\nEarly\r\nn\r\nCCDD\r\nWild\r\nn\r\nCC??DD\r\n");
  SignatureIndex index;
  index.build(table.data());
  ASSERT_EQ(index.size(), 3u);
  std::vector<std::uint8_t> data(100, 0);
  data[10] = 0xCC, data[11] = 0xDD;  // Early, near the start
  data[50] = 0xAA, data[51] = 0xBB;  // Late, further on, but first in the table
  maskBytes(data.data(), data.size());
  EXPECT_EQ(index.firstMatch(data.data(), data.size()), 0);
  EXPECT_EQ(index.name(0), "Late");
  EXPECT_EQ(index.firstMatch(data.data(), 40), 1);
}

// The index answers exactly what the walk of the table entry by entry
// answers, on random data and random signatures with and without wildcards.
TEST(SignatureIndex, AgreesWithTheEntryByEntryWalk) {
  std::mt19937 random(4711);
  auto hexByte = [&](int alphabet) {
    static const char* digits = "0123456789ABCDEF";
    int v = static_cast<int>(random() % static_cast<unsigned>(alphabet));
    return std::string{digits[v >> 4], digits[v & 15]};
  };
  for (int round = 0; round < 40; ++round) {
    const int alphabet = round % 2 == 0 ? 4 : 256;  // few byte values: many near misses
    std::string text = ";\r\n";
    for (int s = 0; s < 60; ++s) {
      std::string sig = hexByte(alphabet);
      int pairs = 1 + static_cast<int>(random() % 6);
      for (int p = 0; p < pairs; ++p) {
        if (random() % 4 == 0) sig += random() % 2 ? "??" : "*x";
        sig += hexByte(alphabet);
      }
      text += "S" + std::to_string(s) + "\r\nn\r\n" + sig + "\r\n";
    }
    std::vector<std::uint8_t> table = tableOf(text);
    SignatureIndex index;
    index.build(table.data());
    std::vector<SignatureEntry> entries = entriesOf(table);
    ASSERT_EQ(entries.size(), index.size());
    for (int chunk = 0; chunk < 20; ++chunk) {
      std::vector<std::uint8_t> data(kSectorBufferBytes);
      for (auto& b : data) b = static_cast<std::uint8_t>(random() % static_cast<unsigned>(alphabet));
      maskBytes(data.data(), data.size());
      std::size_t valid = random() % 3 == 0 ? random() % kSectorBufferBytes : kSectorBufferBytes;
      const int expected = walkAnswer(entries, data.data(), valid);
      ASSERT_EQ(index.firstMatch(data.data(), valid), expected) << "round " << round << " chunk " << chunk;
    }
  }
}

// The same with signatures long enough for the sampled groups (runs of 4
// to 24 bytes, up to 120 of them), planted into the data now and then,
// also across the end of the valid bytes.
TEST(SignatureIndex, AgreesWithTheEntryByEntryWalkForLongSignatures) {
  std::mt19937 random(1991);
  int chunksWithAMatch = 0;
  for (int round = 0; round < 24; ++round) {
    const unsigned alphabet = round % 3 == 0 ? 3 : 256;
    const int count = 1 + static_cast<int>(random() % 120);
    std::string text = ";\r\n";
    std::vector<std::vector<int>> plants;  // bytes, -1 for a gap byte
    for (int s = 0; s < count; ++s) {
      std::string sig;
      std::vector<int> plant;
      int runs = 1 + static_cast<int>(random() % 3);
      std::size_t pairs = 0;
      for (int r = 0; r < runs; ++r) {
        if (r > 0) {
          int gap = 1 + static_cast<int>(random() % 2);
          for (int g = 0; g < gap; ++g) sig += "??", plant.push_back(-1), ++pairs;
        }
        const int length = std::min(4 + static_cast<int>(random() % 21), 62 - static_cast<int>(pairs));
        appendRandomRun(random, alphabet, length, sig, plant);
        pairs += static_cast<std::size_t>(length);
      }
      text += "L" + std::to_string(s) + "\r\nn\r\n" + sig + "\r\n";
      plants.push_back(plant);
    }
    std::vector<std::uint8_t> table = tableOf(text);
    SignatureIndex index;
    index.build(table.data());
    std::vector<SignatureEntry> entries = entriesOf(table);
    ASSERT_EQ(entries.size(), index.size());
    for (int chunk = 0; chunk < 30; ++chunk) {
      std::vector<std::uint8_t> data(kSectorBufferBytes);
      for (auto& b : data) b = static_cast<std::uint8_t>(random() % alphabet);
      int planted = static_cast<int>(random() % 4);
      for (int p = 0; p < planted; ++p) {
        const std::vector<int>& plant = plants[random() % plants.size()];
        std::size_t at = random() % kSectorBufferBytes;
        for (std::size_t k = 0; k < plant.size() && at + k < data.size(); ++k)
          if (plant[k] >= 0) data[at + k] = static_cast<std::uint8_t>(plant[k]);
      }
      maskBytes(data.data(), data.size());
      std::size_t valid = random() % 4 == 0 ? random() % kSectorBufferBytes : kSectorBufferBytes;
      const int expected = walkAnswer(entries, data.data(), valid);
      ASSERT_EQ(index.firstMatch(data.data(), valid), expected) << "round " << round << " chunk " << chunk;
      if (expected >= 0) ++chunksWithAMatch;
    }
  }
  EXPECT_GT(chunksWithAMatch, 100);  // the comparison covered finds, not only misses
}

// A table mostly of long signatures (the index samples the chunk sparsely)
// with a few whose literal runs are shorter than the sampling window: those
// are scanned for, sixteen places at a time. Short and long ones are
// planted anywhere, also ending on the last valid byte or running past it,
// and the answer must be the walk's.
TEST(SignatureIndex, AgreesWithTheEntryByEntryWalkForShortRunsAmongLongOnes) {
  std::mt19937 random(3301);
  int chunksWithAMatch = 0, shortFirst = 0;
  for (int round = 0; round < 30; ++round) {
    const unsigned alphabet = round % 3 == 0 ? 5 : 256;
    std::string text = ";\r\n";
    std::vector<std::vector<int>> plants;
    std::vector<bool> isShort;
    const int count = 80 + static_cast<int>(random() % 200);
    for (int s = 0; s < count; ++s) {
      const bool brief = random() % 12 == 0;
      std::string sig;
      std::vector<int> plant;
      const int runs = brief ? 1 + static_cast<int>(random() % 3) : 1 + static_cast<int>(random() % 2);
      for (int r = 0; r < runs; ++r) {
        if (r > 0) {
          int gap = 1 + static_cast<int>(random() % 3);
          for (int g = 0; g < gap; ++g) sig += random() % 2 ? "??" : "*z", plant.push_back(-1);
        }
        const int length = brief ? 1 + static_cast<int>(random() % 6) : 14 + static_cast<int>(random() % 14);
        appendRandomRun(random, alphabet, length, sig, plant);
      }
      text += "M" + std::to_string(s) + "\r\nn\r\n" + sig + "\r\n";
      plants.push_back(plant);
      isShort.push_back(brief);
    }
    std::vector<std::uint8_t> table = tableOf(text);
    SignatureIndex index;
    index.build(table.data());
    std::vector<SignatureEntry> entries = entriesOf(table);
    ASSERT_EQ(entries.size(), index.size());
    for (int chunk = 0; chunk < 40; ++chunk) {
      std::vector<std::uint8_t> data(kSectorBufferBytes);
      for (auto& b : data) b = static_cast<std::uint8_t>(random() % alphabet);
      std::size_t valid = random() % 3 == 0 ? 1 + random() % (kSectorBufferBytes - 1) : kSectorBufferBytes;
      const int planted = static_cast<int>(random() % 4);
      for (int p = 0; p < planted; ++p) {
        const std::size_t which = random() % plants.size();
        const std::vector<int>& plant = plants[which];
        // Now and then ending on the last valid byte, or one byte past it.
        std::size_t at = random() % kSectorBufferBytes;
        if (random() % 3 == 0 && plant.size() <= valid) at = valid - plant.size() + (random() % 2);
        for (std::size_t k = 0; k < plant.size() && at + k < data.size(); ++k)
          if (plant[k] >= 0) data[at + k] = static_cast<std::uint8_t>(plant[k]);
      }
      maskBytes(data.data(), data.size());
      const int expected = walkAnswer(entries, data.data(), valid);
      ASSERT_EQ(index.firstMatch(data.data(), valid), expected) << "round " << round << " chunk " << chunk;
      if (expected >= 0) ++chunksWithAMatch, shortFirst += isShort[static_cast<std::size_t>(expected)];
    }
  }
  EXPECT_GT(chunksWithAMatch, 300);
  EXPECT_GT(shortFirst, 50);  // the scanned entries were found too, not only the sampled ones
}

// Data longer than a chunk (the filter loop takes them in pieces of a
// chunk's worth of places): signatures planted across the ends of the
// pieces are found as the walk finds them.
TEST(SignatureIndex, AgreesWithTheEntryByEntryWalkOnDataLongerThanAChunk) {
  std::mt19937 random(2718);
  int finds = 0;
  for (int round = 0; round < 12; ++round) {
    const unsigned alphabet = round % 2 == 0 ? 6 : 256;
    const int shortest = 5 + round % 4 * 4;  // strides from 2 to 14
    std::string text = ";\r\n";
    std::vector<std::vector<int>> plants;
    for (int s = 0; s < 60; ++s) {
      std::string sig;
      std::vector<int> plant;
      appendRandomRun(random, alphabet, shortest + static_cast<int>(random() % 8), sig, plant);
      text += "P" + std::to_string(s) + "\r\nn\r\n" + sig + "\r\n";
      plants.push_back(plant);
    }
    std::vector<std::uint8_t> table = tableOf(text);
    SignatureIndex index;
    index.build(table.data());
    std::vector<SignatureEntry> entries = entriesOf(table);
    for (int chunk = 0; chunk < 20; ++chunk) {
      std::vector<std::uint8_t> data(kSectorBufferBytes * 15 + random() % 1000);
      for (auto& b : data) b = static_cast<std::uint8_t>(random() % alphabet);
      if (chunk % 4 != 0) {  // one planted at a random place near a multiple of 2 KB
        const std::vector<int>& plant = plants[random() % plants.size()];
        const std::size_t near = kSectorBufferBytes * (1 + random() % 14);
        const std::size_t at = near - plant.size() + random() % (2 * plant.size());
        for (std::size_t k = 0; k < plant.size(); ++k) data[at + k] = static_cast<std::uint8_t>(plant[k]);
      }
      maskBytes(data.data(), data.size());
      const int expected = walkAnswer(entries, data.data(), data.size());
      ASSERT_EQ(index.firstMatch(data.data(), data.size()), expected) << "round " << round << " chunk " << chunk;
      finds += expected >= 0;
    }
  }
  EXPECT_GT(finds, 150);
}

// The index reads a chunk through a view: bytes past the valid ones, even
// the rest of a signature, never count, wherever the view lies.
TEST(SignatureIndex, BytesPastTheValidOnesNeverCount) {
  std::string text = ";\r\n";
  for (int s = 0; s < 200; ++s) {  // long ones: a sparse sampling
    std::string sig;
    for (int k = 0; k < 20; ++k) sig += "0123456789ABCDEF"[(s * 7 + k * 3) % 16], sig += "13579BDF"[(s + k) % 8];
    text += "L" + std::to_string(s) + "\r\nn\r\n" + sig + "\r\n";
  }
  text += "Short\r\nn\r\nE9??C3\r\nLong\r\nn\r\n0102030405060708090A0B0C0D0E0F1011121314\r\n";
  std::vector<std::uint8_t> table = tableOf(text);
  SignatureIndex index;
  index.build(table.data());
  const int shortEntry = static_cast<int>(index.size()) - 2, longEntry = shortEntry + 1;
  std::vector<std::uint8_t> big(3 * kSectorBufferBytes, 0x90);
  for (std::size_t start : {std::size_t{0}, std::size_t{1}, std::size_t{1984}, std::size_t{4001}}) {
    for (std::size_t end : {std::size_t{3}, std::size_t{20}, std::size_t{777}, std::size_t{2048}}) {
      std::vector<std::uint8_t> data = big;
      const std::uint8_t shortSig[] = {0xE9, 0x00, 0xC3};
      std::vector<std::uint8_t> longSig;
      for (int k = 1; k <= 20; ++k) longSig.push_back(static_cast<std::uint8_t>(k));
      // Both end on the last valid byte: found; then one byte later: not.
      for (int late = 0; late < 2; ++late) {
        data = big;
        for (std::size_t k = 0; k < 3 && end >= 3; ++k) data[start + end - 3 + k + late] = shortSig[k];
        maskBytes(data.data(), data.size());
        EXPECT_EQ(index.firstMatch(data.data() + start, end), late == 0 && end >= 3 ? shortEntry : -1) << start << " " << end;
        data = big;
        for (std::size_t k = 0; k < 20 && end >= 20; ++k) data[start + end - 20 + k + late] = longSig[k];
        maskBytes(data.data(), data.size());
        EXPECT_EQ(index.firstMatch(data.data() + start, end), late == 0 && end >= 20 ? longEntry : -1) << start << " " << end;
      }
    }
  }
}

}  // namespace
