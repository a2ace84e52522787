// Windows: destruction of owned and child windows, activation, showing,
// sizes from the user's resizing, minimizing and restoring, properties.
#include "win_fixture.h"

namespace {

// The tests make top-level, owned and child windows of one class and check how they are ordered,
// activated, sized, painted and destroyed. Its procedure writes the messages of interest, with the
// window's title, into logs reached through global pointers, then passes them to the default
// procedure. SetUp points the globals at the fixture's logs and TearDown clears them, while the
// log of WIN.INI changes is set and cleared by the one test that uses it. Simulated user actions
// are followed by a pump of the queue before their results are checked. Two tests at the end cover
// rectangle arithmetic and need no window.
MessageLog* g_log = nullptr;
// Each pair holds the wParam of a WM_SIZE, which is the kind of sizing, and its lParam, with the
// width in the low word and the height in the high word.
std::vector<std::pair<WORD, LPARAM>>* g_sizes = nullptr;

std::string* g_winIni = nullptr;

LRESULT trackProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The lParam points to the name of the changed section, or is 0 when no section is named; that
  // case is logged as "(all)".
  if (m == WM_WININICHANGE && g_winIni != nullptr) {
    *g_winIni += l != 0 ? reinterpret_cast<const char*>(l) : "(all)";
    *g_winIni += ";";
  }
  // The title is read before the default procedure runs, so a window being destroyed can still be
  // logged by name.
  WinWindowInfo info;
  winGetWindowInfo(h, &info);
  const std::string& name = info.text;
  if (g_log != nullptr) {
    if (m == WM_DESTROY) g_log->add("destroy " + name);
    // The low word of wParam is 0 when the window loses activation and nonzero when it gains it.
    if (m == WM_ACTIVATE) g_log->add((LOWORD(w) ? "activate " : "deactivate ") + name);
    if (m == WM_NCPAINT) g_log->add("ncpaint " + name);
    if (m == WM_PAINTICON) g_log->add("painticon " + name);
    if (m == WM_ICONERASEBKGND) g_log->add("iconerase " + name);
  }
  if (m == WM_SIZE && g_sizes != nullptr) g_sizes->push_back({static_cast<WORD>(w), l});
  return DefWindowProc(h, m, w, l);
}

class WindowsTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    g_log = &log_;
    g_sizes = &sizes_;
    ASSERT_TRUE(registerTestClass("Track", &trackProc));
  }
  void TearDown() override {
    g_log = nullptr;
    g_sizes = nullptr;
    WinTest::TearDown();
  }
  // The rectangle gives edges, not a size: the default {10, 10, 210, 110} makes a window 200 wide
  // and 100 high. The default style includes WS_VISIBLE, so making a window also activates it;
  // tests that need a hidden one pass their own style.
  HWND make(const char* name, HWND owner, DWORD style = WS_POPUP | WS_CAPTION | WS_VISIBLE,
            RECT r = {10, 10, 210, 110}) {
    return CreateWindow("Track", name, style, r.left, r.top, r.right - r.left, r.bottom - r.top, owner, 0, instance(),
                        nullptr);
  }
  HWND child(const char* name, HWND parent, int id) {
    // For a child window the menu parameter carries the control id, hence the cast.
    return CreateWindow("Track", name, WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, parent, static_cast<HMENU>(id), instance(),
                        nullptr);
  }
  MessageLog log_;
  std::vector<std::pair<WORD, LPARAM>> sizes_;
};

TEST_F(WindowsTest, OwnedWindowsGoFirstThenParentBeforeChildren) {
  HWND main = make("main", 0);
  HWND owned = make("owned", main);
  child("ownedchild", owned, 1);
  HWND c1 = child("c1", main, 2);
  child("c1a", c1, 3);
  child("c2", main, 4);
  // Drops the painting and activation messages that creation caused.
  log_.entries.clear();
  ASSERT_TRUE(DestroyWindow(main));
  std::vector<std::string> destroys;
  for (const std::string& e : log_.entries) {
    // Keeps only entries that start with "destroy"; activation changes during the destruction are
    // logged too and are not the subject here.
    if (e.rfind("destroy", 0) == 0) destroys.push_back(e);
  }
  // The owned window goes with its whole subtree before its owner. Below main, each window comes
  // before its children, and c1's child before the sibling c2.
  EXPECT_EQ(destroys, (std::vector<std::string>{"destroy owned", "destroy ownedchild", "destroy main", "destroy c1",
                                                "destroy c1a", "destroy c2"}));
  EXPECT_FALSE(IsWindow(main));
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_FALSE(IsWindow(c1));
}

