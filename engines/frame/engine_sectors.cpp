/*
 * Picks the call form from the drive's size, then lets DOS's own refusal of the classic call
 * correct a wrong pick.
 */
#include "engine_sectors.h"

namespace {

// The answer of DOS 4 and later to the classic form on a drive past 65535
// sectors: BIOS code 02h, device error 07h (unknown media).
constexpr std::uint16_t kClassicTooLarge = 0x0200 | kDevErrUnknownMedia;

bool sizeAsksForLargeForm(EngineFrame& frame, std::uint8_t drive) {
  DosDiskFree figures;
  // Function 36h counts drives from 1, with 0 as the current drive. If it fails, the classic form
  // is tried first.
  if (!framePlain(frame, dosGetDiskFreeSpace(static_cast<std::uint8_t>(drive + 1), &figures))) return false;
  const auto clusterBytes = static_cast<std::uint16_t>(figures.sectorsPerCluster * figures.bytesPerSector);
  const std::uint32_t size = static_cast<std::uint32_t>(clusterBytes) * figures.totalClusters;
  // Exactly 32 MB gives 0x200 and stays classic; the large form starts at 0x201 x 65,536 =
  // 33,619,968 bytes, 65,664 sectors of 512.
  return (size >> 16) > 0x200;
}

bool refusedAsTooLarge(DosResult result) { return result.carry && result.value == kClassicTooLarge; }

}  // namespace

DosResult frameReadBootSector(EngineFrame& frame, std::uint8_t drive, void* buffer) {
  DosDiskPacket packet;
  packet.buffer = buffer;
  if (sizeAsksForLargeForm(frame, drive)) return dosAbsoluteReadLarge(drive, &packet);
  const DosResult classic = dosAbsoluteReadClassic(drive, 0, 1, buffer);
  // Any other classic error is returned without a second call.
  return refusedAsTooLarge(classic) ? dosAbsoluteReadLarge(drive, &packet) : classic;
}

DosResult frameWriteBootSector(EngineFrame& frame, std::uint8_t drive, const void* buffer) {
  DosDiskPacket packet;
  // The packet type also serves reads, so its buffer pointer is not const.
  packet.buffer = const_cast<void*>(buffer);
  if (sizeAsksForLargeForm(frame, drive)) return dosAbsoluteWriteLarge(drive, &packet);
  const DosResult classic = dosAbsoluteWriteClassic(drive, 0, 1, buffer);
  return refusedAsTooLarge(classic) ? dosAbsoluteWriteLarge(drive, &packet) : classic;
}
