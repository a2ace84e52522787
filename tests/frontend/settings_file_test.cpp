// The settings file as both front ends read it: the bits of "Flags", the
// defaults and completions of a file that holds nothing, a write read back,
// and the mask table of zekwin-cli's two ways of taking a list. (The
// window program's list boxes and the reader's failures are tested with the
// shell.)
#include "settings_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dos.h"
#include "dos_test_prefix.h"
#include "kernel.h"

namespace {

// Lives in the unnamed namespace, where gtest's own templates would not find it, so the tests
// write EXPECT_TRUE(a == b). A new option has to be added here too, or differences in it go
// unnoticed.
bool operator==(const SettingsOptions& a, const SettingsOptions& b) {
  return a.advancedMode == b.advancedMode && a.completeCheck == b.completeCheck &&
         a.showNormalChanges == b.showNormalChanges && a.showExcludedFiles == b.showExcludedFiles &&
         a.progressDisplay == b.progressDisplay;
}

struct FlagsCase {
  unsigned flags;
  SettingsOptions expected;
};

// Bits 2, 4, 8, 16 and 32 switch on the first to the fifth option in the order of the
// initialisers. Any value but 0 replaces the built-in options completely: 1 alone switches
// everything off.
TEST(SettingsFlagsTest, EachBitSetsItsOptionAndZeroKeepsTheBuiltInOnes) {
  const SettingsOptions builtIn{false, true, true, false, false};  // unlike any value below
  const FlagsCase cases[] = {
      {0, builtIn},
      {1, {false, false, false, false, false}},
      {4, {false, true, false, false, false}},
      {2 | 8, {true, false, true, false, false}},
      {16 | 32, {false, false, false, true, true}},
      {63, {true, true, true, true, true}},
  };
  for (const FlagsCase& c : cases) EXPECT_TRUE(optionsFromFlags(c.flags, builtIn) == c.expected) << c.flags;
}

TEST(SettingsFlagsTest, EveryCombinationOfOptionsComesBackFromItsFlags) {
  for (unsigned bits = 0; bits < 32; ++bits) {
    const SettingsOptions options{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0};
    const unsigned flags = flagsFromOptions(options);
    // Without this mark a set with every option off, bits 0 here, would be written as 0, and
    // reading that back would give the built-in options.
    EXPECT_EQ(flags & kSettingsFlagsWritten, kSettingsFlagsWritten) << bits;
    EXPECT_TRUE(optionsFromFlags(flags, SettingsOptions{}) == options) << bits;
  }
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(prefix.ok()) << prefix.error(); }
  DosTestPrefix prefix;
};

TEST_F(SettingsFileTest, NoFileGivesTheDefaultsWithCompletedPaths) {
  SettingsValues values;
  readSettings(0, values);
  EXPECT_TRUE(values.options == optionsFromFlags(kDefaultSettingsFlags, SettingsOptions{}));
  EXPECT_FALSE(values.options.advancedMode);
  EXPECT_TRUE(values.options.completeCheck);
  EXPECT_STREQ(values.controlFilePath, "C:\\WINDOWS\\DEFAULT.ZEK");
  EXPECT_STREQ(values.controlFileMask, "*.ZEK");
  char program[kPathBytes] = {};
  GetModuleFileName(0, program, sizeof program);
  std::string besideProgram(program);
  // Cuts behind the last backslash and keeps it, so the file name can be appended directly. The
  // default ID file is looked for beside the program, the control file in the Windows directory.
  besideProgram.erase(besideProgram.rfind('\\') + 1);
  EXPECT_EQ(std::string(values.virusIdFilePath), besideProgram + "DEFAULT.VNL");
  EXPECT_STREQ(values.virusIdFileMask, "*.VNL");
}

