// A control file in memory behind the three file services, for the tests of
// the reader and the writers. `capacity` plays a disk that fills up.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "control_file_io.h"

// The state is static because io() hands out plain functions that carry no object. Every user
// shares the one file, so reset() has to clear what an earlier test left.
struct MemoryFile {
  static inline std::vector<std::uint8_t> bytes;
  static inline std::size_t position = 0;
  static inline std::size_t capacity = SIZE_MAX;
  static inline int reads = 0;

  static void reset(std::vector<std::uint8_t> content = {}) {
    bytes = std::move(content);
    position = 0;
    capacity = SIZE_MAX;
    reads = 0;
  }
  static DosResult read(std::uint16_t, void* buffer, std::uint16_t count) {
    ++reads;
    // A seek may have put the position past the end; that reads as 0 bytes with success, and the
    // test keeps the subtraction from wrapping.
    const std::size_t n = position >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - position);
    if (n > 0) std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    return {false, static_cast<std::uint16_t>(n)};
  }
  static DosResult write(std::uint16_t, const void* buffer, std::uint16_t count) {
    const std::size_t room = position >= capacity ? 0 : capacity - position;
    // A full disk takes what fits and then fails: with capacity 10 and position 8, a write of 4
    // stores 2 bytes, moves to 10 and returns the error.
    const std::size_t n = std::min<std::size_t>(count, room);
    if (bytes.size() < position + n) bytes.resize(position + n);
    if (n > 0) std::memcpy(bytes.data() + position, buffer, n);
    position += n;
    if (n < count) return {true, kDosErrWriteFault};
    return {false, static_cast<std::uint16_t>(n)};
  }
  static DosResult seek(std::uint16_t, std::uint8_t origin, std::int32_t offset, std::uint32_t* out) {
    const std::int64_t base = origin == kDosSeekSet       ? 0
                              : origin == kDosSeekCurrent ? static_cast<std::int64_t>(position)
                                                          : static_cast<std::int64_t>(bytes.size());
    const std::int64_t to = base + offset;
    // The 64-bit sum keeps a negative target visible; it is refused before the position changes,
    // while a target past the end is allowed.
    if (to < 0) return {true, 25};
    position = static_cast<std::size_t>(to);
    if (out != nullptr) *out = static_cast<std::uint32_t>(position);
    return {false, 0};
  }
  static ControlFileIo io() {
    ControlFileIo io;
    io.read = &read;
    io.write = &write;
    io.seek = &seek;
    return io;
  }
};
