#include "signature_matcher.h"

#include <cstring>

namespace {

// First position at or after `from` where `segment` lies wholly within the
// valid bytes, or -1.
long findSegment(const std::uint8_t* buffer, std::size_t validBytes, std::size_t from,
                 const std::uint8_t* segment, std::size_t length) {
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
  std::size_t start = 0;
  for (std::size_t w = 0; w <= entry.wildcardCount; ++w) {
    std::size_t end = w < entry.wildcardCount ? entry.wildcardPositions[w] : entry.length;
    if (end > start) {
      long q = findSegment(buffer, validBytes, cursor, entry.bytes + start, end - start);
      if (q < 0) return false;
      cursor = static_cast<std::size_t>(q) + (end - start) + 1;  // a gap is one byte or more
    }
    start = end + 1;
  }
  return true;
}

void SignatureIndex::build(const std::uint8_t* table) {
  entries_.clear();
  std::size_t offset = 0;
  SignatureEntry loaded;
  while (loadSignatureEntry(table, offset, loaded)) {
    Entry entry;
    entry.bytes.assign(loaded.bytes, loaded.bytes + loaded.length);
    entry.name.assign(loaded.name, loaded.nameLength);
    std::size_t start = 0;
    for (std::size_t w = 0; w <= loaded.wildcardCount; ++w) {
      std::size_t end = w < loaded.wildcardCount ? loaded.wildcardPositions[w] : loaded.length;
      if (end > start)
        entry.segments.push_back({static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end - start)});
      start = end + 1;
    }
    entries_.push_back(std::move(entry));
  }

  // Bucket the entries by the start of their first segment (counting sort,
  // so each list keeps table order).
  pairStart_.assign(65537, 0);
  singleStart_.assign(257, 0);
  pairPresent_.assign(65536 / 64, 0);
  auto keyOf = [](const Entry& e) {
    return static_cast<std::uint32_t>(e.bytes[0]) | (static_cast<std::uint32_t>(e.bytes[1]) << 8);
  };
  for (const Entry& e : entries_) {
    if (e.segments[0].length >= 2)
      ++pairStart_[keyOf(e) + 1];
    else
      ++singleStart_[e.bytes[0] + 1u];
  }
  for (std::size_t k = 1; k < pairStart_.size(); ++k) pairStart_[k] += pairStart_[k - 1];
  for (std::size_t k = 1; k < singleStart_.size(); ++k) singleStart_[k] += singleStart_[k - 1];
  pairLists_.assign(pairStart_.back(), 0);
  singleLists_.assign(singleStart_.back(), 0);
  std::vector<std::uint32_t> pairFill(pairStart_.begin(), pairStart_.end() - 1);
  std::vector<std::uint32_t> singleFill(singleStart_.begin(), singleStart_.end() - 1);
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.segments[0].length >= 2) {
      std::uint32_t key = keyOf(e);
      pairLists_[pairFill[key]++] = i;
      pairPresent_[key / 64] |= std::uint64_t{1} << (key % 64);
    } else {
      singleLists_[singleFill[e.bytes[0]]++] = i;
    }
  }
  decidedIn_.assign(entries_.size(), 0);
  pass_ = 0;
}

bool SignatureIndex::restMatches(const Entry& entry, const std::uint8_t* buffer,
                                 std::size_t validBytes, std::size_t cursor) const {
  for (std::size_t s = 1; s < entry.segments.size(); ++s) {
    const Segment& seg = entry.segments[s];
    long q = findSegment(buffer, validBytes, cursor, entry.bytes.data() + seg.offset, seg.length);
    if (q < 0) return false;
    cursor = static_cast<std::size_t>(q) + seg.length + 1;
  }
  return true;
}

int SignatureIndex::firstMatch(const std::uint8_t* buffer, std::size_t validBytes) const {
  if (entries_.empty() || validBytes == 0) return -1;
  if (++pass_ == 0) {  // the pass counter wrapped: forget every old mark
    std::fill(decidedIn_.begin(), decidedIn_.end(), 0);
    pass_ = 1;
  }
  std::uint32_t best = static_cast<std::uint32_t>(entries_.size());
  const bool anySingles = !singleLists_.empty();

  // An entry is decided at the first occurrence of its first segment: the
  // later segments are then looked for from there (the earliest start is
  // always the best one for segments in order with open gaps).
  auto consider = [&](std::uint32_t index, std::size_t q) {
    if (decidedIn_[index] == pass_) return;
    const Entry& e = entries_[index];
    std::size_t length = e.segments[0].length;
    if (q + length > validBytes || std::memcmp(buffer + q, e.bytes.data(), length) != 0) return;
    decidedIn_[index] = pass_;
    if (restMatches(e, buffer, validBytes, q + length + 1)) best = index;
  };

  for (std::size_t q = 0; q < validBytes && best != 0; ++q) {
    if (anySingles) {
      std::uint8_t b = buffer[q];
      for (std::uint32_t k = singleStart_[b]; k < singleStart_[b + 1u]; ++k) {
        std::uint32_t index = singleLists_[k];
        if (index >= best) break;
        consider(index, q);
      }
    }
    if (q + 1 < validBytes) {
      std::uint32_t key = static_cast<std::uint32_t>(buffer[q]) | (static_cast<std::uint32_t>(buffer[q + 1]) << 8);
      if ((pairPresent_[key / 64] >> (key % 64) & 1) == 0) continue;
      for (std::uint32_t k = pairStart_[key]; k < pairStart_[key + 1]; ++k) {
        std::uint32_t index = pairLists_[k];
        if (index >= best) break;
        consider(index, q);
      }
    }
  }
  return best < entries_.size() ? static_cast<int>(best) : -1;
}
