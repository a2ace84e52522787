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

constexpr std::size_t kIdFilePathChars = 80;
// A start path holds up to a whole DOS path; a longer one is refused, never
// cut to a different directory.
constexpr std::size_t kStartPathChars = kDosMaxPath;

// Area flags, added to report code 0x900.
enum : std::uint16_t {
  kReportVirusName = 2013,
  kReportInfectedPlace = 0x900,
  kAreaFile = 0x00,
  kAreaBootSector = 0x20,
  kAreaPartitionSector = 0x40,
  kAreaMainMemory = 0x80,
};

struct VirusSearchState {
  EngineFrame frame;
  char idFilePathCopy[kIdFilePathChars + 1] = "c:\\virscan.dta";
  char startPathCopy[kStartPathChars + 1] = {};
  std::uint8_t maskListCopy[kMaskTableBytes] = {};
  bool completeMode = false;
  bool systemAreasDone = false;
  bool memorySearched = false;  // kept from one run to the next
  std::uint8_t signatureTable[kSignatureTableBytes] = {};
  SignatureIndex index;
  std::uint8_t sectorBuffer[kSectorBufferBytes] = {};
  std::uint16_t validBytes = 0;
  std::uint32_t fileCounter = 0;
};

VirusSearchState& virusSearchState();

// Masks the sector buffer (all of it) and looks for the first matching
// entry; on a match makes the two reports (2013 with the name, then 0x900 +
// `area` with `place`) and answers true.
bool searchSectorBuffer(VirusSearchState& state, std::uint16_t area, const char* place);

// Parts of a search run.
void searchSystemAreas(VirusSearchState& state, std::uint8_t drive);
void runVirusSearch(VirusSearchState& state);
