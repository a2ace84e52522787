// What the program says about a virus ID file it cannot use whole: the line
// and the reason of a fault (under 3333), the records a search leaves out
// (past the bytes it reads, no room in the table, cut short), the lister's
// marks on them, and the check of a file that finds every fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "signature_table.h"
#include "virus_id_faults.h"
#include "virus_id_file.h"
#include "virus_id_readers.h"

namespace {

// `count` plain records "V<n>", numbered from `first`: 17 bytes each up to
// V9 with notes of 5 characters.
std::string records(int first, int count, std::size_t notes = 5) {
  std::string out;
  for (int i = first; i < first + count; ++i)
    out += "V" + std::to_string(i) + "\r\n" + std::string(notes, 'n') + "\r\n0102\r\n";
  return out;
}

// A file whose first records end past the read limit: a comment of
// `padding` bytes, then `count` records.
std::string pastTheReadLimit(std::size_t padding, int count) {
  return ";" + std::string(padding, 'c') + "\r\n" + records(1, count);
}

VirusIdCompileReport compileReport(const std::string& text, bool cut = false, std::vector<VirusIdFault>* all = nullptr,
                                   std::vector<bool>* loaded = nullptr) {
  std::vector<std::uint8_t> table(kSignatureTableBytes);
  VirusIdCompileReport report;
  report.allFaults = all;
  report.loaded = loaded;
  compileVirusIdFile(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), cut, table.data(), report);
  return report;
}

TEST(VirusIdFaults, EachFaultNamesItsLineAndWhatIsWrong) {
  const std::string notes128(128, 'x');
  std::string sig128;
  for (int i = 0; i < 64; ++i) sig128 += "AB";
  struct Case {
    std::string text;
    const char* says;
  } cases[] = {
      {";\r\nA\r\n" + notes128 + "\r\n0102\r\n", "DEFAULT.VNL:3: notes longer than 127 characters"},
      {";\r\nA\r\n$" + notes128 + "\r\n0102\r\n", "DEFAULT.VNL:3: notes longer than 127 characters"},
      {";\r\nA\r\nn\r\n01e8\r\n",
       "DEFAULT.VNL:4: signature pair \"e8\" in column 3 is neither a byte (digits 0-9 and A-F) nor a wildcard"},
      {";\r\nA\r\n$n\r\n01G\x1B\r\n",
       "DEFAULT.VNL:4: signature pair \"G?\" in column 3 is neither a byte (digits 0-9 and A-F) nor a wildcard"},
      {";\r\n;\r\n\r\n" + std::string(64, 'N') + "\r\nn\r\n0102\r\n", "DEFAULT.VNL:4: name longer than 63 characters"},
      {";\r\nA$B\r\nn\r\n0102\r\n", "DEFAULT.VNL:2: name holds a \"$\" in column 2"},
      {";\r\nA\r\nn\r\n" + sig128 + "\r\n", "DEFAULT.VNL:4: signature longer than 126 characters"},
      {";\r\nA\r\nn\r\n01020\r\n", "DEFAULT.VNL:4: signature of an odd number of characters: each byte takes two"},
      {";\r\nA\r\nn\r\n0102??\r\n", "DEFAULT.VNL:4: signature begins or ends with a wildcard"},
      {";\r\nA\r\nn\r\n01" + std::string(80, '?') + "01\r\n", "DEFAULT.VNL:4: signature with more than 39 wildcards"},
      {"A\r\nn\r\n0102\r\n", "DEFAULT.VNL:1: the file does not begin with a comment line (\";\")"},
      {"", "DEFAULT.VNL: the file is empty; its first line is a comment beginning with \";\""},
      // CR line ends only: one line to the readers that take LF, many to the lister.
      {";CR only\rA\rn\r0102\r", "DEFAULT.VNL:1: a CR without LF in column 9: lines end with CR LF"},
      {";\r\nA\r\nn\r\n0102\r\nB\r\nn\r\n01\r02\r\n",
       "DEFAULT.VNL:7: a CR without LF in column 3: lines end with CR LF"},
      {";\r\nA\r\nn\r\n0102\r\n;a comment\rwith a CR\r\n",
       "DEFAULT.VNL:5: a CR without LF in column 11: lines end with CR LF"},
      // Lines that the search does not reach are not read: no fault.
      {";\r\nA\r\nn\r\n0102\r\n\x1A"
       "bad$name\r\n",
       ""},
  };
  for (const Case& c : cases) {
    const VirusIdCompileReport report = compileReport(c.text);
    EXPECT_EQ(report.fault.kind == VirusIdFaultKind::None ? std::string()
                                                          : virusIdFaultText("C:\\ZEKWIN\\DEFAULT.VNL", report.fault),
              c.says)
        << c.text;
  }
}

