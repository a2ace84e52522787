// The engine's reading of the virus ID file: the file's bytes compiled into
// the signature table, and the loader that reads the file into the lent
// block at the start of every search.
//
// Format: text lines ended by CR LF or LF; the first byte is ';'; lines
// beginning with ';' are comments, empty lines are passed over; a record is
// three lines (name, notes, signature), a '$' before the notes marks the
// signature as scrambled; a Ctrl-Z at the start of a line ends the data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine_frame.h"

// The engine reads at most this much of the file.
constexpr std::size_t kVirusIdReadLimit = 0xF800;
constexpr std::size_t kMaxNotesChars = 127;
constexpr std::size_t kMaxSignatureChars = 126;

enum : std::uint16_t {
  kMessageVirusIdFormat = 3333,
  kMessageVirusIdCannotOpen = 3334,
};

// Compiles `size` bytes of a virus ID file into `table` (kSignatureTableBytes).
// `cut` says the data may stop inside the file (the read limit was reached):
// a record whose last line has no line end is then dropped; otherwise a
// last line without a line end is taken as it stands. False when the data
// are not a virus ID file: no ';' first, or a record beyond the limits
// (name 1..63 characters without '$', notes up to 127, a signature of
// 1..63 valid pairs with first and last pair literal and at most 39
// wildcard pairs). Records that do not fit into the table are skipped.
bool compileVirusIdFile(const std::uint8_t* data, std::size_t size, bool cut,
                        std::uint8_t* table);

// Loads the file at `path` into `table` through the lent block. Failures
// show 3334 (cannot open) or 3333 (cannot read, wrong format) and stop the
// run; a refused loan stops it without a further message.
void loadVirusIdFile(EngineFrame& frame, const char* path, std::uint8_t* table);
