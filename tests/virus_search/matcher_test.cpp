// The matcher: the wildcard rule, the end of the valid bytes, and the
// index that finds the first matching entry of the whole table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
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
      {"E8??00??21", {0x00, 0x21, 0xE8, 0x01, 0x02}, false},  // segments must come in order
      {"CD21", {0x00, 0xCD, 0x21}, true},
      {"CD21", {0xCD, 0x22, 0x21}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(matches(c.signature, c.data), c.match) << c.signature;
}

TEST(Matcher, ASignatureMatchesWhereverItLiesWithinTheValidBytes) {
  std::vector<std::uint8_t> data(kSectorBufferBytes, 0x90);
  data[2046] = 0xCD;
  data[2047] = 0x21;
  EXPECT_TRUE(matches("CD21", data));         // ends at the buffer's last byte
  EXPECT_FALSE(matches("CD21", data, 2047));  // its last byte not read
  std::vector<std::uint8_t> one(10, 0x90);
  one[9] = 0x4D;
  EXPECT_TRUE(matches("4D", one));  // a one-byte signature on the last byte read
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
// answers. Each row of the table below makes random tables and random data
// of one kind; planted signatures make sure the comparison covers finds,
// not only misses.
enum class Planting {
  kNone,
  kAnywhere,            // also across the end of the valid bytes
  kAnywhereOrAtTheEnd,  // now and then ending on the last valid byte, or one past it
  kNearChunkEnds,       // across the ends of the filter loop's pieces of data
};

struct WalkCase {
  const char* name;
  unsigned seed;
  int rounds;
  int chunksPerRound;
  unsigned fewValues;  // the alphabet of every fewValuesEvery-th round: many near misses
  int fewValuesEvery;
  int minSignatures, maxSignatures;
  int briefEvery;            // one signature in this many is brief (0: none)
  int runsMin, runsMax;      // literal runs of a signature, brief ones: 1 to 3
  int lengthMin, lengthMax;  // bytes of a run, brief ones: 1 to 6
  int lengthStep;            // added to both per round, modulo 4 (the strides of the sampling)
  int gapEvery;              // a gap before a run but the first in this many (1: always)
  int gapMax;                // gap tokens of a gap, 1 to this
  const char* gapTokens;     // the wildcard tokens a gap draws from: "??" and "*x" forms
  std::size_t dataChunks;    // the data: this many 2 KB chunks, plus up to dataExtra bytes
  std::size_t dataExtra;
  int shortValidEvery;  // one chunk in this many has fewer valid bytes (0: none)
  Planting planting;
  int minFinds;       // chunks whose answer is an entry
  int minBriefFirst;  // ... of them answered by a brief entry
};

std::ostream& operator<<(std::ostream& out, const WalkCase& c) { return out << c.name; }

const WalkCase kWalkCases[] = {
    // Short random signatures with and without wildcards, on random data.
    {"Random", 4711, 40, 20, 4, 2, 60, 60, 0, 2, 7, 1, 1, 0, 4, 1, "??*x", 1, 0, 3, Planting::kNone, 300, 0},
    // Long enough for the sampled groups: runs of 4 to 24 bytes.
    {"LongSignatures", 1991, 24, 30, 3, 3, 1, 120, 0, 1, 3, 4, 24, 0, 1, 2, "??", 1, 0, 4, Planting::kAnywhere, 250, 0},
    // Mostly long ones (the index samples sparsely) and a few whose runs are
    // shorter than the sampling window: those are scanned for.
    {"ShortRunsAmongLongOnes",      3301, 30, 40, 5, 3, 80, 279, 12, 1, 2, 14, 27, 0, 1, 3, "??*z", 1, 0, 3,
     Planting::kAnywhereOrAtTheEnd, 500,  300},
    // Data longer than a chunk: the filter loop takes it in pieces.
    {"OnDataLongerThanAChunk", 2718, 12, 20, 6, 2, 60, 60, 0, 1, 1, 5, 12, 4, 1, 1, "??", 15, 1000, 0,
     Planting::kNearChunkEnds, 150,  0},
};

class EntryByEntryWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(EntryByEntryWalk, TheIndexAgreesWithIt) {
  const WalkCase& c = GetParam();
  std::mt19937 random(c.seed);
  const auto draw = [&](int low, int high) {
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
  };
  int finds = 0, briefFirst = 0;
  for (int round = 0; round < c.rounds; ++round) {
    const unsigned alphabet = round % c.fewValuesEvery == 0 ? c.fewValues : 256;
    const int step = c.lengthStep * (round % 4);
    std::string text = ";\r\n";
    std::vector<std::vector<int>> plants;  // bytes, -1 for a gap byte
    std::vector<bool> brief;
    const int count = draw(c.minSignatures, c.maxSignatures);
    for (int s = 0; s < count; ++s) {
      const bool isBrief = c.briefEvery != 0 && random() % static_cast<unsigned>(c.briefEvery) == 0;
      std::string sig;
      std::vector<int> plant;
      const int runs = isBrief ? draw(1, 3) : draw(c.runsMin, c.runsMax);
      for (int r = 0; r < runs; ++r) {
        if (r > 0 && random() % static_cast<unsigned>(c.gapEvery) == 0) {
          const int gap = draw(1, c.gapMax);
          for (int g = 0; g < gap; ++g) {
            const std::size_t token = 2 * (random() % (std::strlen(c.gapTokens) / 2));
            sig.append(c.gapTokens + token, 2);
            plant.push_back(-1);
          }
        }
        const int room = 62 - static_cast<int>(plant.size());  // a line holds 62 pairs
        const int length = std::min(isBrief ? draw(1, 6) : draw(c.lengthMin + step, c.lengthMax + step), room);
        if (length <= 0) break;
        appendRandomRun(random, alphabet, length, sig, plant);
      }
      text += "W" + std::to_string(s) + "\r\nn\r\n" + sig + "\r\n";
      plants.push_back(plant);
      brief.push_back(isBrief);
    }
    std::vector<std::uint8_t> table = tableOf(text);
    SignatureIndex index;
    index.build(table.data());
    std::vector<SignatureEntry> entries = entriesOf(table);
    ASSERT_EQ(entries.size(), index.size());
    for (int chunk = 0; chunk < c.chunksPerRound; ++chunk) {
      std::vector<std::uint8_t> data(kSectorBufferBytes * c.dataChunks +
                                     (c.dataExtra != 0 ? random() % c.dataExtra : 0));
      for (auto& b : data) b = static_cast<std::uint8_t>(random() % alphabet);
      std::size_t valid = data.size();
      if (c.shortValidEvery != 0 && random() % static_cast<unsigned>(c.shortValidEvery) == 0) {
        valid = 1 + random() % (data.size() - 1);
      }
      const auto plantAt = [&](const std::vector<int>& plant, std::size_t at) {
        for (std::size_t k = 0; k < plant.size() && at + k < data.size(); ++k)
          if (plant[k] >= 0) data[at + k] = static_cast<std::uint8_t>(plant[k]);
      };
      switch (c.planting) {
        case Planting::kNone: break;
        case Planting::kAnywhere:
        case Planting::kAnywhereOrAtTheEnd:
          for (int p = static_cast<int>(random() % 4); p > 0; --p) {
            const std::vector<int>& plant = plants[random() % plants.size()];
            std::size_t at = random() % data.size();
            if (c.planting == Planting::kAnywhereOrAtTheEnd && random() % 3 == 0 && plant.size() <= valid) {
              at = valid - plant.size() + random() % 2;
            }
            plantAt(plant, at);
          }
          break;
        case Planting::kNearChunkEnds:
          if (chunk % 4 != 0) {
            const std::vector<int>& plant = plants[random() % plants.size()];
            const std::size_t near = kSectorBufferBytes * (1 + random() % (c.dataChunks - 1));
            plantAt(plant, near - plant.size() + random() % (2 * plant.size()));
          }
          break;
      }
      maskBytes(data.data(), data.size());
      const int expected = walkAnswer(entries, data.data(), valid);
      ASSERT_EQ(index.firstMatch(data.data(), valid), expected) << "round " << round << " chunk " << chunk;
      if (expected >= 0) ++finds, briefFirst += brief[static_cast<std::size_t>(expected)];
    }
  }
  EXPECT_GE(finds, c.minFinds);
  EXPECT_GE(briefFirst, c.minBriefFirst);  // the scanned entries were found too, not only the sampled ones
}

INSTANTIATE_TEST_SUITE_P(SignatureIndex, EntryByEntryWalk, ::testing::ValuesIn(kWalkCases),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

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
        EXPECT_EQ(index.firstMatch(data.data() + start, end), late == 0 && end >= 3 ? shortEntry : -1)
            << start << " " << end;
        data = big;
        for (std::size_t k = 0; k < 20 && end >= 20; ++k) data[start + end - 20 + k + late] = longSig[k];
        maskBytes(data.data(), data.size());
        EXPECT_EQ(index.firstMatch(data.data() + start, end), late == 0 && end >= 20 ? longEntry : -1)
            << start << " " << end;
      }
    }
  }
}

}  // namespace