TEST(VirusIdFaults, ACheckCollectsEveryFaultInLineOrder) {
  const std::string text =
      ";\r\nGood\r\nn\r\n0102\r\nBad$\r\n" + std::string(130, 'n') + "\r\n0a2\r\nFine\r\nn\r\n0304\r\n;x\ry\r\n";
  std::vector<VirusIdFault> all;
  const VirusIdCompileReport report = compileReport(text, false, &all);
  std::vector<std::string> said;
  for (const VirusIdFault& fault : all) said.push_back(virusIdFaultText("V.VNL", fault));
  EXPECT_EQ(said, (std::vector<std::string>{
                      "V.VNL:5: name holds a \"$\" in column 4",
                      "V.VNL:6: notes longer than 127 characters",
                      "V.VNL:7: signature of an odd number of characters: each byte takes two",
                      "V.VNL:11: a CR without LF in column 3: lines end with CR LF",
                  }));
  EXPECT_EQ(report.fault.line, 5u);
}

TEST(VirusIdLeftOut, RecordsThatDoNotFitOrAreCutShortAreCountedWithTheFirst) {
  std::string big;
  for (int i = 0; i < 63; ++i) big += "AB";
  std::string text = ";\r\n";
  auto bigName = [](int i) {
    return "Big" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + std::string(55, 'V');
  };
  for (int i = 0; i < 260; ++i) text += bigName(i) + "\r\nn\r\n" + big + "\r\n";
  text += "Small\r\nn\r\n01\r\nCut\r\nnotes only\r\n";
  std::vector<bool> loaded;
  const VirusIdCompileReport full = compileReport(text, false, nullptr, &loaded);
  // Entries of 131 bytes: 250 big ones fit, 10 do not, and the last record
  // has no signature.
  EXPECT_EQ(full.leftOut.count, 11u);
  EXPECT_EQ(full.leftOut.firstReason, VirusIdLeftOutReason::TableFull);
  EXPECT_EQ(full.leftOut.firstLine, 2u + 3u * 250u);
  EXPECT_EQ(std::string(full.leftOut.firstName), bigName(250));
  EXPECT_EQ(virusIdLeftOutText("D:\\V.VNL", full.leftOut), "V.VNL:752: 11 records are not searched, the first \"" +
                                                               bigName(250) +
                                                               "\": the signature table (32,768 bytes) is full");
  ASSERT_EQ(loaded.size(), 261u);
  EXPECT_TRUE(loaded[249]);
  EXPECT_FALSE(loaded[250]);
  EXPECT_TRUE(loaded[260]);  // the small one still fits

  const VirusIdCompileReport shortOne = compileReport(";\r\nOne\r\nn\r\n0102\r\nTwo\r\nnotes\r\n");
  EXPECT_EQ(virusIdLeftOutText("V.VNL", shortOne.leftOut),
            "V.VNL:5: 1 record is not searched, the first \"Two\": the file ends before its signature line");
  // Cut by the read limit: the rest is counted past the data.
  const VirusIdCompileReport cut = compileReport(";\r\nOne\r\nn\r\n0102\r\nTwo\r\nnot", true);
  EXPECT_EQ(cut.leftOut.count, 0u);
  EXPECT_TRUE(cut.goesOn);
  EXPECT_EQ(cut.resumeOffset, 17u);
  EXPECT_EQ(cut.resumeLine, 5u);
  const VirusIdCompileReport cutInComment = compileReport(";\r\nOne\r\nn\r\n0102\r\n;a comm", true);
  EXPECT_EQ(cutInComment.resumeOffset, 17u);
  EXPECT_EQ(cutInComment.resumeLine, 5u);
}

