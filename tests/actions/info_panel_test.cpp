// The information panels: INFO filled from the engine's comparison record
// (a round trip through the change-detection engine), the rows shown and
// hidden, the graying of equal fields; VIRINFO with the notes of a virus.
#include "actions_fixture.h"
#include "intl_settings.h"

namespace {

// Tests reach the panel in two ways: through the Info button, which runs the engine's comparison,
// or by handing fillInfoRecord a record built here, for states that are awkward to make with real
// files.
class InfoPanelTest : public ActionsTest {
 protected:
  // The handle is read anew on each call and is 0 while no panel exists, so a test that needs a
  // closed panel's handle must save it first.
  HWND panel() const { return results.infoPanel; }
  // This is a snapshot of one control; ask again after the panel is refilled.
  WinWindowInfo info(int id) const {
    WinWindowInfo out;
    winGetWindowInfo(GetDlgItem(panel(), id), &out);
    return out;
  }
  std::string text(int id) const { return info(id).text; }
  bool enabled(int id) const { return info(id).enabled; }
  bool visible(int id) const { return info(id).visible; }
  std::string caption() const {
    WinWindowInfo out;
    winGetWindowInfo(panel(), &out);
    return out.text;
  }
  // An 18-byte record: the new state, then the old one.
  struct State {
    std::uint8_t attribute;
    std::uint16_t time, date;
    std::uint32_t size;
  };
  // The bytes are written one by one because the compiler may pad State, while the record holds
  // 1+2+2+4 = 9 bytes a state without gaps. Numbers go low byte first: size 1234567 is 0x0012D687
  // and becomes 87 D6 12 00.
  static std::string record(const State& now, const State& before) {
    std::string bytes;
    for (const State& s : {now, before}) {
      bytes += static_cast<char>(s.attribute);
      bytes += static_cast<char>(s.time & 0xFF);
      bytes += static_cast<char>(s.time >> 8);
      bytes += static_cast<char>(s.date & 0xFF);
      bytes += static_cast<char>(s.date >> 8);
      for (int i = 0; i < 4; ++i) bytes += static_cast<char>((s.size >> (8 * i)) & 0xFF);
    }
    return bytes;
  }
  // 5 March 1991, 14:05:06.
  static constexpr std::uint16_t kDate = (11 << 9) | (3 << 5) | 5;
  // DOS packing: the hour sits above bit 11, the minutes above bit 5, and seconds are stored
  // halved, so 6 becomes 3. The year in the date counts from 1980, so 1991 is 11.
  static constexpr std::uint16_t kTime = (14 << 11) | (5 << 5) | 3;

  // The row labels are left out of both lists, because a label is grayed where its fields are
  // hidden.
  static constexpr int kOldFields[] = {kIdInfoOldSize,   kIdInfoOldBytes,     kIdInfoOldDate,
                                       kIdInfoOldTime,   kIdInfoOldAttribute, kIdInfoOldReadOnly,
                                       kIdInfoOldHidden, kIdInfoOldSystem,    kIdInfoOldArchive};
  static constexpr int kNewFields[] = {kIdInfoNewSize,   kIdInfoNewBytes,     kIdInfoNewDate,
                                       kIdInfoNewTime,   kIdInfoNewAttribute, kIdInfoNewReadOnly,
                                       kIdInfoNewHidden, kIdInfoNewSystem,    kIdInfoNewArchive};

