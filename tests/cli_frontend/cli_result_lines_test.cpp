// The results list of a run: sorted in lstrcmpi's order, and a line not
// added when a line already there begins with it, the same lines as a
// search through every stored line keeps, on short lists of prefix cases
// and on a long one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "ansi.h"
#include "result_lines.h"

namespace {

// The rule as a search through every stored line, and the list's order.
std::vector<std::string> byEveryLine(const std::vector<std::string>& input) {
  std::vector<std::string> kept;
  for (const std::string& line : input) {
    if (std::any_of(kept.begin(), kept.end(), [&](const std::string& there) { return ansiHasPrefix(there, line); }))
      continue;
    auto at = std::upper_bound(kept.begin(), kept.end(), line,
                               [](const std::string& a, const std::string& b) { return lstrcmpi(a, b) < 0; });
    kept.insert(at, line);
  }
  return kept;
}

std::vector<std::string> byResultList(const std::vector<std::string>& input) {
  CliResultLines lines;
  for (const std::string& line : input) addResultLine(lines, CliResultLine{line, 0, 0});
  std::vector<std::string> kept;
  for (const CliResultLine& line : lines) kept.push_back(line.text);
  return kept;
}

// Lines that begin with one another, that differ only in case (also in
// letters beyond ASCII, which lstrcmpi upper-cases too), that share all but
// their last byte, and the empty line.
const std::vector<std::string> kPrefixCases = {"C:\\DOS\tVirus!?",
                                               "C:\\DOS",
                                               "C:\\DOS\\EDIT.COM\tNew date!",
                                               "c:\\dos\\edit.com\tNEW DATE!",
                                               "C:\\DOS\\EDIT",
                                               "C:\\DOS\\EDIT.COM\tNew date!",
                                               "C:\\DOS\\EDIT.COM\tNew date!!",
                                               "C:\\DOS\\EDIT.COM\tNew",
                                               "C:\\DOS\\EDIT.CON\tNew",
                                               "C:\\DOS\\EDIT.COL",
                                               "C:\\DOS\\E",
                                               "C:\\",
                                               "C:",
                                               "(C:\\A.COM)\tExcluded",
                                               "(C:\\A.COM",
                                               "<C:\\A.COM>\tFile missing!",
                                               "<<C:\\Boot Sector>>\tVirus!?",
                                               "<<C:\\Boot",
                                               "{C:\\N.COM}\tNew file.",
                                               "[C:\\GAMES]\tNew directory.",
                                               "[C:\\GAMES",
                                               "C:\\\xC4RGER.TXT\tVirus!?",
                                               "C:\\\xE4rger.txt\tVIRUS!?",
                                               "C:\\\xE4R",
                                               "C:\\\xC5",
                                               "D:\\A\tx",
                                               "D:\\A\ty",
                                               "D:\\A\t",
                                               "",
                                               "D:\\B\tx",
                                               "0001\tEICAR",
                                               "000",
                                               "0001\tEICAR-Test-File",
                                               "Z",
                                               "z\xFF",
                                               "Z\xFF\xFE"};

TEST(CliResultLines, KeepsWhatASearchThroughEveryLineKeeps) {
  // Each case in several orders: which lines a list keeps depends on the
  // order they come in.
  std::mt19937 random(4711);
  std::vector<std::string> input = kPrefixCases;
  EXPECT_EQ(byResultList(input), byEveryLine(input));
  std::reverse(input.begin(), input.end());
  EXPECT_EQ(byResultList(input), byEveryLine(input));
  for (int round = 0; round < 200; ++round) {
    std::shuffle(input.begin(), input.end(), random);
    const std::vector<std::string> expected = byEveryLine(input);
    ASSERT_EQ(byResultList(input), expected) << "round " << round;
  }
  // The empty line begins every line: after any line it is not added.
  EXPECT_EQ(byResultList({"C:\\A\tx", ""}), (std::vector<std::string>{"C:\\A\tx"}));
  EXPECT_EQ(byResultList({"", "C:\\A\tx"}), (std::vector<std::string>{"", "C:\\A\tx"}));
}

bool lstrcmpiLess(const std::string& a, const std::string& b) { return lstrcmpi(a, b) < 0; }

TEST(CliResultLines, ALongListKeepsTheSameLines) {
  // 12,500 files of a tree, four lines each, 50,000 in a shuffled order: the
  // line (W), the same in lower case (w, which begins W and W it), its start
  // up to the dot of the extension (S, which begins W, w and L only) and a
  // longer line (L, which begins nothing but itself).
  std::mt19937 random(17);
  std::vector<std::string> files;
  for (int i = 0; i < 12500; ++i)
    files.push_back("C:\\TREE\\D" + std::to_string(i % 97) + "\\F" + std::to_string(i) + ".COM");
  std::vector<std::string> input;
  for (const std::string& file : files) {
    input.push_back(file + "\tVirus!?");
    input.push_back(AnsiLower(file) + "\tvirus!?");
    input.push_back(file.substr(0, file.size() - 3));
    input.push_back(file + "\tVirus!? (again)");
  }
  ASSERT_EQ(input.size(), 50000u);
  std::shuffle(input.begin(), input.end(), random);
  const std::vector<std::string> kept = byResultList(input);

  // What the rule keeps of each file's four, from the order they came in: L
  // always; W or w when it came before the other two of W, w and L; S when
  // it came first of all.
  std::unordered_map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < input.size(); ++i) position.emplace(input[i], i);
  std::vector<std::string> expected;
  for (const std::string& file : files) {
    const std::string w = file + "\tVirus!?", lower = AnsiLower(file) + "\tvirus!?";
    const std::string start = file.substr(0, file.size() - 3), longer = w + " (again)";
    const std::size_t pw = position.at(w), pl = position.at(lower), ps = position.at(start), pL = position.at(longer);
    expected.push_back(longer);
    if (pw < pl && pw < pL) expected.push_back(w);
    if (pl < pw && pl < pL) expected.push_back(lower);
    if (ps < std::min({pw, pl, pL})) expected.push_back(start);
  }
  std::sort(expected.begin(), expected.end(), lstrcmpiLess);
  EXPECT_EQ(kept, expected);
  EXPECT_GT(kept.size(), files.size());

  // The search through every stored line on the same input, in slices short
  // enough for it: each slice alone keeps the same lines both ways.
  for (std::size_t start = 0; start < input.size(); start += 1000) {
    const std::vector<std::string> slice(input.begin() + static_cast<std::ptrdiff_t>(start),
                                         input.begin() + static_cast<std::ptrdiff_t>(start + 1000));
    ASSERT_EQ(byResultList(slice), byEveryLine(slice)) << "slice at " << start;
  }
}

}  // namespace
