// The percentage that a progress pair (done, total) shows, in the window
// program's busy display and in zekwin-cli's progress bar alike.
#pragma once

#include <cstdint>

// Worked out in 64 bits: 0 for a total of 0, and 101 to 200 folded back to
// 1 to 100 (an update counts from the total up to twice the total).
inline std::int16_t progressPercent(std::int32_t done, std::int32_t total) {
  if (total == 0) return 0;
  // 64 bits: done is a control file's offset during a check, and 100 times
  // it passes 32 bits from about 21 MB on. Below that the narrow division
  // gives the same and is the quicker one, on every progress call.
  constexpr std::int32_t kNarrowLimit = INT32_MAX / 100;
  const std::int64_t wide = done >= -kNarrowLimit && done <= kNarrowLimit
                                ? static_cast<std::int64_t>(done * 100 / total)
                                : static_cast<std::int64_t>(done) * 100 / total;
  auto percent = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(wide)));
  if (percent > 100) percent = static_cast<std::int16_t>(percent - 100);
  return percent;
}
