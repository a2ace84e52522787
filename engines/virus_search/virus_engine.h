// The virus search engine: one entry for the three commands the program
// sends it.
//   19  remember the virus ID file path (the file is read by every search)
//   13  search in quick mode: first and last 2048 bytes of every file
//   14  search in complete mode: every file whole
// A search loads the virus ID file, searches main memory (real mode only,
// first search after start), the partition and boot sectors of the start
// drive and every file of the start tree that a mask selects, and reports
// each find through the report callback (2013 with the virus name, then
// 0x900 plus the area flag with the place).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine_protocol.h"

// Answers 0 when the command completed and 0xFFFF when the run was stopped
// (by the user, by an error the engine has shown, by a virus in main
// memory), or when a run of this engine is under way already.
// `maskList` points to kMaskTableBytes bytes (commands 13 and 14).
std::uint16_t virusEngineEntry(std::uint16_t command, const char* idFilePath, const char* startPath,
                               const void* maskList);

// The virus ID file path the next search reads ("c:\virscan.dta" until the
// first command 19).
const char* virusEngineIdFilePath();
// Why the last search refused its virus ID file with message 3333, as one
// line to show under the message: "DEFAULT.VNL:214: notes longer than 127
// characters" (Windows-1252). Empty when the last load took the file.
std::string virusEngineLoadFaultText();
// The records of the virus ID file that a search left out of its table
// (past the bytes it reads, no room, cut short), as one line naming their
// count and the first of them; empty when there were none. Taking it clears
// it: a front end shows it once per run, however many searches the run made.
std::string virusEngineTakeLeftOutText();

// Main memory is searched by the first search after program start only;
// this makes the next search search it again, as after a start (tests).
void virusEngineForgetMemorySearch();
