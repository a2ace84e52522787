// The shell's side of the engine call: the callbacks it registers with the
// engines, and the calls into them.
#pragma once

#include <cstdint>
#include <functional>

#include "left_out_warning.h"
#include "program_services.h"

// Registers the shell's callbacks (report, progress, message, memory, found
// extensions) for every later engine call.
void registerShellCallbacks();

// One call into the virus search engine: command, virus ID file path (or
// control file path), path to work on, mask table. 0 when the command
// completed, non-zero when it ended early.
std::uint16_t callVirusEngine(std::uint16_t command, const char* filePath, const char* path, const void* maskTable);
// The same for the change-detection engine: callChangeEngine
// (program_services.h).
// The engine of a check run's command: the virus search engine for
// `searchCommand` and command 19, else the change-detection engine.
std::uint16_t callEngineOf(std::uint16_t command, const char* controlPath, const char* path, const void* maskTable);

// Told of every call, before the engine runs (command, control file path,
// path); the tests follow the runs with it. Empty: nobody is told.
using EngineCallObserver = std::function<void(std::uint16_t, const char*, const char*)>;
void setEngineCallObserver(EngineCallObserver observer);

// Answers in place of the change-detection engine while set (tests: an
// engine that fails where the real one cannot be made to). Null: the engine.
using ChangeEngineStandIn = std::uint16_t (*)(std::uint16_t command, const char* controlPath, const char* path,
                                              const void* fourth);
void setChangeEngineStandIn(ChangeEngineStandIn standIn);

// What the engine calls since the last clear left out for DOS's path limits
// (each call adds its own); a run clears it when it begins and tells the
// user after it ends.
LeftOutTally& engineCallsLeftOut();
