#include "change_system_areas.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "ansi.h"
#include "change_engine_state.h"
#include "engine_sectors.h"

namespace {

std::uint8_t driveNumber(char letter) { return static_cast<std::uint8_t>(AnsiUpperChar(letter) - 'A'); }

// Reads the partition sector into the sector buffer (zero after a failure).
void readPartitionSector(std::uint8_t drive) {
  ChangeEngine& e = changeEngine();
  std::memset(e.sectorBuffer, 0, sizeof e.sectorBuffer);
  DosTrackBlock block;
  block.buffer = e.sectorBuffer;
  const DosResult got = framePlain(e.frame, dosIoctlReadTrack(static_cast<std::uint8_t>(drive + 1), &block));
  if (!got) {
    std::memset(e.sectorBuffer, 0, sizeof e.sectorBuffer);
    frameMessage(e.frame, kMsgPartitionUnreadable);
  }
}

// Reads logical sector 0 into the sector buffer; a failure is the device
// error step (the run stops at its next progress point).
void readBootSector(std::uint8_t drive) {
  ChangeEngine& e = changeEngine();
  std::memset(e.sectorBuffer, 0, sizeof e.sectorBuffer);
  const DosResult got = frameReadBootSector(e.frame, drive, e.sectorBuffer);
  if (!got) std::memset(e.sectorBuffer, 0, sizeof e.sectorBuffer);
  frameErrorStep(e.frame, got, kDeviceErrorMessageBase);
}

bool allZero(const std::uint8_t* data, std::size_t count) {
  return std::all_of(data, data + count, [](std::uint8_t b) { return b == 0; });
}

// The drive header of the section of the start path's drive, or none.
const std::uint8_t* findSectionOfStartDrive() {
  ChangeEngine& e = changeEngine();
  const char letter = AnsiUpperChar(e.startPathCopy[0]);
  readerStart(e.reader, engineFileIo(), e.reader.handle);
  for (ReaderStep step = readerLoad(e.reader);; step = readerNext(e.reader)) {
    if (step == ReaderStep::Damaged) failDamaged();
    if (step == ReaderStep::End || step == ReaderStep::Failed) return nullptr;
    if (step == ReaderStep::NewSection && AnsiUpperChar(recordPath(e.reader.buffer)[0]) == letter)
      return e.reader.buffer;
    if (readerAtRecord(e.reader) && AnsiUpperChar(recordPath(readerRecord(e.reader))[0]) == letter)
      return readerHeader(e.reader);
  }
}

// The recorded copy at `offset` of the start drive's header, in the sector
// buffer; false when there is none to write (no section, or a copy that is
// all zero because the sector could not be read when it was recorded).
bool takeRecordedCopy(std::size_t offset) {
  ChangeEngine& e = changeEngine();
  std::optional<FrameFile> file;
  if (!openControlFile(file, kDosOpenRead)) frameFail(e.frame, kDosErrorMessageBase + kDosErrFileNotFound);
  e.reader.handle = file->handle();
  const std::uint8_t* header = findSectionOfStartDrive();
  bool usable = false;
  if (header != nullptr) {
    std::memset(e.sectorBuffer, 0, sizeof e.sectorBuffer);
    std::memcpy(e.sectorBuffer, header + offset, kSectorCopySize);
    usable = !allZero(e.sectorBuffer, kSectorCopySize);
    if (!usable) frameMessage(e.frame, kMsgRestoreCopyEmpty);
  }
  file->close(e.frame);
  return usable;
}

}  // namespace

void gatherSectorCopies(std::uint8_t* partition, std::uint8_t* boot) {
  ChangeEngine& e = changeEngine();
  const std::uint8_t drive = driveNumber(e.currentDirectory[0]);
  frameReport(e.frame, 0, std::string(e.currentDirectory, 3).c_str());
  readPartitionSector(drive);
  std::memcpy(partition, e.sectorBuffer, kSectorCopySize);
  readBootSector(drive);
  std::memcpy(boot, e.sectorBuffer, kSectorCopySize);
}

void compareSystemAreas(const std::uint8_t* header, const char* firstPath) {
  ChangeEngine& e = changeEngine();
  const std::uint8_t drive = driveNumber(firstPath[0]);
  frameProgressText(e.frame, firstPath);
  readPartitionSector(drive);
  if (std::memcmp(e.sectorBuffer, header + kPartitionCopy, kSectorCopySize) != 0)
    frameReport(e.frame, kReportPartitionSectorChanged, firstPath);
  readBootSector(drive);
  if (std::memcmp(e.sectorBuffer, header + kBootCopy, kSectorCopySize) != 0)
    frameReport(e.frame, kReportBootSectorChanged, firstPath);
  if (e.frame.runFlag == 0) frameStop(e.frame);
}

void restorePartitionSector() {
  ChangeEngine& e = changeEngine();
  if (!takeRecordedCopy(kPartitionCopy)) return;
  DosTrackBlock block;
  block.buffer = e.sectorBuffer;
  const std::uint8_t drive = driveNumber(e.startPathCopy[0]);
  frameReporting(e.frame, dosIoctlWriteTrack(static_cast<std::uint8_t>(drive + 1), &block));
  e.summary.sectorWritten = true;
}

void restoreBootSector() {
  ChangeEngine& e = changeEngine();
  if (!takeRecordedCopy(kBootCopy)) return;
  const std::uint8_t drive = driveNumber(e.startPathCopy[0]);
  const DosResult wrote = frameWriteBootSector(e.frame, drive, e.sectorBuffer);
  frameErrorStep(e.frame, wrote, kDeviceErrorMessageBase);
  if (e.frame.runFlag == 0) frameStop(e.frame);
  e.summary.sectorWritten = true;
}
