/*
 * Unpacks one entry of the compiled table into a SignatureEntry, checking each read against the
 * table size, and moves the caller's offset only on success.
 */
#include "signature_table.h"

#include <cstring>

bool loadSignatureEntry(const std::uint8_t* table, std::size_t& offset, SignatureEntry& entry) {
  std::size_t at = offset;
  auto left = [&](std::size_t need) { return at + need <= kSignatureTableBytes; };
  if (!left(1) || table[at] == kTableEnd) return false;
  std::uint8_t n = table[at++];
  if (n == 0 || n > kMaxSignatureBytes || !left(n + 3u + 2u)) return false;
  entry = SignatureEntry{};
  entry.length = n;
  std::memcpy(entry.bytes, table + at, n);
  at += n;
  if (table[at] != 0xFF || table[at + 1] != 0xFF || table[at + 2] != 0xFF) return false;
  at += 3;
  while (true) {
    if (!left(2)) return false;
    std::uint8_t kind = table[at], position = table[at + 1];
    at += 2;
    // The pair 0, 0 can end the list because compileSignature refuses a wildcard in first
    // position, so no real star pair has position 0.
    if (kind == 0 && position == 0) break;
    if (entry.wildcardCount == kMaxSignatureWildcards || position >= n) return false;
    entry.wildcardKinds[entry.wildcardCount] = kind;
    entry.wildcardPositions[entry.wildcardCount++] = position;
  }
  while (true) {
    if (!left(1)) return false;
    char c = static_cast<char>(table[at++]);
    entry.name[entry.nameLength] = c;
    if (c == '$') break;
    if (++entry.nameLength > kMaxVirusNameChars) return false;
  }
  // A name of 63 characters has its '$' at index 63 and this zero at 64, the last element.
  entry.name[entry.nameLength + 1] = '\0';
  offset = at;
  return true;
}
