// The list box behaviours the program relies on: the index of a sorted
// insert, prefix search from a start index with wrap-around, multiple and
// extended selection, tab stops, key messages to the parent, errors.
#include "win_fixture.h"

namespace {

// Drives list boxes through messages and simulated input, and checks their answers, their
// selection and what the parent hears. resultsProc is that parent: it appends to the vector
// g_events points to and answers keys with g_vkeyAnswer, both set again for each test by the
// fixture. Tests that simulate input run the message pump before they look at the outcome.
std::vector<std::string>* g_events = nullptr;
// As an answer to WM_VKEYTOITEM, -1 leaves the key to the list box's default action and -2 says
// the parent has dealt with it.
LRESULT g_vkeyAnswer = -1;

// The high word of the long parameter has two uses here: the caret line for WM_VKEYTOITEM and the
// notification code for WM_COMMAND. The key answer is returned as it is, since the list box acts
// on its value. With g_events null nothing is recorded.
BOOL resultsProc(HWND, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) return FALSE;
  if (m == WM_VKEYTOITEM) {
    if (g_events != nullptr) {
      g_events->push_back("vkey " + std::to_string(w) + " caret " +
                          std::to_string(HIWORD(static_cast<std::uintptr_t>(l))));
    }
    return static_cast<BOOL>(g_vkeyAnswer);
  }
  if (m == WM_COMMAND && g_events != nullptr) {
    WORD code = HIWORD(static_cast<std::uintptr_t>(l));
    if (code == LBN_SELCHANGE) g_events->push_back("selchange");
    if (code == LBN_DBLCLK) g_events->push_back("dblclk");
    return TRUE;
  }
  return FALSE;
}

class ListBoxTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    g_events = &events_;
    g_vkeyAnswer = -1;
    dialog_ = CreateDialog(instance(), "RESULTS", 0, &resultsProc);
    ASSERT_NE(dialog_, 0);
    list_ = GetDlgItem(dialog_, 100);
    ShowWindow(dialog_, SW_SHOWNORMAL);
    winTestPump();
    // Drops what showing the dialog may have caused, so tests can compare the complete vector.
    events_.clear();
  }
  void TearDown() override {
    // Cleared first, so that messages sent while the base class tears down record nothing.
    g_events = nullptr;
    WinTest::TearDown();
  }
  int add(const char* text) {
    return static_cast<int>(SendMessage(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  }
  int find(int start, const char* prefix) {
    return static_cast<int>(
        SendMessage(list_, LB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(prefix)));
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    int n = static_cast<int>(SendMessage(list_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char buffer[300];
      SendMessage(list_, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
      out.emplace_back(buffer);
    }
    return out;
  }
  // A list without multiple selection answers LB_ERR, which is negative; the clamp turns that into
  // an empty vector. At most 64 lines are returned.
  std::vector<int> selected() {
    int items[64];
    int n = static_cast<int>(SendMessage(list_, LB_GETSELITEMS, 64, reinterpret_cast<LPARAM>(items)));
    return std::vector<int>(items, items + std::max(n, 0));
  }
  std::vector<std::string> events_;
  HWND dialog_ = 0;
  HWND list_ = 0;
};

TEST_F(ListBoxTest, SortedInsertAnswersTheIndexAndOrdersIgnoringCase) {
  EXPECT_EQ(add("C:\\DOS\\FORMAT.COM\tVirus!?"), 0);
  // '<' and '(' sort before the letters and '[' after them, so the marks in front of a path group
  // the lines. Each answer is the index at that moment; later inserts in front move the line.
  EXPECT_EQ(add("<A:\\X.COM>\tFile missing!"), 0);
  EXPECT_EQ(add("c:\\autoexec.bat\tNew date!"), 1);
  EXPECT_EQ(add("[C:\\TEMP]\tNew directory."), 3);
  EXPECT_EQ(add("(C:\\IO.SYS)\tExcluded"), 0);
  EXPECT_EQ(add("C:\\AUTOEXEC.BAT\tNew date!"), 3);  // after the equal line
  EXPECT_EQ(lines(), (std::vector<std::string>{"(C:\\IO.SYS)\tExcluded", "<A:\\X.COM>\tFile missing!",
                                               "c:\\autoexec.bat\tNew date!", "C:\\AUTOEXEC.BAT\tNew date!",
                                               "C:\\DOS\\FORMAT.COM\tVirus!?", "[C:\\TEMP]\tNew directory."}));
  // The first line is 11 characters of path with its parentheses, a tab and 8 of "Excluded": 20
  // without the terminator. Six lines end at index 5, so 6 is an error.
  EXPECT_EQ(SendMessage(list_, LB_GETTEXTLEN, 0, 0), 20);
  EXPECT_EQ(SendMessage(list_, LB_GETTEXTLEN, 6, 0), LB_ERR);
}

// The search begins at the line after start, and -1 begins at the top.
struct FindCase {
  int start;
  const char* prefix;
  int expected;
};

// GoogleTest calls this to print the parameter, so a failing case shows its prefix and start.
void PrintTo(const FindCase& c, std::ostream* out) {
  *out << (c.prefix[0] == '\0' ? "empty prefix" : c.prefix) << " from " << c.start;
}

class FindStringTest : public ListBoxTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindStringTest, SearchesFromTheLineAfterStartAndWraps) {
  // The sorted order gives *.BAT 0, *.COM 1, *.COMX 2, *.DLL 3, *.EXE 4 and *.EXE2 5. So "*.COM"
  // from 1 finds *.COMX at 2, and from 2 it wraps round to 1.
  for (const char* m : {"*.BAT", "*.COM", "*.COMX", "*.DLL", "*.EXE", "*.EXE2"}) add(m);
  const FindCase& c = GetParam();
  EXPECT_EQ(find(c.start, c.prefix), c.expected) << c.prefix << " from " << c.start;
  // An empty prefix matches any line, the one inserted below too, so its answers would not simply
  // move by one.
  if (c.prefix[0] == '\0') return;
  // The same answers where the lines are not known to be in order.
  SendMessage(list_, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("*.ZZZ"));
  // The line inserted at the top moves the others down by one, so start and answer move too,
  // except -1 and LB_ERR. "*.COM" from 2 with answer 1 becomes from 3 with answer 2.
  int shifted = c.expected == LB_ERR ? LB_ERR : c.expected + 1;
  int start = c.start < 0 ? -1 : c.start + 1;
  int got = find(start, c.prefix);
  EXPECT_EQ(got, shifted) << "unsorted: " << c.prefix << " from " << start;
}

INSTANTIATE_TEST_SUITE_P(Cases, FindStringTest,
                         ::testing::Values(FindCase{-1, "*.com", 1}, FindCase{1, "*.COM", 2}, FindCase{2, "*.COM", 1},
                                           FindCase{4, "*.C", 1}, FindCase{0, "*.exe", 4}, FindCase{5, "*.EXE", 4},
                                           FindCase{4, "*.EXE2", 5}, FindCase{-1, "*.TXT", LB_ERR},
                                           FindCase{-1, "*.COMX", 2}, FindCase{2, "", 3}, FindCase{-1, "", 0},
                                           FindCase{5, "", 0}));

TEST_F(ListBoxTest, ExtendedSelectionByClicksWithShiftAndControl) {
  for (const char* t : {"A", "B", "C", "D", "E", "F"}) add(t);
  // The plain click sets the anchor for the Shift click, which selects 1 to 3. Control then
  // toggles single lines: 5 on, 2 off. The later plain click on 4 clears the rest, and the five
  // clicks give five notifications.
  winUserClickListLine(list_, 1);
  winUserClickListLine(list_, 3, kWinKeyShift);
  winTestPump();
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
  winUserClickListLine(list_, 5, kWinKeyControl);
  winUserClickListLine(list_, 2, kWinKeyControl);
  winTestPump();
  EXPECT_EQ(selected(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(SendMessage(list_, LB_GETSELCOUNT, 0, 0), 3);
  winUserClickListLine(list_, 4);
  winTestPump();
  EXPECT_EQ(selected(), (std::vector<int>{4}));
  EXPECT_EQ(SendMessage(list_, LB_GETCURSEL, 0, 0), 4);  // the caret line
  EXPECT_EQ(events_, std::vector<std::string>(5, "selchange"));
}

TEST_F(ListBoxTest, MultipleSelectionTogglesByClickAndSpace) {
  HWND main = CreateDialog(instance(), "MAIN", 0, &resultsProc);
  HWND multi = GetDlgItem(main, 120);
  for (const char* t : {"[-a-]", "[-c-]", "[-d-]", "[c:\\dos]"}) {
    SendMessage(multi, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  }
  winUserClickListLine(multi, 1);
  winUserClickListLine(multi, 3);
  winUserClickListLine(multi, 1);  // a second click takes it back
  winTestPump();
  EXPECT_TRUE(winListBoxSelected(multi, 3));
  EXPECT_FALSE(winListBoxSelected(multi, 1));
  EXPECT_EQ(SendMessage(multi, LB_GETSELCOUNT, 0, 0), 1);
  // The arrows move the caret only; Space selects the caret line.
  winUserKey(VK_UP);
  winUserKey(VK_SPACE);
  winTestPump();
  EXPECT_TRUE(winListBoxSelected(multi, 0));
  EXPECT_EQ(SendMessage(multi, LB_GETSELCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessage(multi, LB_GETCURSEL, 0, 0), 0);
  DestroyWindow(main);
}

TEST_F(ListBoxTest, SelectionMessagesChangeNothingTheParentHears) {
  for (const char* t : {"A", "B", "C", "D"}) add(t);
  // Line -1 stands for all lines.
  SendMessage(list_, LB_SETSEL, TRUE, -1);
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2, 3}));
  SendMessage(list_, LB_SETSEL, FALSE, 2);
  // The range has its first line in the low word and its last in the high word, both included: 0
  // and 1 are deselected, and 3 remains.
  SendMessage(list_, LB_SELITEMRANGE, FALSE, MAKELONG(0, 1));
  EXPECT_EQ(selected(), (std::vector<int>{3}));
  EXPECT_GT(SendMessage(list_, LB_GETSEL, 3, 0), 0);
  EXPECT_EQ(SendMessage(list_, LB_GETSEL, 9, 0), LB_ERR);
  EXPECT_EQ(SendMessage(list_, LB_SETCURSEL, 1, 0), LB_ERR);  // not for a multiple-selection list
  EXPECT_TRUE(events_.empty());
  // Deleting a line keeps the others' selection.
  SendMessage(list_, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(selected(), (std::vector<int>{2}));
  EXPECT_EQ(SendMessage(list_, LB_DELETESTRING, 7, 0), LB_ERR);
}

TEST_F(ListBoxTest, TabStopsInDialogUnits) {
  int stops[] = {160, 184, 206, 228};
  EXPECT_TRUE(SendMessage(list_, LB_SETTABSTOPS, 4, reinterpret_cast<LPARAM>(stops)));
  WinListBoxInfo info;
  ASSERT_TRUE(winGetListBoxInfo(list_, &info));
  // A horizontal dialog unit is a quarter of the base unit, so 160 becomes 160 * 8 / 4 = 320.
  EXPECT_EQ(info.tabStops, (std::vector<int>{320, 368, 412, 456}));  // base unit 8: 2 pixels a unit
  for (const char* line : {"<A:\\X.COM>\tFile missing!", "A:\\Y.EXE\tVirus!?", "[A:\\DOS]\tNew directory."}) {
    add(line);
  }
  SendMessage(list_, LB_SETSEL, TRUE, 1);
  EXPECT_TRUE(driver().writeWindowPng(dialog_, outputPath("results_list.png")));
  // A single stop is an interval that repeats: 20 units give 40 pixels, then 80.
  int one = 20;
  SendMessage(list_, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&one));
  winGetListBoxInfo(list_, &info);
  ASSERT_GE(info.tabStops.size(), 2u);
  EXPECT_EQ(info.tabStops[0], 40);
  EXPECT_EQ(info.tabStops[1], 80);
}

TEST_F(ListBoxTest, KeysGoToTheParentFirst) {
  for (const char* t : {"A", "B", "C"}) add(t);
  SetFocus(list_);
  // With -2 the list box does nothing more with the key, so neither a selection nor a notification
  // follows. 69 is the key code of 'E'.
  g_vkeyAnswer = -2;
  winUserKey('E', 0, 'e');
  winTestPump();
  EXPECT_EQ(events_, (std::vector<std::string>{"vkey 69 caret 0"}));
  EXPECT_TRUE(selected().empty());
  events_.clear();
  g_vkeyAnswer = -1;
  winUserKey(VK_DOWN);
  winTestPump();
  EXPECT_EQ(events_, (std::vector<std::string>{"vkey 40 caret 0", "selchange"}));
  EXPECT_EQ(selected(), (std::vector<int>{1}));
}

TEST_F(ListBoxTest, DoubleClickNotifies) {
  for (const char* t : {"A", "B"}) add(t);
  winUserDoubleClickListLine(list_, 1);
  winTestPump();
  // The first click of the pair selects the line, and the second sends just the double click.
  EXPECT_EQ(events_, (std::vector<std::string>{"selchange", "dblclk"}));
}

TEST_F(ListBoxTest, ItemRectFollowsTheScroll) {
  // Numbers from 10 to 39 all have two digits, so text order equals number order and line i stays
  // at index i.
  for (int i = 0; i < 30; ++i) add(ansiFormat("LINE %d", 10 + i).c_str());
  RECT r;
  ASSERT_EQ(SendMessage(list_, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)), LB_OKAY);
  EXPECT_EQ(r.top, 3 * WinTestDriver::kCharHeight);
  winUserClickListLine(list_, 25);
  winTestPump();
  EXPECT_EQ(selected(), (std::vector<int>{25}));
  int top = static_cast<int>(SendMessage(list_, LB_GETTOPINDEX, 0, 0));
  EXPECT_GT(top, 0);
  SendMessage(list_, LB_GETITEMRECT, 25, reinterpret_cast<LPARAM>(&r));
  // Item rectangles count from the first visible line, so the top index has to be subtracted once
  // the list has scrolled.
  EXPECT_EQ(r.top, (25 - top) * WinTestDriver::kCharHeight);
}

TEST_F(ListBoxTest, RefusedLinesAnswerErrSpace) {
  // One add is refused and leaves nothing behind: the next goes to index 0 and the count is 1.
  winFailListBoxAdds(1);
  EXPECT_EQ(add("A"), LB_ERRSPACE);
  EXPECT_EQ(add("A"), 0);
  EXPECT_EQ(SendMessage(list_, LB_GETCOUNT, 0, 0), 1);
}

TEST_F(ListBoxTest, SingleSelectionList) {
  HWND drives = CreateDialog(instance(), "DRIVES", 0, &resultsProc);
  HWND single = GetDlgItem(drives, 120);
  for (const char* t : {"[-a-]", "[-c-]", "[-d-]"}) {
    SendMessage(single, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  }
  EXPECT_EQ(SendMessage(single, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessage(single, LB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(SendMessage(single, LB_GETCURSEL, 0, 0), 1);
  // The selection count exists for multiple-selection lists alone, just as LB_SETCURSEL works for
  // single-selection ones.
  EXPECT_EQ(SendMessage(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
  winUserClickListLine(single, 2);
  winTestPump();
  EXPECT_EQ(SendMessage(single, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessage(single, LB_GETSEL, 1, 0), 0);
  DestroyWindow(drives);
}

}  // namespace
