// The static state of the virus search engine, shared by its parts: the
// frame, the argument copies, the mode and area flags, the signature table
// with its index, the one sector buffer and the run's file counter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine_frame.h"
#include "signature_matcher.h"
#include "signature_table.h"
#include "virus_engine.h"
#include "virus_id_file.h"

// A start path of the search holds up to a whole DOS path (79 characters);
// a longer one is refused, never cut to a different directory. The change
// engine takes the same (kChangeStartPathChars).
constexpr std::size_t kVirusStartPathChars = kDosMaxPath;

struct VirusSearchState {
  EngineFrame frame;
  char idFilePathCopy[kIdFilePathChars + 1] = "c:\\virscan.dta";
  char startPathCopy[kVirusStartPathChars + 1] = {};
  std::uint8_t maskListCopy[kMaskTableBytes] = {};
  bool completeMode = false;
  bool systemAreasDone = false;
  bool memorySearched = false;  // kept from one run to the next
  std::uint8_t signatureTable[kSignatureTableBytes] = {};
  SignatureIndex index;
  std::uint8_t sectorBuffer[kSectorBufferBytes] = {};
  std::uint16_t validBytes = 0;
  std::uint32_t fileCounter = 0;
  // The place of a find in a disk image inside an archive: its directory
  // and a backslash ("Z:\GAMES\DISK1.IMA\"), kept for the report routine,
  // which holds on to the text it is given.
  char diskPlace[kDosMaxDirectoryPath + 2] = {};
  // What the last load of the virus ID file found: the fault that refused
  // it (3333), and the records a load left out of the table, kept with the
  // file's path until a front end takes them (once per run of the front end).
  VirusIdFault loadFault;
  char loadFaultPath[kIdFilePathChars + 1] = {};
  VirusIdLeftOut leftOut;
  char leftOutPath[kIdFilePathChars + 1] = {};
};

VirusSearchState& virusSearchState();

// Masks the sector buffer (all of it) and looks for the first matching
// entry; on a match makes the two reports (kReportVirusName with the name, then
// kReportInfectedPlace + `area` with `place`) and answers true.
bool searchSectorBuffer(VirusSearchState& state, std::uint16_t area, const char* place);
// The two reports of a find of table entry `entry` in `area` at `place`.
void reportFind(VirusSearchState& state, std::size_t entry, std::uint16_t area, const char* place);

// Parts of a search run.
void searchSystemAreas(VirusSearchState& state, std::uint8_t drive);
// The partition or boot sector of a disk image inside an archive that the
// walk's `directory` shows (dosNestedSystemSector), searched as a drive's
// own are; nothing for any other directory.
void searchNestedSystemSector(VirusSearchState& state, const char* directory);
void runVirusSearch(VirusSearchState& state);
