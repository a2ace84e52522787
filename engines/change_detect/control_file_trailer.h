// The control file's trailer: the proof that the records are the ones the
// program wrote. After the last record the writers put a length word of 0,
// where every reader's data ends (so a build that knows no trailer reads
// such a file as before), and then the trailer:
//
//   offset 0   16 bits   0, the end of the data
//   offset 2   4 bytes   the tag "ZXH1"
//   offset 6   32 bits   the length of the data (the bytes before offset 0)
//   offset 10  16 bytes  XXH3-128 of the data and of the trailer's first 10
//                        bytes, in its canonical (big-endian) form
//
// The trailer ends the file; like every byte of the file it is stored
// scrambled, and its digest is taken over the unscrambled bytes. A file
// without one (written by an older build) reads as before. The digest
// catches what no structural check sees: a bit flipped in a path, a date,
// a size or a flags word. It is no seal: whoever can write the file can
// write a new digest, so it guards against damage, not against a forger.
#pragma once

#include <cstddef>
#include <cstdint>

struct XXH3_state_s;

constexpr std::size_t kTrailerSize = 26;
constexpr std::size_t kTrailerTag = 2;
constexpr std::size_t kTrailerDataLength = 6;
constexpr std::size_t kTrailerDigest = 10;
constexpr std::size_t kTrailerDigestSize = 16;
inline constexpr std::uint8_t kTrailerTagBytes[4] = {'Z', 'X', 'H', '1'};

// Every drive header the writers make carries the tag at this offset too,
// in bytes that are zero in the files of older builds: a file whose header
// says so and that has no trailer has lost its end (cut at a record's end),
// or has been rewritten by a build that knows no trailer.
constexpr std::size_t kHdrTrailerMark = 75;

// The largest control file DOS can hold: 32-bit positions, 4 GiB - 1.
constexpr std::uint64_t kMaxControlFileSize = 0xFFFFFFFFu;

// A running XXH3-128 over the bytes of the data.
class ControlFileHash {
 public:
  ControlFileHash();
  ~ControlFileHash();
  ControlFileHash(const ControlFileHash&) = delete;
  ControlFileHash& operator=(const ControlFileHash&) = delete;

  void reset();
  void add(const std::uint8_t* data, std::size_t count);
  // Writes the whole trailer for `dataLength` bytes of data, all of which
  // have been added, into `out` (kTrailerSize bytes, unscrambled). The
  // hash goes on from there only after a reset.
  void finishTrailer(std::uint32_t dataLength, std::uint8_t* out);

 private:
  XXH3_state_s* state_;
};

// True when the drive header `header` (unscrambled) carries the mark.
bool headerMarksTrailer(const std::uint8_t* header);

// True when `trailer` (kTrailerSize bytes, unscrambled) has the trailer's
// shape for `dataLength` bytes of data; its digest is not looked at.
bool trailerShapeSound(const std::uint8_t* trailer, std::uint32_t dataLength);