// Windows looked up again and again (the layer remembers the ones found
// last) are gone when destroyed, and a handle given out again names the new
// window, also for windows whose handles share a place in that memory.
TEST_F(WindowsTest, AHandleLookedUpOftenIsGoneWithItsWindowAndNamesTheNextOne) {
  std::vector<HWND> made;
  for (int i = 0; i < 130; ++i) made.push_back(make(("w" + std::to_string(i)).c_str(), 0));
  for (HWND h : made) EXPECT_TRUE(IsWindow(h));
  const HWND first = made.front();
  ASSERT_TRUE(DestroyWindow(first));
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(IsWindowEnabled(first));
  for (std::size_t i = 1; i < made.size(); ++i) {
    char text[16] = {};
    GetWindowText(made[i], text, sizeof text);
    EXPECT_EQ(std::string(text), "w" + std::to_string(i));
  }
  const HWND next = make("next", 0);
  ASSERT_TRUE(IsWindow(next));
  char text[16] = {};
  GetWindowText(next, text, sizeof text);
  EXPECT_EQ(std::string(text), "next");
  // Reuse of the handle is allowed but not required, so this check applies only when it happens:
  // the old value must then answer for the new window.
  if (next == first) {
    EXPECT_TRUE(IsWindowVisible(first));
  }
  // After a reset none of the handles may still be found, including those looked up just before.
  winReset();
  for (HWND h : made) EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(IsWindow(next));
}

TEST_F(WindowsTest, OwnedWindowsStayAboveTheirOwnerWhenItIsActivated) {
  HWND owner = make("owner", 0);
  HWND other = make("other", 0);
  HWND panel = make("panel", owner);
  HWND inner = make("inner", panel);
  // The owner activated again (as the results window is after making its
  // panel): what it owns, directly or not, stays in front of it.
  SetActiveWindow(other);
  SetActiveWindow(owner);
  std::vector<HWND> order;
  for (HWND w : winTopLevelWindows())
    if (w == owner || w == other || w == panel || w == inner) order.push_back(w);
  EXPECT_EQ(order, (std::vector<HWND>{inner, panel, owner, other}));
  EXPECT_EQ(GetActiveWindow(), owner);
  // An owned window brought up stays above its owner, under its own owned one.
  BringWindowToTop(other);
  BringWindowToTop(panel);
  order.clear();
  for (HWND w : winTopLevelWindows())
    if (w == owner || w == other || w == panel || w == inner) order.push_back(w);
  // Raising panel takes inner along but not the owner, which stays behind other.
  EXPECT_EQ(order, (std::vector<HWND>{inner, panel, other, owner}));
}

TEST_F(WindowsTest, ActivationFollowsShowingAndPassesToTheOwner) {
  HWND main = make("main", 0);
  EXPECT_EQ(GetActiveWindow(), main);
  HWND popup = make("popup", main);
  EXPECT_EQ(GetActiveWindow(), popup);
  HWND quiet = make("quiet", main, WS_POPUP | WS_CAPTION);
  // SW_SHOWNA shows the window without activating it. It is then visible, which makes the next
  // step a real choice: activation must pass to the popup's owner and not to this window.
  ShowWindow(quiet, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), popup);
  log_.entries.clear();
  DestroyWindow(popup);
  EXPECT_EQ(GetActiveWindow(), main);
  // The change of activation is complete before WM_DESTROY arrives, and each frame is redrawn
  // before the activation message of its window.
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"ncpaint popup", "deactivate popup", "ncpaint main",
                                                    "activate main", "destroy popup"}));
}

