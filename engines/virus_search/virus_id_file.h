// The engine's reading of the virus ID file: the file's bytes compiled into
// the signature table, and the loader that reads the file into the lent
// block at the start of every search.
//
// Format: text lines ended by CR LF or LF (a CR that no LF follows is a
// fault: the program's own readers would end a line there, and a file of
// CR line ends would be one comment line); the first byte is ';'; lines
// beginning with ';' are comments, empty lines are passed over; a record is
// three lines (name, notes, signature), a '$' before the notes marks the
// signature as scrambled; a Ctrl-Z at the start of a line ends the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine_frame.h"

// The engine reads at most this much of the file.
constexpr std::size_t kVirusIdReadLimit = 0xF800;
constexpr std::size_t kMaxNotesChars = 127;
constexpr std::size_t kMaxSignatureChars = 126;
// Records past the read limit are counted, for the warning, in at most this
// much of the file (from its start): a huge file is never read whole.
constexpr std::size_t kVirusIdCountLimit = 0x100000;
constexpr std::size_t kVirusIdNameChars = 63;

// What makes a file no virus ID file (message 3333), found at one line.
enum class VirusIdFaultKind : std::uint8_t {
  None,
  Unreadable,                 // a read error
  Empty,                      // no bytes at all
  NoLeadingSemicolon,         // the first byte is not ';'
  LoneCr,                     // a CR that no LF follows (a file with CR line ends)
  NameTooLong,                // over 63 characters
  NameWithDollar,             // '$' ends a name in the table
  NotesTooLong,               // over 127 characters after a '$'
  SignatureTooLong,           // over 126 characters
  SignatureOddLength,         // a character left over from the pairs
  SignatureBadPair,           // neither an upper-case hexadecimal byte nor a wildcard
  SignatureWildcardAtEdge,    // the first or last pair is a wildcard
  SignatureTooManyWildcards,  // over 39 wildcard pairs
};

struct VirusIdFault {
  VirusIdFaultKind kind = VirusIdFaultKind::None;
  std::uint32_t line = 0;    // from 1; 0 for the file as a whole
  std::uint16_t column = 0;  // a bad pair's first character, from 1
  char pair[3] = {};         // a bad pair as the file holds it
};

// Why a record of a file that loads is not in the table.
enum class VirusIdLeftOutReason : std::uint8_t {
  None,
  PastReadLimit,  // it ends past the kVirusIdReadLimit bytes read
  TableFull,      // its entry does not fit into the table
  Incomplete,     // the file ends before its third line
};

// The records that a load left out of the table.
struct VirusIdLeftOut {
  std::uint32_t count = 0;
  bool atLeast = false;  // the count stopped at kVirusIdCountLimit
  std::uint32_t firstLine = 0;
  VirusIdLeftOutReason firstReason = VirusIdLeftOutReason::None;
  char firstName[kVirusIdNameChars + 1] = {};  // its name line, cut to 63 characters
};

// What a compile found besides the table.
struct VirusIdCompileReport {
  VirusIdFault fault;  // the first fault
  // When set: every fault goes here, and the compile goes on after each
  // with the next line or record (the table stays empty all the same).
  std::vector<VirusIdFault>* allFaults = nullptr;
  // When set: one element per record, in order: whether it is in the table.
  std::vector<bool>* loaded = nullptr;
  VirusIdLeftOut leftOut;  // records left out within the data
  // Data cut by the read limit: the records past it begin at this offset
  // and line (a record that the cut split, or the line after the last).
  bool goesOn = false;  // false when the data end before the cut (Ctrl-Z)
  std::size_t resumeOffset = 0;
  std::uint32_t resumeLine = 0;
};

enum : std::uint16_t {
  kMessageVirusIdFormat = 3333,
  kMessageVirusIdCannotOpen = 3334,
};

// Compiles `size` bytes of a virus ID file into `table` (kSignatureTableBytes).
// `cut` says the data may stop inside the file (the read limit was reached):
// a record whose last line has no line end is then dropped; otherwise a
// last line without a line end is taken as it stands. False when the data
// are not a virus ID file: no ';' first, a lone CR, or a record beyond the
// limits (name 1..63 characters without '$', notes up to 127, a signature
// of 1..63 valid pairs with first and last pair literal and at most 39
// wildcard pairs). Records that do not fit into the table are skipped.
bool compileVirusIdFile(const std::uint8_t* data, std::size_t size, bool cut, std::uint8_t* table);
// The same, saying where and why in `report`. Lines are counted from 1.
bool compileVirusIdFile(const std::uint8_t* data, std::size_t size, bool cut, std::uint8_t* table,
                        VirusIdCompileReport& report);

// Counts the records of a virus ID file's data from a line start on, fed in
// pieces: lines that are neither empty nor comments, three to a record, up
// to a Ctrl-Z at the start of a line. Keeps the first record's line and name.
class VirusIdRecordCounter {
 public:
  explicit VirusIdRecordCounter(std::uint32_t firstLine) : line_(firstLine) {}
  void feed(const std::uint8_t* data, std::size_t size);
  // The data have ended (a last line without its line end counts).
  void finish();
  bool ended() const { return ended_; }  // a Ctrl-Z ended the data
  std::uint32_t records() const { return (lines_ + 2) / 3; }
  std::uint32_t firstLine() const { return firstLine_; }
  const char* firstName() const { return firstName_; }

 private:
  enum class Line : std::uint8_t { Start, CrFirst, Comment, Counted };
  void beginCounted(char c);
  void endLine();
  Line state_ = Line::Start;
  bool ended_ = false;
  std::uint32_t line_;
  std::uint32_t lines_ = 0;
  std::uint32_t firstLine_ = 0;
  char firstName_[kVirusIdNameChars + 1] = {};
  std::size_t nameLength_ = 0;
  bool inFirstName_ = false;
};

// The records left out by a load whose data the read limit cut: `inData`
// (from the compile) and the records that `counter` counted past it.
VirusIdLeftOut mergeLeftOut(const VirusIdLeftOut& inData, const VirusIdRecordCounter& counter, bool atLeast);

// Loads the file at `path` into `table` through the lent block. Failures
// show 3334 (cannot open) or 3333 (cannot read, wrong format) and stop the
// run, `fault` saying where and why; a refused loan stops it without a
// further message. `leftOut` receives the records the table does not hold;
// past the read limit they are counted up to kVirusIdCountLimit.
void loadVirusIdFile(EngineFrame& frame, const char* path, std::uint8_t* table, VirusIdFault& fault,
                     VirusIdLeftOut& leftOut);
