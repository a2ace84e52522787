// A check of a QCOW2 file's tables before its library reads it: the
// library trusts them (a data cluster that runs past the end of the file
// makes it copy past its own buffer), so every table and every cluster the
// tables name must lie inside the file. The work is bounded by the file's
// size: each L2 table is read once, however many L1 entries name it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Reads `count` bytes at `offset` of the file; false when it cannot.
using BlockFileReader = std::function<bool(std::uint64_t offset, void* buffer, std::size_t count)>;

// True when the tables of the QCOW2 file of `fileSize` bytes stay inside
// it; otherwise false with the reason in `error` (a backing file, which is
// not read, among them).
bool blockCheckQcow2(const BlockFileReader& readFile, std::uint64_t fileSize, std::string* error);
