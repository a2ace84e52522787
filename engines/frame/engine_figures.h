// The figures of an engine run: what it visited and read, counted where
// the engine visits, on its caller's thread. A read-ahead worker's reading
// is not counted: a file whose answer a worker gave counts the bytes the
// engine takes in through that answer, which are the bytes it would have
// read itself, so the figures are the same with any number of workers.
// frameRun clears them at each entry and publishes them when the run ends,
// done or stopped, for the caller to read after the call.
#pragma once

#include <cstdint>

struct EngineRunFigures {
  std::uint64_t files = 0;        // searched (search), recorded (update, add), compared (check)
  std::uint64_t directories = 0;  // entered
  std::uint64_t bytesRead = 0;    // of file content: chunks searched, check values taken

  EngineRunFigures& operator+=(const EngineRunFigures& more) {
    files += more.files;
    directories += more.directories;
    bytesRead += more.bytesRead;
    return *this;
  }
};

// The figures of the last engine call that ran (of either engine).
const EngineRunFigures& engineLastRunFigures();
void framePublishFigures(const EngineRunFigures& figures);
