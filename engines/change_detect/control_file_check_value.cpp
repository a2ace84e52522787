#include "control_file_check_value.h"

#include <algorithm>
#include <array>

namespace {

// The mix table as it stands before the first byte of a file: it depends on
// the seed alone, so it is built once.
std::array<std::uint8_t, 512> initialMixTable() {
  std::array<std::uint8_t, 512> table{};
  unsigned t = kMixTableSeed;
  std::size_t entry = 0;
  for (unsigned c = 512; c >= 1; --c) {
    const unsigned k = c % 256;
    t = ((t ^ k) + k) % 256;
    const unsigned shift = k % 32;
    t = shift >= 8 ? 0 : (t >> shift);
    table[entry++] = static_cast<std::uint8_t>(t);
  }
  return table;
}

// One byte through the steps, the byte rotated left by R. The register w
// is kept as its two halves: the low half is replaced by every step.
struct Sums {
  unsigned a;
  unsigned b;
  unsigned high;  // w & 0xFF00
  unsigned low;   // w & 0x00FF
};

template <unsigned R>
inline void addByte(Sums& s, std::uint8_t* table, unsigned byte) {
  const unsigned rotated = R == 0 ? byte : ((byte << R) | (byte >> (8 - R))) & 0xFF;
  const unsigned w = ((s.high | rotated) << 1) & 0xFFFF;
  s.a += w;
  s.high = w & 0xFF00;
  const std::uint8_t mixed = table[w & 0xFF];
  // Entries only ever become fixed points: a store of the value already
  // there is left out, so that the next look-up need not wait for it.
  if (table[mixed] != mixed) table[mixed] = mixed;
  s.b += s.high | mixed;
  s.low = mixed;
}

void addByteRotated(Sums& s, std::uint8_t* table, unsigned byte, unsigned rotation) {
  switch (rotation) {
    case 1: addByte<1>(s, table, byte); break;
    case 2: addByte<2>(s, table, byte); break;
    case 3: addByte<3>(s, table, byte); break;
    case 4: addByte<4>(s, table, byte); break;
    case 5: addByte<5>(s, table, byte); break;
    case 6: addByte<6>(s, table, byte); break;
    case 7: addByte<7>(s, table, byte); break;
    default: addByte<0>(s, table, byte); break;
  }
}

}  // namespace

void checkValueStart(CheckValueState& state) {
  static const std::array<std::uint8_t, 512> initial = initialMixTable();
  state.sumA = 0;
  state.sumB = 0;
  state.w = 0;
  std::copy(initial.begin(), initial.end(), state.mixTable);
}

// The i-th byte of a block of n is rotated by the countdown (n - i) mod 256,
// taken mod 8: after the first n mod 8 bytes the rotations run 0, 7, 6, ...,
// 1 in every group of eight, which the unrolled loop spells out.
void checkValueAddBlock(CheckValueState& state, const std::uint8_t* data, std::size_t count) {
  Sums s{state.sumA, state.sumB, state.w & 0xFF00u, state.w & 0x00FFu};
  std::uint8_t* table = state.mixTable;
  std::size_t i = 0;
  for (; i < count && ((count - i) & 7) != 0; ++i) addByteRotated(s, table, data[i], (count - i) & 7);
  for (; i + 8 <= count; i += 8) {
    addByte<0>(s, table, data[i]);
    addByte<7>(s, table, data[i + 1]);
    addByte<6>(s, table, data[i + 2]);
    addByte<5>(s, table, data[i + 3]);
    addByte<4>(s, table, data[i + 4]);
    addByte<3>(s, table, data[i + 5]);
    addByte<2>(s, table, data[i + 6]);
    addByte<1>(s, table, data[i + 7]);
  }
  state.sumA = static_cast<std::uint16_t>(s.a);
  state.sumB = static_cast<std::uint16_t>(s.b);
  state.w = static_cast<std::uint16_t>(s.high | s.low);
}

CheckValue checkValueOfBytes(const std::uint8_t* data, std::size_t count) {
  CheckValueState state;
  checkValueStart(state);
  for (std::size_t offset = 0; offset < count; offset += kCheckValueBlock)
    checkValueAddBlock(state, data + offset, std::min(kCheckValueBlock, count - offset));
  return checkValueResult(state);
}
