#include "signature_matcher.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "signature_masking.h"

namespace {

// First position at or after `from` where `segment` lies wholly within the
// valid bytes, or -1.
long findSegment(const std::uint8_t* buffer, std::size_t validBytes, std::size_t from, const std::uint8_t* segment,
                 std::size_t length) {
  if (length == 0 || length > validBytes) return -1;
  std::size_t lastStart = validBytes - length;
  while (from <= lastStart) {
    const void* hit = std::memchr(buffer + from, segment[0], lastStart - from + 1);
    if (hit == nullptr) return -1;
    std::size_t q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buffer);
    if (std::memcmp(buffer + q + 1, segment + 1, length - 1) == 0) return static_cast<long>(q);
    from = q + 1;
  }
  return -1;
}

}  // namespace

bool matchSignature(const SignatureEntry& entry, const std::uint8_t* buffer, std::size_t validBytes) {
  // Walk the literal segments between the wildcard positions in order.
  std::size_t cursor = 0;
  return forEachLiteralSegment(entry, [&](std::size_t start, std::size_t length) {
    const long q = findSegment(buffer, validBytes, cursor, entry.bytes + start, length);
    if (q < 0) return false;
    cursor = static_cast<std::size_t>(q) + length + 1;  // a gap is one byte or more
    return true;
  });
}

namespace {

constexpr std::size_t kLongestStride = 16;
// What the scan of one entry costs, in filter places: a pass over the
// chunk sixteen places at a time for a pair of its bytes, a little more
// when the pair is common and the scan stops often.
constexpr std::size_t kPairScanCost = 150;
constexpr std::size_t kCommonPairScanCost = 200;

// The 4 bytes at `at`, and one multiplicative hash of them: its top bits
// are the block's place in the filter and, fewer, its bucket key.
constexpr unsigned kFilterBits = 17;  // 16 KB: stays in the first-level cache next to the chunk
constexpr unsigned kKeyBits = 12;     // the bucket starts take 16 KB, the buckets a few items each
constexpr std::size_t kKeys = std::size_t{1} << kKeyBits;
std::uint32_t blockBytes(const std::uint8_t* at) {
  std::uint32_t four = 0;
  std::memcpy(&four, at, 4);
  return four;
}
std::uint32_t blockHash(std::uint32_t four) { return (four * 0x9E3779B1u) >> (32 - kFilterBits); }
std::uint32_t blockKey(std::uint32_t hash) { return hash >> (kFilterBits - kKeyBits); }
// The filter's word for a block, shifted so that its bit is bit 0.
std::uint64_t filterWord(const std::uint64_t* filter, const std::uint8_t* at) {
  const std::uint32_t hash = blockHash(blockBytes(at));
  return filter[hash / 64] >> (hash % 64);
}
// A second, independent hash into a second filter of the same size, asked
// only where the first one passed: together they pass about one place in
// several thousand that holds no window's block, which spares the bucket
// walk (the buckets are too large for the first-level cache).
std::uint32_t checkHash(std::uint32_t four) { return (four * 0x85EBCA77u) >> (32 - kFilterBits); }
bool checkPasses(const std::uint64_t* check, const std::uint8_t* at) {
  const std::uint32_t hash = checkHash(blockBytes(at));
  return (check[hash / 64] >> (hash % 64)) & 1;
}

// The first eight bytes of a window (a window has at least seven; the
// eighth, where there is none, is left zero and masked away).
std::uint64_t windowHead(const std::uint8_t* at, std::size_t width) {
  std::uint64_t head = 0;
  std::memcpy(&head, at, width < 8 ? width : 8);
  return head;
}

// How often a byte (masked) is to be expected in programs and data: zeros,
// all ones, the opcodes and operands of everyday 16-bit code, text. The
// byte scan looks for the least common byte of a run.
struct CommonnessTable {
  std::uint8_t ofMasked[256];
  CommonnessTable() {
    static const std::uint8_t kCode[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x10, 0x1E, 0x1F, 0x20, 0x21,
                                         0x24, 0x26, 0x2E, 0x3C, 0x40, 0x48, 0x50, 0x51, 0x52, 0x53, 0x55, 0x56, 0x57,
                                         0x58, 0x59, 0x5A, 0x5B, 0x5D, 0x5E, 0x5F, 0x74, 0x75, 0x80, 0x83, 0x89, 0x8A,
                                         0x8B, 0x8C, 0x8D, 0x8E, 0x90, 0xB4, 0xB8, 0xB9, 0xBA, 0xBB, 0xBE, 0xBF, 0xC3,
                                         0xC6, 0xC7, 0xCC, 0xCD, 0xE8, 0xE9, 0xEB, 0xF6, 0xFE};
    for (unsigned b = 0; b < 256; ++b)
      ofMasked[static_cast<std::uint8_t>(b + kSignatureAddend)] = b >= 0x20 && b < 0x7F ? 3 : 1;
    for (std::uint8_t c : kCode) ofMasked[static_cast<std::uint8_t>(c + kSignatureAddend)] = 4;
    ofMasked[static_cast<std::uint8_t>(0x00 + kSignatureAddend)] = 10;
    ofMasked[static_cast<std::uint8_t>(0xFF + kSignatureAddend)] = 8;
  }
};
int byteCommonness(std::uint8_t masked) {
  static const CommonnessTable table;
  return table.ofMasked[masked];
}

// The window of `width` bytes inside `run` that data hold least often: the
// least sum, over the window's blocks (the places the sampling can land
// on), of how common the block's bytes are together; of equal ones, the one
// whose bytes differ most. Common filler (runs of 00 or FF) makes a poor
// window.
std::size_t bestWindow(const std::uint8_t* run, std::size_t length, std::size_t width) {
  std::size_t best = 0, bestScore = SIZE_MAX, bestDistinct = 0;
  for (std::size_t start = 0; start + width <= length; ++start) {
    std::size_t score = 0;
    for (std::size_t k = 0; k + 4 <= width; ++k) {
      std::size_t together = 1;
      for (std::size_t i = 0; i < 4; ++i) together *= static_cast<std::size_t>(byteCommonness(run[start + k + i]));
      score += together;
    }
    bool seen[256] = {};
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < width; ++i)
      if (!seen[run[start + i]]) seen[run[start + i]] = true, ++distinct;
    if (score < bestScore || (score == bestScore && distinct > bestDistinct))
      best = start, bestScore = score, bestDistinct = distinct;
  }
  return best;
}

