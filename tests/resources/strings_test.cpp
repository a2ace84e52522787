// The program's string table: the numbered texts that the code loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "resources.h"
#include "zekwin_ids.h"

namespace {

struct Expected {
  std::uint16_t id;
  const char* text;
};

struct NamedString {
  const char* name;
  std::uint16_t id;
};
#define ZEK_NAMED_STRING(name, value) NamedString{#name, name},

bool hasMessagePrefix(const std::string& text) {
  return text.size() >= 3 && std::string("S!?I").find(text[0]) != std::string::npos &&
         std::string("123").find(text[1]) != std::string::npos;
}

// Every string the code loads by name exists. A message (kMsg..., shown
// through the message box) starts with its icon and button characters; a
// text (kString..., shown as it stands in a caption, a busy window or a
// question the code builds) does not, or the user would see them.
TEST(StringTable, EveryStringTheCodeLoadsExistsInItsForm) {
  const ResourceModule& r = zekwinResources();
  for (const NamedString& s : {ZEKWIN_STRING_IDS(ZEK_NAMED_STRING)}) {
    const std::string name = s.name;
    const std::string* text = r.findString(s.id);
    ASSERT_NE(text, nullptr) << name << " (" << s.id << ")";
    if (name.rfind("kMsg", 0) == 0) {
      EXPECT_TRUE(hasMessagePrefix(*text)) << name << " (" << s.id << "): \"" << *text << "\"";
    } else {
      EXPECT_FALSE(hasMessagePrefix(*text)) << name << " (" << s.id << "): \"" << *text << "\"";
    }
  }
}

TEST(StringTable, InternalErrorsFollowOnePattern) {
  // The kind of each internal error; the text is built from it and the
  // number minus 200.
  const char* const kinds[] = {
      "Program error",   "Memory error",    "Memory conflict", "Memory error",    "Memory conflict", "Memory conflict",
      "Memory conflict", "Program error",   "Memory conflict", "Memory error",    "Program error",   "Program error",
      "Memory conflict", "Memory error",    "Memory conflict", "Memory conflict", "Memory conflict", "Memory conflict",
      "Memory error",    "Memory conflict", "Memory conflict"};
  for (int n = 1; n <= 21; ++n) {
    const std::string expected =
        std::string("S1Internal Error.\n(") + kinds[n - 1] + ")\nError code " + std::to_string(n) + ".";
    EXPECT_EQ(zekwinString(static_cast<std::uint16_t>(200 + n)), expected) << "string " << 200 + n;
  }
}

TEST(StringTable, DosErrorTextsAndOnlyThose) {
  const Expected kDos[] = {
      {1, "Unknown function number."},
      {2, "File not found."},
      {3, "Path not found."},
      {4, "Too many files open at one time."},
      {5, "Access denied."},
      {6, "Unknown handle."},
      {7, "Corrupt memory control block."},
      {8, "Insufficient free memory."},
      {9, "False memory address."},
      {10, "False environment."},
      {12, "False access code."},
      {13, "False data."},
      {15, "Unknown drive."},
      {16, "Current drive should not be removed."},
      {17, "Different devices."},
      {18, "No more files."},
      {19, "Medium is write protected."},
      {20, "Unknown device."},
      {21, "Device not ready."},
      {22, "Unknown command."},
      {23, "CRC error."},
      {24, "False data length."},
      {25, "Search error."},
      {26, "Unknown device type."},
      {27, "Sector not found."},
      {28, "No paper in printer."},
      {29, "Write error."},
      {30, "Read error."},
      {31, "General error."},
      {34, "Unauthorized disk change."},
      {35, "FCB not available."},
      {80, "File already exists."},
      {82, "Cannot create directory."},
      {83, "Break after calling interrupt 24h."},
  };
  bool hasText[100] = {};
  for (const Expected& e : kDos) {
    hasText[e.id] = true;
    EXPECT_EQ(zekwinString(static_cast<std::uint16_t>(3000 + e.id)), std::string("!1DOS error.\n") + e.text)
        << "DOS error " << e.id;
  }
  // Every other code shows nothing (100 would be 3100, a message of its own).
  for (int code = 0; code < 100; ++code) {
    if (!hasText[code]) {
      EXPECT_EQ(zekwinResources().findString(static_cast<std::uint16_t>(3000 + code)), nullptr) << "DOS error " << code;
    }
  }
  // The device errors of sector reads and writes, 3019 + device code 0..12.
  EXPECT_EQ(zekwinString(3019), "!1DOS error.\nMedium is write protected.");
  EXPECT_EQ(zekwinString(3031), "!1DOS error.\nGeneral error.");
}

TEST(StringTable, ChangeTextsFollowTheChangeBits) {
  // 2048 + bits: 1 size, 2 date, 4 time, 8 attribute, 16 check value.
  for (int bits = 1; bits < 32; ++bits) {
    const bool size = bits & 1, date = bits & 2, time = bits & 4, attribute = bits & 8, sum = bits & 16;
    std::string expected;
    if (time) {
      expected = (date && !size && !sum)    ? "New time entry."
                 : (!date && !size && !sum) ? "New time."
                                            : "Normal changes.";
    } else if (date) {
      expected = size ? "Time unchanged!" : "New date!";
    } else if (size || sum) {
      expected = "Virus!?";
    } else {
      expected = attribute ? "Attribute changed." : "";
    }
    EXPECT_EQ(zekwinString(static_cast<std::uint16_t>(2048 + bits)), expected) << "code " << 2048 + bits;
  }
}

TEST(StringTable, NumbersWithoutTextStayOut) {
  const ResourceModule& r = zekwinResources();
  for (int id = 2005; id <= 2048; ++id) {
    EXPECT_EQ(r.findString(static_cast<std::uint16_t>(id)), nullptr) << "string " << id;
  }
  for (int id : {0,    100,  200,  222,  303,  321,  322,  327,  340,  404,  503, 611,
                 1049, 1054, 2080, 2081, 3000, 3011, 3014, 3032, 3101, 3332, 3335}) {
    EXPECT_EQ(r.findString(static_cast<std::uint16_t>(id)), nullptr) << "string " << id;
  }
  EXPECT_EQ(zekwinString(2048), "");
}

TEST(StringTable, MessagesCarryAValidPrefixAndFitTheBox) {
  // Every text that goes through the message-box routine: an icon
  // character, a button character, and at most 255 characters in all.
  for (const auto& [id, text] : zekwinResources().strings) {
    EXPECT_LE(text.size(), 255u) << "string " << id;
    const bool message = (id >= 201 && id <= 221) || id == 300 || id == 302 || id == 304 || id == 305 ||
                         (id >= 308 && id <= 313) || id == 318 || id == 319 || id == 338 ||
                         (id >= 1050 && id <= 1053) || id >= 3000;
    if (!message) continue;
    ASSERT_GE(text.size(), 3u) << "string " << id;
    EXPECT_NE(std::string("S!?I").find(text[0]), std::string::npos) << "string " << id;
    EXPECT_NE(std::string("123").find(text[1]), std::string::npos) << "string " << id;
  }
}

TEST(StringTable, TextsFitTheBuffersTheyAreLoadedInto) {
  struct Limit {
    std::uint16_t first, last;
    std::size_t maxLength;  // characters, without the terminator
  };
  const Limit limits[] = {
      {314, 317, 39},  {320, 320, 39},  {323, 325, 39},  {331, 331, 39}, {400, 403, 39},  // busy texts
      {328, 330, 63},                                                                     // headings
      {600, 600, 39},  {602, 602, 39},  {336, 336, 39},  {607, 607, 39}, {609, 609, 39},  // Dirpik titles
      {601, 601, 19},  {603, 603, 19},                                                    // Dirpik buttons
      {608, 608, 13},                                                                     // protocol mask
      {604, 604, 63},                                                                     // menu text
      {301, 301, 127}, {306, 307, 127}, {337, 337, 127},                                  // questions
  };
  for (const Limit& l : limits) {
    for (std::uint16_t id = l.first; id <= l.last; ++id) {
      const std::string* s = zekwinResources().findString(id);
      ASSERT_NE(s, nullptr) << "string " << id;
      EXPECT_LE(s->size(), l.maxLength) << "string " << id;
    }
  }
}

TEST(StringTable, PartitionSectorNameHasTheFormOfTheOthers) {
  // A results line puts the drive between "<<" and the name's third
  // character on: <<A:\Boot Sector>>.
  for (std::uint16_t id : {500, 501, 502}) {
    const std::string s = zekwinString(id);
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(s.substr(0, 2), "<<");
    EXPECT_EQ(s.substr(s.size() - 2), ">>");
  }
}

}  // namespace
