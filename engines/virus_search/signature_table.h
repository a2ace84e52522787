// The compiled signature table: 32768 bytes, entries in the order of the
// virus ID file, the rest 0xFF. One entry:
//   n (1..63, 0xFF marks the end) | n bytes (literal + addend, wildcard
//   placeholder) | FF FF FF | (kind, position) per wildcard pair | 00 00 |
//   name | '$'
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kSignatureTableBytes = 32768;
constexpr std::size_t kMaxSignatureBytes = 63;
constexpr std::size_t kMaxSignatureWildcards = 39;
constexpr std::size_t kMaxVirusNameChars = 63;
constexpr std::uint8_t kTableEnd = 0xFF;
constexpr std::uint8_t kWildcardPlaceholder = 0x00;

// Kind bytes of wildcard pairs ("*x", "??", digit and "?").
enum : std::uint8_t { kWildcardStar = 0x00, kWildcardQuestions = 0x82, kWildcardDigitQuestion = 0x7A };

// The matcher's working area: one entry loaded from the table.
struct SignatureEntry {
  std::uint8_t length = 0;                      // n
  std::uint8_t bytes[kMaxSignatureBytes] = {};  // masked literals, placeholders
  std::uint8_t wildcardCount = 0;
  std::uint8_t wildcardKinds[kMaxSignatureWildcards] = {};
  std::uint8_t wildcardPositions[kMaxSignatureWildcards + 1] = {};  // then 0
  char name[kMaxVirusNameChars + 2] = {};                           // with its '$'
  std::uint8_t nameLength = 0;                                      // without the '$'
};

// Calls visit(start, length) for each literal segment of the entry (the
// runs between its wildcard pairs), in order; visit answers false to stop.
// Answers false when it was stopped.
template <typename Visit>
bool forEachLiteralSegment(const SignatureEntry& entry, Visit visit) {
  std::size_t start = 0;
  for (std::size_t w = 0; w <= entry.wildcardCount; ++w) {
    const std::size_t end = w < entry.wildcardCount ? entry.wildcardPositions[w] : entry.length;
    if (end > start && !visit(start, end - start)) return false;
    start = end + 1;
  }
  return true;
}

// Loads the entry at `offset` and moves `offset` to the one after it. False
// at the end mark, or when the bytes there are no whole entry.
bool loadSignatureEntry(const std::uint8_t* table, std::size_t& offset, SignatureEntry& entry);

// Size in the table of an entry with `length` pairs, `wildcards` wildcard
// pairs and a name of `nameLength` characters.
constexpr std::size_t signatureEntrySize(std::size_t length, std::size_t wildcards, std::size_t nameLength) {
  return 1 + length + 3 + 2 * wildcards + 2 + nameLength + 1;
}
