// Finding signatures in a chunk of data (a file chunk, a sector, a chunk of
// main memory), after the chunk has been masked like the table.
//
// A signature without wildcards matches where all its bytes lie within the
// valid bytes. Wildcard pairs cut a signature into literal segments; it
// matches when the segments occur in order within the valid bytes, each
// beginning at least one byte after the end of the one before.
//
// matchSignature tries one table entry, as the table is walked entry by
// entry. SignatureIndex answers the same question for the whole table at
// once: the first entry in table order that matches the chunk, found with
// one pass over the chunk through an index of the entries' first segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "signature_table.h"

constexpr std::size_t kSectorBufferBytes = 2048;

bool matchSignature(const SignatureEntry& entry, const std::uint8_t* buffer, std::size_t validBytes);

class SignatureIndex {
 public:
  // Rebuilds the index from a compiled table.
  void build(const std::uint8_t* table);
  std::size_t size() const { return entries_.size(); }
  // The name of entry `index` (without its '$').
  const std::string& name(std::size_t index) const { return entries_[index].name; }
  // The first entry in table order that matches, or -1.
  int firstMatch(const std::uint8_t* buffer, std::size_t validBytes) const;

 private:
  struct Segment {
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
  };
  struct Entry {
    std::vector<std::uint8_t> bytes;  // masked, placeholders included
    std::vector<Segment> segments;
    std::string name;
  };
  bool restMatches(const Entry& entry, const std::uint8_t* buffer, std::size_t validBytes,
                   std::size_t cursor) const;

  std::vector<Entry> entries_;
  // Entries keyed by the first two bytes of their first segment, or by its
  // one byte when it has one; lists in table order (offsets into lists_).
  std::vector<std::uint32_t> pairStart_;     // 65537
  std::vector<std::uint64_t> pairPresent_;   // bit per pair key
  std::vector<std::uint32_t> singleStart_;   // 257
  std::vector<std::uint32_t> pairLists_;
  std::vector<std::uint32_t> singleLists_;
  // Per entry: the pass in which its first segment was found first.
  mutable std::vector<std::uint32_t> decidedIn_;
  mutable std::uint32_t pass_ = 0;
};
