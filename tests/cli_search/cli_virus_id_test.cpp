// zekwin-cli on virus ID files it cannot use whole: the line and the reason
// under 3333, the warning on records a search leaves out, the marks of the
// list, and `viruses --check`.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kEicarRecord = "EICAR-Test-File\r\nthe test file\r\n58354F21\r\n";

// A comment so long that the records after it lie past the bytes a search
// reads, then `count` records; the file stays below 64 KB, which the list
// reads whole (a larger one it reads in lines of up to 256 bytes).
std::string pastTheReadLimit(int count) {
  std::string text = ";" + std::string(63480, 'c') + "\r\n";
  for (int i = 1; i <= count; ++i) text += "V" + std::to_string(i) + "\r\nnotes\r\n0102\r\n";
  return text;
}

class CliVirusId : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    fs::create_directory_symlink(tree, devices() + "/d:");
    writeFile(tree + "/A/EICAR.COM", eicarTestFile());
    writeFile(tree + "/B/EICAR.COM", eicarTestFile());
  }
};

TEST_F(CliVirusId, ARefusedFileIsNamedWithItsLineAndReason) {
  writeFile(tree + "/MY.VNL", ";\r\n" + kEicarRecord + "Long\r\n" + std::string(128, 'n') + "\r\n0102\r\n");
  const CliRun run = cli({"search", "--no-summary", "--vnl", "D:\\MY.VNL", "D:\\"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "zekwin-cli: Incorrect format for Virus ID file (VNL)\n"
            "zekwin-cli: MY.VNL:6: notes longer than 127 characters\n");
}

TEST_F(CliVirusId, RecordsASearchLeavesOutAreNamedOncePerRun) {
  writeFile(tree + "/MY.VNL", ";\r\n" + kEicarRecord + pastTheReadLimit(3));
  const CliRun run = cli({"search", "--no-summary", "--vnl", "D:\\MY.VNL", "D:\\A", "D:\\B"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "D:\\A\\EICAR.COM\tEICAR-Test-File\nD:\\B\\EICAR.COM\tEICAR-Test-File\n");
  EXPECT_EQ(run.err,
            "zekwin-cli: warning: Not every record of the Virus ID file (VNL) is searched.\n"
            "  MY.VNL:6: 3 records are not searched, the first \"V1\": the search reads only the first 63,488 bytes of "
            "the file\n");
  // The list holds them all, marked.
  const CliRun list = cli({"viruses", "--vnl", "D:\\MY.VNL"});
  EXPECT_EQ(list.out,
            "0001\tEICAR-Test-File\n0002 (not searched)\tV1\n0003 (not searched)\tV2\n0004 (not searched)\tV3\n");
}

TEST_F(CliVirusId, CheckReportsEveryFaultWithItsLine) {
  struct Case {
    std::string text;
    int status;
    std::string out;
  } cases[] = {
      {";\r\n" + kEicarRecord, 0, ""},
      {";\r\nA\r\n" + std::string(128, 'n') + "\r\n0102\r\nb\r\nn\r\n01e8\r\n", 2,
       "C.VNL:3: notes longer than 127 characters\n"
       "C.VNL:7: signature pair \"e8\" in column 3 is neither a byte (digits 0-9 and A-F) nor a wildcard\n"},
      {";CR only\rA\rn\r0102\r", 2, "C.VNL:1: a CR without LF in column 9: lines end with CR LF\n"},
      {pastTheReadLimit(2), 2,
       "C.VNL:2: 2 records are not searched, the first \"V1\": the search reads only the first 63,488 bytes of the "
       "file\n"},
      {";\r\nName\x1B]0;x\x07\r\n$" + std::string(200, 'n') + "\r\n01\r\n", 2,
       "C.VNL:3: notes longer than 127 characters\n"},
  };
  for (const Case& c : cases) {
    writeFile(tree + "/C.VNL", c.text);
    const CliRun run = cli({"viruses", "--check", "D:\\C.VNL"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
  // The settings' file without a FILE; JSON objects.
  writeFile(prefix + "/drive_c/WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nVirus ID File=D:\\C.VNL\r\n");
  writeFile(tree + "/C.VNL", "x\r\n");
  const CliRun json = cli({"--format", "json", "viruses", "--check"});
  EXPECT_EQ(json.status, 2);
  ASSERT_EQ(linesOf(json.out).size(), 1u) << json.out;
  EXPECT_EQ(
      nlohmann::json::parse(json.out),
      nlohmann::json::parse(
          R"j({"path":"D:\\C.VNL","line":1,"text":"the file does not begin with a comment line (\";\")","kind":"fault"})j"));
  const CliRun missing = cli({"viruses", "--check", "D:\\NONE.VNL"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot be opened"), std::string::npos);
}

// A virus ID file outside the drive map: `viruses` takes it as `search
// --vnl` does, through a drive made for the run, to list and to check.
TEST_F(CliVirusId, AFileOutsideTheDriveMapIsListedAndCheckedAsASearchTakesIt) {
  const std::string outside = root + "/elsewhere/OWN.VNL";
  writeFile(outside, ";\r\n" + kEicarRecord + "B\r\nn\r\n01E8\r\n");
  const CliRun search = cli({"search", "--no-summary", "--vnl", outside, "D:\\A"});
  EXPECT_EQ(search.out, "D:\\A\\EICAR.COM\tEICAR-Test-File\n") << search.err;
  const CliRun list = cli({"viruses", "--vnl", outside});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "0001\tEICAR-Test-File\n0002\tB\n");
  const CliRun sound = cli({"viruses", "--check", outside});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.out, "");
  writeFile(outside, ";\r\n" + kEicarRecord + "B\r\nn\r\n01e8\r\n");
  const std::string fault =
      "OWN.VNL:7: signature pair \"e8\" in column 3 is neither a byte (digits 0-9 and A-F) nor a wildcard\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"viruses", "--check", outside},
                                               std::vector<std::string>{"viruses", "--vnl", outside, "--check"}}) {
    const CliRun check = cli(args);
    EXPECT_EQ(check.status, 2) << check.err;
    EXPECT_EQ(check.out, fault);
    EXPECT_EQ(check.err, "");
  }
  // Named in JSON as it was given, not by the run's drive letter.
  const CliRun json = cli({"--format", "json", "viruses", "--check", outside});
  ASSERT_EQ(linesOf(json.out).size(), 1u) << json.out << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["path"], outside);
  // Still refused: what does not exist.
  const CliRun missing = cli({"viruses", "--check", root + "/elsewhere/NONE.VNL"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
}

}  // namespace
