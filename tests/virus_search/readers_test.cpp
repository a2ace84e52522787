// The lister, the notes lookup and the line readers.
#include <gtest/gtest.h>

#include <cstring>

#include "dos_test_prefix.h"
#include "engine_recorder.h"
#include "virus_id_readers.h"

namespace {

// The comment line inside the Alpha record and the blank line before Gamma must not shift the
// name, notes, signature order. The closing Ctrl-Z is not a record, yet it counts in size(), which
// the lister test compares with the progress total.
const std::string kThree =
    ";three records\r\nAlpha\r\n;a comment inside\r\nFirst notes\r\n0102\r\nBeta\r\n$Scrambled notes.\r\n0304\r\n"
    "\r\nGamma\r\nThird\r\n0506\r\n\x1A";

// The recorder is declared after the prefix, so it is constructed later and destroyed first.
class ReadersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(prefix.ok()) << prefix.error(); }
  DosTestPrefix prefix;
  EngineRecorder recorder;
};

TEST_F(ReadersTest, ListerNumbersEveryRecord) {
  prefix.writeFile("V.VNL", kThree);
  listAllViruses("C:\\V.VNL");
  // Two reports come for each record: the name with 2013, then its four-digit number with 2304,
  // counted from 1.
  EXPECT_EQ(recorder.reportLines(),
            (std::vector<std::string>{"Alpha|2013", "0001|2304", "Beta|2013", "0002|2304", "Gamma|2013", "0003|2304"}));
  EXPECT_EQ(dosOpenHandleCount(), 0u);
  ASSERT_FALSE(recorder.progress.empty());
  EXPECT_EQ(recorder.progress.back().total, static_cast<std::int32_t>(kThree.size()));
}

TEST_F(ReadersTest, ListerStopsWhenProgressAnswersZeroAndListsIncompleteNames) {
  prefix.writeFile("V.VNL", kThree);
  // The first progress call answers 0, when Alpha's name and number are already reported; hence
  // two reports and not none.
  recorder.stopAtCall = 1;
  listAllViruses("C:\\V.VNL");
  EXPECT_EQ(recorder.reports.size(), 2u);
  recorder.reports.clear();
  recorder.stopAtCall = 0;
  // One has a signature of a single byte and Two has no signature line at all; both still get a
  // number.
  prefix.writeFile("CUT.VNL", ";\nOne\nn\n01\nTwo\nnotes only\n");
  listAllViruses("C:\\CUT.VNL");
  EXPECT_EQ(recorder.reportLines(), (std::vector<std::string>{"One|2013", "0001|2304", "Two|2013", "0002|2304"}));
}

TEST_F(ReadersTest, ListerReadsLargeFilesLineByLine) {
  std::string big = ";\r\n";
  // Records take 26 to 29 bytes, 85,893 in all with the first line, so the file passes 64 KB.
  for (int i = 0; i < 3000; ++i) big += "Virus" + std::to_string(i) + "\r\n" + std::string(10, 'n') + "\r\n0102\r\n";
  ASSERT_GE(big.size(), 65536u);
  prefix.writeFile("BIG.VNL", big);
  listAllViruses("C:\\BIG.VNL");
  ASSERT_EQ(recorder.reports.size(), 6000u);
  // Names count from 0 and record numbers from 1, so Virus2999 is number 3000.
  EXPECT_EQ(recorder.reports[5999].text, "3000");
  EXPECT_EQ(recorder.reports[5998].text, "Virus2999");
  EXPECT_EQ(recorder.progress.back().total, 1);  // the hourglass form
}

