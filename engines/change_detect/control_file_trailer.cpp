/*
 * Hashes the control file's data as it is added and builds the 26-byte trailer from that hash. The
 * two checks compare fixed bytes and the length, without computing a digest.
 */
#include "control_file_trailer.h"

#include <xxhash.h>

#include <cstring>
#include <new>

#include "control_file_format.h"

ControlFileHash::ControlFileHash() : state_(XXH3_createState()) {
  if (state_ == nullptr) throw std::bad_alloc();
  reset();
}

ControlFileHash::~ControlFileHash() { XXH3_freeState(state_); }

void ControlFileHash::reset() { XXH3_128bits_reset(state_); }

void ControlFileHash::add(const std::uint8_t* data, std::size_t count) {
  if (count != 0) XXH3_128bits_update(state_, data, count);
}

void ControlFileHash::finishTrailer(std::uint32_t dataLength, std::uint8_t* out) {
  std::memset(out, 0, kTrailerSize);
  std::memcpy(out + kTrailerTag, kTrailerTagBytes, sizeof kTrailerTagBytes);
  putU32(out + kTrailerDataLength, dataLength);
  // The trailer's first 10 bytes are hashed too, so they must be filled in by now. This changes
  // the state: a second call without a reset would give another digest.
  add(out, kTrailerDigest);
  XXH128_canonical_t canonical;
  // The canonical form has the same byte order on every host.
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_));
  static_assert(sizeof canonical.digest == kTrailerDigestSize);
  std::memcpy(out + kTrailerDigest, canonical.digest, kTrailerDigestSize);
}

bool trailerShapeSound(const std::uint8_t* trailer, std::uint32_t dataLength) {
  return getU16(trailer) == 0 && std::memcmp(trailer + kTrailerTag, kTrailerTagBytes, sizeof kTrailerTagBytes) == 0 &&
         getU32(trailer + kTrailerDataLength) == dataLength;
}

bool headerMarksTrailer(const std::uint8_t* header) {
  return std::memcmp(header + kHdrTrailerMark, kTrailerTagBytes, sizeof kTrailerTagBytes) == 0;
}
