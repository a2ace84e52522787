// The percentage that a progress pair (done, total) shows, in the window
// program's busy display and in zekwin-cli's progress bar alike.
#pragma once

#include <cstdint>

// 0 for a total of 0, and 101 to 200 folded back to 1 to 100 (an update
// counts from the total up to twice the total).
inline std::int16_t progressPercent(std::int32_t done, std::int32_t total) {
  if (total == 0) return 0;
  // Signed 32-bit arithmetic as the engines count; wrap instead of trapping
  // on an overflowing product.
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(done) * 100u);
  if (total == -1 && product == INT32_MIN) return 0;
  auto percent = static_cast<std::int16_t>(product / total);
  if (percent > 100) percent = static_cast<std::int16_t>(percent - 100);
  return percent;
}
