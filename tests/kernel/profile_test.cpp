/*
 * Checks the reading and writing of INI settings against exact bytes and return values. The table
 * tests put a fresh ZEKWIN.INI in place through setFile before each row's call, so no row depends
 * on the one before it. Writes in those tables are judged by the host file's bytes, not by reading
 * the value back through the same functions. Other tests make several calls on one file, and in
 * some of them a later call reads what an earlier one wrote.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "kernel.h"
#include "kernel_prefix.h"

namespace {

using namespace std::string_literals;

class Profile : public KernelPrefix {
 protected:
  std::filesystem::path iniPath() const { return windowsDir() / "ZEKWIN.INI"; }
  // No value means no file at all, which is different from an empty string, which gives an empty
  // file.
  void setFile(const std::optional<std::string>& bytes) {
    // Removing first keeps the previous row's file from standing in for a missing one; removing a
    // file that is not there is no error.
    std::filesystem::remove(iniPath());
    if (bytes) writeHostFile(iniPath(), *bytes);
  }
};

// The NUL-separated result of a listing, as one string with its NULs.
std::string listed(const char* buffer, int length) { return std::string(buffer, static_cast<std::size_t>(length) + 1); }

}  // namespace

TEST_F(Profile, ReadsFollowWindowsRules) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    const char* section;
    const char* key;
    const char* defaultValue;
    // Both the real size of the buffer and the size passed to the call. The closing NUL counts:
    // size 8 leaves room for 7 characters, so C:\WINDOWS\DEFAULT.ZEK comes back as C:\WIND.
    int size;
    const char* expected;
    // The return value: characters copied, without the NUL. For a cut value it is the cut length,
    // not the full one.
    int expectedLength;
  };
  const std::string zek = "; settings\r\n[ZEKWIN]\r\nFlags=6\r\nFile=C:\\WINDOWS\\DEFAULT.ZEK\r\n";
  // Blanks inside a pair of quotes survive, so trimming must not run again once the quotes are
  // off. A key that is present with an empty value counts as found; the default is for a missing
  // key, section or file.
  const Case cases[] = {
      {"missing file gives default", std::nullopt, "ZEKWIN", "Flags", "dflt", 64, "dflt", 4},
      {"null default gives empty", std::nullopt, "ZEKWIN", "Flags", nullptr, 64, "", 0},
      {"section and key ignore case", zek, "zekwin", "fLAGS", "", 64, "6", 1},
      {"missing key gives default", zek, "ZEKWIN", "Drive", "([-c-])", 64, "([-c-])", 7},
      {"key of another section is not seen", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n", "B", "k", "none", 64, "none", 4},
      {"value and key are trimmed", "[s]\r\n  key \t=   two  words \t\r\n", "s", "key", "", 64, "two  words", 10},
      {"double quotes are dropped", "[s]\r\nk=\" padded \"\r\n", "s", "k", "", 64, " padded ", 8},
      {"single quotes are dropped", "[s]\r\nk='x'\r\n", "s", "k", "", 64, "x", 1},
      {"an unbalanced quote stays", "[s]\r\nk=\"x\r\n", "s", "k", "", 64, "\"x", 2},
      {"empty value is not the default", "[s]\r\nk=\r\n", "s", "k", "dflt", 64, "", 0},
      {"default loses trailing blanks", std::nullopt, "s", "k", "abc  ", 64, "abc", 3},
      {"section header with blanks", "[  s  ]\r\nk=v\r\n", "s", "k", "", 64, "v", 1},
      {"caller's names are trimmed", "[s]\r\nk=v\r\n", " s ", " k ", "", 64, "v", 1},
      {"comment is not a key", "[s]\r\n;k=v\r\n", "s", ";k", "d", 64, "d", 1},
      {"first of two keys wins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "", 64, "1", 1},
      {"LF line ends", "[s]\nk=v\nj=w\n", "s", "j", "", 64, "w", 1},
      {"last line without its end", "[s]\r\nk=v", "s", "k", "", 64, "v", 1},
      {"Windows-1252 bytes pass", "[s]\r\nk=\xE4\xF6\xFC\r\n", "s", "k", "", 64, "\xE4\xF6\xFC", 3},
      {"cut to the buffer: size - 1", zek, "ZEKWIN", "File", "", 8, "C:\\WIND", 7},
      {"default cut too", std::nullopt, "s", "k", "abcdef", 4, "abc", 3},
      {"buffer of one byte", zek, "ZEKWIN", "Flags", "", 1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setFile(c.file);
    // Filled with '#' rather than zeros, so that a buffer the call did not touch cannot pass for
    // an empty result.
    std::vector<char> buffer(static_cast<std::size_t>(c.size), '#');
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.defaultValue, buffer.data(), c.size, "ZEKWIN.INI"),
              c.expectedLength);
    EXPECT_EQ(std::string(buffer.data()), c.expected);
  }
}

TEST_F(Profile, NullKeyListsKeysAndNullSectionListsSections) {
  // The names cover the special cases: name2 has an empty value but is still a key, name3 has no
  // "=", NAME1 repeats name1 in another case. The later [S] repeats [s], and its key y must not
  // turn up in the listing.
  setFile("[s]\r\nname1=val1\r\nname2=\r\nname3\r\nNAME1=again\r\nname4=val4\r\n[ t ]\r\nx=1\r\n[S]\r\ny=2\r\n");
  char buffer[100];
  int n = GetPrivateProfileString("S", nullptr, "", buffer, sizeof buffer, "ZEKWIN.INI");
  // Three names of 5 characters, each with its NUL, make 18; the extra NUL that ends the list is
  // not counted.
  EXPECT_EQ(n, 18);  // a line without "=" is no key; a key is listed once
  EXPECT_EQ(listed(buffer, n), "name1\0name2\0name4\0\0"s);

  n = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, "ZEKWIN.INI");
  // The two sections that differ in case are listed once, with the spelling of the first.
  EXPECT_EQ(listed(buffer, n), "s\0t\0\0"s);

  // Cut: the last name that gets in is cut and two NULs follow; size - 2.
  n = GetPrivateProfileString("s", nullptr, "", buffer, 10, "ZEKWIN.INI");
  // Of 10 bytes, name1 and its NUL take 6 and the two closing NULs take 2, which leaves 2 for
  // "na"; 10 - 2 = 8 is returned.
  EXPECT_EQ(n, 8);
  EXPECT_EQ(std::string(buffer, 10), "name1\0na\0\0"s);
  // Exactly fitting.
  n = GetPrivateProfileString("s", nullptr, "", buffer, 19, "ZEKWIN.INI");
  // 19 is the smallest size that holds the whole list: 18 bytes and the final NUL.
  EXPECT_EQ(n, 18);
  EXPECT_EQ(std::string(buffer, 19), "name1\0name2\0name4\0\0"s);

  // Cut right after a whole name: the next name has no room at all.
  n = GetPrivateProfileString("s", nullptr, "", buffer, 7, "ZEKWIN.INI");
  // name1 and its NUL take 6 of the 7 bytes and the list's final NUL takes the last. The result is
  // again size - 2, so a full buffer can be told from a complete list.
  EXPECT_EQ(n, 5);
  EXPECT_EQ(std::string(buffer, 7), "name1\0\0"s);

  n = GetPrivateProfileString("missing", nullptr, "dflt", buffer, sizeof buffer, "ZEKWIN.INI");
  // A listing of a missing section is empty; the default is not used, unlike in a lookup of a
  // single key. The buffer still held "na" from the call before, so both NULs come from this call.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(std::string(buffer, 2), "\0\0"s);
}

TEST_F(Profile, IntegersParseAsWindowsParsesThem) {
  struct Case {
    std::optional<std::string> value;
    int defaultValue;
    UINT expected;
  };
  // Digits are read up to the first other character, so 42A9 gives 42, and B42 gives 0 rather than
  // the default. An empty value does give the default. Results keep 16 bits: 65537 - 65536 = 1,
  // and -1 becomes 0xFFFF, also when it is the default.
  const Case cases[] = {
      {"6", 4, 6},     {"63", 4, 63}, {" 12 ", 4, 12}, {"+1", 4, 1},         {"-1", 4, 0xFFFF},
      {"42A9", 4, 42}, {"B42", 4, 0}, {"", 4, 4},      {std::nullopt, 4, 4}, {std::nullopt, -1, 0xFFFF},
      {"65537", 4, 1}, {"0", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(missing)"));
    setFile(c.value ? "[ZEKWIN]\r\nFlags=" + *c.value + "\r\n" : "[ZEKWIN]\r\n");
    EXPECT_EQ(GetPrivateProfileInt("ZEKWIN", "Flags", c.defaultValue, "ZEKWIN.INI"), c.expected);
  }
  // A null key asks for no listing here, as it does in the string function; the default comes
  // back.
  EXPECT_EQ(GetPrivateProfileInt("ZEKWIN", nullptr, 7, "ZEKWIN.INI"), 7u);
}

TEST_F(Profile, WritesEditOnlyTheirLineAndKeepEveryOtherByte) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
    const char* section;
    const char* key;
    const char* value;
    std::optional<std::string> after;  // none: no file
  };
  // A replaced key keeps the file's spelling (Flags, though FLAGS was passed) but loses the blanks
  // around it. A new key goes behind the section's last key, before trailing comments and blank
  // lines. Deleting a key removes its repeats in that section too, and deleting a section takes
  // its comments and blank lines with it, up to the next header.
  const Case cases[] = {
      {"creates file and section", std::nullopt, "ZEKWIN", "Flags", "5", "[ZEKWIN]\r\nFlags=5\r\n"},
      {"replaces a key whatever its case, keeps comments and other sections",
       "; top\r\n[ZEKWIN]\r\n  Flags = 4 \r\n; note\r\n[Other]\r\na = 1\r\n", "zekwin", "FLAGS", "63",
       "; top\r\n[ZEKWIN]\r\nFlags=63\r\n; note\r\n[Other]\r\na = 1\r\n"},
      {"new key after the section's last key", "[s]\r\na=1\r\n; end of s\r\n\r\n[t]\r\nb=2\r\n", "S", "c", "3",
       "[s]\r\na=1\r\nc=3\r\n; end of s\r\n\r\n[t]\r\nb=2\r\n"},
      {"new key in an empty section", "[s]\r\n[t]\r\n", "s", "a", "1", "[s]\r\na=1\r\n[t]\r\n"},
      {"new section after a blank line", "[s]\r\na=1\r\n", "t", "b", "2", "[s]\r\na=1\r\n\r\n[t]\r\nb=2\r\n"},
      {"LF file stays LF", "[s]\na=1\n", "s", "b", "2", "[s]\na=1\nb=2\n"},
      {"last line gets its end", "[s]\r\na=1", "s", "b", "2", "[s]\r\na=1\r\nb=2\r\n"},
      {"null value deletes the key", "[s]\r\na=1\r\nb=2\r\nA=3\r\n[t]\r\na=4\r\n", "s", "a", nullptr,
       "[s]\r\nb=2\r\n[t]\r\na=4\r\n"},
      {"null key deletes the section", "[s]\r\na=1\r\n; c\r\n\r\n[t]\r\nb=2\r\n", "S", nullptr, nullptr,
       "[t]\r\nb=2\r\n"},
      {"deleting the last section keeps the rest", "[s]\r\na=1\r\n\r\n[t]\r\nb=2\r\n", "t", nullptr, nullptr,
       "[s]\r\na=1\r\n\r\n"},
      {"deleting in a missing file makes none", std::nullopt, "s", "a", nullptr, std::nullopt},
      {"Windows-1252 value is written as bytes", std::nullopt, "s", "k", "C:\\\xC4RGER", "[s]\r\nk=C:\\\xC4RGER\r\n"},
      {"empty value", "[s]\r\nk=1\r\n", "s", "k", "", "[s]\r\nk=\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setFile(c.before);
    // Deleting from a file that does not exist counts as success as well, and must not create the
    // file.
    EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, "ZEKWIN.INI"), TRUE);
    if (c.after) {
      EXPECT_EQ(readHostFile(iniPath()), *c.after);
    } else {
      EXPECT_FALSE(std::filesystem::exists(iniPath()));
    }
  }
}

TEST_F(Profile, ValuesThatWouldBreakTheFileAreRefused) {
  const std::string before = "[s]\r\nk=1\r\n";
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Written as they are, these would read back as something else: the first value would add a
  // section x with a key y, "a=b" would become key a with value "b=1", ";k" a comment and "[k" the
  // start of a header.
  const Case cases[] = {{"s", "k", "1\r\n[x]\r\ny=2"},
                        {"s", "k", "1\n"},
                        {"s", "a=b", "1"},
                        {"s", ";k", "1"},
                        {"s", "[k", "1"},
                        {"s", "", "1"},
                        {"s\r\n", "k", "1"},
                        {nullptr, "k", "1"}};
  for (const Case& c : cases) {
    // Key and value must not be null in this table, since they are joined into a string here; the
    // section may be.
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    setFile(before);
    EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, "ZEKWIN.INI"), FALSE);
    EXPECT_EQ(readHostFile(iniPath()), before);
  }
}

TEST_F(Profile, AWriteThatChangesNothingLeavesTheFileAlone) {
  setFile("[s]\r\nk=v\r\n");
  struct stat before {};
  ASSERT_EQ(::stat(iniPath().c_str(), &before), 0);
  EXPECT_EQ(WritePrivateProfileString("S", "K", "v", "ZEKWIN.INI"), TRUE);
  EXPECT_EQ(WritePrivateProfileString("s", "missing", nullptr, "ZEKWIN.INI"), TRUE);
  struct stat after {};
  ASSERT_EQ(::stat(iniPath().c_str(), &after), 0);
  // A file written anew and renamed into place would have another inode number. Neither call above
  // has anything to change: the first names the same key and value in another case, the second
  // deletes a key that is not there.
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
}

TEST_F(Profile, ValuesUpTo65535BytesRoundTrip) {
  std::string value(65535, 'x');
  // Every 13th byte becomes one of the seven characters from '(' to '.', for example '.' at 13 and
  // '-' at 26, so a lost or shifted block shows in the comparison. None of them is a quote, a
  // blank or a line end.
  for (std::size_t i = 0; i < value.size(); i += 13) value[i] = static_cast<char>('(' + i % 7);
  // Letters at both ends leave nothing for trimming or quote removal to take off.
  value.front() = 'a';
  value.back() = 'z';
  ASSERT_EQ(WritePrivateProfileString("ZEKWIN", "Masks", value.c_str(), "ZEKWIN.INI"), TRUE);
  // One byte more than the value, for the NUL.
  std::vector<char> buffer(65536);
  EXPECT_EQ(GetPrivateProfileString("ZEKWIN", "Masks", "", buffer.data(), 65536, "ZEKWIN.INI"), 65535);
  EXPECT_EQ(std::string(buffer.data()), value);
  // A buffer that is too small reports size - 1, which makes a growing
  // reader try again with more room.
  EXPECT_EQ(GetPrivateProfileString("ZEKWIN", "Masks", "", buffer.data(), 32767, "ZEKWIN.INI"), 32766);
  EXPECT_EQ(std::string(buffer.data()), value.substr(0, 32766));
}

TEST_F(Profile, FileNamesAreDosNames) {
  // A bare name lies in the Windows directory, whatever its case; a DOS
  // path is taken as it stands.
  EXPECT_EQ(WritePrivateProfileString("s", "k", "v", "zekwin.ini"), TRUE);
  char buffer[16];
  EXPECT_EQ(GetPrivateProfileString("s", "k", "", buffer, sizeof buffer, "ZEKWIN.INI"), 1);
  EXPECT_EQ(GetPrivateProfileString("s", "k", "", buffer, sizeof buffer, "C:\\WINDOWS\\ZEKWIN.INI"), 1);
  // The file was created under the name zekwin.ini, so this also checks that the host name is in
  // upper case.
  EXPECT_TRUE(std::filesystem::exists(iniPath()));

  EXPECT_EQ(WritePrivateProfileString("s", "k", "w", "C:\\ZEKWIN\\OTHER.INI"), TRUE);
  // Reading the host file shows that the DOS path was mapped below drive C and not into the
  // Windows directory.
  EXPECT_EQ(readHostFile(driveC() / "ZEKWIN" / "OTHER.INI"), "[s]\r\nk=w\r\n");
  // A drive that does not exist: defaults, and the write fails.
  EXPECT_EQ(GetPrivateProfileString("s", "k", "d", buffer, sizeof buffer, "Q:\\X.INI"), 1);
  EXPECT_STREQ(buffer, "d");
  EXPECT_EQ(WritePrivateProfileString("s", "k", "v", "Q:\\X.INI"), FALSE);
}

TEST_F(Profile, WinIniFunctionsUseWinIniInTheWindowsDirectory) {
  writeHostFile(windowsDir() / "WIN.INI",
                "[windows]\r\ndevice=PostScript Printer,PSCRIPT,LPT1:\r\n\r\n[intl]\r\niDate=1\r\nsDate=.\r\n");
  char buffer[80];
  EXPECT_EQ(GetProfileString("intl", "sDate", "-", buffer, 8), 1);
  EXPECT_STREQ(buffer, ".");
  EXPECT_EQ(GetProfileString("intl", "sTime", ":", buffer, 8), 1);
  EXPECT_STREQ(buffer, ":");
  EXPECT_EQ(GetProfileInt("intl", "iDate", 0), 1u);
  // The key is still missing, so this is the default; the same call gives 1 once iTime has been
  // written below.
  EXPECT_EQ(GetProfileInt("intl", "iTime", 0), 0u);
  GetProfileString("windows", "device", "", buffer, 80);
  EXPECT_STREQ(buffer, "PostScript Printer,PSCRIPT,LPT1:");
  EXPECT_EQ(WriteProfileString("intl", "iTime", "1"), TRUE);
  EXPECT_EQ(GetProfileInt("intl", "iTime", 0), 1u);
  // iTime joins the end of [intl] and the [windows] section keeps its bytes.
  EXPECT_EQ(readHostFile(windowsDir() / "WIN.INI"),
            "[windows]\r\ndevice=PostScript Printer,PSCRIPT,LPT1:\r\n\r\n[intl]\r\niDate=1\r\nsDate=.\r\niTime=1\r\n");
}
