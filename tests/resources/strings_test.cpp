// The program's string table: the numbered texts that the code loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "resources.h"

namespace {

// Compares the loaded string table with texts written out or built here, by exact wording, by
// numbering pattern and by length. Two lookups are used: zekwinString gives the text and yields an
// empty string for a number without one, while findString gives null, so tests for absence rely on
// findString. Several groups of numbers are a base plus a code, and those tests rebuild the text
// from the code. The tests only read the table and don't depend on each other.
struct Expected {
  std::uint16_t id;
  const char* text;
};

// Spot checks across every group of the table, in the exact wording.
const Expected kSpotChecks[] = {
    {201, "S1Internal Error.\n(Program error)\nError code 1."},
    {203, "S1Internal Error.\n(Memory conflict)\nError code 3."},
    {210, "S1Internal Error.\n(Memory error)\nError code 10."},
    {221, "S1Internal Error.\n(Memory conflict)\nError code 21."},
    {300, "?3Confirm before deleting each file?"},
    {301, "Delete the file\n%s\nfrom the disk?"},
    {302, "I1Infected files found, control file not written."},
    {304, "!1You can select up to 50 masks at once."},
    {305, "?3This procedure updates all displayed files and directories listed in the control "
          "file!\nUpdate files or directories one at a time?"},
    {306, "Update file\n%s\nin the control file?"},
    {307, "Update directory\n%s\nin the control file?"},
    {308, "!1You already have all drives in the list."},
    {309, "!1The selected directory already exists in the list.  You cannot re-select it."},
    {310, "!1The selected file already exists in the list. You cannot re-select it."},
    {311, "?2Remove the selected directory or file from the list?"},
    {312, "I1No changes found in selected files, that might have been caused by a virus infection."},
    {313, "!1Write error to text file.\nDisk may be full."},
    {314, "Delete files..."},
    {315, "Can't display any more files..."},
    {316, "Can't check any more files..."},
    {317, "Checking files..."},
    {318, "!1Cannot print.\nMake sure that printer is connected and turned on."},
    {319, "!1Print error.\nCheck paper."},
    {320, "Searching disk..."},
    {323, "Updating control file..."},
    {324, "Saving..."},
    {325, "Printing..."},
    {326, "ZEKwin Info"},
    {328, "The following files have been changed:"},
    {329, "The following files are infected by a virus:"},
    {330, "List all known viruses:"},
    {331, "Load virus IDs..."},
    {332, "Specify control file"},
    {333, "Specify virus ID file"},
    {334, "The control file name is used when Checking for Changes, not the selected drives. All "
          "drives included in the control file will be checked."},
    {335, "Virus searches are based on the viruses defined in the virus ID file. You can add your "
          "own virus IDs to the virus ID file using a normal word processor or text editor. See "
          "your manual for more information."},
    {336, "Select virus ID file"},
    {337, "Restore %s?\n(All control file information will be rewritten.)"},
    {338, "I1Changes to your data were found during the examinations.\nCancelled."},
    {339, "ZEKwin ID file"},
    {400, "Searching for viruses..."},
    {401, "Updating control file..."},
    {402, "Checking files..."},
    {403, "Checking extensions..."},
    {500, "<<Boot Sector>>"},
    {501, "<<Partition Sector>>"},
    {502, "<<Main Memory>>"},
    {600, "Select directory"},
    {601, "OK"},
    {602, "Select control file"},
    {603, "&Add It"},
    {604, "&Control File: "},
    {605, "&Start Check"},
    {606, "Continue..."},
    {607, "Save File"},
    {608, "*.TXT"},
    {609, "Search which drive?"},
    {610, "&Virus ID File: "},
    {1050, "!1Insufficient memory."},
    {1051, "!1Read error."},
    {1052, "!1File not found."},
    {1053, "I1Partition section cannot be read!\n(Normal with RAM disks.)"},
    {2000, "File missing!"},
    {2001, "Excluded"},
    {2002, "Directory missing!"},
    {2003, "New file."},
    {2004, "New directory."},
    {2049, "Virus!?"},
    {2050, "New date!"},
    {2051, "Time unchanged!"},
    {2052, "New time."},
    {2054, "New time entry."},
    {2056, "Attribute changed."},
    {2064, "Virus!?"},
    {2067, "Time unchanged!"},
    {2071, "Normal changes."},
    {2073, "Virus!?"},
    {2079, "Normal changes."},
    {3100, "!1Too many files accessed. No more files can be opened or displayed for a check."},
    {3333, "!1Incorrect format for Virus ID file (VNL)"},
    {3334, "!1Virus ID file (VNL) cannot be opened. Make sure the file exists."},
};

// A mismatch doesn't stop the loop, so one run lists all the strings that differ.
TEST(StringTable, SpotChecksReadExactly) {
  for (const Expected& e : kSpotChecks) {
    EXPECT_EQ(zekwinString(e.id), e.text) << "string " << e.id;
  }
}

// Strings 201 to 221 differ only in the kind and the number, so the order of the kinds matters.
// For n = 3, kinds[2] is "Memory conflict" and the result must equal string 203.
TEST(StringTable, InternalErrorsFollowOnePattern) {
  // The kind of each internal error; the text is built from it and the
  // number minus 200.
  const char* const kinds[] = {
      "Program error",   "Memory error",    "Memory conflict", "Memory error",    "Memory conflict",
      "Memory conflict", "Memory conflict", "Program error",   "Memory conflict", "Memory error",
      "Program error",   "Program error",   "Memory conflict", "Memory error",    "Memory conflict",
      "Memory conflict", "Memory conflict", "Memory conflict", "Memory error",    "Memory conflict",
      "Memory conflict"};
  // The bound must equal the number of kinds, 21; a new internal error needs both changed
  // together.
  for (int n = 1; n <= 21; ++n) {
    const std::string expected = std::string("S1Internal Error.\n(") + kinds[n - 1] + ")\nError code " +
                                 std::to_string(n) + ".";
    EXPECT_EQ(zekwinString(static_cast<std::uint16_t>(200 + n)), expected) << "string " << 200 + n;
  }
}

TEST(StringTable, DosErrorTextsAndOnlyThose) {
  // Here id holds the DOS code, not the string number: code 19 stands for string 3019. The prefix
  // and first line, the same for all of them, are added in the comparison.
  const Expected kDos[] = {
      {1, "Unknown function number."},  {2, "File not found."},
      {3, "Path not found."},           {4, "Too many files open at one time."},
      {5, "Access denied."},            {6, "Unknown handle."},
      {7, "Corrupt memory control block."}, {8, "Insufficient free memory."},
      {9, "False memory address."},     {10, "False environment."},
      {12, "False access code."},       {13, "False data."},
      {15, "Unknown drive."},           {16, "Current drive should not be removed."},
      {17, "Different devices."},       {18, "No more files."},
      {19, "Medium is write protected."}, {20, "Unknown device."},
      {21, "Device not ready."},        {22, "Unknown command."},
      {23, "CRC error."},               {24, "False data length."},
      {25, "Search error."},            {26, "Unknown device type."},
      {27, "Sector not found."},        {28, "No paper in printer."},
      {29, "Write error."},             {30, "Read error."},
      {31, "General error."},           {34, "Unauthorized disk change."},
      {35, "FCB not available."},       {80, "File already exists."},
      {82, "Cannot create directory."}, {83, "Break after calling interrupt 24h."},
  };
  // Indexed by DOS code, so codes in the list must stay below 100; the highest now is 83.
  bool hasText[100] = {};
  for (const Expected& e : kDos) {
    hasText[e.id] = true;
    EXPECT_EQ(zekwinString(static_cast<std::uint16_t>(3000 + e.id)), std::string("!1DOS error.\n") + e.text)
        << "DOS error " << e.id;
  }
  // Every other code shows nothing (100 would be 3100, a message of its own).
  for (int code = 0; code < 100; ++code) {
    // Covers the gaps in the list, such as 0, 11, 14, 32 and 81, and everything from 84 to 99.
    if (!hasText[code]) {
      EXPECT_EQ(zekwinResources().findString(static_cast<std::uint16_t>(3000 + code)), nullptr)
          << "DOS error " << code;
    }
  }
  // The device errors of sector reads and writes, 3019 + device code 0..12.
  EXPECT_EQ(zekwinString(3019), "!1DOS error.\nMedium is write protected.");
  // Device code 12 gives 3019 + 12 = 3031, which is also DOS code 31, so both numberings share one
  // text.
  EXPECT_EQ(zekwinString(3031), "!1DOS error.\nGeneral error.");
}

// Rebuilds the text for each of the 31 non-empty combinations, so the table must hold them all.
// Time is decided first, then date, then size or check value; the attribute bit changes the text
// only when it stands alone.
TEST(StringTable, ChangeTextsFollowTheChangeBits) {
  // 2048 + bits: 1 size, 2 date, 4 time, 8 attribute, 16 check value.
  for (int bits = 1; bits < 32; ++bits) {
    // Conversion to bool turns a non-zero mask result into true, so 16 counts the same as 1.
    const bool size = bits & 1, date = bits & 2, time = bits & 4, attribute = bits & 8, sum = bits & 16;
    std::string expected;
    if (time) {
      // With size or check value also set, a new time reads as a normal change. Bits 6 (date and
      // time) give "New time entry.", bits 4 "New time.", and bits 23 "Normal changes."
      expected = (date && !size && !sum) ? "New time entry."
                 : (!date && !size && !sum) ? "New time."
                                            : "Normal changes.";
    } else if (date) {
      // The check value has no say here: bits 18 (date and check value) still give "New date!",
      // while bits 19, with size added, give "Time unchanged!".
      expected = size ? "Time unchanged!" : "New date!";
    } else if (size || sum) {
      // Size or check value changed while date and time stayed the same, as in 2049, 2064 and
      // 2073.
      expected = "Virus!?";
    } else {
      // The loop starts at 1, so only bits 8 get here and the text is the attribute one.
      expected = attribute ? "Attribute changed." : "";
    }
    EXPECT_EQ(zekwinString(static_cast<std::uint16_t>(2048 + bits)), expected) << "code " << 2048 + bits;
  }
}

// Uses findString because zekwinString can't tell a missing string from an empty one.
TEST(StringTable, NumbersWithoutTextStayOut) {
  const ResourceModule& r = zekwinResources();
  for (int id = 2005; id <= 2048; ++id) {
    EXPECT_EQ(r.findString(static_cast<std::uint16_t>(id)), nullptr) << "string " << id;
  }
  // Many of these sit right beside a used group, such as 222 after the internal errors and 2080
  // after 2048 + 31; 3011, 3014 and 3032 are DOS codes without a text.
  for (int id : {0, 100, 200, 222, 303, 321, 322, 327, 340, 404, 503, 611, 1049, 1054, 2080, 2081, 3000, 3011, 3014, 3032,
                 3101, 3332, 3335}) {
    EXPECT_EQ(r.findString(static_cast<std::uint16_t>(id)), nullptr) << "string " << id;
  }
  // 2048 plus no change bits: a lookup for an unchanged entry gives empty text instead of failing.
  EXPECT_EQ(zekwinString(2048), "");
}

TEST(StringTable, MessagesCarryAValidPrefixAndFitTheBox) {
  // Every text that goes through the message-box routine: an icon
  // character, a button character, and at most 255 characters in all.
  for (const auto& [id, text] : zekwinResources().strings) {
    // Applies to every string, message or not, and counts the two prefix characters.
    EXPECT_LE(text.size(), 255u) << "string " << id;
    // Kept by hand: a new message numbered below 3000 is checked for its prefix only once its
    // number is added here. From 3000 on, every string must have one. Questions such as 301 and
    // 337 have no prefix and are left out.
    const bool message = (id >= 201 && id <= 221) || id == 300 || id == 302 || id == 304 || id == 305 ||
                         (id >= 308 && id <= 313) || id == 318 || id == 319 || id == 338 ||
                         (id >= 1050 && id <= 1053) || id >= 3000;
    if (!message) continue;
    // Two prefix characters and at least one of text. It has to come before text[0] and text[1]
    // are read, and a shorter message ends the test.
    ASSERT_GE(text.size(), 3u) << "string " << id;
    EXPECT_NE(std::string("S!?I").find(text[0]), std::string::npos) << "string " << id;
    EXPECT_NE(std::string("123").find(text[1]), std::string::npos) << "string " << id;
  }
}

TEST(StringTable, TextsFitTheBuffersTheyAreLoadedInto) {
  struct Limit {
    // Both ends are included, and each number between them must exist, so a range can't span a gap
    // such as 321 and 322.
    std::uint16_t first, last;
    // The buffer needs one more: 39 goes with room for 40. In texts with %s the two characters of
    // the placeholder are counted, not the name that replaces it.
    std::size_t maxLength;  // characters, without the terminator
  };
  const Limit limits[] = {
      {314, 317, 39}, {320, 320, 39}, {323, 325, 39}, {331, 331, 39}, {400, 403, 39},  // busy texts
      {328, 330, 63},                                                                  // headings
      {600, 600, 39}, {602, 602, 39}, {336, 336, 39}, {607, 607, 39}, {609, 609, 39},  // Dirpik titles
      {601, 601, 19}, {603, 603, 19},                                                  // Dirpik buttons
      {608, 608, 13},                                                                  // protocol mask
      {604, 604, 63},                                                                  // menu text
      {301, 301, 127}, {306, 307, 127}, {337, 337, 127},                               // questions
  };
  for (const Limit& l : limits) {
    for (std::uint16_t id = l.first; id <= l.last; ++id) {
      const std::string* s = zekwinResources().findString(id);
      // Stops before the pointer is used; a string that has been removed fails here rather than
      // passing as short.
      ASSERT_NE(s, nullptr) << "string " << id;
      EXPECT_LE(s->size(), l.maxLength) << "string " << id;
    }
  }
}

// The drive goes in after the second character, so a name that didn't start with exactly two
// brackets would be cut in the wrong place.
TEST(StringTable, PartitionSectorNameHasTheFormOfTheOthers) {
  // A results line puts the drive between "<<" and the name's third
  // character on: <<A:\Boot Sector>>.
  for (std::uint16_t id : {500, 501, 502}) {
    const std::string s = zekwinString(id);
    // Two brackets at each end and at least one character between. A missing string comes back
    // empty, and s.size() - 2 would then wrap around and make substr throw.
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(s.substr(0, 2), "<<");
    EXPECT_EQ(s.substr(s.size() - 2), ">>");
  }
}

}  // namespace
