// The ARJ decoders. One run unpacks one entry; its state lives in a
// Decoder record of the call and nothing outlives it.
//
// Invariants of a run:
// - `window[0, r)` holds the last min(produced, kWindow) unpacked bytes
//   followed by the bytes not yet handed to the sink (from `sent`); a
//   back-reference reads only inside it, because its distance is checked
//   against both the bytes produced and kWindow before it is followed.
// - `r + kMaxMatch <= window.size()` before every code: the buffer is
//   flushed and its history moved to the front before that would break.
// - The bit reader never reads outside the stream: past its end it supplies
//   zero bits and counts them, and a run that has taken any of them (beyond
//   the zeros that fill the last byte) is damaged: the stream ends early.
#include "arj_decode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kWindow = 26624;     // ARJ's dictionary: the farthest back-reference
constexpr std::size_t kMaxMatch = 256;     // the longest copy one code gives
constexpr std::size_t kFlush = 64 * 1024;  // bytes handed to the sink at a time
constexpr unsigned kThreshold = 3;         // the shortest copy

// Methods 1 to 3: the code tables.
constexpr unsigned kNC = 255 + kMaxMatch + 2 - kThreshold;  // literals and lengths: 510
constexpr unsigned kNP = 17;                                // position codes: 0 to 16 bits
constexpr unsigned kNT = 19;                                // codes of the literal table's lengths
constexpr unsigned kNPT = kNT;                              // the larger of kNP and kNT
constexpr unsigned kCBit = 9, kPBit = 5, kTBit = 5;         // widths of the counts
constexpr unsigned kCTableBits = 12, kPTTableBits = 8;
constexpr unsigned kMaxCodeLength = 16;
constexpr std::uint16_t kNoNode = 0xFFFF;

// Method 4: the unary-prefixed fields (first and last width in bits).
constexpr unsigned kLengthFirst = 0, kLengthLast = 7;
constexpr unsigned kPositionFirst = 9, kPositionLast = 13;

struct BitReader {
  const ArjPackedInput* input = nullptr;
  std::vector<unsigned char> piece;
  const unsigned char* cur = nullptr;
  const unsigned char* end = nullptr;
  std::uint64_t fetched = 0;   // bytes of the stream taken into `piece` or pointed at
  std::uint64_t acc = 0;       // the next bits, left-aligned
  unsigned bits = 0;           // how many of `acc` are valid
  std::uint64_t consumed = 0;  // bits taken by the decoder
  bool readFailed = false;
};

bool fetch(BitReader& br) {
  const ArjPackedInput& in = *br.input;
  if (br.fetched >= in.size || br.readFailed) return false;
  if (in.bytes != nullptr) {
    br.cur = in.bytes;
    br.end = in.bytes + in.size;
    br.fetched = in.size;
    return true;
  }
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::size_t>(in.piece, 1), in.size - br.fetched));
  br.piece.resize(n);
  if (!in.read || !in.read(br.fetched, br.piece.data(), n)) {
    br.readFailed = true;
    return false;
  }
  br.fetched += n;
  br.cur = br.piece.data();
  br.end = br.cur + n;
  return true;
}

void refill(BitReader& br) {
  while (br.bits <= 56) {
    if (br.cur == br.end && !fetch(br)) {
      br.bits += 8;  // past the stream: zero bits, which the end check counts
      continue;
    }
    br.acc |= static_cast<std::uint64_t>(*br.cur++) << (56 - br.bits);
    br.bits += 8;
  }
}

// The next `n` bits (at most 16), not taken; skip and get take them.
std::uint32_t peekBits(BitReader& br, unsigned n) {
  if (br.bits < n) refill(br);
  return n == 0 ? 0 : static_cast<std::uint32_t>(br.acc >> (64 - n));
}
void skipBits(BitReader& br, unsigned n) {
  if (br.bits < n) refill(br);
  br.acc <<= n;
  br.bits -= n;
  br.consumed += n;
}
std::uint32_t getBits(BitReader& br, unsigned n) {
  const std::uint32_t v = peekBits(br, n);
  skipBits(br, n);
  return v;
}

// True while every bit taken lies within the stream.
bool withinStream(const BitReader& br) { return br.consumed <= br.input->size * 8; }

// A Huffman table: a direct lookup of the first `tableBits` bits of a code
// and, for the longer codes, a binary tree below the lookup entries. Node
// numbers start at the symbol count, so a value below it is a symbol.
struct HuffmanTable {
  unsigned symbols = 0;
  unsigned tableBits = 0;
  std::vector<std::uint8_t> lengths;
  std::vector<std::uint16_t> lookup;
  std::vector<std::uint16_t> left, right;
};

