// Control files held in memory, for a run that applies many operations to
// the control file and writes it once: the file services (ControlFileIo)
// over two in-memory files, the state so far and the one being written.
// The bytes are the file's own (scrambled, trailer included), so the image
// written at the end is the file the same operations write one by one.
// Every call is a progress point of the run, as the DOS calls are, so that
// a long operation can be stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "control_file_io.h"

// The handles of the two files.
constexpr std::uint16_t kMemoryStateHandle = 0xFFF0;  // the state after the finished operations
constexpr std::uint16_t kMemoryNextHandle = 0xFFF1;   // the next state, written by an add

struct MemoryControlImage {
  std::vector<std::uint8_t> bytes;
  std::uint32_t position = 0;
  // Writes over existing bytes keep what they replaced, so that an
  // operation that stops half way (a flag update rewrites in place) can be
  // taken back: position and old bytes, in the order written.
  bool journaled = false;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> journal;
  std::size_t sizeAtBegin = 0;
};

struct MemoryControlFiles {
  bool exists = false;  // false: no control file yet
  MemoryControlImage state;
  MemoryControlImage next;
};

// The files the services work on (null: none; every call fails with error 6).
void memoryControlUse(MemoryControlFiles* files);
ControlFileIo memoryControlIo();

// Starts an operation on the state: positions at 0, an empty next file, and
// a journal of in-place writes to the state.
void memoryControlBegin(MemoryControlFiles& files);
// The operation has finished: with `replaced`, the next file becomes the
// state (an add); otherwise the in-place writes stay (a flag update).
void memoryControlFinish(MemoryControlFiles& files, bool replaced);
// The operation has stopped: its in-place writes are taken back and the
// next file dropped, so that the state is the one before it.
void memoryControlUndo(MemoryControlFiles& files);
