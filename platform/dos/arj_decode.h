// The decoders of ARJ's own compression methods. Methods 1 to 3 share one
// format: LZ77 over a window of 26,624 bytes, coded in blocks, each with
// static Huffman tables of its own (literals and lengths, positions, and the
// code that packs the lengths of the first table). Method 4 is the fast
// one: LZ77 over the same window with lengths and positions in unary-prefixed
// bit fields, no tables. Both read the packed bits from the most significant
// bit of each byte down.
//
// Everything the stream says is outside input: the decoders are bounded by
// the packed size (reading past it is damage, not a wait for more) and by
// the original size of the header (a stream that gives more is damage), every
// table is checked before it is used, and a back-reference must stay within
// the bytes already unpacked and the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The packed bytes of one entry: in memory, or read in pieces of `piece`
// bytes (`read(offset, out, count)` fills exactly `count` bytes at `offset`
// of the stream, false when it cannot).
struct ArjPackedInput {
  std::uint64_t size = 0;
  const unsigned char* bytes = nullptr;
  std::function<bool(std::uint64_t, unsigned char*, std::size_t)> read;
  std::size_t piece = 64 * 1024;
};

enum class ArjDecodeStatus : std::uint8_t {
  kOk,           // exactly the original size unpacked, every bit within the stream
  kDamaged,      // the stream breaks a rule of the format; `why` says which
  kUnreadable,   // the packed bytes could not be read
  kSinkRefused,  // the sink answered false
};

struct ArjDecodeResult {
  ArjDecodeStatus status = ArjDecodeStatus::kOk;
  std::string why;  // for kDamaged: what is wrong, in a few words
};

// True for the methods that arjDecode unpacks (1 to 4).
bool arjMethodDecoded(std::uint8_t method);

// Unpacks the stream of `method` to `original` bytes, handing them to
// `sink(bytes, count)` in pieces, in order. On failure the pieces given so
// far are not all of the entry and must be dropped.
ArjDecodeResult arjDecode(std::uint8_t method, const ArjPackedInput& input, std::uint64_t original,
                          const std::function<bool(const unsigned char*, std::size_t)>& sink);
