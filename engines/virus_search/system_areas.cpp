// Main memory, partition sector and boot sector of the start drive.
#include <cstring>

#include "ansi.h"
#include "engine_sectors.h"
#include "kernel.h"
#include "signature_masking.h"
#include "virus_search_state.h"

namespace {

constexpr std::size_t kMemoryChunks = 352;  // 0000:0000 up to B000:0000
constexpr const char* kMemoryProgressText =
    "Arbeitsspeicher ..";  // German "main memory", as the program always showed it
constexpr std::uint16_t kMessagePartitionUnreadable = 1053;

void searchMainMemory(VirusSearchState& state) {
  if ((GetWinFlags() & (WF_STANDARD | WF_ENHANCED)) != 0 || state.memorySearched) return;
  EngineFrame& frame = state.frame;
  state.memorySearched = true;
  frame.progressTotal += kMemoryChunks;
  for (std::size_t chunk = 0; chunk < kMemoryChunks; ++chunk) {
    std::size_t copied = dosReadMainMemory(static_cast<std::uint32_t>(chunk * kSectorBufferBytes), state.sectorBuffer,
                                           kSectorBufferBytes);
    if (copied < kSectorBufferBytes) std::memset(state.sectorBuffer + copied, 0, kSectorBufferBytes - copied);
    state.validBytes = kSectorBufferBytes;
    frame.progressPosition = ++state.fileCounter;
    frameReport(frame, 0, kMemoryProgressText);
    frameProgress(frame, frame.progressText);
    if (searchSectorBuffer(state, kAreaMainMemory, state.startPathCopy)) {
      // A virus in memory ends the run: nothing else can be trusted.
      frame.runFlag = 0;
      frameProgress(frame);
    }
  }
}

void searchPartitionSector(VirusSearchState& state, std::uint8_t drive) {
  // The search below runs even after a failed read, so the buffer is cleared first to keep earlier
  // contents from matching.
  std::memset(state.sectorBuffer, 0, sizeof state.sectorBuffer);
  state.validBytes = kDosSectorSize;
  DosTrackBlock block;
  block.buffer = state.sectorBuffer;
  if (!framePlain(state.frame, dosIoctlReadTrack(static_cast<std::uint8_t>(drive + 1), &block)))
    frameMessage(state.frame, kMessagePartitionUnreadable);  // a RAM disk has none: go on
  searchSectorBuffer(state, kAreaPartitionSector, state.startPathCopy);
}

void searchBootSector(VirusSearchState& state, std::uint8_t drive) {
  EngineFrame& frame = state.frame;
  state.systemAreasDone = true;
  std::memset(state.sectorBuffer, 0, sizeof state.sectorBuffer);
  state.validBytes = kDosSectorSize;
  const DosResult read = frameReadBootSector(frame, drive, state.sectorBuffer);
  frameErrorStep(frame, read, kDeviceErrorMessageBase);
  // An unread boot sector stops the run before its zeroed buffer is searched.
  if (frame.runFlag == 0) frameStop(frame);
  searchSectorBuffer(state, kAreaBootSector, state.startPathCopy);
}

}  // namespace

// Masks the buffer in place, so callers must refill it before each call. Masking covers the full
// buffer, but a match must lie within validBytes, which the caller sets beforehand.
bool searchSectorBuffer(VirusSearchState& state, std::uint16_t area, const char* place) {
  maskBytes(state.sectorBuffer, kSectorBufferBytes);
  int found = state.index.firstMatch(state.sectorBuffer, state.validBytes);
  if (found < 0) return false;
  reportFind(state, static_cast<std::size_t>(found), area, place);
  return true;
}

void reportFind(VirusSearchState& state, std::size_t entry, std::uint16_t area, const char* place) {
  // The name is copied out of the index: the report routine keeps a pointer.
  char name[kMaxVirusNameChars + 1];
  ansiCopy(name, sizeof name, state.index.name(entry));
  frameReport(state.frame, kReportVirusName, name);
  // The area flag is added to the base code, so the one number tells the callback both that this
  // is a place and which kind; the name has to go first.
  frameReport(state.frame, static_cast<std::uint16_t>(kReportInfectedPlace + area), place);
}

void searchNestedSystemSector(VirusSearchState& state, const char* directory) {
  std::memset(state.sectorBuffer, 0, sizeof state.sectorBuffer);
  // Most directories show no disk: their answer is no step of the run
  // (no progress point), so a walk of host drives goes as it always went.
  const DosResult sector = dosNestedSystemSector(directory, state.sectorBuffer);
  if (!sector || sector.value == 0) return;
  framePlain(state.frame, sector);
  state.validBytes = kDosSectorSize;
  // A directory's path never ends in a backslash but the root's: the
  // results line tells by it a disk inside the drive from the drive itself.
  ansiCopy(state.diskPlace, sizeof state.diskPlace, directory);
  ansiAppend(state.diskPlace, sizeof state.diskPlace, "\\");
  const std::uint16_t area = sector.value == kDosNestedPartitionSector ? kAreaPartitionSector : kAreaBootSector;
  searchSectorBuffer(state, area, state.diskPlace);
}

void searchSystemAreas(VirusSearchState& state, std::uint8_t drive) {
  searchMainMemory(state);
  searchPartitionSector(state, drive);
  searchBootSector(state, drive);
}
