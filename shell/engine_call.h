// The shell's side of the engine call: the callbacks it registers with the
// engines, and the calls into them.
#pragma once

#include <cstdint>

// Registers the shell's callbacks (progress, message, memory) for every
// later engine call.
void registerShellCallbacks();

// One call into the virus search engine: command, virus ID file path (or
// control file path), path to work on, mask table. 0 when the command
// completed, non-zero when it ended early.
std::uint16_t callVirusEngine(std::uint16_t command, const char* filePath, const char* path,
                              const void* maskTable);