  // A check with a grown file, and Info on it: the panel exists.
  void openPanelOnGrownFile() {
    // The drive is recorded before the file grows, so the check finds a difference. The calls are
    // cleared after the check, so that callsOf(15) counts just the query made by Info. The ASSERT
    // macros return without a value, so this has to stay a void function.
    const std::string d = recordDrive({{"grow.com", "short"}, {"same.com", "same"}});
    grow(d + "/grow.com", "much longer than before");
    check();
    ASSERT_TRUE(contains(resultsLines(), "D:\\GROW.COM\tVirus!?"));
    selectLines({"D:\\GROW.COM\tVirus!?"});
    calls_.clear();
    press(kIdResultsInfo);
    ASSERT_NE(panel(), 0);
  }
};

TEST_F(InfoPanelTest, InfoAsksTheEngineAndShowsBothStates) {
  openPanelOnGrownFile();
  // Command 15 with the run's control file and the entry name.
  ASSERT_EQ(callsOf(15).size(), 1u);
  EXPECT_EQ(callsOf(15)[0].controlPath, "C:\\WINDOWS\\DEFAULT.ZEK");
  EXPECT_EQ(callsOf(15)[0].path, "D:\\GROW.COM");
  EXPECT_EQ(caption(), "D:\\GROW.COM");
  // The sizes are the lengths of the two contents: "short" has 5 bytes and the longer text 23.
  EXPECT_EQ(text(kIdInfoOldSize), "        5");
  EXPECT_EQ(text(kIdInfoNewSize), "       23");
  // Size changed: enabled in both rows; the date and time stayed: grayed.
  EXPECT_TRUE(enabled(kIdInfoOldSize));
  EXPECT_TRUE(enabled(kIdInfoNewSize));
  EXPECT_FALSE(enabled(kIdInfoOldDate));
  EXPECT_FALSE(enabled(kIdInfoNewTime));
  EXPECT_EQ(text(kIdInfoOldDate), text(kIdInfoNewDate));
  // The results window is active again, its list focused, and the panel
  // sits over its heading.
  WinWindowInfo list;
  winGetWindowInfo(resultsList(), &list);
  EXPECT_TRUE(list.focused);
  WinWindowInfo frame;
  winGetWindowInfo(panel(), &frame);
  // Windows destroys an owned window along with its owner, which ties the panel's life to the
  // results window.
  EXPECT_EQ(frame.owner, shell.resultsWindow);
  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  // This checks that the picture could be written, not what it shows.
  EXPECT_TRUE(driver().writeWindowPng(panel(), ZEK_SCREENSHOT_DIR "/info_panel.png"));
}

TEST_F(InfoPanelTest, NewFileHidesTheOldRowAndGraysNothingNew) {
  openPanelOnGrownFile();
  // An old state of zeros marks the file as new. The new attribute 0x20 is the archive bit alone.
  const std::string r = record({0x20, kTime, kDate, 1234567}, {0, 0, 0, 0});
  fillInfoRecord(panel(), r.data());
  EXPECT_FALSE(enabled(kIdInfoOldLabel));
  EXPECT_TRUE(visible(kIdInfoOldLabel));
  for (const int id : kOldFields) EXPECT_FALSE(visible(id)) << id;
  // Fields are enabled even where both states agree, such as the read-only bit, which is 0 in
  // both: with one state absent, equal values are not grayed.
  for (const int id : kNewFields) {
    EXPECT_TRUE(visible(id)) << id;
    EXPECT_TRUE(enabled(id)) << id;
  }
  EXPECT_EQ(text(kIdInfoNewSize), "  1.234.567");
  EXPECT_EQ(text(kIdInfoNewDate), " 3-05-1991");
  EXPECT_EQ(text(kIdInfoNewTime), " 2:05:06pm");
  EXPECT_EQ(text(kIdInfoNewArchive), "A");
  EXPECT_EQ(text(kIdInfoNewReadOnly), "-");
  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  EXPECT_TRUE(driver().writeWindowPng(panel(), ZEK_SCREENSHOT_DIR "/info_panel_new_file.png"));
  // A record with both states shows the old row again.
  const std::string both = record({0x20, kTime, kDate, 10}, {0x20, kTime, kDate, 10});
  // The same panel is refilled, so the fields hidden by the previous record must be brought back.
  // The two states are equal here, which may gray fields but must not hide them.
  fillInfoRecord(panel(), both.data());
  for (const int id : kOldFields) EXPECT_TRUE(visible(id)) << id;
  EXPECT_TRUE(enabled(kIdInfoOldLabel));
}

TEST_F(InfoPanelTest, MissingFileHidesTheNewRowAndKeepsTheOldOneEnabled) {
  openPanelOnGrownFile();
  // The mirror case: the zeros are now in the new state. 0x21 is archive plus read-only, hence the
  // R below.
  const std::string r = record({0, 0, 0, 0}, {0x21, kTime, kDate, 999});
  fillInfoRecord(panel(), r.data());
  EXPECT_FALSE(enabled(kIdInfoNewLabel));
  for (const int id : kNewFields) EXPECT_FALSE(visible(id)) << id;
  for (const int id : kOldFields) {
    EXPECT_TRUE(visible(id)) << id;
    EXPECT_TRUE(enabled(id)) << id;
  }
  EXPECT_EQ(text(kIdInfoOldSize), "      999");
  EXPECT_EQ(text(kIdInfoOldReadOnly), "R");
}

TEST_F(InfoPanelTest, OnlyTheArchiveBitChanged) {
  openPanelOnGrownFile();
  // 0x21 and 0x01 differ in 0x20, the archive bit; the read-only bit is set in both and so counts
  // as equal.
  const std::string r = record({0x21, kTime, kDate, 1000}, {0x01, kTime, kDate, 1000});
  fillInfoRecord(panel(), r.data());
  for (const int id : {kIdInfoOldSize, kIdInfoNewSize, kIdInfoOldBytes, kIdInfoNewBytes, kIdInfoOldDate, kIdInfoNewDate,
                       kIdInfoOldTime, kIdInfoNewTime, kIdInfoOldReadOnly, kIdInfoNewReadOnly, kIdInfoOldHidden,
                       kIdInfoNewHidden, kIdInfoOldSystem, kIdInfoNewSystem})
    EXPECT_FALSE(enabled(id)) << id;
  // The general attribute field is enabled along with the bit that changed, in both rows, while
  // the three other bits stay gray.
  for (const int id : {kIdInfoOldArchive, kIdInfoNewArchive, kIdInfoOldAttribute, kIdInfoNewAttribute})
    EXPECT_TRUE(enabled(id)) << id;
  EXPECT_EQ(text(kIdInfoOldArchive), "-");
  EXPECT_EQ(text(kIdInfoNewArchive), "A");
  EXPECT_EQ(text(kIdInfoNewSize), "     1.000");
}

TEST_F(InfoPanelTest, SizesOverABillionKeepTheirTopDigitAndAChangeThereShows) {
  openPanelOnGrownFile();
  // The two sizes share their lower nine digits, all zeros, and differ in the tenth. Comparing
  // texts cut to nine places would find them equal and gray the fields.
  const std::string r = record({0x20, kTime, kDate, 2000000000u}, {0x20, kTime, kDate, 1000000000u});
  fillInfoRecord(panel(), r.data());
  EXPECT_EQ(text(kIdInfoOldSize), "1.000.000.000");
  EXPECT_EQ(text(kIdInfoNewSize), "2.000.000.000");
  EXPECT_TRUE(enabled(kIdInfoNewSize));
}

TEST_F(InfoPanelTest, NoReportKeepsTheFieldsAndDirectoryLinesShowNothing) {
  const std::string d = recordDrive({{"grow.com", "short"}, {"keep/k.com", "k"}});
  grow(d + "/grow.com", "much longer than before");
  std::filesystem::create_directories(d + "/newdir");
  check();
  selectLines({"D:\\GROW.COM\tVirus!?"});
  press(kIdResultsInfo);
  ASSERT_NE(panel(), 0);
  // Kept to prove later that the failed query left the fields alone.
  const std::string oldSize = text(kIdInfoOldSize);
  // A new directory line: no query, nothing changes.
  ASSERT_GE(indexOf("{[D:\\NEWDIR]}\tNew directory."), 0);
  // Pressing Info has already made one command 15 call, which would spoil the count below.
  calls_.clear();
  showInfoForEntry(shell.resultsWindow, indexOf("{[D:\\NEWDIR]}\tNew directory."));
  EXPECT_TRUE(callsOf(15).empty());
  EXPECT_EQ(caption(), "D:\\GROW.COM");
  // No report (the control file went since the check): the caption
  // follows, the fields stay.
  std::filesystem::remove(controlFileHostPath());
  // The line is put straight into the list in the usual form, name, tab, result, so Info has an
  // entry that no check produced.
  SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("D:\\NOWHERE.COM\tVirus!?"));
  // The answer is set up before the call, because the error message appears while the call is
  // still running.
  answerOk(1);
  showInfoForEntry(shell.resultsWindow, indexOf("D:\\NOWHERE.COM\tVirus!?"));
  // The directory line added no call, so this one is the query for the missing entry: it was sent
  // and then failed.
  EXPECT_EQ(callsOf(15).size(), 1u);
  EXPECT_EQ(messages().back(), "DOS error.\nFile not found.");
  EXPECT_EQ(caption(), "D:\\NOWHERE.COM");
  EXPECT_EQ(text(kIdInfoOldSize), oldSize);
}

