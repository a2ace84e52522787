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
// once: the first entry in table order that matches the chunk. It looks at
// the chunk only at every stride-th place (a hashed bit test per place,
// eight places noted at once) for a window of each entry's longest literal
// run, and matches an entry exactly only where its window occurs; entries
// with too short a run are found by a scan, sixteen places at a time, for
// the two least common bytes of their run.
//
// Why the index never misses a match. The index only decides which entries
// to try; whether one matches is always answered by the exact matcher
// (entryMatches, the same rule as matchSignature) over the whole chunk.
// So it can only miss an entry that matches if it never tries it, and it
// tries every entry that can match:
// - An entry that matches has each of its literal segments wholly within
//   the valid bytes, so also its longest run, and the window (stride + 3
//   bytes) that build() chose inside that run: say at places a .. a+s+2,
//   for stride s. Of the s places a .. a+s-1 exactly one, p = a + k, is a
//   multiple of s, and the 4-byte block at p (window bytes k .. k+3, since
//   k + 4 <= s + 3) lies inside the window and the valid bytes. build()
//   set both filters' bits for every block k = 0 .. s-1 of every window,
//   and put (entry, window, k) into the block's bucket; scanGroup probes
//   every multiple p of s with p + 4 <= validBytes. So p passes, the bucket
//   item is met, the window compares equal at p - k, and the entry is
//   tried. The filters and buckets only ever pass too much, never too
//   little: a hash collision costs a bucket walk, not a match.
// - An entry whose run is shorter than s + 3 (or of a group too small to pay
//   for its probes) is a Single: scanSingles looks at every place q of the
//   valid bytes where the run fits, and tries the entry wherever the run
//   occurs.
// - The first match in table order wins, so an entry at or after the best
//   one found so far need not be tried: buckets and singles are kept in
//   table order, and the walks stop there. An entry tried once in a chunk
//   (its mark says so) has its final answer, so a second place of its
//   window is skipped.
// Worked example: a table whose stride is 4 (windows of 7 bytes) and an
// entry of one literal run r0 .. r9, its window chosen at r2 .. r8. In a
// chunk of 2048 valid bytes the signature lies at 1001, so the window at
// 1003 .. 1009. Of 1003 .. 1006 the multiple of 4 is 1004 (k = 1), whose
// block r3 .. r6 is the window's second block: its filter bits are set, its
// bucket holds (entry, window at 2, block 1), the seven bytes from 1003
// equal r2 .. r8, and entryMatches finds r0 .. r9 at 1001. Had the
// signature lain at 1002 instead, the multiple would have been 1004 again
// (k = 0), the first block.
//
// The reference the tests hold the index to is the walk of the table entry
// by entry with matchSignature, the first entry that matches (walkAnswer in
// tests/virus_search/matcher_test.cpp; the tests
// SignatureIndex/EntryByEntryWalk.TheIndexAgreesWithIt/*): on random tables
// and chunks, with signatures planted anywhere, near chunk ends and across
// the end of the valid bytes, the two give the same answer.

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
  // Per entry: the pass (chunk) in which it was last decided. Each thread
  // that matches keeps marks of its own; the index keeps those of its
  // owner's thread.
  struct Marks {
    std::vector<std::uint32_t> decidedIn;
    std::uint32_t pass = 0;
  };
  // The first entry in table order that matches, or -1.
  int firstMatch(const std::uint8_t* buffer, std::size_t validBytes) const;
  // The same with the caller's marks: the index itself is only read, so
  // that threads may match with one index at once.
  int firstMatch(const std::uint8_t* buffer, std::size_t validBytes, Marks& marks) const;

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
  // The entries whose signature holds a literal run of stride + 3 bytes
  // or more, found by one window of that length inside the run. Any place of
  // the window holds a 4-byte block that starts at a multiple of the
  // stride, so the chunk is looked at only there: a bit per hashed block
  // says whether any window holds it, and the buckets say which windows,
  // and where. An entry whose window occurs is then matched exactly.
  struct SampledGroup {
    std::size_t stride = 0;
    std::size_t width = 0;              // stride + 3
    std::vector<std::uint64_t> filter;  // a bit per hashed block
    std::vector<std::uint64_t> check;   // the same by a second hash
    // One block of one window, all that deciding on it needs in one place.
    struct BucketItem {
      std::uint64_t head = 0;    // the window's first 8 bytes
      std::uint32_t entry = 0;   // entry index; a bucket is in table order
      std::uint16_t window = 0;  // the window's offset in the entry
      std::uint8_t block = 0;    // the block's offset in the window
    };
    std::vector<std::uint32_t> bucketStart;  // keys + 1
    std::vector<BucketItem> buckets;
    std::uint64_t headMask = 0;  // of a head's bytes, those inside the window
    bool empty() const { return buckets.empty(); }
  };
  void buildGroup(SampledGroup& group, std::size_t stride, const std::vector<std::uint32_t>& members,
                  const std::vector<std::uint16_t>& windowOffsets);
  void checkPlace(const SampledGroup& group, const std::uint8_t* buffer, std::size_t validBytes, std::size_t p,
                  std::uint32_t& best, Marks& marks) const;
  void scanGroup(const SampledGroup& group, const std::uint8_t* buffer, std::size_t validBytes, std::uint32_t& best,
                 Marks& marks) const;
  void scanSingles(const std::uint8_t* buffer, std::size_t validBytes, std::uint32_t& best) const;
  bool entryMatches(const Entry& entry, const std::uint8_t* buffer, std::size_t validBytes) const;

  std::vector<Entry> entries_;
  SampledGroup sampled_;
  // Entries looked for one by one: their longest run by its least common
  // byte (a byte scan), for runs too short for a group or groups too small
  // to pay for their probes.
  struct Single {
    std::uint32_t entry = 0;
    std::uint16_t runOffset = 0;
    std::uint16_t runLength = 0;
    std::uint16_t first = 0;   // offsets in the run of its two least
    std::uint16_t second = 0;  // common bytes, first <= second
  };
  bool singleRunOccurs(const Single& one, const std::uint8_t* buffer, std::size_t validBytes) const;
  std::vector<Single> singles_;
  mutable Marks marks_;
};
