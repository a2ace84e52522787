/*
 * Checks the Windows-1252 string functions and the parsing and output of trace areas against fixed
 * values. Each test brings its own buffers and strings, so the order of the tests does not matter.
 * The buffer tests pin down both the cut text and the returned length, and the conversion tests
 * cover strict and lossy decoding.
 */
#include "ansi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "trace.h"

TEST(Ansi, UpperAndLowerMapWindows1252Letters) {
  struct Case {
    unsigned char lower, upper;
  };
  // The distance between the cases is not constant: 0x20 for 'a' and 0xE4, 0x10 for 0x9A, 0x60 for
  // 0xFF. Adding or subtracting 0x20 would therefore fail here.
  const Case cases[] = {
      {'a', 'A'},   {'z', 'Z'},  {0xE4, 0xC4} /* ä Ä */, {0xFE, 0xDE} /* þ Þ */, {0x9A, 0x8A} /* š Š */, {0x9C, 0x8C},
      {0x9E, 0x8E}, {0xFF, 0x9F}};
  for (const auto& c : cases) {
    // Where char is signed, 0xC4 comes back as a negative number; the cast makes it comparable
    // with the table.
    EXPECT_EQ(static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(c.lower))), c.upper) << int(c.lower);
    EXPECT_EQ(static_cast<unsigned char>(AnsiLowerChar(static_cast<char>(c.upper))), c.lower) << int(c.upper);
  }
  // Not letters, or without a case partner: unchanged.
  for (int c : {int('1'), int('\\'), 0xF7 /* ÷ */, 0xD7 /* × */, 0xDF /* ß */, 0xB5 /* µ */}) {
    EXPECT_EQ(static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(c))), static_cast<unsigned char>(c));
  }
  // An array and not a pointer to a literal, because AnsiUpper changes the text in place.
  char text[] = "c:\\dos\\f\xF6rmat.com";
  EXPECT_STREQ(AnsiUpper(text), "C:\\DOS\\F\xD6RMAT.COM");
}

TEST(Ansi, LstrcmpiSortsUpperCasedBytes) {
  // '_' (0x5F) sorts after the upper-case letters but before the lower ones
  // in bytes; lstrcmpi compares upper-cased, so "_x" comes after "b".
  EXPECT_LT(lstrcmpi("a", "B"), 0);
  EXPECT_EQ(lstrcmpi("abc", "ABC"), 0);
  EXPECT_GT(lstrcmpi("_x", "b"), 0);
  EXPECT_LT(lstrcmpi("ab", "abc"), 0);
  // Case counts here: 'B' is 0x42 and 'a' is 0x61, so the order is the reverse of lstrcmpi's.
  EXPECT_LT(lstrcmp("B", "a"), 0);
  std::vector<std::string> v = {"c:\\z", "C:\\A\\B", "[-c-]", "c:\\a"};
  std::sort(v.begin(), v.end(), [](const auto& x, const auto& y) { return lstrcmpi(x, y) < 0; });
  // '[' (0x5B) follows 'Z' (0x5A), so bracketed entries sort behind the paths.
  EXPECT_EQ(v, (std::vector<std::string>{"c:\\a", "C:\\A\\B", "c:\\z", "[-c-]"}));
}

TEST(Ansi, PrefixTestIgnoresCase) {
  EXPECT_TRUE(ansiHasPrefix("C:\\DOS\\X.COM\tVirus!?", "c:\\dos\\x.com"));
  EXPECT_TRUE(ansiHasPrefix("abc", ""));
  EXPECT_FALSE(ansiHasPrefix("ab", "abc"));
  EXPECT_FALSE(ansiHasPrefix("C:\\A.CO", "C:\\A.COM"));
}

TEST(Ansi, CopyAndAppendNeverPassTheBuffer) {
  char buf[8];
  // Eight bytes hold seven characters and the terminator. The result is the length of the text now
  // in the buffer.
  EXPECT_EQ(ansiCopy(buf, sizeof buf, "0123456789"), 7u);
  EXPECT_STREQ(buf, "0123456");
  ansiCopy(buf, sizeof buf, "ab");
  // The total length again, not the number appended: 2 were there and 5 of the 8 new ones fit.
  EXPECT_EQ(ansiAppend(buf, sizeof buf, "cdefghij"), 7u);
  EXPECT_STREQ(buf, "abcdefg");
  // With size 0 there is no room even for the terminator.
  EXPECT_EQ(ansiCopy(buf, 0, "x"), 0u);
}

TEST(Ansi, WsprintfFormatsAndCuts) {
  char buf[64];
  wsprintf(buf, sizeof buf, "%s: %d%% of %u, %ld", "C:\\", -5, 7u, 100000L);
  EXPECT_STREQ(buf, "C:\\: -5% of 7, 100000");
  char small[6];
  EXPECT_EQ(wsprintf(small, sizeof small, "%s", "abcdefgh"), 5u);
  EXPECT_STREQ(small, "abcde");
  // A null string argument is formatted as nothing.
  EXPECT_EQ(ansiFormat("%s|%s", "a", static_cast<const char*>(nullptr)), "a|");
}

TEST(Ansi, Utf8RoundTripsEveryByte) {
  std::string all;
  // Starts at 1, leaving out the terminator. The range includes bytes such as 0x81 that
  // Windows-1252 assigns to no character; they must survive as well.
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  std::string back;
  ASSERT_TRUE(utf8ToAnsi(ansiToUtf8(all), back));
  EXPECT_EQ(back, all);
  EXPECT_EQ(ansiToUtf8("\x80\xE4"), "\xE2\x82\xAC\xC3\xA4");  // € ä
}

TEST(Ansi, Utf8ToAnsiRejectsWhatItCannotHold) {
  // A failed conversion must leave the caller's string alone, which the check after the four calls
  // confirms.
  std::string out = "unchanged";
  EXPECT_FALSE(utf8ToAnsi("\xE2\x98\x83", out));  // ☃ is not in Windows-1252
  EXPECT_FALSE(utf8ToAnsi("\xC3", out));          // cut sequence
  EXPECT_FALSE(utf8ToAnsi("\xC0\x80", out));      // overlong
  EXPECT_FALSE(utf8ToAnsi("\xED\xA0\x80", out));  // surrogate
  EXPECT_EQ(out, "unchanged");
  // A valid character without a counterpart becomes one '?', not one for each of its three bytes;
  // a stray byte becomes one too.
  EXPECT_EQ(utf8ToAnsiLossy("a\xE2\x98\x83z\xFF"), "a?z?");
}

namespace {
struct TraceAreasCase {
  const char* value;
  std::uint32_t areas;
};
}  // namespace

TEST(Trace, ParsesTheAreaList) {
  // Names count only as a whole, so "msgs" sets nothing, and unknown or empty items are skipped
  // without spooling the rest of the list.
  const TraceAreasCase cases[] = {
      {nullptr, 0},
      {"", 0},
      {"msg", kTraceMsg},
      {"dos,engine", kTraceDos | kTraceEngine},
      {"msg,,bogus,dos", kTraceMsg | kTraceDos},
      {"all", kTraceMsg | kTraceDos | kTraceEngine},
      {"msgs", 0},
  };
  for (const auto& c : cases) {
    // Streaming a null char pointer is undefined, hence the substitute text.
    EXPECT_EQ(traceParseAreas(c.value), c.areas) << (c.value ? c.value : "(null)");
  }
}

TEST(Trace, WritesOneLineToStandardError) {
  testing::internal::CaptureStderr();
  traceLine(kTraceDos, "open %s -> %d", "C:\\A.COM", 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zek-trace dos: open C:\\A.COM -> 5\n");
}
