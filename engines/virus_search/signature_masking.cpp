/*
 * Masks bytes by adding a constant modulo 256, and converts signature lines between plain and
 * scrambled hex digits by a table substitution and a rotation that depends on the position; the
 * two conversions must stay exact inverses.
 */
#include "signature_masking.h"

#include <cstring>

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char hexDigit(int v) { return "0123456789ABCDEF"[v & 0x0F]; }

// Needs v in 0..15; with bits 0 the right shift by 4 then yields 0 and v comes back unchanged.
int rotateLeft4(int v, std::size_t bits) {
  bits %= 4;
  return ((v << bits) | (v >> (4 - bits))) & 0x0F;
}

}  // namespace

// Not idempotent: a second call on the same bytes adds the addend again.
void maskBytes(std::uint8_t* bytes, std::size_t count) {
  // Sixteen bytes at a time: each chunk of data passes here once.
  typedef std::uint8_t Lanes __attribute__((vector_size(16)));
  const Lanes addend = {kSignatureAddend, kSignatureAddend, kSignatureAddend, kSignatureAddend,
                        kSignatureAddend, kSignatureAddend, kSignatureAddend, kSignatureAddend,
                        kSignatureAddend, kSignatureAddend, kSignatureAddend, kSignatureAddend,
                        kSignatureAddend, kSignatureAddend, kSignatureAddend, kSignatureAddend};
  std::size_t i = 0;
  for (; i + sizeof(Lanes) <= count; i += sizeof(Lanes)) {
    Lanes lanes;
    // Copying through memcpy lets the buffer have any alignment.
    std::memcpy(&lanes, bytes + i, sizeof lanes);
    lanes += addend;
    std::memcpy(bytes + i, &lanes, sizeof lanes);
  }
  for (; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(bytes[i] + kSignatureAddend);
}

// Substitutes first, then rotates: '1' at k = 1 becomes '3', and 3 rotated by one is '6'.
char unscrambleSignatureChar(char c, std::size_t k) {
  int v = hexValue(c);
  if (v < 0) return c;
  int t = hexValue(kSubstitutionTable[v]);
  return hexDigit(rotateLeft4(t, k % 3));
}

std::string scrambleSignatureLine(std::string_view plain) {
  std::string out(plain);
  // Characters left alone still advance k, as the rotation follows the position in the line.
  for (std::size_t k = 0; k < out.size(); ++k) {
    int w = hexValue(out[k]);
    if (w < 0) continue;
    // Undo the rotation, then find the table position that holds the digit.
    int t = rotateLeft4(w, 4 - k % 3);
    char digit = hexDigit(t);
    // The table holds each hex digit once, so exactly one v fits.
    for (int v = 0; v < 16; ++v) {
      if (kSubstitutionTable[v] == digit) {
        out[k] = hexDigit(v);
        break;
      }
    }
  }
  return out;
}
