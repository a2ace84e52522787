// Menus: loaded from the template, checked, grayed and renamed; the
// user's choice as WM_INITMENU and WM_COMMAND.
#include "win_fixture.h"

namespace {

// The tests load a menu from the fixture's resource module, hang it on a window and compare what
// the menu calls answer with the template's states. The window procedure writes the menu messages
// it gets into a log that belongs to the running test, reached through a global pointer because a
// window procedure has no access to the fixture. SetUp must set that pointer before the window is
// made, and TearDown clears it before the log is destroyed.
std::vector<std::string>* g_seen = nullptr;
HMENU g_menuToGray = 0;

LRESULT menuProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITMENU && g_seen != nullptr) {
    g_seen->push_back("initmenu");
    if (g_menuToGray != 0) EnableMenuItem(g_menuToGray, 200, MF_GRAYED);
  }
  if (m == WM_COMMAND && g_seen != nullptr) g_seen->push_back("command " + std::to_string(w));
  return DefWindowProc(h, m, w, l);
}

class MenusTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    g_seen = &seen_;
    // The graying test leaves its handle here, so each test starts by clearing it.
    g_menuToGray = 0;
    ASSERT_TRUE(registerTestClass("MenuWin", &menuProc));
    window_ =
        CreateWindow("MenuWin", "M", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300, 200, 0, 0, instance(), nullptr);
    menu_ = LoadMenu(instance(), "mainmenu");  // names ignore case
    ASSERT_NE(menu_, 0);
    SetMenu(window_, menu_);
    winTestPump();
  }
  void TearDown() override {
    g_seen = nullptr;
    WinTest::TearDown();
  }
  std::vector<std::string> seen_;
  HWND window_ = 0;
  HMENU menu_ = 0;
};

TEST_F(MenusTest, TemplateStatesAndPopups) {
  std::vector<WinMenuItem> bar = winGetMenuItems(menu_);
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_EQ(bar[0].text, "&Check");
  EXPECT_NE(bar[1].popup, 0);
  // For a popup the high byte is its item count and the separator counts too: 0x03xx >> 8 is 3.
  EXPECT_EQ(GetMenuState(menu_, 0, MF_BYPOSITION) >> 8, 3u);  // a popup of three items
  EXPECT_EQ(GetMenuState(menu_, 213, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(GetMenuState(menu_, 211, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(GetMenuState(menu_, 999, MF_BYCOMMAND), static_cast<UINT>(-1));
  std::vector<WinMenuItem> check = winGetMenuItems(bar[0].popup);
  EXPECT_EQ(check[1].flags & MF_SEPARATOR, MF_SEPARATOR);
}

TEST_F(MenusTest, CheckGrayAndRenameAnswerThePreviousState) {
  EXPECT_EQ(CheckMenuItem(menu_, 213, MF_BYCOMMAND | MF_UNCHECKED), static_cast<int>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(menu_, 213, MF_BYCOMMAND | MF_CHECKED), static_cast<int>(MF_UNCHECKED));
  EXPECT_EQ(EnableMenuItem(menu_, 211, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(menu_, 209, MF_BYCOMMAND | MF_GRAYED), static_cast<int>(MF_ENABLED));
  EXPECT_EQ(CheckMenuItem(menu_, 999, MF_CHECKED), -1);
  // The first 209 finds the item, the second is the id it keeps. Without MF_GRAYED in the flags,
  // the gray set just above is lifted.
  ASSERT_TRUE(ModifyMenu(menu_, 209, MF_BYCOMMAND | MF_STRING, 209, "&Control File: C:\\DEFAULT.ZEK"));
  DrawMenuBar(window_);
  std::vector<WinMenuItem> options = winGetMenuItems(winGetMenuItems(menu_)[1].popup);
  EXPECT_EQ(options[0].text, "&Control File: C:\\DEFAULT.ZEK");
  EXPECT_EQ(options[0].flags & MF_GRAYED, 0u);  // a rename sets the state it names
}

TEST_F(MenusTest, ChoosingAnItemSendsInitMenuThenCommand) {
  winUserInitMenu(window_);
  winUserChooseMenuItem(window_, 201);
  winTestPump();
  EXPECT_EQ(seen_, (std::vector<std::string>{"initmenu", "command 201"}));
}

TEST_F(MenusTest, GrayedItemsGiveNoCommand) {
  // Item 200 is grayed by the procedure during WM_INITMENU, item 211 by the template; neither may
  // give a command.
  g_menuToGray = menu_;
  winUserInitMenu(window_);
  winUserChooseMenuItem(window_, 200);
  winUserChooseMenuItem(window_, 211);
  winTestPump();
  EXPECT_EQ(seen_, (std::vector<std::string>{"initmenu"}));
}

TEST_F(MenusTest, ReplacedMenuIsDestroyedWithItsPopups) {
  HMENU other = LoadMenu(instance(), "MAINMENU");
  // One loaded menu is three handles, the bar and its two popups, so two copies make 6.
  EXPECT_EQ(winLiveMenus(), 6);
  SetMenu(window_, other);
  EXPECT_TRUE(DestroyMenu(menu_));
  EXPECT_EQ(winLiveMenus(), 3);
  EXPECT_EQ(GetMenu(window_), other);
  EXPECT_FALSE(DestroyMenu(menu_));
}

}  // namespace