TEST_F(SettingsFileTest, WrittenValuesAreReadBack) {
  SettingsValues written;
  // The second and fifth options are off, so 4 and 32 are missing from the sum below. The paths
  // and masks differ from the defaults, so a read that fell back to those would fail.
  written.options = {true, false, true, true, false};
  std::strcpy(written.controlFilePath, "D:\\CHECK\\MY.ZEK");
  std::strcpy(written.controlFileMask, "*.ZZZ");
  std::strcpy(written.virusIdFilePath, "C:\\IDS\\MY.VNL");
  std::strcpy(written.virusIdFileMask, "*.VVV");
  writeSettings(written);
  char flags[8] = {};
  GetPrivateProfileString(kSettingsSection, kFlagsKey, "", flags, sizeof flags, kSettingsFile);
  EXPECT_STREQ(flags, "27");  // 1 + 2 + 8 + 16

  // A second object, so nothing can match merely because it was left over from the write.
  SettingsValues read;
  readSettings(0, read);
  EXPECT_TRUE(read.options == written.options);
  EXPECT_STREQ(read.controlFilePath, written.controlFilePath);
  EXPECT_STREQ(read.controlFileMask, written.controlFileMask);
  EXPECT_STREQ(read.virusIdFilePath, written.virusIdFilePath);
  EXPECT_STREQ(read.virusIdFileMask, written.virusIdFileMask);
}

struct MaskListCase {
  const char* value;
  bool allSelected;
  std::vector<std::string> masks;
};

// Reads the table as its users must: slots of fixed size, each a terminated string, ending at the
// first empty slot. The slot number is tested first, so a full table is not read past its last
// slot.
std::vector<std::string> masksOf(const std::uint8_t* table) {
  std::vector<std::string> masks;
  for (std::size_t slot = 0; slot < kMaskTableSlots && table[slot * kMaskSlotBytes] != 0; ++slot)
    masks.emplace_back(reinterpret_cast<const char*>(table + slot * kMaskSlotBytes));
  return masks;
}

// Parentheses mark the selected entries of a list; with allSelected the others are taken as well.
// In the fourth row one pair is stripped, so "(*.EXE))" leaves "*.EXE)". The empty "()" is
// skipped, eleven characters fit, twelve do not, and the unmarked "*.X" is passed over.
TEST(MaskListTest, SelectedOrAllEntriesFillTheTable) {
  const MaskListCase cases[] = {
      {kDefaultMasks, false, {"*.EXE", "*.COM", "*.DLL", "*.SYS", "*.BAT", "*.PIF"}},
      {"*.EXE *.COM", true, {"*.EXE", "*.COM"}},
      {"(*.EXE) *.COM", true, {"*.EXE", "*.COM"}},
      {"  (*.EXE))   () (ELEVENCHARS) (TWELVECHARSS) *.X ", false, {"*.EXE)", "ELEVENCHARS"}},
      {"", true, {}},
  };
  for (const MaskListCase& c : cases) {
    std::uint8_t table[kMaskTableBytes];
    // Filled with a non-zero pattern, so the zeros checked below must come from the call itself.
    std::memset(table, 0x55, sizeof table);
    EXPECT_EQ(fillMaskTableFromList(c.value, c.allSelected, table), c.masks.size()) << c.value;
    EXPECT_EQ(masksOf(table), c.masks) << c.value;
    for (std::size_t i = c.masks.size() * kMaskSlotBytes; i < kMaskTableBytes; ++i)
      ASSERT_EQ(table[i], 0) << c.value << " at " << i;
  }
  EXPECT_TRUE(listHasSelection(kDefaultMasks));
  EXPECT_FALSE(listHasSelection("*.EXE *.COM"));
}

// Sixty entries are offered, numbered from 0, so the fiftieth and last one kept is "*.E49". With
// every slot in use there is no empty one to end the list, and masksOf stops at the slot limit.
TEST(MaskListTest, AtMostFiftyMasks) {
  std::string value;
  for (int i = 0; i < 60; ++i) value += "*.E" + std::to_string(i) + " ";
  std::uint8_t table[kMaskTableBytes];
  EXPECT_EQ(fillMaskTableFromList(value, true, table), kMaskTableSlots);
  EXPECT_EQ(masksOf(table).back(), "*.E49");
  for (std::size_t i = kMaskTableSlots * kMaskSlotBytes; i < kMaskTableBytes; ++i) EXPECT_EQ(table[i], 0) << i;
}

}  // namespace
