// The program's number, date and time texts by the international settings
// of WIN.INI, and the reading of those settings.
#include <gtest/gtest.h>

#include <string>

#include "info_format.h"
#include "intl_settings.h"
#include "shell_fixture.h"

namespace {

// The formatting functions read the global intlSettings, so the destructor puts the defaults back.
// Without that, the separators of one test would reach the next.
class FormatTest : public ShellTest {
 protected:
  ~FormatTest() override { intlSettings = IntlSettings{}; }
  // The text lands directly under the [intl] header, so callers pass whole lines ending in \r\n.
  // An empty string leaves an empty section, which gives the defaults.
  void useWinIni(const std::string& intl) {
    prefix().writeFile("WINDOWS/WIN.INI", "[windows]\r\n\r\n[intl]\r\n" + intl);
    readIntlSettings();
  }
  // The length comes from the end pointer that digitField returns, so the result can be longer
  // than the places asked for.
  static std::string field(std::uint32_t value, int places, char fill) {
    char text[32] = {};
    char* end = digitField(text, text + sizeof text - 1, value, places, fill);
    return std::string(text, end);
  }
  static std::string date(int year, int month, int day) {
    char text[kFieldTextSize] = {};
    dateText(text, sizeof text, year, month, day);
    return text;
  }
  static std::string time(int hour, int minute, int second) {
    char text[kFieldTextSize] = {};
    timeText(text, sizeof text, hour, minute, second);
    return text;
  }
};

// The places count digits, and separators come on top: 999 takes 9 characters, 1000 takes 10 and
// 1234567 takes 11.
TEST_F(FormatTest, SizesInNinePlacesWithTheSeparator) {
  useWinIni("");
  struct Case {
    std::uint32_t value;
    const char* text;
  };
  for (const Case& c :
       {Case{0, "        0"}, Case{999, "      999"}, Case{1000, "     1.000"}, Case{1234567, "  1.234.567"},
        Case{999999999, "999.999.999"},
        // From 10^9 on a tenth place keeps the top digit.
        Case{1000000000, "1.000.000.000"}, Case{4294967295u, "4.294.967.295"}, Case{3000000001u, "3.000.000.001"}})
    EXPECT_EQ(field(c.value, 9, ' '), c.text) << c.value;
  // Fields of other widths keep their places; a "0" fill writes no
  // separators.
  EXPECT_EQ(field(1991, 4, '0'), "1991");
  EXPECT_EQ(field(5, 2, '0'), "05");
  // Too narrow a zero-filled field loses its top digits, unlike the nine-place size above.
  EXPECT_EQ(field(123, 2, '0'), "23");
  EXPECT_EQ(field(1234567, 9, '0'), "001234567");
}

TEST_F(FormatTest, SeparatorsFromWinIniAndEmptyOnes) {
  useWinIni("sThousand=,\r\n");
  EXPECT_EQ(field(1234567, 9, ' '), "  1,234,567");
  // An empty separator writes nothing (not a NUL that would cut the text).
  useWinIni("sThousand=\r\nsDate=\r\nsTime=\r\ns1159=\r\n");
  EXPECT_EQ(field(1234567, 9, ' '), "  1234567");
  // The first part is padded with a blank and the later ones with zeros: " 3", "05", "1991" run
  // together once the separator is empty.
  EXPECT_EQ(date(1991, 3, 5), " 3051991");
  EXPECT_EQ(time(9, 30, 0), " 93000");
}

TEST_F(FormatTest, DatesByIDate) {
  struct Case {
    const char* intl;
    const char* text;
  };
  // iDate picks the order: 0 month first, 1 day first, 2 year first; 7 and x fall back to 0. The
  // ten-character separator is cut to seven: " 5", "1234567", "03", "1234567", "1991".
  for (const Case& c :
       {Case{"", " 3-05-1991"}, Case{"iDate=0\r\n", " 3-05-1991"}, Case{"iDate=1\r\nsDate=.\r\n", " 5.03.1991"},
        Case{"iDate=2\r\nsDate=/\r\n", "1991/03/05"}, Case{"iDate=7\r\n", " 3-05-1991"},
        Case{"iDate=x\r\n", " 3-05-1991"}, Case{"iDate=1\r\nsDate=1234567890\r\n", " 512345670312345671991"}}) {
    useWinIni(c.intl);
    EXPECT_EQ(date(1991, 3, 5), c.text) << c.intl;
  }
  useWinIni("");
  // 2107 is the last year a DOS date can hold, 1980 plus 127.
  EXPECT_EQ(date(2107, 12, 31), "12-31-2107");
}

TEST_F(FormatTest, TimesByITimeAndITLzero) {
  struct Case {
    const char* intl;
    int hour, minute, second;
    const char* text;
  };
  // On the 12-hour clock, hours 0 and 12 both show as 12, and 14 becomes 2. With iTime=1 the
  // suffix goes, and hour 0 is written as 24 while the minute is 0, whatever the seconds; from
  // 00:01:00 on it is 00. The longest case takes 2+7+2+7+2+7 = 27 characters.
  for (const Case& c :
       {Case{"", 14, 5, 6, " 2:05:06pm"}, Case{"", 9, 30, 0, " 9:30:00am"}, Case{"", 12, 0, 0, "12:00:00pm"},
        Case{"", 0, 15, 0, "12:15:00am"}, Case{"", 23, 59, 58, "11:59:58pm"},
        Case{"s1159=AM\r\ns2359=PM\r\n", 13, 0, 0, " 1:00:00PM"}, Case{"iTime=1\r\niTLzero=1\r\n", 9, 5, 0, "09:05:00"},
        Case{"iTime=1\r\niTLzero=1\r\n", 0, 0, 0, "24:00:00"}, Case{"iTime=1\r\niTLzero=1\r\n", 0, 0, 30, "24:00:30"},
        Case{"iTime=1\r\niTLzero=1\r\n", 0, 1, 0, "00:01:00"}, Case{"iTime=1\r\n", 7, 8, 2, " 7:08:02"},
        Case{"iTime=1\r\nsTime=.\r\n", 17, 45, 10, "17.45.10"},
        // The longest separators and suffix still fit.
        Case{"sTime=1234567\r\ns2359=ABCDEFG\r\n", 12, 0, 0, "12123456700123456700ABCDEFG"}}) {
    useWinIni(c.intl);
    EXPECT_EQ(time(c.hour, c.minute, c.second), c.text) << c.intl << c.hour << ":" << c.minute;
  }
}

TEST_F(FormatTest, MissingOrDamagedWinIniGivesTheDefaults) {
  // The g after \x02 ends the hex escape; a letter from a to f there would be taken into the
  // number.
  for (const char* contents : {"", "\x01\x02garbage without sections\r\n[intl\r\niDate=\r\n", "[intl]\r\n=1\r\n"}) {
    prefix().writeFile("WINDOWS/WIN.INI", contents);
    // A value other than the default goes in first, so the 0 below proves that reading resets the
    // field.
    intlSettings.iDate = 2;
    readIntlSettings();
    EXPECT_EQ(intlSettings.iDate, 0);
    EXPECT_EQ(intlSettings.iTime, 0);
    EXPECT_EQ(intlSettings.iTLzero, 0);
    EXPECT_STREQ(intlSettings.sDate, "-");
    EXPECT_STREQ(intlSettings.sTime, ":");
    EXPECT_STREQ(intlSettings.s1159, "am");
    EXPECT_STREQ(intlSettings.s2359, "pm");
    EXPECT_EQ(intlSettings.sThousand, '.');
  }
  std::filesystem::remove(prefix().driveC() + "/WINDOWS/WIN.INI");
  readIntlSettings();
  EXPECT_EQ(date(1991, 3, 5), " 3-05-1991");
  EXPECT_EQ(time(14, 5, 6), " 2:05:06pm");
}

TEST_F(FormatTest, WinIniChangeIsReadAgain) {
  writeSettings("[ZEKWIN]\r\nFlags=2\r\n");
  start();
  useWinIni("");
  EXPECT_EQ(date(1991, 3, 5), " 3-05-1991");
  prefix().writeFile("WINDOWS/WIN.INI", "[intl]\r\niDate=2\r\nsDate=.\r\n");
  // Nothing here calls readIntlSettings after the file is rewritten, so the new order can come
  // just from the handler of this message. The main dialog must exist, hence start() first.
  SendMessage(shell.mainDialog, WM_WININICHANGE, 0, 0);
  EXPECT_EQ(date(1991, 3, 5), "1991.03.05");
}

}  // namespace