void initTable(HuffmanTable& t, unsigned symbols, unsigned tableBits) {
  t.symbols = symbols;
  t.tableBits = tableBits;
  t.lengths.assign(symbols, 0);
  t.lookup.assign(std::size_t{1} << tableBits, 0);
  t.left.assign(2 * symbols, kNoNode);
  t.right.assign(2 * symbols, kNoNode);
}

// A table of one symbol, coded in no bits (the stream's count of 0).
void singleSymbol(HuffmanTable& t, std::uint16_t symbol) {
  std::fill(t.lengths.begin(), t.lengths.end(), 0);
  std::fill(t.lookup.begin(), t.lookup.end(), symbol);
}

// Builds the canonical code of `t.lengths`: codes in order of length, and
// within one length in order of symbol. False unless the lengths make a
// complete prefix code.
bool buildTable(HuffmanTable& t) {
  std::array<std::uint32_t, kMaxCodeLength + 2> count{}, start{}, weight{};
  for (std::uint8_t len : t.lengths) {
    if (len > kMaxCodeLength) return false;
    ++count[len];
  }
  start[1] = 0;
  for (unsigned i = 1; i <= kMaxCodeLength; ++i) start[i + 1] = start[i] + (count[i] << (kMaxCodeLength - i));
  if (start[kMaxCodeLength + 1] != (1u << kMaxCodeLength)) return false;
  const unsigned jut = kMaxCodeLength - t.tableBits;
  for (unsigned i = 1; i <= t.tableBits; ++i) {
    start[i] >>= jut;
    weight[i] = 1u << (t.tableBits - i);
  }
  for (unsigned i = t.tableBits + 1; i <= kMaxCodeLength; ++i) weight[i] = 1u << (kMaxCodeLength - i);
  // Lookup entries of the long codes lead into trees; they start empty.
  for (std::size_t i = start[t.tableBits + 1] >> jut; i < t.lookup.size(); ++i) t.lookup[i] = kNoNode;
  std::fill(t.left.begin(), t.left.end(), kNoNode);
  std::fill(t.right.begin(), t.right.end(), kNoNode);
  std::uint32_t avail = t.symbols;
  const std::uint32_t mask = 1u << (kMaxCodeLength - 1 - t.tableBits);
  for (unsigned symbol = 0; symbol < t.symbols; ++symbol) {
    const unsigned len = t.lengths[symbol];
    if (len == 0) continue;
    std::uint32_t code = start[len];
    const std::uint32_t next = code + weight[len];
    if (len <= t.tableBits) {
      std::fill(t.lookup.begin() + code, t.lookup.begin() + next, static_cast<std::uint16_t>(symbol));
    } else {
      std::uint16_t* p = &t.lookup[code >> jut];
      for (unsigned depth = len - t.tableBits; depth != 0; --depth) {
        if (*p == kNoNode) {
          if (avail >= t.left.size()) return false;
          *p = static_cast<std::uint16_t>(avail++);
        } else if (*p < t.symbols) {
          return false;  // a leaf in the way: not a prefix code
        }
        p = (code & mask) != 0 ? &t.right[*p] : &t.left[*p];
        code <<= 1;
      }
      if (*p != kNoNode) return false;
      *p = static_cast<std::uint16_t>(symbol);
    }
    start[len] = next;
  }
  return true;
}

// The next symbol of `t`; false when the bits lead nowhere.
bool decodeSymbol(BitReader& br, const HuffmanTable& t, unsigned& symbol) {
  const std::uint32_t b = peekBits(br, kMaxCodeLength);
  std::uint32_t j = t.lookup[b >> (kMaxCodeLength - t.tableBits)];
  if (j >= t.symbols) {
    std::uint32_t mask = 1u << (kMaxCodeLength - 1 - t.tableBits);
    do {
      if (j == kNoNode || mask == 0) return false;
      j = (b & mask) != 0 ? t.right[j] : t.left[j];
      mask >>= 1;
    } while (j >= t.symbols);
  }
  skipBits(br, t.lengths[j]);
  symbol = j;
  return true;
}

struct Decoder {
  BitReader br;
  std::vector<unsigned char> window;
  std::size_t r = 0;     // where the next byte goes
  std::size_t sent = 0;  // window[sent, r) not yet handed to the sink
  std::uint64_t produced = 0;
  std::uint64_t original = 0;
  const std::function<bool(const unsigned char*, std::size_t)>* sink = nullptr;
  ArjDecodeResult result;
  HuffmanTable c, pt;  // literals and lengths; positions, and the lengths of `c`
};

