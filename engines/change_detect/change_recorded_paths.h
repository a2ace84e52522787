// The check's set of recorded paths, for the lookup of new entries: the
// offsets of the records in the run's record block, in a table of open
// addressing hashed by the path upper-cased. Four bytes a slot and at most
// half the slots taken, where a set of copied paths cost about 64 bytes a
// record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class RecordedPaths {
 public:
  RecordedPaths();
  // Adds the record at `offset` of `records` (its path).
  void insert(const std::vector<std::uint8_t>& records, std::uint32_t offset);
  // True when a record of `records` has the path, the letters' case ignored.
  bool contains(const std::vector<std::uint8_t>& records, std::string_view path) const;
  std::size_t size() const { return count_; }

 private:
  // Invariants: the table's size is a power of two (or zero); a slot holds
  // an offset plus one, 0 when free; count_ * 2 <= slots_.size(), so that
  // every probe ends at a free slot.
  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
  std::uint64_t seed_;  // new for every set, so that no names on a disk are made to collide

  std::uint64_t hashOf(std::string_view path) const;
  void grow(const std::vector<std::uint8_t>& records);
};