// A huge virus ID file (or a sparse one of zeros) must not keep the lister
// reading without end: it stops at the bytes the records are counted in,
// and when a progress call answers 0.
TEST_F(ReadersTest, ListerOfAHugeFileStopsAtTheCountLimitAndOnCancel) {
  // A record is 7 + 42 + 6 = 55 bytes. The limit need not fall on a record's end, so the count
  // below may be off by one either way.
  const std::string record = "Virus\r\n" + std::string(40, 'n') + "\r\n0102\r\n";
  std::string huge = ";\r\n";
  while (huge.size() < 3 * kVirusIdCountLimit) huge += record;
  prefix.writeFile("HUGE.VNL", huge);
  listAllViruses("C:\\HUGE.VNL");
  const std::size_t listed = recorder.reports.size() / 2;
  EXPECT_GE(listed, kVirusIdCountLimit / record.size() - 1);
  EXPECT_LE(listed, kVirusIdCountLimit / record.size() + 1);
  recorder.reports.clear();
  recorder.progress.clear();
  // Three records are out when the third call answers 0: six reports. The handle must be closed on
  // this path too.
  recorder.stopAtCall = 3;
  listAllViruses("C:\\HUGE.VNL");
  EXPECT_EQ(recorder.reports.size(), 6u);
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

TEST_F(ReadersTest, ListerOfAMissingFileListsNothing) {
  listAllViruses("C:\\NONE.VNL");
  EXPECT_TRUE(recorder.reports.empty());
  EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(ReadersTest, NotesLookupIsExactAndDropsTheScramblingMark) {
  prefix.writeFile("V.VNL", kThree);
  std::string notes;
  EXPECT_TRUE(lookupVirusNotes("C:\\V.VNL", "Alpha", notes));
  EXPECT_EQ(notes, "First notes");
  // The same string is used again: a lookup must replace the earlier notes, not append to them.
  EXPECT_TRUE(lookupVirusNotes("C:\\V.VNL", "Beta", notes));
  EXPECT_EQ(notes, "Scrambled notes.");
  EXPECT_TRUE(lookupVirusNotes("C:\\V.VNL", "Gamma", notes));
  EXPECT_EQ(notes, "Third");
  EXPECT_FALSE(lookupVirusNotes("C:\\V.VNL", "ALPHA", notes));
  EXPECT_FALSE(lookupVirusNotes("C:\\V.VNL", "Delta", notes));
  EXPECT_FALSE(lookupVirusNotes("C:\\NONE.VNL", "Alpha", notes));
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

TEST_F(ReadersTest, LineReaderHandlesEveryLineEndAndNeverWritesPastItsBuffer) {
  // The literal is split after \x1A because the a and f of "after" are hex digits and would be
  // taken into the escape.
  prefix.writeFile("L.TXT", "one\r\ntwo\nthree\rfour" + std::string(300, 'x') +
                                "\r\nlast\x1A"
                                "after");
  DosResult file = dosOpen("C:\\L.TXT", kDosOpenRead);
  ASSERT_FALSE(file.carry);
  // Eight bytes beyond the size given to the reader keep their '#' unless it writes too far.
  char buffer[kVirusIdLineBuffer + 8];
  std::memset(buffer, '#', sizeof buffer);
  std::vector<std::string> lines;
  int length = 0;
  // A length of 0 would be an empty line; only a negative one ends the loop.
  while ((length = readVirusIdLine(file.value, buffer, kVirusIdLineBuffer)) >= 0) {
    ASSERT_LT(length, static_cast<int>(kVirusIdLineBuffer));
    EXPECT_EQ(buffer[length], '\0');
    for (std::size_t i = kVirusIdLineBuffer; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#');
    lines.emplace_back(buffer, static_cast<std::size_t>(length));
  }
  dosClose(file.value);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two");
  EXPECT_EQ(lines[2], "three");
  // 4 + 251 = 255 characters and the closing zero fill the buffer; the other 300 - 251 = 49 follow
  // as a line of their own.
  EXPECT_EQ(lines[3], "four" + std::string(251, 'x'));  // a long line goes on in the next
  EXPECT_EQ(lines[4], std::string(49, 'x'));
  EXPECT_EQ(lines[5], "last");  // Ctrl-Z ends the data
}

}  // namespace