bool fail(Decoder& d, ArjDecodeStatus status, const char* why) {
  // Bits past the stream's end, and those in the place of bytes that could
  // not be read, are zeros of the reader's own: whatever they seem to say,
  // the fault is the missing rest of the stream.
  if (status == ArjDecodeStatus::kDamaged && !withinStream(d.br)) why = "its packed stream ends early";
  if (status == ArjDecodeStatus::kDamaged && d.br.readFailed) {
    status = ArjDecodeStatus::kUnreadable;
    why = "its packed bytes cannot be read";
  }
  if (d.result.status == ArjDecodeStatus::kOk) {
    d.result.status = status;
    d.result.why = why;
  }
  return false;
}

// Hands the unsent bytes to the sink and keeps the window's history at the
// front of the buffer. Also the point where a stream that has run dry is
// caught, so that damage costs no more than one buffer of work.
bool flush(Decoder& d) {
  if (d.br.readFailed) return fail(d, ArjDecodeStatus::kUnreadable, "its packed bytes cannot be read");
  if (!withinStream(d.br)) return fail(d, ArjDecodeStatus::kDamaged, "its packed stream ends early");
  if (d.r > d.sent && !(*d.sink)(d.window.data() + d.sent, d.r - d.sent))
    return fail(d, ArjDecodeStatus::kSinkRefused, "its bytes cannot be kept");
  const std::size_t keep = std::min(d.r, kWindow);
  std::memmove(d.window.data(), d.window.data() + d.r - keep, keep);
  d.r = keep;
  d.sent = keep;
  return true;
}

bool roomForCode(Decoder& d) { return d.r + kMaxMatch <= d.window.size() || flush(d); }

void putLiteral(Decoder& d, unsigned char byte) {
  d.window[d.r++] = byte;
  ++d.produced;
}

// Copies `length` bytes from `distance` back.
bool copyMatch(Decoder& d, std::size_t length, std::size_t distance) {
  if (distance > d.produced) return fail(d, ArjDecodeStatus::kDamaged, "a back-reference before its first byte");
  if (distance > kWindow) return fail(d, ArjDecodeStatus::kDamaged, "a back-reference beyond the window");
  if (length > d.original - d.produced)
    return fail(d, ArjDecodeStatus::kDamaged, "its packed stream gives more bytes than its header says");
  unsigned char* to = d.window.data() + d.r;
  const unsigned char* from = to - distance;
  if (distance >= length) {
    std::memcpy(to, from, length);
  } else {
    for (std::size_t k = 0; k < length; ++k) to[k] = from[k];  // overlapping: the copy repeats itself
  }
  d.r += length;
  d.produced += length;
  return true;
}

// The code lengths of a position table, or of the table that codes the
// literal table's lengths (which has a run of zeros after its third entry).
bool readPtLengths(Decoder& d, unsigned count, unsigned countBits, unsigned zeroRunAfter) {
  BitReader& br = d.br;
  HuffmanTable& t = d.pt;
  t.symbols = count;
  const unsigned n = getBits(br, countBits);
  if (n == 0) {
    const unsigned symbol = getBits(br, countBits);
    if (symbol >= count) return fail(d, ArjDecodeStatus::kDamaged, "a damaged code table");
    singleSymbol(t, static_cast<std::uint16_t>(symbol));
    return true;
  }
  if (n > count) return fail(d, ArjDecodeStatus::kDamaged, "a damaged code table");
  std::fill(t.lengths.begin(), t.lengths.end(), 0);
  unsigned i = 0;
  while (i < n) {
    unsigned len = peekBits(br, 3);
    if (len == 7) {
      // Longer lengths continue in unary: 7 plus the ones after the first three.
      const std::uint32_t b = peekBits(br, kMaxCodeLength);
      for (std::uint32_t mask = 1u << 12; (b & mask) != 0; mask >>= 1) ++len;
      if (len > kMaxCodeLength) return fail(d, ArjDecodeStatus::kDamaged, "a damaged code table");
    }
    skipBits(br, len < 7 ? 3 : len - 3);
    t.lengths[i++] = static_cast<std::uint8_t>(len);
    if (i == zeroRunAfter) {
      const unsigned zeros = getBits(br, 2);
      if (i + zeros > count) return fail(d, ArjDecodeStatus::kDamaged, "a damaged code table");
      i += zeros;  // the lengths are zero already
    }
  }
  if (!buildTable(t)) return fail(d, ArjDecodeStatus::kDamaged, "a damaged code table");
  return true;
}

