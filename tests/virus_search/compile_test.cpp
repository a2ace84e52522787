// The virus ID file compiled into the signature table.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eicar_test_file.h"
#include "signature_masking.h"
#include "signature_matcher.h"
#include "signature_table.h"
#include "virus_id_file.h"

namespace {

constexpr std::uint8_t A = kSignatureAddend;

struct Compiled {
  bool ok = false;
  std::vector<std::uint8_t> table = std::vector<std::uint8_t>(kSignatureTableBytes);
  std::vector<SignatureEntry> entries;
};

// Compiles the text, then reads the entries back out of the table itself, so the tests see what a
// search would load. The offset carries from one entry to the next until loadSignatureEntry finds
// no more. `cut` tells the compiler that the text was broken off by the read limit.
Compiled compile(const std::string& text, bool cut = false) {
  Compiled out;
  out.ok = compileVirusIdFile(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), cut, out.table.data());
  std::size_t offset = 0;
  SignatureEntry entry;
  while (loadSignatureEntry(out.table.data(), offset, entry)) out.entries.push_back(entry);
  return out;
}

// Read in binary so that the line ends can be checked; a file that cannot be opened gives an empty
// string, which the test asserts against.
std::string readDefaultVnl() {
  std::ifstream in(ZEK_DEFAULT_VNL, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(VirusIdCompile, ExampleRecordGivesTheDocumentedEntry) {
  Compiled c = compile(";\r\nTest\r\nnotes\r\nE8??0000CD21\r\n");
  ASSERT_TRUE(c.ok);
  const std::vector<std::uint8_t> expected = {6,
                                              static_cast<std::uint8_t>(0xE8 + A),
                                              kWildcardPlaceholder,
                                              static_cast<std::uint8_t>(0x00 + A),
                                              static_cast<std::uint8_t>(0x00 + A),
                                              static_cast<std::uint8_t>(0xCD + A),
                                              static_cast<std::uint8_t>(0x21 + A),
                                              0xFF,
                                              0xFF,
                                              0xFF,
                                              0x82,
                                              0x01,
                                              0x00,
                                              0x00,
                                              'T',
                                              'e',
                                              's',
                                              't',
                                              '$',
                                              0xFF};
  ASSERT_GE(c.table.size(), expected.size());
  EXPECT_EQ(std::vector<std::uint8_t>(c.table.begin(), c.table.begin() + expected.size()), expected);
  // The rest of the table is the end mark's filling.
  for (std::size_t i = expected.size(); i < c.table.size(); ++i) ASSERT_EQ(c.table[i], 0xFF) << i;
}

TEST(VirusIdCompile, WildcardKindsAreRecordedAndMatchTheSame) {
  Compiled star = compile(";\r\nA\r\nn\r\nE8*90000CD21\r\n");
  Compiled digit = compile(";\r\nB\r\nn\r\nE87?0000CD21\r\n");
  ASSERT_TRUE(star.ok);
  ASSERT_TRUE(digit.ok);
  ASSERT_EQ(star.entries.size(), 1u);
  EXPECT_EQ(star.entries[0].wildcardKinds[0], kWildcardStar);
  EXPECT_EQ(digit.entries[0].wildcardKinds[0], kWildcardDigitQuestion);
  // E8 stands at index 1 and 00 00 CD 21 begins at index 4, so the wildcard has to cover both 77
  // and 66. The digit written beside * or ? plays no part in the match.
  std::uint8_t data[] = {0x10, 0xE8, 0x77, 0x66, 0x00, 0x00, 0xCD, 0x21, 0x33};
  // Signature bytes are stored masked, so the data has to be masked before it is compared.
  maskBytes(data, sizeof data);
  EXPECT_TRUE(matchSignature(star.entries[0], data, sizeof data));
  EXPECT_TRUE(matchSignature(digit.entries[0], data, sizeof data));
}

TEST(VirusIdCompile, LfAndCrLfLineEndsGiveTheSameTable) {
  Compiled crlf = compile(";comment\r\nCascade\r\nnotes\r\nFA8BCD\r\n");
  Compiled lf = compile(";comment\nCascade\nnotes\nFA8BCD\n");
  ASSERT_TRUE(crlf.ok);
  ASSERT_TRUE(lf.ok);
  // Comparing whole tables also catches a CR that slipped into a name or a signature.
  EXPECT_EQ(crlf.table, lf.table);
  ASSERT_EQ(lf.entries.size(), 1u);
  EXPECT_STREQ(lf.entries[0].name, "Cascade$");  // no letter lost
  EXPECT_EQ(lf.entries[0].length, 3);
}

TEST(VirusIdCompile, CommentsEmptyLinesAndCtrlZArePassedOver) {
  Compiled c =
      compile(";head\r\n\r\nOne\r\n;inside\r\nnotes\r\n\r\n0102\r\n;between\r\n\r\nTwo\r\nn\r\n0304\r\n\x1A garbage");
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_STREQ(c.entries[0].name, "One$");
  EXPECT_STREQ(c.entries[1].name, "Two$");
}

TEST(VirusIdCompile, ASingleCommentLineGivesAnEmptyTable) {
  Compiled c = compile(";\r\n");
  // A file without records is valid, not a failure: the end mark simply stands at the first byte.
  ASSERT_TRUE(c.ok);
  EXPECT_TRUE(c.entries.empty());
  EXPECT_EQ(c.table[0], kTableEnd);
}

TEST(VirusIdCompile, AnIncompleteLastRecordIsAbsent) {
  // A record needs its name, notes and signature lines; one that stops after the notes is dropped
  // without making the file malformed.
  EXPECT_EQ(compile(";\r\nOne\r\nn\r\n0102\r\nTwo\r\nnotes\r\n").entries.size(), 1u);
  // Cut by the read limit inside its signature: dropped.
  EXPECT_EQ(compile(";\r\nOne\r\nn\r\n0102\r\nTwo\r\nnotes\r\n0304", true).entries.size(), 1u);
  // The last line of a whole file may lack its line end.
  EXPECT_EQ(compile(";\r\nOne\r\nn\r\n0102\r\nTwo\r\nnotes\r\n0304", false).entries.size(), 2u);
}

TEST(VirusIdCompile, ScrambledSignaturesAreUnscrambled) {
  std::string plain = "E8??0000CD21";
  std::string hexOnly = "B8004CCD21";
  std::string scrambled = scrambleSignatureLine(hexOnly);
  EXPECT_NE(scrambled, hexOnly);
  // The $ that begins the notes marks the signature as scrambled. Notes do not reach the table, so
  // the two tables can be compared byte for byte.
  Compiled s = compile(";\r\nS\r\n$notes\r\n" + scrambled + "\r\n");
  Compiled p = compile(";\r\nS\r\nnotes\r\n" + hexOnly + "\r\n");
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.table, p.table);
  // LF line ends: the line end is no part of the scrambled line.
  EXPECT_EQ(compile(";\nS\n$notes\n" + scrambled + "\n").table, p.table);
  // Either case of the scrambled digits reads the same.
  std::string lower = scrambled;
  // Lower case is accepted in scrambled signatures, whereas a plain one with lower-case digits is
  // malformed. The cast is needed because tolower is undefined for negative values.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(compile(";\r\nS\r\n$notes\r\n" + lower + "\r\n").table, p.table);
  for (std::size_t k = 0; k < plain.size(); ++k)
    if (plain[k] == '?') {
      EXPECT_EQ(unscrambleSignatureChar('?', k), '?');
    }
}

TEST(VirusIdCompile, ScramblingIsAPermutationOfTheDigitsAtEveryPosition) {
  for (std::size_t k = 0; k < 3; ++k) {
    std::string seen;
    for (char c : std::string("0123456789ABCDEF")) seen += unscrambleSignatureChar(c, k);
    std::string sorted = seen;
    // Sixteen results that sort into the sixteen digits mean that no two digits fall together, so
    // scrambling can be undone at this position.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "0123456789ABCDEF") << "position " << k;
  }
}

// Every line beyond the limits makes the file malformed.
TEST(VirusIdCompile, LinesBeyondTheLimitsMakeTheFileMalformed) {
  const std::string name64(64, 'N');
  const std::string notes128(128, 'x');
  std::string sig128;
  // 64 pairs make 128 characters: an even number, so that the length is the fault and not an odd
  // count.
  for (int i = 0; i < 64; ++i) sig128 += "AB";
  // 80 question marks are 40 wildcards. The 01 at each end is needed because a wildcard may not
  // come first or last, and the 84 characters stay below the length limit.
  const std::string fortyWildcards = "01" + std::string(80, '?') + "01";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"first byte not ;", "Test\r\nn\r\n0102\r\n"},
      {"empty file", ""},
      {"name over 63", ";\r\n" + name64 + "\r\nn\r\n0102\r\n"},
      {"name with $", ";\r\nA$B\r\nn\r\n0102\r\n"},
      {"notes over 127", ";\r\nA\r\n" + notes128 + "\r\n0102\r\n"},
      {"signature over 126", ";\r\nA\r\nn\r\n" + sig128 + "\r\n"},
      {"odd signature", ";\r\nA\r\nn\r\n01020\r\n"},
      {"wildcard first", ";\r\nA\r\nn\r\n??0102\r\n"},
      {"wildcard last", ";\r\nA\r\nn\r\n0102??\r\n"},
      {"over 39 wildcards", ";\r\nA\r\nn\r\n" + fortyWildcards + "\r\n"},
      {"lower-case digits", ";\r\nA\r\nn\r\n0a02\r\n"},
      {"question mark then digit", ";\r\nA\r\nn\r\n01?502\r\n"},
      {"not a digit", ";\r\nA\r\nn\r\n01GG02\r\n"},
      {"scrambled, not a digit", ";\r\nA\r\n$n\r\n01GZ02\r\n"},
      {"scrambled, odd", ";\r\nA\r\n$n\r\n01234\r\n"},
  };
  // Each text has one fault meant to refuse the whole file, and a refused file must leave no entry
  // that a search could load.
  for (const Case& c : cases) {
    Compiled out = compile(c.text);
    EXPECT_FALSE(out.ok) << c.what;
    EXPECT_TRUE(out.entries.empty()) << c.what;
  }
  // At the limits the file is fine.
  const std::string thirtyNine = "01" + std::string(78, '?') + "01";
  std::string sig126 = sig128.substr(0, 126);
  // The $ is not counted among the 127 characters of notes. It makes the signature a scrambled
  // one, which still compiles because digits unscramble to digits.
  EXPECT_TRUE(compile(";\r\n" + std::string(63, 'N') + "\r\n$" + std::string(127, 'x') + "\r\n" + sig126 + "\r\n").ok);
  EXPECT_TRUE(compile(";\r\nA\r\nn\r\n" + thirtyNine + "\r\n").ok);
}

