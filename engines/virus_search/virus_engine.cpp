/*
 * Stores a command's arguments in one process-wide state and runs the search on them. The entry
 * gives frameRun two steps, one that copies arguments and one that searches, which share the
 * command code and the path-length flag. The functions after it read or reset what a search leaves
 * in the same state.
 */
#include "virus_engine.h"

#include <cstring>

#include "virus_id_faults.h"
#include "virus_search_state.h"

VirusSearchState& virusSearchState() {
  static VirusSearchState state;
  return state;
}

std::uint16_t virusEngineEntry(std::uint16_t command, const char* idFilePath, const char* startPath,
                               const void* maskList) {
  frameTraceEntry("virus search", command, idFilePath, startPath);
  VirusSearchState& state = virusSearchState();
  // Only the low seven bits choose the command: 0x8E and 14 both start the complete search.
  const std::uint8_t code = static_cast<std::uint8_t>(command & 0x7F);
  bool startPathTooLong = false;
  return frameRun(
      state.frame,
      [&] {
        if (code == kVirusCommandQuickSearch || code == kVirusCommandCompleteSearch) {
          state.completeMode = code == kVirusCommandCompleteSearch;
          state.systemAreasDone = false;
          // Measured on the caller's string, since the copy is bounded; the second step turns the
          // flag into an error.
          startPathTooLong = startPath != nullptr && std::strlen(startPath) > kVirusStartPathChars;
          frameCopyArgument(state.startPathCopy, kVirusStartPathChars, startPath);
          // Without a list the table is zeroed, so masks of an earlier search can't carry over.
          if (maskList != nullptr)
            std::memcpy(state.maskListCopy, maskList, kMaskTableBytes);
          else
            std::memset(state.maskListCopy, 0, kMaskTableBytes);
        } else if (code == kVirusCommandSetIdFile) {
          frameCopyArgument(state.idFilePathCopy, kIdFilePathChars, idFilePath);
        }
      },
      [&] {
        if (code != kVirusCommandQuickSearch && code != kVirusCommandCompleteSearch) return;
        if (startPathTooLong) frameFail(state.frame, kDosErrorMessageBase + kDosErrPathNotFound);
        runVirusSearch(state);
      });
}

const char* virusEngineIdFilePath() { return virusSearchState().idFilePathCopy; }

std::string virusEngineLoadFaultText() {
  const VirusSearchState& state = virusSearchState();
  if (state.loadFault.kind == VirusIdFaultKind::None) return {};
  return virusIdFaultText(state.loadFaultPath, state.loadFault);
}

std::string virusEngineTakeLeftOutText() {
  VirusSearchState& state = virusSearchState();
  // The count can be 0 with atLeast set, when counting stopped before it met a record; that still
  // makes a line.
  if (state.leftOut.count == 0 && !state.leftOut.atLeast) return {};
  const std::string text = virusIdLeftOutText(state.leftOutPath, state.leftOut);
  state.leftOut = VirusIdLeftOut{};
  return text;
}

void virusEngineForgetMemorySearch() { virusSearchState().memorySearched = false; }