// The two least common bytes of a run (the same one twice for a run of one
// byte), in the order of the run.
struct RarePair {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
};
RarePair rarePair(const std::uint8_t* run, std::size_t length) {
  std::uint16_t rarest = 0;
  for (std::uint16_t k = 1; k < length; ++k)
    if (byteCommonness(run[k]) < byteCommonness(run[rarest])) rarest = k;
  std::uint16_t next = rarest;
  for (std::uint16_t k = 0; k < length; ++k)
    if (k != rarest && (next == rarest || byteCommonness(run[k]) < byteCommonness(run[next]))) next = k;
  return next < rarest ? RarePair{next, rarest} : RarePair{rarest, next};
}

// Sixteen bytes compared at once (plain vector arithmetic, no particular
// instruction set).
typedef std::uint8_t Lanes __attribute__((vector_size(16)));
typedef std::uint64_t LaneHalves __attribute__((vector_size(16)));
constexpr std::size_t kLanes = sizeof(Lanes);
Lanes loadLanes(const std::uint8_t* at) {
  Lanes lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

}  // namespace

void SignatureIndex::build(const std::uint8_t* table) {
  entries_.clear();
  std::size_t offset = 0;
  SignatureEntry loaded;
  while (loadSignatureEntry(table, offset, loaded)) {
    Entry entry;
    entry.bytes.assign(loaded.bytes, loaded.bytes + loaded.length);
    entry.name.assign(loaded.name, loaded.nameLength);
    forEachLiteralSegment(loaded, [&](std::size_t start, std::size_t length) {
      entry.segments.push_back({static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(length)});
      return true;
    });
    entries_.push_back(std::move(entry));
  }

  // One stride for the whole table: a window of stride + 3 bytes must fit
  // into an entry's longest literal run for the entry to be sampled, and
  // the sampling probes validBytes / stride places of every chunk. Entries
  // with shorter runs are scanned for one by one; the stride is the one
  // with the least work for the table at hand.
  auto longestRun = [](const Entry& e) {
    const Segment* longest = &e.segments[0];
    for (const Segment& seg : e.segments)
      if (seg.length > longest->length) longest = &seg;
    return *longest;
  };
  // Each entry's longest run and what scanning for it would cost, worked
  // out once for all the strides tried.
  std::vector<std::size_t> runLengths, scanCosts;
  for (const Entry& e : entries_) {
    const Segment run = longestRun(e);
    const std::uint8_t* bytes = e.bytes.data() + run.offset;
    const RarePair pair = rarePair(bytes, run.length);
    runLengths.push_back(run.length);
    scanCosts.push_back(byteCommonness(bytes[pair.first]) + byteCommonness(bytes[pair.second]) <= 4
                            ? kPairScanCost
                            : kCommonPairScanCost);
  }
  std::size_t stride = 1, leastWork = SIZE_MAX;
  for (std::size_t candidate = 1; candidate <= kLongestStride; ++candidate) {
    std::size_t work = kSectorBufferBytes / candidate;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (runLengths[i] < candidate + 3) work += scanCosts[i];
    if (work < leastWork) stride = candidate, leastWork = work;
  }
  std::vector<std::uint32_t> members;
  std::vector<std::uint16_t> windows;
  std::vector<std::uint32_t> single;
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const Segment run = longestRun(e);
    if (run.length < stride + 3) {
      single.push_back(i);
      continue;
    }
    members.push_back(i);
    windows.push_back(
        static_cast<std::uint16_t>(run.offset + bestWindow(e.bytes.data() + run.offset, run.length, stride + 3)));
    // The window lies inside the literal run: wherever the entry matches,
    // its window occurs (the header says why that is enough).
    assert(windows.back() >= run.offset && windows.back() + stride + 3 <= run.offset + run.length);
  }
  std::size_t membersScanned = 0;
  for (std::uint32_t i : members) membersScanned += scanCosts[i];
  if (membersScanned < kSectorBufferBytes / stride) {  // too few to pay for the probes
    single.insert(single.end(), members.begin(), members.end());
    members.clear();
    windows.clear();
  }
  buildGroup(sampled_, stride, members, windows);

  std::sort(single.begin(), single.end());  // table order
  singles_.clear();
  for (std::uint32_t i : single) {
    const Entry& e = entries_[i];
    const Segment run = longestRun(e);
    Single one;
    one.entry = i;
    one.runOffset = run.offset;
    one.runLength = run.length;
    const RarePair pair = rarePair(e.bytes.data() + run.offset, run.length);
    one.first = pair.first;
    one.second = pair.second;
    singles_.push_back(one);
  }
  marks_.decidedIn.assign(entries_.size(), 0);
  marks_.pass = 0;
}