TEST(VirusIdCompile, RecordsThatDoNotFitAreSkippedAndLaterOnesStillLoad) {
  std::string text = ";\r\n";
  std::string big;
  // 63 pairs, or 126 characters, is the longest signature allowed, so these entries fill the table
  // as fast as possible.
  for (int i = 0; i < 63; ++i) big += "AB";
  // Each entry takes 1 + 63 + 3 + 2 + 63 + 1 = 133 bytes.
  for (int i = 0; i < 260; ++i) text += std::string(63, 'V') + "\r\nn\r\n" + big + "\r\n";
  // Placed after the records that find no room, to show that the compiler goes on past them
  // instead of stopping at the first.
  text += "Small\r\nn\r\n01\r\n";
  Compiled c = compile(text);
  // A full table is no fault of the file: 14 of the 260 big records are skipped and the result is
  // still true.
  ASSERT_TRUE(c.ok);
  // 246 * 133 = 32718 bytes; the 247th big one would leave no room for the
  // end mark, the small one (13 bytes) still fits.
  ASSERT_EQ(c.entries.size(), 247u);
  // Index 245 is the 246th and last big entry; the small one follows it directly.
  EXPECT_STREQ(c.entries[245].name, (std::string(63, 'V') + "$").c_str());
  EXPECT_STREQ(c.entries.back().name, "Small$");
}