TEST_F(InfoPanelTest, ClosingThePanelPostsARefreshAndANewInfoMakesANewOne) {
  openPanelOnGrownFile();
  const HWND first = panel();
  SendMessage(first, WM_CLOSE, 0, 0);
  // Two things are checked: the stored handle is cleared and the window itself is gone. A stale
  // handle would keep the next Info from being told apart from the first.
  EXPECT_EQ(panel(), 0);
  EXPECT_FALSE(IsWindow(first));
  press(kIdResultsInfo);
  EXPECT_NE(panel(), 0);
  // The panel goes with the results window.
  const HWND second = panel();
  closeResults();
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(panel(), 0);
}

TEST_F(InfoPanelTest, TheProcedureInstanceIsFreedAtProgramEnd) {
  openPanelOnGrownFile();
  closeResults();
  endProgram();
  // The count covers the whole program, so a procedure instance left by any other window would
  // fail this test too.
  EXPECT_EQ(winLiveProcInstances(), 0);
}

TEST_F(InfoPanelTest, PanelThatCannotBeMadeShows215) {
  const std::string d = recordDrive({{"grow.com", "short"}});
  grow(d + "/grow.com", "much longer than before");
  check();
  selectLines({"D:\\GROW.COM\tVirus!?"});
  // Resources without the panel's template.
  static ResourceModule withoutPanels = zekwinResources();
  // The module is registered by its address, so the changed copy is static and outlives the test
  // body. The full resources stay untouched for other tests.
  std::erase_if(withoutPanels.dialogs, [](const DialogTemplate& t) { return t.name == "INFO"; });
  // The instance is swapped after the check, when the results window already exists, so the
  // missing template affects the panel and not the window that opens it.
  results.instance = winRegisterInstance(&withoutPanels);
  answerOk(1);
  press(kIdResultsInfo);
  EXPECT_EQ(panel(), 0);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back(), "Internal Error.\n(Memory conflict)\nError code 15.");
}

