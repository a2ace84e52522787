// The directory listing into list boxes and its selection routine, over a
// test DOS prefix.
#include "dos_test_prefix.h"
#include "win_fixture.h"

namespace {

// Fills a dialog's list boxes from a DOS tree on a test drive and compares the exact lines, the
// rewritten path spec and the name a picked line gives. SetUp builds the tree and opens the
// dialog, lines() reads a box back and select() picks an entry. A listing also changes the current
// DOS directory, so a later bare pattern depends on the call before it.
BOOL plainProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG ? TRUE : FALSE; }

class DlgDirTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    ASSERT_TRUE(prefix_.ok()) << prefix_.error();
    prefix_.writeFile("DOS/FORMAT.COM", "x");
    prefix_.writeFile("DOS/README", "x");
    prefix_.writeFile("DOS/RO.TXT", "x");
    prefix_.makeDir("DOS/SUB");
    prefix_.addDrive('D');
    // The attribute keeps RO.TXT out of the listings that do not ask for DDL_READONLY.
    ASSERT_TRUE(dosSetAttributes("C:\\DOS\\RO.TXT", kDosAttrReadOnly));
    dialog_ = CreateDialog(instance(), "DRIVES", 0, &plainProc);
    ASSERT_NE(dialog_, 0);
  }
  std::vector<std::string> lines(int id) {
    std::vector<std::string> out;
    HWND list = GetDlgItem(dialog_, id);
    int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) out.push_back(winListBoxLine(list, i));
    return out;
  }
  // The search is by prefix over the whole list, so "FORMAT" picks FORMAT.COM. Sixteen bytes hold
  // an 8.3 name with a trailing backslash and the terminator.
  std::string select(int id, const std::string& line, BOOL* isDir) {
    HWND list = GetDlgItem(dialog_, id);
    int i = static_cast<int>(
        SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(line.c_str())));
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    char out[16];
    *isDir = DlgDirSelect(dialog_, out, id);
    return out;
  }
  DosTestPrefix prefix_;
  HWND dialog_ = 0;
};

TEST_F(DlgDirTest, DirectoriesDrivesAndParentWithThePathInTheStatic) {
  char spec[80] = "C:\\DOS\\*.*";
  ASSERT_TRUE(DlgDirList(dialog_, spec, 107, 104, DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE));
  EXPECT_EQ(lines(107), (std::vector<std::string>{"[-c-]", "[-d-]", "[..]", "[SUB]"}));
  EXPECT_STREQ(spec, "*.*");
  char path[80];
  GetDlgItemText(dialog_, 104, path, sizeof path);
  EXPECT_STREQ(path, "c:\\dos");
  char current[64];
  // Drive 0 means the default drive; the answer has neither drive letter nor leading backslash.
  ASSERT_TRUE(dosGetCurrentDirectory(0, current));
  EXPECT_STREQ(current, "DOS");  // the listed directory is the current one
}

TEST_F(DlgDirTest, FilesLeaveReadOnlyOutUnlessAsked) {
  char spec[80] = "C:\\DOS\\*.*";
  ASSERT_TRUE(DlgDirList(dialog_, spec, 120, 0, DDL_READWRITE));
  EXPECT_EQ(lines(120), (std::vector<std::string>{"FORMAT.COM", "README"}));
  // The bare pattern finds these files because the listing before made C:\DOS current.
  // DDL_READONLY adds RO.TXT to the ordinary files.
  char again[80] = "*.*";
  ASSERT_TRUE(DlgDirList(dialog_, again, 120, 0, DDL_READONLY));
  EXPECT_EQ(lines(120), (std::vector<std::string>{"FORMAT.COM", "README", "RO.TXT"}));
  char pattern[80] = "*.COM";
  ASSERT_TRUE(DlgDirList(dialog_, pattern, 120, 0, DDL_READONLY));
  EXPECT_EQ(lines(120), (std::vector<std::string>{"FORMAT.COM"}));
}

TEST_F(DlgDirTest, DrivesOnlyFromAnEmptyPattern) {
  char spec[80] = "";
  ASSERT_TRUE(DlgDirList(dialog_, spec, 120, 0, DDL_DRIVES | DDL_EXCLUSIVE));
  EXPECT_EQ(lines(120), (std::vector<std::string>{"[-c-]", "[-d-]"}));
}

TEST_F(DlgDirTest, ADirectoryAloneListsItsFilesAndAMissingOneFails) {
  char spec[80] = "C:\\DOS";
  ASSERT_TRUE(DlgDirList(dialog_, spec, 120, 104, DDL_DIRECTORY));
  // A path without a pattern lists all its files. The bracketed entries follow because '[' sorts
  // after the capital letters.
  EXPECT_EQ(lines(120), (std::vector<std::string>{"FORMAT.COM", "README", "[..]", "[SUB]"}));
  char missing[80] = "C:\\NOWHERE\\*.*";
  EXPECT_FALSE(DlgDirList(dialog_, missing, 120, 104, DDL_DIRECTORY));
  char noDrive[80] = "Q:\\*.*";
  EXPECT_FALSE(DlgDirList(dialog_, noDrive, 120, 104, DDL_DIRECTORY));
}

TEST_F(DlgDirTest, SelectionGivesTheNameForTheNextListing) {
  char spec[80] = "C:\\DOS\\*.*";
  ASSERT_TRUE(DlgDirList(dialog_, spec, 120, 0, DDL_DIRECTORY | DDL_DRIVES));
  BOOL dir = FALSE;
  // The brackets go and a backslash or colon comes, so a pattern can be appended directly. A name
  // without extension gets a dot, which tells it from a directory.
  EXPECT_EQ(select(120, "[SUB]", &dir), "SUB\\");
  EXPECT_TRUE(dir);
  EXPECT_EQ(select(120, "[..]", &dir), "..\\");
  EXPECT_TRUE(dir);
  EXPECT_EQ(select(120, "[-d-]", &dir), "d:");
  EXPECT_TRUE(dir);
  EXPECT_EQ(select(120, "README", &dir), "README.");
  EXPECT_FALSE(dir);
  EXPECT_EQ(select(120, "FORMAT", &dir), "FORMAT.COM");
  EXPECT_FALSE(dir);
}

TEST_F(DlgDirTest, ListBoxDirAddsWithoutEmptying) {
  HWND list = GetDlgItem(dialog_, 120);
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("ZZZ"));
  // The answer is the index of the last file added: FORMAT.COM sorts before ZZZ, hence 0.
  LRESULT last = SendMessage(list, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>("C:\\DOS\\*.COM"));
  EXPECT_EQ(last, 0);
  EXPECT_EQ(lines(120), (std::vector<std::string>{"FORMAT.COM", "ZZZ"}));
}

}  // namespace
