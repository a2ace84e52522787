// MAKEPATH and SPLITPATH, with the parts that do not fit their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dirpik.h"

namespace {

// Checks MAKEPATH and SPLITPATH from tables of cases, at and past the limits of their fields. Both
// tests fill the destination with 'G' first, so that a missing terminator or a write past the end
// shows. A part that does not fit is expected to come back empty, not cut short.
struct MakeCase {
  const char* name;
  std::string directory;
  std::string file;
  std::string expected;
};

class MakePathTest : public ::testing::TestWithParam<MakeCase> {};

TEST_P(MakePathTest, JoinsWithinTheDestination) {
  const MakeCase& c = GetParam();
  // A guard after the 128 bytes catches a write past the destination.
  char buffer[kDirpikPathBytes + 8];
  std::memset(buffer, 'G', sizeof buffer);
  // The returned pointer stands on the terminator: for "A:X" it is buffer + 3, and for a path that
  // does not fit it is buffer itself, with an empty text.
  char* end = MAKEPATH(buffer, c.directory.c_str(), c.file.c_str());
  EXPECT_EQ(std::string(buffer), c.expected);
  EXPECT_EQ(end, buffer + c.expected.size());
  EXPECT_EQ(*end, '\0');
  for (std::size_t i = kDirpikPathBytes; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'G');
}

const std::string k120(120, 'D');
const std::string k126(126, 'D');
const std::string k127(127, 'D');

// A backslash is added after C:\DOS, even before an empty name, but not after C:\, A: or an empty
// directory. The just_fits row makes 3 + 120 + 1 + 2 = 126 characters. In separator_too_many, 126
// + 1 + 1 = 128 characters leave no room for the terminator in 128 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakePathTest,
    ::testing::Values(MakeCase{"directory", "C:\\DOS", "X.TXT", "C:\\DOS\\X.TXT"},
                      MakeCase{"root", "C:\\", "X.TXT", "C:\\X.TXT"}, MakeCase{"drive", "A:", "X", "A:X"},
                      MakeCase{"no_directory", "", "*.*", "*.*"}, MakeCase{"no_name", "C:\\DOS", "", "C:\\DOS\\"},
                      MakeCase{"just_fits", "C:\\" + k120, "AB", "C:\\" + k120 + "\\AB"},
                      MakeCase{"directory_of_127_and_a_name", k127, "X.TXT", ""},
                      MakeCase{"separator_too_many", k126, "X", ""}, MakeCase{"long_name_alone", "", k127 + "X", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
  const char* name;
  std::string path;
  std::string directory;
  std::string file;
};

class SplitPathTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathTest, SplitsWithinTheFields) {
  const SplitCase& c = GetParam();
  // The two fields side by side as in the file dialog's block, with a
  // guard after the name.
  struct {
    char directory[kDirpikPathBytes];
    char name[kDirpikNameBytes];
    char guard[8];
  } out;
  std::memset(&out, 'G', sizeof out);
  SPLITPATH(c.path.c_str(), out.directory, out.name);
  EXPECT_EQ(std::string(out.directory), c.directory);
  EXPECT_EQ(std::string(out.name), c.file);
  // For a name of twelve characters this is index 13, so the field needs 14 bytes.
  EXPECT_EQ(out.name[c.file.size() + 1], '\0');  // the second zero byte
  for (char g : out.guard) EXPECT_EQ(g, 'G');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitPathTest,
    ::testing::Values(SplitCase{"directory_and_name", "C:\\DOS\\X.TXT", "C:\\DOS\\", "X.TXT"},
                      SplitCase{"drive_relative", "C:X", "C:", "X"}, SplitCase{"bare_name", "X.TXT", "", "X.TXT"},
                      SplitCase{"directory_only", "C:\\DOS\\", "C:\\DOS\\", ""},
                      SplitCase{"twelve_characters", "C:\\ABCDEFGH.TXT", "C:\\", "ABCDEFGH.TXT"},
                      SplitCase{"name_of_thirteen", "C:\\DATA\\ABCDEFGHI.TXT", "C:\\DATA\\", ""},
                      SplitCase{"typed_long_name", "C:\\A_VERY_LONG_FILE_NAME_TYPED", "C:\\", ""},
                      SplitCase{"directory_of_128", "C:\\" + std::string(125, 'D') + "\\X", "", "X"},
                      SplitCase{"empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// WEP is the exit procedure that Windows calls in a 16-bit library before unloading it; 1 reports
// success.
TEST(Wep, AnswersOne) { EXPECT_EQ(WEP(0), 1); }

}  // namespace