TEST_F(InfoPanelTest, VirusListDoubleClickShowsTheNotes) {
  installVirusIds();
  startAdvanced("[-c-]");
  choose(kMenuVirusList);
  ASSERT_NE(shell.resultsWindow, 0);
  const std::vector<std::string> lines = resultsLines();
  // The iterator points into a copy of the lines, so it stays valid when a line is added to the
  // list box further down. Its distance from the start is the list index to click.
  auto eicar = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("EICAR") != std::string::npos; });
  ASSERT_NE(eicar, lines.end());
  winUserDoubleClickListLine(resultsList(), static_cast<int>(eicar - lines.begin()));
  // Pending messages are handled before the panel is looked up.
  winTestPump();
  ASSERT_NE(panel(), 0);
  // A line is the number, a tab and the name; the caption takes the part after the tab.
  EXPECT_EQ(caption(), eicar->substr(eicar->find('\t') + 1));
  EXPECT_FALSE(text(kIdVirusNotes).empty());
  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  EXPECT_TRUE(driver().writeWindowPng(panel(), ZEK_SCREENSHOT_DIR "/virinfo_panel.png"));
  // A name the virus ID file does not hold leaves the panel as it was.
  const std::string notes = text(kIdVirusNotes);
  // Here the caption stays as well, unlike INFO, where it follows the chosen entry even when the
  // query fails.
  SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("9999\tNo Such Virus"));
  showInfoForEntry(shell.resultsWindow, indexOf("9999\tNo Such Virus"));
  EXPECT_EQ(text(kIdVirusNotes), notes);
  EXPECT_EQ(caption(), eicar->substr(eicar->find('\t') + 1));
}

}  // namespace