TEST_F(WindowsTest, UserClickOnAnotherWindowMakesItActive) {
  HWND a = make("a", 0, WS_POPUP | WS_CAPTION | WS_VISIBLE, {0, 0, 100, 100});
  // Made last, so it is the active one; the two rectangles do not overlap, and the click lands on
  // the first window alone.
  HWND b = make("b", 0, WS_POPUP | WS_CAPTION | WS_VISIBLE, {200, 0, 300, 100});
  EXPECT_EQ(GetActiveWindow(), b);
  winUserMouse(a, 10, 10, WinMouse::Down, 0);
  winUserMouse(a, 10, 10, WinMouse::Up, 0);
  winTestPump();
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(winTopLevelWindows().front(), a);
}

TEST_F(WindowsTest, ClickOnADisabledWindowBeepsAndActivatesItsPopup) {
  HWND main = make("main", 0);
  HWND popup = make("popup", main);
  EnableWindow(main, FALSE);
  // The popup became active when it was made. Without this step the check below would pass even if
  // the click did nothing.
  SetActiveWindow(0);
  winUserActivate(main);
  winTestPump();
  EXPECT_EQ(GetActiveWindow(), popup);
  EXPECT_EQ(driver().beeps().size(), 1u);
}

TEST_F(WindowsTest, UserResizeAndMaximizeSendSize) {
  // A popup without caption or border has a client area as large as the window, so the sizes in
  // WM_SIZE can be compared with the window's own.
  HWND w = make("w", 0, WS_POPUP | WS_VISIBLE);
  sizes_.clear();
  winUserResize(w, 300, 150);
  winTestPump();
  ASSERT_FALSE(sizes_.empty());
  // Only the last entry is checked, which leaves room for more than one WM_SIZE per action.
  EXPECT_EQ(sizes_.back().first, SIZE_RESTORED);
  EXPECT_EQ(LOWORD(sizes_.back().second), 300);
  EXPECT_EQ(HIWORD(sizes_.back().second), 150);
  winUserMaximize(w);
  winTestPump();
  EXPECT_EQ(sizes_.back().first, SIZE_MAXIMIZED);
  EXPECT_EQ(LOWORD(sizes_.back().second), GetSystemMetrics(SM_CXSCREEN));
  winUserRestore(w);
  winTestPump();
  RECT r;
  GetWindowRect(w, &r);
  // Restoring goes back to the size the user gave, 300, and not to the 200 the window was made
  // with.
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(sizes_.back().first, SIZE_RESTORED);
}

TEST_F(WindowsTest, MinimizeAndRestoreBySystemCommand) {
  HWND main = make("main", 0);
  HWND other = make("other", 0);
  winUserMinimize(other);
  winTestPump();
  EXPECT_TRUE(IsIconic(other));
  EXPECT_EQ(sizes_.back().first, SIZE_MINIMIZED);
  // The two windows do not own each other; activation still moves to the one left when the active
  // window is minimized.
  EXPECT_EQ(GetActiveWindow(), main);
  winUserRestore(other);
  winTestPump();
  EXPECT_FALSE(IsIconic(other));
  EXPECT_EQ(GetActiveWindow(), other);
  RECT r;
  GetWindowRect(other, &r);
  EXPECT_EQ(r.right - r.left, 200);
}

TEST_F(WindowsTest, ExposedWindowIsFramedAndPaintedAgain) {
  HWND w = make("w", 0);
  // Uses up the first paint, so that the WM_PAINT read below can only come from the exposure.
  winTestPump();
  log_.entries.clear();
  winUserExposed(w, nullptr);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  // The frame message has already been handled when WM_PAINT is read. WM_PAINT itself is never in
  // this log, because the procedure does not record it.
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"ncpaint w"}));
  DispatchMessage(&msg);
}