TEST(VirusIdLeftOut, TheCounterCountsTheSameInPiecesAsWhole) {
  const std::string text = "Name one\r\n;c\r\n\r\nn\r\n0102\r\n\r\nTwo\nn\n01\nThree\r\nn\r\n0102";
  VirusIdRecordCounter whole(40);
  whole.feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  whole.finish();
  VirusIdRecordCounter pieces(40);
  for (char c : text) pieces.feed(reinterpret_cast<const std::uint8_t*>(&c), 1);
  pieces.finish();
  for (const VirusIdRecordCounter* counter : {&whole, &pieces}) {
    EXPECT_EQ(counter->records(), 3u);
    EXPECT_EQ(counter->firstLine(), 40u);
    EXPECT_STREQ(counter->firstName(), "Name one");
  }
  const std::string ended =
      ";c\r\n\r\nFirst\r\nn\r\n0102\r\nx\r\n\x1A"
      "After\r\nn\r\n01\r\n";
  VirusIdRecordCounter counter(7);
  counter.feed(reinterpret_cast<const std::uint8_t*>(ended.data()), ended.size());
  counter.finish();
  EXPECT_TRUE(counter.ended());
  EXPECT_EQ(counter.records(), 2u);  // First and the incomplete x
  EXPECT_EQ(counter.firstLine(), 9u);
}

class VirusIdDiagnostics : public EngineTest {};

// The engine keeps the line and the reason of its refusal for the front
// ends, and the records it left out until they are taken.
TEST_F(VirusIdDiagnostics, TheEngineSaysWhereAndWhatItLeftOut) {
  virusIdFile(";\r\nA\r\nn\r\n0102\r\nB\r\n" + std::string(128, 'n') + "\r\n0304\r\n");
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0xFFFF);
  EXPECT_EQ(recorder.messages, std::vector<std::uint16_t>{kMessageVirusIdFormat});
  EXPECT_EQ(virusEngineLoadFaultText(), "TEST.VNL:6: notes longer than 127 characters");
  EXPECT_EQ(virusEngineTakeLeftOutText(), "");

  struct Case {
    std::string text;
    const char* leftOut;
  } cases[] = {
      // One long comment line: every record lies past the bytes read.
      {pastTheReadLimit(70000, 3),
       "TEST.VNL:2: 3 records are not searched, the first \"V1\": the search reads only the first 63,488 bytes of the "
       "file"},
      // Records before the limit load, the one the limit cuts and those after it do not.
      {pastTheReadLimit(63480, 200),
       "TEST.VNL:2: 200 records are not searched, the first \"V1\": the search reads only the first 63,488 bytes of "
       "the file"},
      // A file far larger than the count reads: the count stops at its bound.
      {pastTheReadLimit(70000, 100000), "at least"},
      {pastTheReadLimit(2'000'000, 3),
       "TEST.VNL: the search reads only the first 63,488 bytes of the file; no record was found"},
      {";\r\n" + records(1, 3), ""},
  };
  for (const Case& c : cases) {
    recorder.messages.clear();
    virusIdFile(c.text);
    EXPECT_EQ(search(kVirusCommandQuickSearch), 0) << c.leftOut;
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(virusEngineLoadFaultText(), "");
    const std::string text = virusEngineTakeLeftOutText();
    if (std::string(c.leftOut).empty())
      EXPECT_EQ(text, "");
    else
      EXPECT_NE(text.find(c.leftOut), std::string::npos) << text;
    EXPECT_EQ(virusEngineTakeLeftOutText(), "");  // once
    EXPECT_EQ(dosOpenHandleCount(), 0u);
    EXPECT_EQ(recorder.loans, recorder.returns);
  }
}

