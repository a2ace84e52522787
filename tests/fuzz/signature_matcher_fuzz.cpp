// Fuzz target of the signature matcher: a table of signatures and a chunk of
// data, both from the input. The matcher of one entry and the index of the
// whole table must answer as a plain reading of the matching rule does:
// the literal segments between the wildcards occur in order within the
// valid bytes, each beginning at least one byte after the end of the one
// before; the index names the first entry in table order that matches.
// Bytes of the chunk past the valid ones hold planted signatures, so a
// match that uses them shows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "signature_matcher.h"
#include "signature_table.h"

namespace {

struct Signature {
  std::vector<std::uint8_t> bytes;
  std::vector<bool> wildcard;
};

// The input, read from its front as a stream of choices.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::size_t left() const { return size_ - pos_; }
  const std::uint8_t* rest() const { return data_ + pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A signature of 1 to 63 pairs, first and last literal, at most 39
// wildcards; `wildcards` out of 8 of the inner pairs are wildcards.
Signature makeSignature(Choices& in) {
  const std::uint8_t shape = in.next();
  const std::size_t n = 1 + (shape & 0x3F) % kMaxSignatureBytes;
  const unsigned wildcards = shape >> 6;  // 0 to 3 of 8
  Signature sig;
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = in.next();
    const bool inner = i > 0 && i + 1 < n;
    const bool wild = inner && count < kMaxSignatureWildcards && (b & 7) < wildcards;
    count += wild;
    sig.bytes.push_back(wild ? kWildcardPlaceholder : b);
    sig.wildcard.push_back(wild);
  }
  return sig;
}

// Appends the entry in the table's layout; false when it does not fit.
bool appendEntry(std::vector<std::uint8_t>& table, std::size_t& used, const Signature& sig, const std::string& name) {
  std::vector<std::uint8_t> entry{static_cast<std::uint8_t>(sig.bytes.size())};
  for (std::uint8_t byte : sig.bytes) entry.push_back(byte);
  entry.insert(entry.end(), {0xFF, 0xFF, 0xFF});
  for (std::size_t i = 0; i < sig.bytes.size(); ++i)
    if (sig.wildcard[i]) entry.insert(entry.end(), {kWildcardQuestions, static_cast<std::uint8_t>(i)});
  entry.insert(entry.end(), {0x00, 0x00});
  entry.insert(entry.end(), name.begin(), name.end());
  entry.push_back('$');
  if (used + entry.size() + 2 > kSignatureTableBytes) return false;
  std::memcpy(table.data() + used, entry.data(), entry.size());
  used += entry.size();
  return true;
}

// The matching rule, read plainly: each segment at its first place at or
// after the cursor that lies wholly within the valid bytes.
bool referenceMatch(const Signature& sig, const std::uint8_t* buffer, std::size_t valid) {
  std::size_t cursor = 0, i = 0;
  const std::size_t n = sig.bytes.size();
  while (i < n) {
    while (i < n && sig.wildcard[i]) ++i;
    std::size_t end = i;
    while (end < n && !sig.wildcard[end]) ++end;
    if (end == i) break;
    const std::size_t length = end - i;
    bool found = false;
    for (std::size_t q = cursor; q + length <= valid; ++q) {
      if (std::memcmp(buffer + q, sig.bytes.data() + i, length) == 0) {
        cursor = q + length + 1;
        found = true;
        break;
      }
    }
    if (!found) return false;
    i = end;
  }
  return true;
}

// Writes the signature's literal bytes at `at` (1 to 4 bytes of the chunk
// left as they are for each wildcard pair); as much as fits before `limit`.
// Answers the place after it.
std::size_t plant(const Signature& sig, std::vector<std::uint8_t>& buffer, std::size_t at, std::size_t limit,
                  std::uint8_t gapSeed) {
  for (std::size_t i = 0; i < sig.bytes.size() && at < limit; ++i) {
    if (!sig.wildcard[i]) {
      buffer[at++] = sig.bytes[i];
      continue;
    }
    at += 1 + (gapSeed++ & 3);  // the wildcard's byte, and up to three more
  }
  return at;
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  // Four entries (a short literal, one with wildcards, longer ones), a
  // chunk of 300 valid bytes with two planted signatures.
  std::vector<std::uint8_t> seed{3, 0x02, 'M', 'Z', 0x8A};
  for (int i = 0; i < 10; ++i) seed.push_back(static_cast<std::uint8_t>(0xE8 + i * 9));
  seed.push_back(40);
  for (int i = 0; i < 40; ++i) seed.push_back(static_cast<std::uint8_t>(i * 37));
  seed.push_back(0xC0 | 20);
  for (int i = 0; i < 20; ++i) seed.push_back(static_cast<std::uint8_t>(i * 11));
  seed.insert(seed.end(), {0x01, 0x2C, 0x02, 0x01, 0x05, 0x03, 0x11});
  for (int i = 0; i < 300; ++i) seed.push_back(static_cast<std::uint8_t>(i * 7));
  seeds.push_back(seed);
  seeds.emplace_back(2, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Choices in(data, size);

  // The table.
  const std::size_t count = 1 + in.next() % 40;
  std::vector<std::uint8_t> table(kSignatureTableBytes, kTableEnd);
  std::vector<Signature> sigs;
  std::vector<std::string> names;
  std::size_t used = 0;
  for (std::size_t k = 0; k < count; ++k) {
    Signature sig = makeSignature(in);
    std::string name = "V" + std::to_string(k);
    if (!appendEntry(table, used, sig, name)) break;
    sigs.push_back(std::move(sig));
    names.push_back(std::move(name));
  }

  // The chunk: its valid bytes from the input with signatures planted at
  // places the input chooses, and past the valid bytes every signature.
  const std::size_t high = in.next();
  const std::size_t valid = ((high << 8) | in.next()) % (kSectorBufferBytes + 1);
  const std::size_t plants = in.next() % 4;
  std::vector<std::uint8_t> places;
  for (std::size_t p = 0; p < 2 * plants; ++p) places.push_back(in.next());
  std::vector<std::uint8_t> buffer(kSectorBufferBytes, 0x90);
  std::memcpy(buffer.data(), in.rest(), std::min(in.left(), valid));
  for (std::size_t p = 0; p < plants && valid > 0; ++p)
    plant(sigs[places[2 * p] % sigs.size()], buffer, (places[2 * p + 1] * 8u) % valid, valid, places[2 * p]);
  for (std::size_t k = 0, at = valid; k < sigs.size() && at < kSectorBufferBytes; ++k)
    at = plant(sigs[k], buffer, at, kSectorBufferBytes, static_cast<std::uint8_t>(k)) + 1;

  // One entry at a time, then the index.
  int expectedFirst = -1;
  std::size_t offset = 0;
  for (std::size_t k = 0; k < sigs.size(); ++k) {
    SignatureEntry entry;
    require(loadSignatureEntry(table.data(), offset, entry), "a table entry does not load");
    const bool expected = referenceMatch(sigs[k], buffer.data(), valid);
    require(matchSignature(entry, buffer.data(), valid) == expected, "the matcher answers otherwise than the rule");
    if (expected && expectedFirst < 0) expectedFirst = static_cast<int>(k);
  }
  SignatureIndex index;
  index.build(table.data());
  require(index.size() == sigs.size(), "the index holds another number of entries");
  const int first = index.firstMatch(buffer.data(), valid);
  require(first == expectedFirst, "the index names another first match");
  if (first >= 0)
    require(index.name(static_cast<std::size_t>(first)) == names[static_cast<std::size_t>(first)],
            "the index names its match wrongly");
  // The same index on a second chunk: what it keeps between chunks must not
  // decide the next one.
  std::vector<std::uint8_t> second(buffer.rbegin(), buffer.rend());
  const std::size_t secondValid = kSectorBufferBytes - valid;
  int expectedSecond = -1;
  for (std::size_t k = 0; k < sigs.size() && expectedSecond < 0; ++k)
    if (referenceMatch(sigs[k], second.data(), secondValid)) expectedSecond = static_cast<int>(k);
  require(index.firstMatch(second.data(), secondValid) == expectedSecond, "the index's second chunk answers otherwise");
  return 0;
}
