// The protocol between the front ends and the two engines: the command codes
// of the engine entries and their answers, the report codes with which the
// engines hand back what they find, the mask table that the search, update
// and check commands take, and the flags word of the flag update. The
// engines, the window program, zekwin-cli and the tests all take these
// numbers from here; none of them is written down anywhere else.
//
// Both entries take (command, file path, start path, mask table) and answer
// kEngineDone or kEngineStopped. Commands 13, 14 and 19 go to the virus
// search engine, every other command to the change-detection engine.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Command codes: the virus search engine ---------------------------------------
enum : std::uint16_t {
  kVirusCommandQuickSearch = 13,     // the first and last 2048 bytes of every file
  kVirusCommandCompleteSearch = 14,  // every file whole
  kVirusCommandSetIdFile = 19,       // remember the virus ID file's path
};

// ---- Command codes: the change-detection engine -----------------------------------
enum : std::uint16_t {
  kChangeUpdate = 1,             // a new control file for the start path
  kChangeUpdateWithValues = 4,   // the same, with check values
  kChangeCheck = 7,              // check the control file's drives for changes
  kChangeCheckWithValues = 10,   // the same, comparing check values too
  kChangeInfo = 15,              // information query: one comparison record
  kChangeFlagUpdate = 16,        // set the flags word of the start path's records
  kChangeTreeFlagUpdate = 17,    // the same for every record at and below the start path (zekwin-cli only)
  kChangeExtensionSurvey = 18,   // hand over the extensions found below the start path
  kChangeRestoreBoot = 21,       // write the recorded boot sector back
  kChangeRestorePartition = 22,  // write the recorded partition sector back
  kChangeOperationList = 23,     // adds and flag updates in list order, one rewrite (the results window only)
  // An update command with this bit merges into the control file instead of
  // replacing it.
  kChangeAddBit = 0x80,
  kChangeAdd = kChangeAddBit | kChangeUpdate,                      // 0x81
  kChangeAddWithValues = kChangeAddBit | kChangeUpdateWithValues,  // 0x84
};

// ---- Answers of both entries -------------------------------------------------------
constexpr std::uint16_t kEngineDone = 0;
constexpr std::uint16_t kEngineStopped = 0xFFFF;  // by the user, an error shown, or a run under way

// ---- Report codes --------------------------------------------------------------------
// Reports with a code below this only change the progress text.
constexpr std::uint16_t kFirstCallerReportCode = 1500;

enum : std::uint16_t {
  // The text is the 18-byte comparison record of command 15, not a line
  // (kComparisonRecordBytes).
  kReportComparisonRecord = 1600,
  // A find of the virus search: the virus name first, then its place with
  // kReportInfectedPlace plus the area flag (the virus ID file's lister
  // reports the same pair with the entry's counter as the place).
  kReportVirusName = 2013,
  kReportInfectedPlace = 0x900,
  // The check for changes.
  kReportFileMissing = 2000,
  kReportExcluded = 2001,
  kReportDirectoryMissing = 2002,
  kReportNewFile = 2003,
  kReportNewDirectory = 2004,
  // A changed file: this plus the change bits below (2049 to 2079); a
  // system area adds its area flag (up to kReportChangedLast).
  kReportChanged = 2048,
  kReportChangedLast = 2175,
};

// Area flags, added to kReportInfectedPlace and to kReportChanged.
enum : std::uint16_t {
  kAreaFile = 0x00,
  kAreaBootSector = 0x20,
  kAreaPartitionSector = 0x40,
  kAreaMainMemory = 0x80,
  kAreaFlags = kAreaBootSector | kAreaPartitionSector | kAreaMainMemory,
};

// Change bits, added to kReportChanged.
enum : std::uint16_t {
  kChangeSize = 1,
  kChangeDate = 2,
  kChangeTime = 4,
  kChangeAttribute = 8,
  kChangeCheckValue = 16,
};

constexpr std::uint16_t kReportAttributeChanged = 2056;        // kReportChanged + kChangeAttribute
constexpr std::uint16_t kReportBootSectorChanged = 2096;       // + kAreaBootSector + kChangeCheckValue
constexpr std::uint16_t kReportPartitionSectorChanged = 2128;  // + kAreaPartitionSector + kChangeCheckValue
static_assert(kReportAttributeChanged == (kReportChanged | static_cast<std::uint16_t>(kChangeAttribute)));
static_assert(kReportBootSectorChanged == (kReportChanged | static_cast<std::uint16_t>(kAreaBootSector) |
                                           static_cast<std::uint16_t>(kChangeCheckValue)));
static_assert(kReportPartitionSectorChanged == (kReportChanged | static_cast<std::uint16_t>(kAreaPartitionSector) |
                                                static_cast<std::uint16_t>(kChangeCheckValue)));

// ---- The comparison record --------------------------------------------------------
// Two halves of 9 bytes: the state now, then the state recorded (either
// half zero when absent).
constexpr std::size_t kComparisonRecordBytes = 18;
constexpr std::size_t kComparisonNowOffset = 0;
constexpr std::size_t kComparisonRecordedOffset = 9;
static_assert(kComparisonRecordedOffset * 2 == kComparisonRecordBytes);

// ---- Path arguments --------------------------------------------------------------
// The longest names the engines take: a control file path beyond 89
// characters fails every run (controlPathCopy: 90 bytes), a virus ID file
// path is cut after 80 (idFilePathCopy).
constexpr std::size_t kControlPathChars = 89;
constexpr std::size_t kIdFilePathChars = 80;

// ---- The mask table --------------------------------------------------------------------
// 50 slots of 12 bytes (NUL-terminated DOS file masks of at most 11
// characters, the first empty slot ends the table) and 10 bytes that stay
// zero.
constexpr std::size_t kMaskTableSlots = 50;
constexpr std::size_t kMaskSlotBytes = 12;
constexpr std::size_t kMaskTableBytes = 610;
static_assert(kMaskTableSlots * kMaskSlotBytes + 10 == kMaskTableBytes);

// ---- The flags word ------------------------------------------------------------------
// What command 16 writes into a record's flags word (and what a record's
// flags word holds): 0 checked again, excluded, or excluded and passed over
// silently; or gone: deleted, or accepted as missing.
enum : std::uint16_t {
  kFlagExcluded = 1,
  kFlagIgnored = 2,
  // Always written together with kFlagIgnored (kFlagsGone), so that readers
  // that do not know this bit pass the record over as before; the check
  // reports a file or directory of that path that comes back as new.
  kFlagGone = 8,
};
constexpr std::uint16_t kFlagsGone = kFlagIgnored | kFlagGone;
// The three values of the results window's actions: checked again,
// excluded, excluded and passed over silently.
constexpr std::uint16_t kFlagsChecked = 0;
constexpr std::uint16_t kFlagsExcluded = kFlagExcluded;
constexpr std::uint16_t kFlagsExcludedSilent = kFlagExcluded | kFlagIgnored;
