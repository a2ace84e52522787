// Logical sector 0 of a drive (its boot sector) through INT 25h and INT 26h,
// in the form the drive's size asks for. Both engines read (and the change
// engine writes) the boot sector this way.
#pragma once

#include <cstdint>

#include "dos.h"
#include "engine_frame.h"

// Asks function 36h for the drive's figures (drive 0 = A; through the plain
// wrapper, so a progress point), and takes the large-partition form when
// (sectors per cluster x bytes per sector, 16 bits) x clusters has its upper
// 16 bits above 0x200, else the classic form. A classic call that DOS refuses
// as too large for it (AX 0207h) is made again in the large form, as the
// programs of DOS 4 did: the figures of 36h leave out the FATs and the root,
// so they cannot tell a drive of 65,536 to 65,663 sectors from a smaller one.
// The result is the last call's; the caller applies the error step.
DosResult frameReadBootSector(EngineFrame& frame, std::uint8_t drive, void* buffer);
DosResult frameWriteBootSector(EngineFrame& frame, std::uint8_t drive, const void* buffer);
