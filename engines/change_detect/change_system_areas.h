// The partition sector and the boot sector of a drive: read for the copies
// in a drive header, compared with those copies at the start of every
// section a check reads, and written back by the two restore commands.
#pragma once

#include <cstdint>

// Reads both sectors of the current directory's drive for a new drive
// header, into `partition` and `boot` (512 bytes each). An unreadable
// partition sector shows 1053 and stays zero; an unreadable boot sector
// shows the device error and clears the run flag, so the run stops at its
// next progress point, after the header has been written.
void gatherSectorCopies(std::uint8_t* partition, std::uint8_t* boot);

// The check's comparison at the start of a section: `header` its drive
// header, `firstPath` the path of its first record (the start directory).
void compareSystemAreas(const std::uint8_t* header, const char* firstPath);

// Commands 22 and 21.
void restorePartitionSector();
void restoreBootSector();