TEST_F(WindowsTest, HiddenWindowsAreNotPaintedUntilShown) {
  HWND w = make("w", 0, WS_POPUP);
  InvalidateRect(w, nullptr, TRUE);
  MSG msg;
  // The invalid area is remembered but gives no message while the window is hidden; showing it
  // brings the WM_PAINT without another invalidation.
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  ShowWindow(w, SW_SHOWNA);
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_EQ(msg.hwnd, w);
}

TEST_F(WindowsTest, PropertiesIgnoreCase) {
  HWND w = make("w", 0);
  EXPECT_TRUE(SetProp(w, "DIRPIK", 0x1234));
  EXPECT_EQ(GetProp(w, "dirpik"), 0x1234);
  EXPECT_EQ(RemoveProp(w, "Dirpik"), 0x1234);
  EXPECT_EQ(GetProp(w, "DIRPIK"), 0);
}

TEST_F(WindowsTest, EnableShowAndFocusAnswerTheirPreviousState) {
  HWND w = make("w", 0);
  HWND c = child("c", w, 5);
  // EnableWindow answers whether the window was disabled before, so the first call gives FALSE and
  // the second TRUE. ShowWindow answers whether it was visible, and SetFocus which window had the
  // focus.
  EXPECT_FALSE(EnableWindow(c, FALSE));
  EXPECT_TRUE(EnableWindow(c, TRUE));
  EXPECT_TRUE(ShowWindow(c, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(c));
  EXPECT_FALSE(ShowWindow(c, SW_SHOW));
  SetFocus(c);
  EXPECT_EQ(GetFocus(), c);
  EXPECT_EQ(SetFocus(w), c);
  // Hiding the parent hides the child as the user sees it.
  ShowWindow(w, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(c));
}

TEST_F(WindowsTest, MenuBarTakesItsHeightFromTheClientArea) {
  HWND w = make("w", 0, WS_POPUP | WS_VISIBLE);
  RECT before;
  GetClientRect(w, &before);
  HMENU menu = LoadMenu(instance(), "MAINMENU");
  ASSERT_NE(menu, 0);
  SetMenu(w, menu);
  RECT after;
  GetClientRect(w, &after);
  EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(GetMenu(w), menu);
  DestroyWindow(w);
  // This covers the bar and both popups, three handles in all.
  EXPECT_EQ(winLiveMenus(), 0);  // a window's menu goes with it
}

TEST_F(WindowsTest, MinimizedWindowOfAnIconClassPaintsItsIcon) {
  ASSERT_TRUE(registerTestClass("IconTrack", &trackProc, LoadIcon(instance(), "AppIcon")));
  HWND plain = make("plain", 0);
  HWND iconic =
      CreateWindow("IconTrack", "iconic", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 100, 50, 0, 0, instance(), nullptr);
  winTestPump();
  ShowWindow(plain, SW_SHOWMINNOACTIVE);
  MSG msg;
  // Reading for one window keeps a paint message of the other from being taken instead.
  ASSERT_TRUE(PeekMessage(&msg, plain, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);  // no class icon: the window paints itself
  DispatchMessage(&msg);
  log_.entries.clear();
  ShowWindow(iconic, SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(PeekMessage(&msg, iconic, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINTICON);
  DispatchMessage(&msg);
  // The painticon entry is written before the default procedure is called, and the icon's
  // background is erased after that.
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"ncpaint iconic", "painticon iconic", "iconerase iconic"}));
  ASSERT_FALSE(winSurface(iconic).empty());
  EXPECT_EQ(winSurface(iconic).back().kind, WinDrawOp::Kind::Icon);
  RECT c;
  GetClientRect(iconic, &c);
  // The client area of the minimized window is as wide as the icon; its left edge is 0, so right
  // is the width.
  EXPECT_EQ(c.right, GetSystemMetrics(SM_CXICON));
}

TEST_F(WindowsTest, WinIniChangeReachesEveryTopLevelWindow) {
  std::string seen;
  g_winIni = &seen;
  make("a", 0);
  make("b", 0);
  winUserWinIniChanged("intl");
  winUserWinIniChanged(nullptr);
  winTestPump();
  // The string is local to this test, so the pointer must be cleared before the test returns and
  // TearDown runs.
  g_winIni = nullptr;
  // Two changes reach two windows each, and the first change is finished before the second: four
  // entries.
  EXPECT_EQ(seen, "intl;intl;(all);(all);");
}

TEST_F(WindowsTest, StringsIconsAndCursors) {
  char text[16];
  // The answer counts characters without the closing zero. The 15 characters and the zero fill the
  // buffer of 16 exactly.
  EXPECT_EQ(LoadString(instance(), 604, text, sizeof text), 15);
  EXPECT_STREQ(text, "&Control File: ");
  // Of the 8 bytes one is kept for the closing zero, which leaves 7 characters.
  EXPECT_EQ(LoadString(instance(), 311, text, 8), 7);  // cut to fit
  EXPECT_STREQ(text, "?2Remov");
  // An unknown id answers 0 and also empties the buffer, which still held the earlier text.
  EXPECT_EQ(LoadString(instance(), 9999, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  HICON icon = LoadIcon(instance(), "APPICON");
  ASSERT_NE(icon, 0);
  EXPECT_EQ(LoadIcon(instance(), "AppIcon"), icon);
  WinIconInfo info;
  ASSERT_TRUE(winGetIconInfo(icon, &info));
  EXPECT_EQ(info.file, "app.ico");
  EXPECT_EQ(LoadIcon(instance(), "NOICON"), 0);
  HCURSOR wait = LoadCursor(0, IDC_WAIT);
  HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  ASSERT_NE(wait, 0);
  // SetCursor answers the cursor set before, so this also shows that a session starts with the
  // arrow.
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_EQ(SetCursor(arrow), wait);
  EXPECT_EQ(driver().cursors(), (std::vector<HCURSOR>{wait, arrow}));
  HWND w = make("w", 0);
  HDC dc = GetDC(w);
  EXPECT_TRUE(DrawIcon(dc, 2, 3, icon));
  ReleaseDC(w, dc);
  const std::vector<WinDrawOp>& ops = winSurface(w);
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back().kind, WinDrawOp::Kind::Icon);
  EXPECT_EQ(ops.back().x, 2);
  EXPECT_EQ(ops.back().icon, icon);
}

}  // namespace

namespace {
TEST(Rects, UnionLeavesEmptyRectanglesOut) {
  struct Case {
    RECT a, b, expected;
    BOOL answer;
  };
  // In the first case the smaller left and top and the larger right and bottom win: {0, 0, 20,
  // 30}. With one empty rectangle the result is the other one unchanged, and with two it is all
  // zeros and FALSE.
  for (const Case& c : {Case{{0, 0, 10, 10}, {5, 5, 20, 30}, {0, 0, 20, 30}, TRUE},
                        Case{{0, 0, 0, 10}, {5, 5, 20, 30}, {5, 5, 20, 30}, TRUE},  // no width
                        Case{{3, 4, 8, 9}, {50, 50, 50, 60}, {3, 4, 8, 9}, TRUE},
                        Case{{0, 0, 0, 0}, {7, 7, 7, 2}, {0, 0, 0, 0}, FALSE}}) {
    // Starts with ones, so that the all-zero result of the last case must really have been
    // written.
    RECT out{1, 1, 1, 1};
    EXPECT_EQ(UnionRect(&out, &c.a, &c.b), c.answer);
    EXPECT_EQ(out.left, c.expected.left);
    EXPECT_EQ(out.top, c.expected.top);
    EXPECT_EQ(out.right, c.expected.right);
    EXPECT_EQ(out.bottom, c.expected.bottom);
  }
  // A rectangle is empty when its right is not beyond its left or its bottom not below its top:
  // flat has 5 and 5, inverted runs from 10 to 0, and box is the smallest that is not empty.
  const RECT flat{0, 5, 10, 5}, inverted{10, 0, 0, 10}, box{0, 0, 1, 1};
  EXPECT_TRUE(IsRectEmpty(&flat));
  EXPECT_TRUE(IsRectEmpty(&inverted));
  EXPECT_FALSE(IsRectEmpty(&box));
}
}  // namespace
