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

}  // namespace

void checkValueStart(CheckValueState& state) {
  static const std::array<std::uint8_t, 512> initial = initialMixTable();
  state.sumA = 0;
  state.sumB = 0;
  state.w = 0;
  std::copy(initial.begin(), initial.end(), state.mixTable);
}

void checkValueAddBlock(CheckValueState& state, const std::uint8_t* data, std::size_t count) {
  std::uint16_t sumA = state.sumA;
  std::uint16_t sumB = state.sumB;
  unsigned w = state.w;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned k = static_cast<unsigned>((count - i) % 256);
    const unsigned r = k % 8;
    const unsigned byte = data[i];
    const unsigned rotated = ((byte << r) | (byte >> ((8 - r) % 8))) & 0xFF;
    w = (w & 0xFF00) | rotated;
    w = (w * 2) & 0xFFFF;
    sumA = static_cast<std::uint16_t>(sumA + w);
    const std::uint8_t mixed = state.mixTable[w & 0xFF];
    w = (w & 0xFF00) | mixed;
    state.mixTable[mixed] = mixed;
    sumB = static_cast<std::uint16_t>(sumB + w);
  }
  state.sumA = sumA;
  state.sumB = sumB;
  state.w = static_cast<std::uint16_t>(w);
}

CheckValue checkValueOfBytes(const std::uint8_t* data, std::size_t count) {
  CheckValueState state;
  checkValueStart(state);
  for (std::size_t offset = 0; offset < count; offset += kCheckValueBlock)
    checkValueAddBlock(state, data + offset, std::min(kCheckValueBlock, count - offset));
  return checkValueResult(state);
}