// The code lengths of the literal and length table, coded with `pt`.
bool readCLengths(Decoder& d) {
  BitReader& br = d.br;
  HuffmanTable& t = d.c;
  const unsigned n = getBits(br, kCBit);
  if (n == 0) {
    const unsigned symbol = getBits(br, kCBit);
    if (symbol >= kNC) return fail(d, ArjDecodeStatus::kDamaged, "a damaged code table");
    singleSymbol(t, static_cast<std::uint16_t>(symbol));
    return true;
  }
  if (n > kNC) return fail(d, ArjDecodeStatus::kDamaged, "a damaged code table");
  std::fill(t.lengths.begin(), t.lengths.end(), 0);
  unsigned i = 0;
  while (i < n) {
    unsigned code = 0;
    if (!decodeSymbol(br, d.pt, code)) return fail(d, ArjDecodeStatus::kDamaged, "a damaged code table");
    if (code <= 2) {
      // Runs of zero lengths: 1, 3 to 18, or 20 to 531.
      const unsigned zeros = code == 0 ? 1 : code == 1 ? getBits(br, 4) + 3 : getBits(br, kCBit) + 20;
      if (i + zeros > kNC) return fail(d, ArjDecodeStatus::kDamaged, "a damaged code table");
      i += zeros;
    } else {
      t.lengths[i++] = static_cast<std::uint8_t>(code - 2);
    }
  }
  if (!buildTable(t)) return fail(d, ArjDecodeStatus::kDamaged, "a damaged code table");
  return true;
}

// Methods 1 to 3.
bool decodeNew(Decoder& d) {
  BitReader& br = d.br;
  initTable(d.c, kNC, kCTableBits);
  initTable(d.pt, kNPT, kPTTableBits);
  std::uint32_t blockLeft = 0;
  while (d.produced < d.original) {
    if (!roomForCode(d)) return false;
    if (blockLeft == 0) {
      blockLeft = getBits(br, 16);
      if (blockLeft == 0) return fail(d, ArjDecodeStatus::kDamaged, "a block of no codes");
      if (!readPtLengths(d, kNT, kTBit, 3) || !readCLengths(d) || !readPtLengths(d, kNP, kPBit, 0)) return false;
      if (!withinStream(br)) return fail(d, ArjDecodeStatus::kDamaged, "its packed stream ends early");
    }
    --blockLeft;
    unsigned code = 0;
    if (!decodeSymbol(br, d.c, code)) return fail(d, ArjDecodeStatus::kDamaged, "a code that is not in its table");
    if (code <= 0xFF) {
      putLiteral(d, static_cast<unsigned char>(code));
      continue;
    }
    const std::size_t length = code - (0x100 - kThreshold);
    unsigned bits = 0;
    if (!decodeSymbol(br, d.pt, bits)) return fail(d, ArjDecodeStatus::kDamaged, "a code that is not in its table");
    const std::size_t position = bits == 0 ? 0 : (std::size_t{1} << (bits - 1)) + getBits(br, bits - 1);
    if (!copyMatch(d, length, position + 1)) return false;
  }
  return true;
}

// A field of method 4: ones, as many as the field is wider than `first`
// (at most last - first, then no closing zero), a zero, and the bits.
std::uint32_t unaryField(BitReader& br, unsigned first, unsigned last) {
  std::uint32_t plus = 0, power = 1u << first;
  unsigned width = first;
  for (; width < last; ++width) {
    if (getBits(br, 1) == 0) break;
    plus += power;
    power <<= 1;
  }
  return getBits(br, width) + plus;
}

// Method 4.
bool decodeFast(Decoder& d) {
  BitReader& br = d.br;
  while (d.produced < d.original) {
    if (!roomForCode(d)) return false;
    const std::uint32_t c = unaryField(br, kLengthFirst, kLengthLast);
    if (c == 0) {
      putLiteral(d, static_cast<unsigned char>(getBits(br, 8)));
      continue;
    }
    const std::size_t length = c - 1 + kThreshold;
    const std::size_t position = unaryField(br, kPositionFirst, kPositionLast);
    if (!copyMatch(d, length, position + 1)) return false;
  }
  return true;
}

}  // namespace

bool arjMethodDecoded(std::uint8_t method) { return method >= 1 && method <= 4; }

ArjDecodeResult arjDecode(std::uint8_t method, const ArjPackedInput& input, std::uint64_t original,
                          const std::function<bool(const unsigned char*, std::size_t)>& sink) {
  Decoder d;
  d.br.input = &input;
  if (!arjMethodDecoded(method)) {
    fail(d, ArjDecodeStatus::kDamaged, "a method the decoder does not have");
    return d.result;
  }
  d.original = original;
  d.sink = &sink;
  d.window.assign(kWindow + kFlush + kMaxMatch, 0);
  const bool done = method == 4 ? decodeFast(d) : decodeNew(d);
  if (done) flush(d);
  return d.result;
}