TEST(VirusIdCompile, DefaultVnlHoldsThePlainAndTheScrambledEicarRecords) {
  std::string vnl = readDefaultVnl();
  ASSERT_FALSE(vnl.empty());
  // The first LF must directly follow the first CR. With no line end at all the left side is npos
  // and the right side wraps to 0, so the check fails then too.
  EXPECT_EQ(vnl.find('\n'), vnl.find("\r\n") + 1);  // CR LF line ends, kept byte for byte
  Compiled c = compile(vnl);
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.entries.size(), 2u);
  const std::string file = eicarTestFile();
  std::vector<std::uint8_t> eicar(file.begin(), file.end());
  // The loop below reads up to index 36 + 31 = 67, so the size has to be certain first.
  ASSERT_EQ(eicar.size(), 68u);
  // The scrambled record is the file's last 32 bytes.
  const SignatureEntry& tail = c.entries[1];
  ASSERT_EQ(tail.length, 32);
  // Compares against the unmasked bytes and adds the addend itself, so it has to run before
  // maskBytes changes the buffer in place.
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(tail.bytes[i], static_cast<std::uint8_t>(eicar[36 + i] + A)) << i;
  maskBytes(eicar.data(), eicar.size());
  EXPECT_TRUE(matchSignature(c.entries[0], eicar.data(), eicar.size()));
  EXPECT_TRUE(matchSignature(c.entries[1], eicar.data(), eicar.size()));
}

}  // namespace
