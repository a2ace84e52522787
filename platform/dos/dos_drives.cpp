// Drives and their current directories, and the disk free space.
#include <algorithm>

#include "ansi.h"
#include "dos_internal.h"

namespace {

// Drive of functions 36h and 47h: 0 the current one, 1 = A.
bool driveOfNumber(std::uint8_t number, std::uint8_t& drive) {
  drive = number == 0 ? dosState().currentDrive : static_cast<std::uint8_t>(number - 1);
  return dosDriveExists(drive);
}

}  // namespace

std::uint16_t dosSectorsPerCluster(std::uint64_t totalSectors) {
  // As FAT sizes clusters: the smallest power of two up to 64 sectors that
  // keeps the count in 16 bits; beyond 64 sectors the counts are clamped
  // (the 2 GB that DOS reports for any larger disk).
  std::uint16_t perCluster = 1;
  while (perCluster < 64 && totalSectors / perCluster > 0xFFFF) perCluster *= 2;
  return perCluster;
}

bool dosDriveDiskSectors(std::uint8_t drive, std::uint64_t* total, std::uint64_t* available) {
  return dosDriveExists(drive) && dosState().drives[drive].backend->diskSectors(total, available);
}

namespace {

DosResult selectDisk(std::uint8_t drive) {
  if (!dosDriveExists(drive)) return dosFail(kDosErrInvalidDrive);
  dosState().currentDrive = drive;
  return dosOk(kDosDriveCount);
}

DosResult getCurrentDirectory(std::uint8_t driveNumber, char* buffer) {
  std::uint8_t drive = 0;
  if (!driveOfNumber(driveNumber, drive)) return dosFail(kDosErrInvalidDrive);
  if (buffer == nullptr) return dosFail(kDosErrInvalidFunction);
  ansiCopy(buffer, 64, dosState().drives[drive].currentDir);
  return dosOk(0x0100);  // AX = 0100h, as MS-DOS leaves it
}

DosResult changeDirectory(const char* path) {
  DosResolved resolved;
  if (const std::uint16_t error = dosResolve(path, false, resolved); error != 0) {
    return dosFail(dosPathError(error));
  }
  std::vector<std::string> dirs = resolved.parsed.dirs;
  if (!resolved.parsed.name.empty()) {
    if (resolved.entry == nullptr || !resolved.entry->directory) return dosFail(kDosErrPathNotFound);
    dirs.push_back(resolved.parsed.name);
  }
  std::string text;
  for (const std::string& dir : dirs) {
    if (!text.empty()) text.push_back('\\');
    text += dir;
  }
  dosState().drives[resolved.parsed.drive].currentDir = text;
  return dosOk();
}

DosResult getDiskFreeSpace(std::uint8_t driveNumber, DosDiskFree* out) {
  std::uint8_t drive = 0;
  if (!driveOfNumber(driveNumber, drive) || out == nullptr) return dosFail(kDosErrInvalidDrive);
  std::uint64_t totalSectors = 0;
  std::uint64_t freeSectors = 0;
  if (!dosDriveDiskSectors(drive, &totalSectors, &freeSectors)) return dosFail(kDosErrInvalidDrive);
  // With a sector source the drive's size is the source's, as INT 25h sees
  // it, so that the form a caller picks from these figures fits the drive.
  if (std::uint64_t sourceSectors = 0; dosSectorSourceSectors(drive, &sourceSectors)) {
    totalSectors = sourceSectors;
    freeSectors = std::min(freeSectors, sourceSectors);
  }
  const std::uint64_t perCluster = dosSectorsPerCluster(totalSectors);
  out->bytesPerSector = kDosSectorSize;
  out->sectorsPerCluster = static_cast<std::uint16_t>(perCluster);
  out->totalClusters = static_cast<std::uint16_t>(std::min<std::uint64_t>(totalSectors / perCluster, 0xFFFF));
  out->freeClusters = static_cast<std::uint16_t>(std::min<std::uint64_t>(freeSectors / perCluster, out->totalClusters));
  return dosOk(out->sectorsPerCluster);
}

}  // namespace

DosResult dosSelectDisk(std::uint8_t drive) {
  const DosResult r = selectDisk(drive);
  if (traceOn(kTraceDos)) dosTraceCall("0Eh select disk", r, "%c:", static_cast<char>('A' + (drive & 0x1F)));
  return r;
}

DosResult dosGetCurrentDisk() {
  const DosResult r = dosOk(dosState().currentDrive);
  if (traceOn(kTraceDos)) dosTraceCall("19h get current disk", r, "%c:", static_cast<char>('A' + r.value));
  return r;
}

DosResult dosGetCurrentDirectory(std::uint8_t drive, char* buffer) {
  const DosResult r = getCurrentDirectory(drive, buffer);
  if (traceOn(kTraceDos)) {
    dosTraceCall("47h get current directory", r, "drive %u \\%s", drive, r && buffer != nullptr ? buffer : "");
  }
  return r;
}

DosResult dosChangeDirectory(const char* path) {
  const DosResult r = changeDirectory(path);
  if (traceOn(kTraceDos)) dosTraceCall("3Bh change directory", r, "%s", dosTraceText(path));
  return r;
}

DosResult dosGetDiskFreeSpace(std::uint8_t drive, DosDiskFree* out) {
  const DosResult r = getDiskFreeSpace(drive, out);
  if (traceOn(kTraceDos)) {
    if (r) {
      dosTraceCall("36h disk free space", r, "drive %u: %u of %u clusters free", drive, out->freeClusters,
                   out->totalClusters);
    } else {
      dosTraceCall("36h disk free space", r, "drive %u", drive);
    }
  }
  return r;
}
