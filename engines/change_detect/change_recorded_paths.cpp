/*
 * Keeps a set of record paths as offsets into a record block that the caller owns and passes to
 * each call. insert and contains upper-case the path, hash it with the set's seed and probe slot
 * by slot until they meet the path or a free slot. Offsets stored earlier must still lead to the
 * same records, because both probing and growing read the paths back from the block.
 */
#include "change_recorded_paths.h"

#include <xxhash.h>

#include <chrono>
#include <exception>
#include <random>

#include "ansi.h"
#include "control_file_format.h"

namespace {

// The path upper-cased into `out` (kMaxRecordPath bytes); its length, cut
// to the buffer (no record holds a longer path).
std::size_t upperInto(std::string_view path, char* out) {
  const std::size_t length = std::min(path.size(), kMaxRecordPath);
  for (std::size_t i = 0; i < length; ++i) out[i] = AnsiUpperChar(path[i]);
  return length;
}

bool samePathUpper(std::string_view recorded, std::string_view upper) {
  if (recorded.size() != upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i)
    if (AnsiUpperChar(recorded[i]) != upper[i]) return false;
  return true;
}

std::string_view pathAt(const std::vector<std::uint8_t>& records, std::uint32_t offset) {
  return recordPath(records.data() + offset);
}

// A seed no disk can know in advance; the clock where the system gives no
// random numbers.
std::uint64_t newSeed() {
  try {
    return std::random_device{}();
  } catch (const std::exception&) {
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

}  // namespace

RecordedPaths::RecordedPaths() : seed_(newSeed()) {}

std::uint64_t RecordedPaths::hashOf(std::string_view path) const {
  char upper[kMaxRecordPath];
  const std::size_t length = upperInto(path, upper);
  return XXH3_64bits_withSeed(upper, length, seed_);
}

void RecordedPaths::grow(const std::vector<std::uint8_t>& records) {
  std::vector<std::uint32_t> old = std::move(slots_);
  // Sizes run 1024, 2048, 4096, so that the mask below can stand in for a modulo.
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint32_t slot : old) {
    if (slot == 0) continue;
    // The slot index depends on the table size, so each path is hashed again; no comparison is
    // needed, as the old table held no duplicates.
    std::size_t at = hashOf(pathAt(records, slot - 1)) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void RecordedPaths::insert(const std::vector<std::uint8_t>& records, std::uint32_t offset) {
  // With 1024 slots, 512 paths fit; the next insert finds 513 * 2 = 1026 and doubles the table
  // first. This must precede the mask, which an empty table would make useless.
  if ((count_ + 1) * 2 > slots_.size()) grow(records);
  const std::string_view path = pathAt(records, offset);
  char upper[kMaxRecordPath];
  const std::string_view key(upper, upperInto(path, upper));
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = XXH3_64bits_withSeed(key.data(), key.size(), seed_) & mask;
  for (; slots_[at] != 0; at = (at + 1) & mask)
    if (samePathUpper(pathAt(records, slots_[at] - 1), key)) return;  // recorded twice: one is enough
  // Offset 0 is stored as 1, since 0 marks a free slot.
  slots_[at] = offset + 1;
  ++count_;
}

bool RecordedPaths::contains(const std::vector<std::uint8_t>& records, std::string_view path) const {
  // Without the length test, a longer path would be cut and could match a record that equals only
  // its beginning.
  if (slots_.empty() || path.size() > kMaxRecordPath) return false;
  char upper[kMaxRecordPath];
  const std::string_view key(upper, upperInto(path, upper));
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = XXH3_64bits_withSeed(key.data(), key.size(), seed_) & mask; slots_[at] != 0;
       at = (at + 1) & mask)
    if (samePathUpper(pathAt(records, slots_[at] - 1), key)) return true;
  return false;
}
