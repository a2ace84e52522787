// The results lines of the reports, and message numbers as message boxes.
#include "report_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "message_kind.h"

namespace {

// What one report led to. The line has a meaning only when the kind is Line.
struct Outcome {
  ReportOutcome kind;
  std::string line;
};

// Passes one report through buildReportLine with the caller's state, so that consecutive calls can
// build on each other. Both display switches are off unless a test asks for them.
Outcome build(ReportLineState& state, const char* text, std::uint16_t code, bool normal = false,
              bool excluded = false) {
  // One byte more than the longest line, for the terminator. The buffer starts uninitialised and
  // becomes a string whatever the outcome, so buildReportLine has to terminate it even for
  // Dropped, Pending and Record.
  char line[kResultsLineChars + 1];
  ReportDisplayOptions options{normal, excluded};
  ReportOutcome kind = buildReportLine(state, text, code, options, line);
  return {kind, line};
}

// Codes above 2048 combine bits: 2081 is 2048 + 32 + 1 and 2128 is 2048 + 64 + 16, where 32 puts
// the boot sector and 64 the partition sector in the left column. The switches decide what else is
// shown: 2050 needs the first, 2001 the second, and 2049 needs neither. Directory names get their
// brackets once, whether or not the text already has them.
TEST(ReportLines, TheTable) {
  struct Case {
    const char* text;
    std::uint16_t code;
    bool normal, excluded;
    ReportOutcome kind;
    const char* line;
  } cases[] = {
      {"A:\\TEMP", 2000, true, false, ReportOutcome::Line, "<A:\\TEMP>\tFile missing!"},
      {"A:\\TEMP", 2000, false, false, ReportOutcome::Dropped, ""},
      {"A:\\X.COM", 2001, false, true, ReportOutcome::Line, "(A:\\X.COM)\tExcluded"},
      {"A:\\X.COM", 2001, true, false, ReportOutcome::Dropped, ""},
      {"A:\\TEMP", 2002, true, false, ReportOutcome::Line, "<[A:\\TEMP]>\tDirectory missing!"},
      {"[A:\\TEMP]", 2002, true, false, ReportOutcome::Line, "<[A:\\TEMP]>\tDirectory missing!"},
      {"A:\\TEMP", 2002, false, false, ReportOutcome::Dropped, ""},
      {"A:\\NEW.COM", 2003, true, false, ReportOutcome::Line, "{A:\\NEW.COM}\tNew file."},
      {"A:\\NEW", 2004, true, false, ReportOutcome::Line, "{[A:\\NEW]}\tNew directory."},
      {"[A:\\NEW]", 2004, true, false, ReportOutcome::Line, "{[A:\\NEW]}\tNew directory."},
      {"C:\\X.EXE", 2049, false, false, ReportOutcome::Line, "C:\\X.EXE\tVirus!?"},
      {"C:\\X.EXE", 2050, false, false, ReportOutcome::Dropped, ""},
      {"C:\\X.EXE", 2050, true, false, ReportOutcome::Line, "C:\\X.EXE\tNew date!"},
      {"C:\\X.EXE", 2056, false, false, ReportOutcome::Dropped, ""},
      {"C:\\X.EXE", 2056, true, false, ReportOutcome::Line, "C:\\X.EXE\tAttribute changed."},
      {"A:", 2081, false, false, ReportOutcome::Line, "<<A:\\Boot Sector>>\tVirus!?"},
      {"C:\\", 2096, false, false, ReportOutcome::Line, "<<C:\\Boot Sector>>\tVirus!?"},
      {"C:\\", 2128, false, false, ReportOutcome::Line, "<<C:\\Partition Sector>>\tVirus!?"},
      {"X", 2209, false, false, ReportOutcome::Line, "X\t2209"},  // no string: its number
      {"", 2049, false, false, ReportOutcome::Dropped, ""},       // empty left column
      {"X", 1600, false, false, ReportOutcome::Record, ""},
  };
  for (const Case& c : cases) {
    // A new state for each row, so no pending name leaks from one case into the next.
    ReportLineState state;
    Outcome out = build(state, c.text, c.code, c.normal, c.excluded);
    EXPECT_EQ(out.kind, c.kind) << c.code << " " << c.text;
    // For the other outcomes the row's empty text is only a filler and is not compared.
    if (c.kind == ReportOutcome::Line) {
      EXPECT_EQ(out.line, c.line) << c.code;
    }
  }
}

// A find takes two reports. Code 2013 brings the name and yields no line; the following report,
// 0x900 plus the area bits, brings the place and completes the line, with the place left of the
// tab and the name right of it.
TEST(ReportLines, AVirusNameWaitsForThePlaceOfTheFind) {
  struct Case {
    const char* place;
    std::uint16_t code;
    const char* line;
  } cases[] = {
      {"D:\\DOS\\FORMAT.COM", 0x900, "D:\\DOS\\FORMAT.COM\tJerusalem"},
      {"A:", 0x920, "<<A:\\Boot Sector>>\tJerusalem"},
      {"C:\\", 0x940, "<<C:\\Partition Sector>>\tJerusalem"},
      {"C:\\", 0x980, "<<Main Memory>>\tJerusalem"},
      {"C:\\", 0x960, "<<C:\\Boot Sector>>\tJerusalem"},  // 0x20 before 0x40
      // A search of a directory names the drive's sectors by its letter; a
      // disk image inside an archive by its directory and a backslash.
      {"D:\\GAMES", 0x920, "<<D:\\Boot Sector>>\tJerusalem"},
      {"Z:\\GAMES\\DISK1.IMA\\", 0x920, "<<Z:\\GAMES\\DISK1.IMA\\Boot Sector>>\tJerusalem"},
      {"Z:\\DISK.VHD\\", 0x940, "<<Z:\\DISK.VHD\\Partition Sector>>\tJerusalem"},
      {"0001", 0x900, "0001\tJerusalem"},  // the lister's counter
  };
  for (const Case& c : cases) {
    ReportLineState state;
    EXPECT_EQ(build(state, "Jerusalem", 2013).kind, ReportOutcome::Pending);
    Outcome out = build(state, c.place, c.code);
    EXPECT_EQ(out.kind, ReportOutcome::Line) << c.code;
    EXPECT_EQ(out.line, c.line) << c.code;
    // The name must be gone once used, or a later find without a name would be shown under this
    // one.
    EXPECT_FALSE(state.hasPending);
  }
}

// A place without a pending name still makes a line, with nothing after the tab. That differs from
// an empty left column, which drops the report.
TEST(ReportLines, APendingNameIsUsedOnceAndDroppedByAnyOtherReport) {
  ReportLineState state;
  build(state, "Name", 2013);
  build(state, "C:\\X.EXE", 2050);  // dropped, and the pending name with it
  EXPECT_EQ(build(state, "C:\\Y.COM", 0x900).line, "C:\\Y.COM\t");
  build(state, "Name", 2013);
  EXPECT_EQ(build(state, "C:\\A.COM", 0x900).line, "C:\\A.COM\tName");
  EXPECT_EQ(build(state, "C:\\B.COM", 0x900).line, "C:\\B.COM\t");
}

TEST(ReportLines, BootAndPartitionChangesGiveTwoLines) {
  ReportLineState state;
  Outcome boot = build(state, "C:\\", 2096);
  Outcome partition = build(state, "C:\\", 2128);
  EXPECT_NE(boot.line, partition.line);
  // The left column of the partition line, up to its tab, must not begin the boot line either.
  // Both reports carry the same text "C:\", so only the sector's name keeps the two apart.
  EXPECT_NE(boot.line.rfind(partition.line.substr(0, partition.line.find('\t')), 0), 0u);
}

// The two limits are separate: a name of 300 characters is cut to the right column's width, while
// a path of 400 fills the whole line, whose length then is exactly the maximum.
TEST(ReportLines, LongTextsAreCutToTheLine) {
  ReportLineState state;
  std::string longName(300, 'N');
  build(state, longName.c_str(), 2013);
  Outcome out = build(state, "C:\\X.COM", 0x900);
  EXPECT_EQ(out.line, "C:\\X.COM\t" + std::string(kRightColumnChars, 'N'));
  std::string longPath(400, 'P');
  EXPECT_EQ(build(state, longPath.c_str(), 2049).line.size(), kResultsLineChars);
}

// The first character picks the icon, the second the buttons, and the text starts at the third:
// "?2Remove?" gives a question mark, Yes and No, and "Remove?". Characters without a meaning, as
// in "x9", fall back to no icon and a plain OK.
TEST(MessageKind, PrefixChoosesIconAndButtons) {
  struct Case {
    const char* string;
    MessageIcon icon;
    MessageButtons buttons;
    const char* text;
  } cases[] = {
      {"S1Internal Error.", MessageIcon::Stop, MessageButtons::Ok, "Internal Error."},
      {"!1DOS error.\nFile not found.", MessageIcon::Exclamation, MessageButtons::Ok, "DOS error.\nFile not found."},
      {"?3Confirm?", MessageIcon::Question, MessageButtons::YesNoCancel, "Confirm?"},
      {"?2Remove?", MessageIcon::Question, MessageButtons::YesNo, "Remove?"},
      {"I1Note.", MessageIcon::Information, MessageButtons::Ok, "Note."},
      {"x9Plain.", MessageIcon::None, MessageButtons::Ok, "Plain."},
  };
  for (const Case& c : cases) {
    MessageKind kind = messageKindOf(c.string);
    EXPECT_EQ(kind.icon, c.icon) << c.string;
    EXPECT_EQ(kind.buttons, c.buttons) << c.string;
    EXPECT_EQ(kind.text, c.text);
  }
}

TEST(MessageKind, MessagesOfTheStringTable) {
  // One object serves all lookups, so each success has to overwrite the icon and text of the one
  // before. The asserts keep stale values from being checked after a failed lookup.
  MessageKind kind;
  ASSERT_TRUE(lookupMessage(3333, kind));
  EXPECT_EQ(kind.icon, MessageIcon::Exclamation);
  EXPECT_EQ(kind.text, "Incorrect format for Virus ID file (VNL)");
  ASSERT_TRUE(lookupMessage(1053, kind));
  EXPECT_EQ(kind.icon, MessageIcon::Information);
  ASSERT_TRUE(lookupMessage(3003, kind));
  // Searched for and not compared whole, because the message may hold more than the DOS error's
  // own text.
  EXPECT_NE(kind.text.find("Path not found."), std::string::npos);
  EXPECT_FALSE(lookupMessage(3011, kind));  // DOS error 11 has no text: nothing is shown
}

}  // namespace