// Records that load count exactly: those past the limit are the rest.
TEST_F(VirusIdDiagnostics, TheCountIsExactUnderItsBound) {
  const std::string text = ";\r\n" + records(1, 4000, 40);
  std::vector<std::uint8_t> table(kSignatureTableBytes);
  std::vector<bool> loaded;
  VirusIdCompileReport report;
  report.loaded = &loaded;
  ASSERT_TRUE(compileVirusIdFile(reinterpret_cast<const std::uint8_t*>(text.data()), kVirusIdReadLimit, true,
                                 table.data(), report));
  // Records of 52 bytes: 1,174 lie wholly within the bytes read.
  ASSERT_EQ(loaded.size(), 1174u);
  EXPECT_EQ(std::count(loaded.begin(), loaded.end(), true), 1174);
  virusIdFile(text);
  ASSERT_EQ(search(kVirusCommandQuickSearch), 0);
  EXPECT_EQ(
      virusEngineTakeLeftOutText(),
      "TEST.VNL:3524: 2,826 records are not searched, the first \"V1175\": the search reads only the first 63,488 "
      "bytes of the file");
}

// The lister lists the whole file and marks what a search does not load.
TEST_F(VirusIdDiagnostics, TheListerMarksTheRecordsASearchDoesNotLoad) {
  struct Case {
    std::string text;
    std::vector<std::string> columns;  // the counter column of each record
  } cases[] = {
      {pastTheReadLimit(63480, 3), {"0001 (not searched)", "0002 (not searched)", "0003 (not searched)"}},
      // V5 ends at the last byte read, V6 begins past it.
      {pastTheReadLimit(63400, 7),
       {"0001", "0002", "0003", "0004", "0005", "0006 (not searched)", "0007 (not searched)"}},
      {";\r\nA\r\nn\r\n0102\r\nB\r\nn\r\n01e2\r\n", {"0001 (not searched)", "0002 (not searched)"}},  // refused
      {";\r\nA\r\nn\r\n0102\r\nB\r\nn only\r\n", {"0001", "0002 (not searched)"}},
  };
  for (const Case& c : cases) {
    prefix.writeFile("LIST.VNL", c.text);
    recorder.reports.clear();
    listAllViruses("C:\\LIST.VNL", "(not searched)");
    std::vector<std::string> columns;
    for (const RecordedReport& report : recorder.reports)
      if (report.code == kReportInfectedPlace) columns.push_back(report.text);
    EXPECT_EQ(columns, c.columns);
  }
  // Without a mark the list is as before.
  recorder.reports.clear();
  listAllViruses("C:\\LIST.VNL");
  EXPECT_EQ(recorder.reportLines(), (std::vector<std::string>{"A|2013", "0001|2304", "B|2013", "0002|2304"}));
}

TEST_F(VirusIdDiagnostics, TheCheckFindsEveryFaultAndWhatASearchLeavesOut) {
  prefix.writeFile("BAD.VNL", ";\r\nA\r\nn\r\n0a02\r\n" + std::string(63500, ';') + "\r\nB\r\n" +
                                  std::string(130, 'n') + "\r\n01\r\n");
  VirusIdCheck check;
  ASSERT_TRUE(checkVirusIdFile("C:\\BAD.VNL", check));
  ASSERT_EQ(check.faults.size(), 2u);
  EXPECT_EQ(check.faults[0].line, 4u);
  EXPECT_EQ(check.faults[1].line, 7u);  // past the bytes a search reads: a fault all the same
  EXPECT_EQ(check.leftOut.count, 0u);   // the search refuses the file

  prefix.writeFile("LONG.VNL", pastTheReadLimit(70000, 2));
  ASSERT_TRUE(checkVirusIdFile("C:\\LONG.VNL", check));
  EXPECT_TRUE(check.faults.empty());
  EXPECT_EQ(virusIdLeftOutText("C:\\LONG.VNL", check.leftOut),
            "LONG.VNL:2: 2 records are not searched, the first \"V1\": the search reads only the first 63,488 bytes of "
            "the file");

  prefix.writeFile("GOOD.VNL", ";\r\n" + records(1, 5));
  ASSERT_TRUE(checkVirusIdFile("C:\\GOOD.VNL", check));
  EXPECT_TRUE(check.faults.empty());
  EXPECT_EQ(check.leftOut.count, 0u);
  EXPECT_FALSE(check.leftOut.atLeast);
  EXPECT_FALSE(checkVirusIdFile("C:\\NONE.VNL", check));
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

}  // namespace
