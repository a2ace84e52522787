#include "virus_engine.h"

#include "engine_frame.h"

namespace {
EngineFrame frame;
char idFilePathCopy[80 + 1] = "c:\\virscan.dta";
}

std::uint16_t virusEngineEntry(std::uint16_t command, const char* idFilePath, const char*,
                               const void*) {
  std::uint8_t code = static_cast<std::uint8_t>(command & 0x7F);
  return frameRun(
      frame,
      [&] {
        if (code == kVirusCommandSetIdFile) frameCopyArgument(idFilePathCopy, 80, idFilePath);
      },
      [] {});
}

const char* virusEngineIdFilePath() { return idFilePathCopy; }
