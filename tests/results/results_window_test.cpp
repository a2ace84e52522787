// The results window FILEFOUND in its three modes: headings, tab stops, the
// controls each mode shows, the enabling after a selection change, the
// bracket state, the Info cursor, the six keys, the menu and closing.
#include "results_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_stand_in.h"
#include "resources.h"
#include "results_entries.h"
#include "testdriver.h"
#include "win.h"
#include "windrv.h"

namespace {

class ResultsWindowTest : public ::testing::Test {
 protected:
  ResultsWindowTest() {
    resetResultsState();
    instance_ = winRegisterInstance(&zekwinResources());
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = DefWindowProc;
    windowClass.lpszClassName = "Stand-in";
    RegisterClass(&windowClass);
    owner_ = CreateWindow("Stand-in", "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, 0, 0, instance_, nullptr);
    mainDialog_ = CreateWindow("Stand-in", "Main", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0, instance_, nullptr);
    // The actions' engine: it records each call and answers engineAnswer.
    current = this;
    programStandIn = ProgramStandIn{};
    programStandIn.changeEngine = [](std::uint16_t command, const char*, const char* path, const void*) {
      current->engineCalls.push_back({command, path});
      return current->engineAnswer;
    };
  }
  ~ResultsWindowTest() override {
    resetResultsState();
    programStandIn = ProgramStandIn{};
    current = nullptr;
  }

  // The window as the report callback makes it, its lines added, and the
  // end of the run: shown, enabled, refreshed.
  HWND open(std::uint16_t titleId, const std::vector<std::string>& lines) {
    window_ = createResultsWindow(instance_, owner_, mainDialog_, titleId);
    EXPECT_NE(window_, 0);
    EXPECT_FALSE(IsWindowVisible(window_));
    EXPECT_FALSE(IsWindowEnabled(window_));
    for (const std::string& line : lines) SendMessage(list(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    ShowWindow(window_, SW_SHOW);
    EnableWindow(window_, TRUE);
    EnableWindow(mainDialog_, FALSE);
    postSelectionRefresh(window_);
    winTestPump();
    return window_;
  }
  HWND list() const { return GetDlgItem(window_, kIdResultsList); }
  HWND item(int id) const { return GetDlgItem(window_, id); }
  bool enabled(int id) const { return IsWindowEnabled(item(id)) != 0; }
  bool visible(int id) const { return IsWindowVisible(item(id)) != 0; }
  UINT check(int id) const { return IsDlgButtonChecked(window_, id); }
  bool menuGrayed(UINT id) const { return (GetMenuState(results.menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }
  std::vector<int> selected() const {
    std::vector<int> out;
    WinListBoxInfo info;
    winGetListBoxInfo(list(), &info);
    for (int i = 0; i < info.count; ++i)
      if (winListBoxSelected(list(), i)) out.push_back(i);
    return out;
  }
  void select(const std::vector<int>& lines) {
    SendMessage(list(), LB_SETSEL, FALSE, -1);
    for (const int line : lines) SendMessage(list(), LB_SETSEL, TRUE, line);
    postSelectionRefresh(window_);
    winTestPump();
  }
  int lineIndex(const char* text) const {
    return static_cast<int>(
        SendMessage(list(), LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
  }
  void key(WORD virtualKey) {
    SetFocus(list());
    winUserKey(virtualKey);
    winTestPump();
  }

  static inline ResultsWindowTest* current = nullptr;
  std::vector<std::pair<std::uint16_t, std::string>> engineCalls;
  std::uint16_t engineAnswer = 0;

  WinTestSession session_;
  HINSTANCE instance_ = 0;
  HWND owner_ = 0;
  HWND mainDialog_ = 0;
  HWND window_ = 0;
};

const std::vector<std::string> kChangeLines = {"C:\\COMMAND.COM\tVirus!?",      "(C:\\DOS\\EDIT.COM)\tExcluded",
                                               "<C:\\OLD.EXE>\tFile missing!",  "[C:\\GAMES]\tNew directory.",
                                               "{C:\\NEW.COM}\tNew file.",      "<<C:\\Boot Sector>>\tVirus!?",
                                               "C:\\DOS\\FORMAT.COM\tNew date!"};

TEST_F(ResultsWindowTest, EntryKindsAndCounts) {
  struct Case {
    const char* line;
    ResultsEntryKind kind;
    bool eligible, deletable;
  };
  for (const Case& c : {Case{"(C:\\A)\tExcluded", ResultsEntryKind::Excluded, true, false},
                        Case{"[C:\\DOS]\tx", ResultsEntryKind::Directory, false, false},
                        Case{"<[C:\\DOS]>\tx", ResultsEntryKind::MissingDirectory, false, false},
                        Case{"<<A:\\Boot Sector>>\tx", ResultsEntryKind::SystemArea, false, false},
                        Case{"<<Main Memory>>\tx", ResultsEntryKind::SystemAreaNoDrive, false, false},
                        Case{"<C:\\A>\tx", ResultsEntryKind::MissingFile, false, false},
                        Case{"{[C:\\N]}\tx", ResultsEntryKind::NewDirectory, true, true},
                        Case{"{C:\\N}\tx", ResultsEntryKind::NewFile, true, true},
                        Case{"C:\\A.COM\tx", ResultsEntryKind::File, true, true},
                        Case{"0001\tEICAR", ResultsEntryKind::VirusListLine, true, true}}) {
    EXPECT_EQ(resultsEntryKind(c.line), c.kind) << c.line;
    EXPECT_EQ(isEligibleLine(c.line), c.eligible) << c.line;
    EXPECT_EQ(isDeletableLine(c.line), c.deletable) << c.line;
  }
}

TEST_F(ResultsWindowTest, ChangesModeHeadingTabStopsAndFirstRefresh) {
  open(kResultsChanges, kChangeLines);
  WinWindowInfo heading;
  winGetWindowInfo(item(kIdResultsTitle), &heading);
  EXPECT_EQ(heading.text, "The following files have been changed:");
  WinListBoxInfo info;
  winGetListBoxInfo(list(), &info);
  EXPECT_EQ(info.count, 7);
  // 160, 184, 206 and 228 dialog units of 8 / 4 pixels.
  EXPECT_EQ(info.tabStops, (std::vector<int>{320, 368, 412, 456}));
  for (const int id : std::initializer_list<int>{kIdResultsBracket, kIdResultsDisplay, kIdResultsInitialize})
    EXPECT_TRUE(visible(id)) << id;
  EXPECT_EQ(results.infoIndex, 0);
  // No selection: All on, Delete off, Info on, Bracket off and unchecked,
  // Display off but checked, Save and Print usable.
  EXPECT_TRUE(enabled(kIdResultsAll));
  EXPECT_FALSE(enabled(kIdResultsDelete));
  EXPECT_TRUE(enabled(kIdResultsInfo));
  EXPECT_FALSE(enabled(kIdResultsBracket));
  EXPECT_EQ(check(kIdResultsBracket), BST_UNCHECKED);
  EXPECT_FALSE(enabled(kIdResultsDisplay));
  EXPECT_EQ(check(kIdResultsDisplay), BST_CHECKED);
  EXPECT_FALSE(menuGrayed(kMenuSave));
  EXPECT_FALSE(menuGrayed(kMenuPrint));
  // Initialize is the end of the run's to enable; it stays as the
  // initialisation left it.
  EXPECT_FALSE(enabled(kIdResultsInitialize));
  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  EXPECT_TRUE(session_.driver().writeWindowPng(window_, ZEK_SCREENSHOT_DIR "/results_window_changes.png"));
}

TEST_F(ResultsWindowTest, AllLeavesDirectoryMissingAndSystemAreaLinesUnselected) {
  open(kResultsChanges, kChangeLines);
  SendMessage(window_, WM_COMMAND, kIdResultsAll, MAKELONG(item(kIdResultsAll), BN_CLICKED));
  winTestPump();
  // Eligible: COMMAND.COM, (EDIT.COM), {NEW.COM}, FORMAT.COM.
  EXPECT_EQ(selected().size(), 4u);
  for (const int index : selected()) {
    const std::string line = winListBoxLine(list(), index);
    EXPECT_TRUE(line[0] != '[' && line[0] != '<') << line;
  }
  EXPECT_FALSE(enabled(kIdResultsAll));  // as many selected as eligible
  EXPECT_TRUE(enabled(kIdResultsDelete));
  EXPECT_EQ(check(kIdResultsBracket), BST_INDETERMINATE);
  EXPECT_FALSE(enabled(kIdResultsDisplay));
}

TEST_F(ResultsWindowTest, BracketStateAndDisplay) {
  open(kResultsChanges, kChangeLines);
  const int excluded = lineIndex("(C:\\DOS\\EDIT.COM)");
  const int plain1 = lineIndex("C:\\COMMAND.COM");
  const int plain2 = lineIndex("C:\\DOS\\FORMAT.COM");
  // One excluded and two plain lines: grayed, Display off; a click checks
  // the box. (The engine refuses here, so the lines stay as they are.)
  engineAnswer = 1;
  select({excluded, plain1, plain2});
  EXPECT_EQ(check(kIdResultsBracket), BST_INDETERMINATE);
  EXPECT_FALSE(enabled(kIdResultsDisplay));
  SendMessage(window_, WM_COMMAND, kIdResultsBracket, MAKELONG(item(kIdResultsBracket), BN_CLICKED));
  EXPECT_EQ(check(kIdResultsBracket), BST_CHECKED);
  SendMessage(window_, WM_COMMAND, kIdResultsBracket, MAKELONG(item(kIdResultsBracket), BN_CLICKED));
  EXPECT_EQ(check(kIdResultsBracket), BST_UNCHECKED);
  // Only the excluded line: checked, Display enabled and checked; Delete off.
  select({excluded});
  EXPECT_EQ(check(kIdResultsBracket), BST_CHECKED);
  EXPECT_TRUE(enabled(kIdResultsDisplay));
  EXPECT_EQ(check(kIdResultsDisplay), BST_CHECKED);
  EXPECT_FALSE(enabled(kIdResultsDelete));
  // S unchecks Display and posts its command: Remove from display asks
  // the engine to mark the entry, and its refresh checks Display again.
  engineCalls.clear();
  key('S');
  EXPECT_EQ(engineCalls, (std::vector<std::pair<std::uint16_t, std::string>>{{16, "C:\\DOS\\EDIT.COM"}}));
  EXPECT_EQ(check(kIdResultsDisplay), BST_CHECKED);
  // Only plain lines: unchecked.
  select({plain1});
  EXPECT_EQ(check(kIdResultsBracket), BST_UNCHECKED);
}

TEST_F(ResultsWindowTest, ClickOnAMissingLineMakesItTheInfoLineButLeavesItUnselected) {
  open(kResultsChanges, kChangeLines);
  const int missing = lineIndex("<C:\\OLD.EXE>");
  winUserClickListLine(list(), missing);
  winTestPump();
  EXPECT_TRUE(selected().empty());
  EXPECT_EQ(results.infoIndex, missing);
  EXPECT_FALSE(enabled(kIdResultsBracket));
}

// The panel lies over the heading line and leaves the list whole, so that
// the line it tells about stays in sight.
TEST_F(ResultsWindowTest, TheInfoPanelCoversTheHeadingAndNoListLine) {
  open(kResultsChanges, {"C:\\A.COM\tVirus!?", "C:\\B.COM\tNew date!"});
  SendMessage(window_, WM_COMMAND, kIdResultsInfo, MAKELONG(item(kIdResultsInfo), BN_CLICKED));
  winTestPump();
  ASSERT_NE(results.infoPanel, 0);
  WinWindowInfo panel, owner;
  ASSERT_TRUE(winGetWindowInfo(results.infoPanel, &panel));
  ASSERT_TRUE(winGetWindowInfo(window_, &owner));
  RECT heading, listRect;
  GetWindowRect(item(kIdResultsTitle), &heading);
  GetWindowRect(list(), &listRect);
  // The template's 16,0 is the place of the panel's client area in the
  // window's client area; its caption lies above.
  EXPECT_EQ(panel.client.left, owner.client.left + 16 * 8 / 4);
  EXPECT_EQ(panel.client.top, owner.client.top);
  EXPECT_LT(panel.window.top, panel.client.top);
  // Over the heading, clear of the list's first line.
  EXPECT_LE(panel.client.top, heading.top);
  EXPECT_GE(panel.client.bottom, heading.bottom);
  EXPECT_LE(panel.window.bottom, listRect.top);
}

TEST_F(ResultsWindowTest, InfoStepsThroughTheSelectedLinesAndWraps) {
  std::vector<std::string> lines;
  for (int i = 0; i < 9; ++i) lines.push_back("C:\\F" + std::to_string(i) + ".COM\tVirus!?");
  open(kResultsChanges, lines);
  select({3, 7});
  EXPECT_EQ(results.infoIndex, 3);
  SendMessage(window_, WM_COMMAND, kIdResultsInfo, MAKELONG(item(kIdResultsInfo), BN_CLICKED));
  EXPECT_EQ(results.infoIndex, 7);
  SendMessage(window_, WM_COMMAND, kIdResultsInfo, MAKELONG(item(kIdResultsInfo), BN_CLICKED));
  EXPECT_EQ(results.infoIndex, 3);
  // The list's double click is Info: the cursor moves on.
  SendMessage(window_, WM_COMMAND, kIdResultsList, MAKELONG(list(), LBN_DBLCLK));
  EXPECT_EQ(results.infoIndex, 3);  // posted, not yet handled
  winTestPump();
  EXPECT_EQ(results.infoIndex, 7);
}

TEST_F(ResultsWindowTest, KeysAreConsumedEvenWhenTheirControlIsDisabled) {
  open(kResultsChanges, kChangeLines);
  select({lineIndex("C:\\COMMAND.COM")});
  // B is not a key of the window: the list box handles it (it selects the
  // next line starting with B, if any) and Bracket stays as it is.
  const UINT before = check(kIdResultsBracket);
  key('B');
  EXPECT_EQ(check(kIdResultsBracket), before);
  // E toggles Bracket: the line is bracketed, stays selected, and the box
  // shows it.
  key('E');
  EXPECT_GE(lineIndex("(C:\\COMMAND.COM)\tVirus!?"), 0);
  EXPECT_EQ(check(kIdResultsBracket), BST_CHECKED);
  // Initialize is disabled: Enter does nothing, the window stays.
  key(VK_RETURN);
  EXPECT_TRUE(IsWindow(window_));
  // The list box's answer for a consumed key is -2.
  EXPECT_EQ(SendMessage(window_, WM_VKEYTOITEM, 'D', MAKELONG(list(), 0)), -2);
  EXPECT_EQ(SendMessage(window_, WM_VKEYTOITEM, 'X', MAKELONG(list(), 0)), -1);
}

TEST_F(ResultsWindowTest, EscapeDoesNotCloseAndCloseGivesTheMainDialogBack) {
  open(kResultsViruses, {"C:\\EICAR.COM\tEICAR-Test-File"});
  SendMessage(window_, WM_COMMAND, IDCANCEL, 0);
  winUserKey(VK_ESCAPE);
  winTestPump();
  ASSERT_TRUE(IsWindow(window_));
  EXPECT_EQ(results.window, window_);
  const int menus = winLiveMenus();
  bool told = false;
  static bool* toldFlag = nullptr;
  toldFlag = &told;
  results.destroyed = [] { *toldFlag = true; };
  SendMessage(window_, WM_COMMAND, kMenuCloseWindow, 0);
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_TRUE(told);
  EXPECT_EQ(results.window, 0);
  EXPECT_EQ(results.menu, 0);
  EXPECT_EQ(winLiveMenus(), menus - 2);  // FFMenu and its popup
  EXPECT_TRUE(IsWindowEnabled(mainDialog_));
}

TEST_F(ResultsWindowTest, VirusModesKeepTheChangeControlsHidden) {
  open(kResultsViruses, {"C:\\EICAR.COM\tEICAR-Test-File"});
  for (const int id : std::initializer_list<int>{kIdResultsBracket, kIdResultsDisplay, kIdResultsInitialize})
    EXPECT_FALSE(visible(id)) << id;
  EXPECT_TRUE(visible(kIdResultsAll));
  // Shown again by someone, they are hidden at the next frame painting.
  ShowWindow(item(kIdResultsBracket), SW_SHOW);
  winUserExposed(window_, nullptr);
  SendMessage(window_, WM_NCPAINT, 0, 0);
  EXPECT_FALSE(visible(kIdResultsBracket));
  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  EXPECT_TRUE(session_.driver().writeWindowPng(window_, ZEK_SCREENSHOT_DIR "/results_window_viruses.png"));
}

TEST_F(ResultsWindowTest, VirusListModeOneTabStopAndOnlyInfo) {
  open(kResultsVirusList, {"0001\tEICAR-Test-File", "0002\tOther"});
  WinListBoxInfo info;
  winGetListBoxInfo(list(), &info);
  // One stop of 20 dialog units: a stop every 40 pixels.
  ASSERT_GE(info.tabStops.size(), 2u);
  EXPECT_EQ(info.tabStops[0], 40);
  EXPECT_EQ(info.tabStops[1], 80);
  for (const int id : std::initializer_list<int>{kIdResultsBracket, kIdResultsDisplay, kIdResultsInitialize,
                                                 kIdResultsAll, kIdResultsDelete})
    EXPECT_FALSE(visible(id)) << id;
  EXPECT_TRUE(enabled(kIdResultsInfo));
  select({1});
  EXPECT_EQ(results.infoIndex, 1);
}

TEST_F(ResultsWindowTest, AnEmptiedListGraysSaveAndPrintAndInfo) {
  for (const std::uint16_t mode : {kResultsChanges, kResultsViruses, kResultsVirusList}) {
    SCOPED_TRACE(mode);
    open(mode, {mode == kResultsVirusList ? "0001\tEICAR" : "C:\\A.COM\tVirus!?"});
    select({0});
    EXPECT_TRUE(enabled(kIdResultsInfo));
    SendMessage(list(), LB_DELETESTRING, 0, 0);
    postSelectionRefresh(window_);
    winTestPump();
    if (mode != kResultsVirusList) {
      EXPECT_TRUE(menuGrayed(kMenuSave));
      EXPECT_TRUE(menuGrayed(kMenuPrint));
    }
    EXPECT_FALSE(enabled(kIdResultsInfo));  // no line to show
    EXPECT_EQ(results.infoIndex, 0);        // keeps its old value
    std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
    EXPECT_TRUE(session_.driver().writeWindowPng(
        window_, ZEK_SCREENSHOT_DIR "/results_window_emptied_" + std::to_string(mode) + ".png"));
    DestroyWindow(window_);
    resetResultsState();
  }
}

TEST_F(ResultsWindowTest, ProcedureInstanceIsMadeOnceAndFreedAtTheEnd) {
  const int before = winLiveProcInstances();
  open(kResultsViruses, {"C:\\A.COM\tEICAR"});
  DestroyWindow(window_);
  open(kResultsViruses, {"C:\\B.COM\tEICAR"});
  EXPECT_EQ(winLiveProcInstances(), before + 1);
  releaseResultsWindow();
  EXPECT_EQ(winLiveProcInstances(), before);
}

}  // namespace