void SignatureIndex::buildGroup(SampledGroup& group, std::size_t stride, const std::vector<std::uint32_t>& members,
                                const std::vector<std::uint16_t>& windowOffsets) {
  group.stride = stride;
  group.width = stride + 3;
  group.filter.assign((std::size_t{1} << kFilterBits) / 64, 0);
  group.check.assign(group.filter.size(), 0);
  group.bucketStart.assign(kKeys + 1, 0);
  group.headMask = group.width >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * group.width)) - 1;
  group.buckets.assign(members.size() * stride, {});
  // Every block of every window that can fall on a multiple of the stride.
  auto forEachBlock = [&](auto visit) {
    for (std::size_t m = 0; m < members.size(); ++m) {
      const std::uint8_t* window = entries_[members[m]].bytes.data() + windowOffsets[m];
      for (std::size_t k = 0; k < stride; ++k) visit(m, k, blockBytes(window + k));
    }
  };
  forEachBlock([&](std::size_t, std::size_t, std::uint32_t four) {
    const std::uint32_t hash = blockHash(four);
    ++group.bucketStart[blockKey(hash) + 1];
    group.filter[hash / 64] |= std::uint64_t{1} << (hash % 64);
    const std::uint32_t second = checkHash(four);
    group.check[second / 64] |= std::uint64_t{1} << (second % 64);
  });
  for (std::size_t k = 1; k < group.bucketStart.size(); ++k) group.bucketStart[k] += group.bucketStart[k - 1];
  std::vector<std::uint32_t> fill(group.bucketStart.begin(), group.bucketStart.end() - 1);
  forEachBlock([&](std::size_t m, std::size_t k, std::uint32_t four) {  // members are in table order
    SampledGroup::BucketItem& item = group.buckets[fill[blockKey(blockHash(four))]++];
    item.head = windowHead(entries_[members[m]].bytes.data() + windowOffsets[m], group.width);
    item.entry = members[m];
    item.window = windowOffsets[m];
    item.block = static_cast<std::uint8_t>(k);
  });
  // checkPlace stops a bucket at the best entry so far: each bucket is in
  // table order.
  for (std::size_t key = 0; key < kKeys; ++key)
    assert(std::is_sorted(
        group.buckets.begin() + group.bucketStart[key], group.buckets.begin() + group.bucketStart[key + 1],
        [](const SampledGroup::BucketItem& a, const SampledGroup::BucketItem& b) { return a.entry < b.entry; }));
}

