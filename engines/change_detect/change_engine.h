// The change-detection engine: one entry for every command the program
// sends it besides the virus search.
//    1, 4     update: a new control file for the start path (4: with check values)
//  129, 132   add: merge a drive, directory or file into the control file
//    7, 10    check the drives of the control file for changes (10: with check values)
//   15        information query: one comparison record (kReportComparisonRecord)
//   16        flag update: set the flags word of the start path's records
//   18        extension survey: hand the extensions found below the start path over
//   21, 22    write the recorded boot sector (21) or partition sector (22) back
//   23        operation list: adds and flag updates in list order, written once
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine_protocol.h"

// Messages of this engine besides the DOS and device errors.
enum : std::uint16_t {
  kMsgPartitionUnreadable = 1053,
  // The recorded copy of a sector is all zero (it could not be read when it
  // was recorded): a restore refuses to write it.
  kMsgRestoreCopyEmpty = 1060,
  kMsgFalseData = 3013,  // a damaged control file
  // The control file's trailer does not match its records: changed or
  // damaged since it was written.
  kMsgControlFileMismatch = 360,
};

// Answers 0 when the command has completed, 0xFFFF when the run was stopped
// by the user or by an error the engine has shown (or a run is under way).
// `maskList` points to the 610-byte mask table; for command 16 it carries
// instead the flags value (see changeEngineFlagsArgument).
std::uint16_t changeEngineEntry(std::uint16_t command, const char* controlPath, const char* startPath,
                                const void* maskList);

// The fourth argument of command 16: the new flags word in the low 16 bits.
inline const void* changeEngineFlagsArgument(std::uint32_t flagsValue) {
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(flagsValue));
}

// The fourth argument of command 23: the operations, in list order, that
// the same number of single calls (adds, commands 129/132, and flag
// updates, command 16) would make. The control file is read once, the
// operations run on it in memory, and the state after the last finished
// one is written once, through a new temporary file and a replace; the file
// is byte for byte the one the single calls write. A stop (the user, an
// error shown) keeps what the operations before it made, as the single
// calls keep it. The start path argument is unused.
struct ChangeOperation {
  bool add = false;         // an add with `addCommand`; otherwise a flag update
  std::uint16_t flags = 0;  // a flag update's new flags word
  std::string path;         // the start path of the single call
};
struct ChangeOperationList {
  std::uint16_t addCommand = 0x80 | kChangeUpdate;  // 129 or 132
  const ChangeOperation* operations = nullptr;
  std::size_t count = 0;
};

// What the last run did, for callers that tell the user more than the
// answer says (the command-line front end).
struct ChangeRunSummary {
  std::uint32_t filesRecorded = 0;   // update and add: file records written
  std::uint32_t recordsFlagged = 0;  // flag update: records whose path matched
  bool sectorWritten = false;        // restores: a sector went to the disk
  bool controlFileCreated = false;   // check: the control file was missing and has been made
};
const ChangeRunSummary& changeEngineLastRun();
