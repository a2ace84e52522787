// The record writers: records go scrambled into a write buffer of the
// engine and from there to the file in large writes. Memory outside the
// write buffer never holds scrambled bytes. A write the disk does not take
// whole fails the writer; the file's old content is then not to be trusted
// and the caller gives the file up. The writer keeps the hash of the records
// put, for the trailer that writerFinish closes the file with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control_file_format.h"
#include "control_file_io.h"
#include "control_file_trailer.h"

constexpr std::size_t kWriteBufferSize = 32768;

struct RecordWriter {
  ControlFileIo io;
  std::uint16_t handle = 0;
  std::uint8_t buffer[kWriteBufferSize] = {};
  std::size_t used = 0;
  std::uint32_t written = 0;  // bytes handed to the file so far
  ControlFileHash hash;       // of the records put so far
  // A put that would carry the file, trailer included, past 4 GiB - 1 (the
  // largest DOS file) has been refused.
  bool overLimit = false;
};

void writerStart(RecordWriter& writer, const ControlFileIo& io, std::uint16_t handle);
// Appends one unscrambled record (or any run of record bytes). False when
// the write fails, or (overLimit) when the file would pass 4 GiB - 1.
bool writerPut(RecordWriter& writer, const std::uint8_t* data, std::size_t count);
// Ends the data with the trailer and hands everything to the file.
bool writerFinish(RecordWriter& writer);
// Hands the buffered bytes to the file.
bool writerFlush(RecordWriter& writer);
// Bytes put so far (written and buffered).
inline std::uint32_t writerSize(const RecordWriter& writer) {
  return writer.written + static_cast<std::uint32_t>(writer.used);
}