bool SignatureIndex::entryMatches(const Entry& entry, const std::uint8_t* buffer, std::size_t validBytes) const {
  std::size_t cursor = 0;
  for (const Segment& seg : entry.segments) {
    long q = findSegment(buffer, validBytes, cursor, entry.bytes.data() + seg.offset, seg.length);
    if (q < 0) return false;
    cursor = static_cast<std::size_t>(q) + seg.length + 1;  // a gap is one byte or more
  }
  return true;
}

void SignatureIndex::checkPlace(const SampledGroup& group, const std::uint8_t* buffer, std::size_t validBytes,
                                std::size_t p, std::uint32_t& best, Marks& marks) const {
  const std::size_t width = group.width;
  const std::uint32_t key = blockKey(blockHash(blockBytes(buffer + p)));
  for (std::uint32_t k = group.bucketStart[key]; k < group.bucketStart[key + 1]; ++k) {
    const SampledGroup::BucketItem& item = group.buckets[k];
    const std::uint32_t index = item.entry;
    if (index >= best) break;
    const std::size_t block = item.block;
    if (p < block || p - block + width > validBytes || marks.decidedIn[index] == marks.pass) continue;
    const std::uint8_t* place = buffer + p - block;
    std::uint64_t head = 0;
    std::memcpy(&head, place, validBytes - (p - block) >= 8 ? 8 : width);
    if ((head & group.headMask) != item.head) continue;
    const Entry& e = entries_[index];
    if (width > 8 && std::memcmp(place + 8, e.bytes.data() + item.window + 8, width - 8) != 0) continue;
    // The window is there: this entry's answer for the chunk is final.
    marks.decidedIn[index] = marks.pass;
    if (entryMatches(e, buffer, validBytes)) best = index;
  }
}

void SignatureIndex::scanGroup(const SampledGroup& group, const std::uint8_t* buffer, std::size_t validBytes,
                               std::uint32_t& best, Marks& marks) const {
  if (group.empty() || validBytes < group.width) return;
  const std::size_t stride = group.stride;
  const std::uint64_t* filter = group.filter.data();
  const std::uint64_t* check = group.check.data();
  auto passes = [&](const std::uint8_t* place) {
    return (filterWord(filter, place) & 1) != 0 && checkPasses(check, place);
  };
  // The places p = i * stride with p + 4 <= validBytes go through the
  // filter eight at a time, a bit per place, and the batches where any
  // passed are noted without a branch: the loop does nothing but probe.
  // Only the places that passed are asked again, by the second filter.
  const std::size_t places = (validBytes - 4) / stride + 1;
  constexpr std::size_t kBatch = 8;
  const std::size_t batches = places / kBatch;
  // A 2 KB chunk has at most 256 batches: longer data go in pieces of that.
  constexpr std::size_t kPiece = kSectorBufferBytes / kBatch;
  std::uint16_t passedBatch[kPiece];
  std::uint8_t passedPlaces[kPiece];
  for (std::size_t from = 0; from < batches; from += kPiece) {
    const std::size_t to = std::min(batches, from + kPiece);
    std::size_t noted = 0;
    const std::uint8_t* at = buffer + from * kBatch * stride;
    for (std::size_t b = from; b < to; ++b, at += kBatch * stride) {
      std::uint32_t passed = 0;
#pragma GCC unroll 8
      for (std::size_t j = 0; j < kBatch; ++j)
        passed |= static_cast<std::uint32_t>(filterWord(filter, at + j * stride) & 1) << j;
      passedBatch[noted] = static_cast<std::uint16_t>(b - from);
      passedPlaces[noted] = static_cast<std::uint8_t>(passed);
      noted += passed != 0;
    }
    for (std::size_t n = 0; n < noted; ++n) {
      const std::size_t first = (from + passedBatch[n]) * kBatch;
      for (std::uint32_t passed = passedPlaces[n]; passed != 0; passed &= passed - 1) {
        const std::size_t p = (first + static_cast<std::size_t>(__builtin_ctz(passed))) * stride;
        if (checkPasses(check, buffer + p)) checkPlace(group, buffer, validBytes, p, best, marks);
      }
    }
  }
  std::size_t i = batches * kBatch;
  const std::uint8_t* at = buffer + i * stride;
  for (; i < places; ++i, at += stride)
    if (passes(at)) checkPlace(group, buffer, validBytes, i * stride, best, marks);
}

