// The check value of a file's content: two 16-bit sums kept in every file
// record. The sums, the 16-bit register and the mix table are set up once
// per file and carried through all its blocks, so every byte of the file
// counts; the countdown that rotates each byte runs within its block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control_file_format.h"

// A file is read in blocks of this size.
constexpr std::size_t kCheckValueBlock = 1000;

struct CheckValueState {
  std::uint16_t sumA = 0;
  std::uint16_t sumB = 0;
  std::uint16_t w = 0;
  std::uint8_t mixTable[512] = {};
};

// Sets the sums and the register to 0 and builds the mix table.
void checkValueStart(CheckValueState& state);
// Feeds one block of 1 to 1000 bytes.
void checkValueAddBlock(CheckValueState& state, const std::uint8_t* data, std::size_t count);
inline CheckValue checkValueResult(const CheckValueState& state) { return {state.sumA, state.sumB}; }

// The check value of a whole buffer, cut into blocks as a file read gives
// them (tests and tools).
CheckValue checkValueOfBytes(const std::uint8_t* data, std::size_t count);