bool SignatureIndex::singleRunOccurs(const Single& one, const std::uint8_t* buffer, std::size_t validBytes) const {
  const std::uint8_t* run = entries_[one.entry].bytes.data() + one.runOffset;
  const std::size_t length = one.runLength;
  const std::size_t lastStart = validBytes - length;
  auto runAt = [&](std::size_t q) { return std::memcmp(buffer + q, run, length) == 0; };
  // The places where both rare bytes of the run are where the run has them,
  // sixteen at a time while the loads stay within the valid bytes, with one
  // branch for four such steps: nearly always none of the 64 places passes.
  Lanes first, second;
  for (std::size_t k = 0; k < kLanes; ++k) first[k] = run[one.first], second[k] = run[one.second];
  auto passing = [&](std::size_t q) {
    return (loadLanes(buffer + q + one.first) == first) & (loadLanes(buffer + q + one.second) == second);
  };
  using Passed = decltype(passing(0));  // a lane that passed is all ones
  auto anyLane = [](const Passed& lanes) {
    const LaneHalves halves = reinterpret_cast<const LaneHalves&>(lanes);
    return (halves[0] | halves[1]) != 0;
  };
  auto runAtPassing = [&](std::size_t q, const Passed& both) {
    const LaneHalves halves = reinterpret_cast<const LaneHalves&>(both);
    for (std::size_t k = 0; k < 2; ++k)
      for (std::uint64_t lanes = halves[k]; lanes != 0;) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctzll(lanes));
        const std::size_t at = q + 8 * k + bit / 8;
        if (at <= lastStart && runAt(at)) return true;
        lanes &= ~(std::uint64_t{0xFF} << bit);
      }
    return false;
  };
  constexpr std::size_t kSteps = 4;
  std::size_t q = 0;
  for (; q + (kSteps - 1) * kLanes + one.second + kLanes <= validBytes && q + (kSteps - 1) * kLanes <= lastStart;
       q += kSteps * kLanes) {
    const Passed steps[kSteps] = {passing(q), passing(q + kLanes), passing(q + 2 * kLanes), passing(q + 3 * kLanes)};
    if (!anyLane(steps[0] | steps[1] | steps[2] | steps[3])) continue;
    for (std::size_t step = 0; step < kSteps; ++step)
      if (runAtPassing(q + step * kLanes, steps[step])) return true;
  }
  for (; q + one.second + kLanes <= validBytes && q <= lastStart; q += kLanes)
    if (runAtPassing(q, passing(q))) return true;
  for (; q <= lastStart; ++q)
    if (buffer[q + one.first] == run[one.first] && buffer[q + one.second] == run[one.second] && runAt(q)) return true;
  return false;
}

void SignatureIndex::scanSingles(const std::uint8_t* buffer, std::size_t validBytes, std::uint32_t& best) const {
  for (const Single& one : singles_) {
    if (one.entry >= best) return;  // in table order: none after it can win
    if (validBytes < one.runLength) continue;
    if (singleRunOccurs(one, buffer, validBytes) && entryMatches(entries_[one.entry], buffer, validBytes))
      best = one.entry;
  }
}

int SignatureIndex::firstMatch(const std::uint8_t* buffer, std::size_t validBytes) const {
  return firstMatch(buffer, validBytes, marks_);
}

int SignatureIndex::firstMatch(const std::uint8_t* buffer, std::size_t validBytes, Marks& marks) const {
  if (entries_.empty() || validBytes == 0) return -1;
  if (marks.decidedIn.size() != entries_.size()) {
    marks.decidedIn.assign(entries_.size(), 0);
    marks.pass = 0;
  }
  if (++marks.pass == 0) {  // the pass counter wrapped: forget every old mark
    std::fill(marks.decidedIn.begin(), marks.decidedIn.end(), 0);
    marks.pass = 1;
  }
  std::uint32_t best = static_cast<std::uint32_t>(entries_.size());
  scanGroup(sampled_, buffer, validBytes, best, marks);
  scanSingles(buffer, validBytes, best);
  return best < entries_.size() ? static_cast<int>(best) : -1;
}
