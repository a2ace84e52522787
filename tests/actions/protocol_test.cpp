// The protocol: Save through Dirpik into a text file, compared byte for
// byte, and Print on the test driver's printer, page by page.
#include <sys/stat.h>

#include "actions_fixture.h"
#include "dirpik_ids.h"
#include "file_size_limit.h"
#include "wingdi.h"

namespace {

// SetUp keeps the list's lines in lines_ as the reference for what Save writes and Print draws.
// Lines that a test adds to the list later are not in lines_.
class ProtocolTest : public ActionsTest {
 protected:
  // A check whose results window holds a missing file and two changed ones.
  void SetUp() override {
    // One file is removed and two grow, which gives both kinds of line: a bracketed name for the
    // missing file and a plain one for the changed files.
    const std::string d = recordDrive({{"x.com", "x"}, {"y.exe", "y"}, {"z.com", "z"}});
    std::filesystem::remove(d + "/x.com");
    grow(d + "/y.exe", "grown well beyond");
    grow(d + "/z.com", "grown well beyond");
    lines_ = check();
    // A failure here in SetUp keeps the test body from running, so the tests may index lines_
    // without a check.
    ASSERT_EQ(lines_.size(), 3u) << ::testing::PrintToString(lines_);
  }
  // Save, choosing `name` in Dirpik (after the directories to open); the
  // dialog's offer is recorded.
  struct Offer {
    std::string caption, button, directory, name, mask;
  };
  // `open` names the directory lines to double-click in turn, `cancel` leaves the dialog without a
  // name, and `messages` is the number of message boxes to be answered with OK.
  Offer save(const std::string& name, std::vector<std::string> open = {}, bool cancel = false, int messages = 0) {
    Offer offer;
    // The handler is installed before the command is sent, since the dialog runs inside that call.
    // `offer` is captured by reference so that the handler can fill the value returned below.
    driver().onModal([&, name, open, cancel](HWND picker) {
      // Read before a directory is opened or a name typed; the offer thus shows where the dialog
      // started, not where the save ended.
      offer = {caption(picker), text(picker, kIdDirpikConfirm), text(picker, kIdDirpikPath),
               text(picker, kIdDirpikName), ""};
      for (const std::string& dir : open) doubleClickLine(picker, kIdDirpikDirectories, dir);
      if (cancel) {
        click(picker, IDCANCEL);
        return;
      }
      typeInto(picker, kIdDirpikName, name);
      click(picker, kIdDirpikConfirm);
    });
    answerOk(messages);
    SendMessage(shell.resultsWindow, WM_COMMAND, kMenuSave, 0);
    winTestPump();
    return offer;
  }
  std::string windowsFile(const std::string& name) { return prefix().driveC() + "/WINDOWS/" + name; }
  // Built from the lines of SetUp, with CR LF after each one, the last included.
  std::string expectedFile() const {
    std::string all;
    for (const std::string& line : lines_) all += line + "\r\n";
    return all;
  }
  std::vector<std::string> lines_;
};

TEST_F(ProtocolTest, SavedFileHoldsTheLinesInListOrderWithCrLf) {
  // An empty line in the list is skipped.
  SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
  const Offer first = save("PROTO");
  EXPECT_EQ(first.caption, "Save File");
  EXPECT_EQ(first.button, "OK");
  EXPECT_EQ(first.directory, "c:\\windows");  // the control file's directory, as the listing writes it
  EXPECT_EQ(first.name, "*.TXT");  // the name field shows the mask
  EXPECT_EQ(slurp(windowsFile("PROTO.TXT")), expectedFile());
  // The literal pins down the helper too; otherwise a wrong line in the list would pass, as file
  // and expectation come from the same list.
  EXPECT_EQ(expectedFile(), "<D:\\X.COM>\tFile missing!\r\nD:\\Y.EXE\tVirus!?\r\nD:\\Z.COM\tVirus!?\r\n");
  EXPECT_EQ(shell.busyWindow, 0);
  EXPECT_EQ(winLiveDeviceContexts(), 0);
}

TEST_F(ProtocolTest, NamesAndTheDefaultExtension) {
  struct Case {
    const char* typed;
    const char* written;
  };
  // "PROTO." is DOS's name PROTO without an extension: no ".TXT" follows.
  save("PROTO.");
  // This case has to come before the plain "PROTO" below, which creates the PROTO.TXT that must be
  // absent here.
  EXPECT_TRUE(std::filesystem::exists(windowsFile("PROTO")));
  EXPECT_FALSE(std::filesystem::exists(windowsFile("PROTO.TXT")));
  for (const Case& c : {Case{"PROTO", "PROTO.TXT"}, Case{"proto.log", "PROTO.LOG"}}) {
    save(c.typed);
    EXPECT_TRUE(std::filesystem::exists(windowsFile(c.written))) << c.typed;
    // A typed extension is kept and the name is written in upper case: proto.log becomes
    // PROTO.LOG.
    EXPECT_EQ(slurp(windowsFile(c.written)), expectedFile()) << c.typed;
  }
  EXPECT_FALSE(std::filesystem::exists(windowsFile("PROTO.LOG.TXT")));
  EXPECT_FALSE(std::filesystem::exists(windowsFile("PROTO..TXT")));
}

TEST_F(ProtocolTest, TheSecondSaveStartsWhereTheFirstEnded) {
  prefix().makeDir("LOGS");
  // The dialog starts in C:\WINDOWS, so the way leads up to the root and then down into LOGS.
  save("FIRST", {"[..]", "[LOGS]"});
  EXPECT_EQ(slurp(prefix().driveC() + "/LOGS/FIRST.TXT"), expectedFile());
  const Offer second = save("SECOND");
  // The directory chosen in the first dialog is kept for the next one; nothing was opened by hand
  // this time.
  EXPECT_EQ(second.directory, "c:\\logs");
  EXPECT_TRUE(std::filesystem::exists(prefix().driveC() + "/LOGS/SECOND.TXT"));
}

TEST_F(ProtocolTest, CancelInDirpikWritesNothing) {
  save("", {}, true);
  // Shows that the loop below has entries to look at; in an empty directory it would pass without
  // checking one.
  EXPECT_TRUE(std::filesystem::is_empty(prefix().driveC() + "/WINDOWS") == false);
  for (const auto& entry : std::filesystem::directory_iterator(prefix().driveC() + "/WINDOWS"))
    EXPECT_NE(entry.path().extension(), ".TXT") << entry.path();
}

TEST_F(ProtocolTest, CancelDuringSaveDeletesThePartialFile) {
  cancelInBusyWindow([&] { save("PROTO"); });
  // The file is created before the lines are written, so a cancelled save has to remove it again
  // and not leave part of a protocol behind.
  EXPECT_FALSE(std::filesystem::exists(windowsFile("PROTO.TXT")));
  EXPECT_EQ(shell.busyWindow, 0);
  // The results window must take input again after the busy window has gone.
  EXPECT_TRUE(IsWindowEnabled(shell.resultsWindow));
}

TEST_F(ProtocolTest, CreateThatFailsAndAShortWriteShowAMessage) {
  // An existing read-only file cannot be created anew.
  writeHostFile(windowsFile("PROTO.TXT"), "old");
  ASSERT_EQ(chmod(windowsFile("PROTO.TXT").c_str(), 0444), 0);
  save("PROTO", {}, false, 1);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back(), "DOS error.\nAccess denied.");
  // The refusal must come before the old contents are touched.
  EXPECT_EQ(slurp(windowsFile("PROTO.TXT")), "old");
  // A disk that fills up after the first line: 313, the first line stays.
  {
    // The limit is the length of the first line plus 2 for its CR LF, so that line fits exactly
    // and the write of the second one falls short. The block confines the limit to this one save.
    FileSizeLimit limit(lines_[0].size() + 2);
    ASSERT_TRUE(limit.ok());
    save("FULL", {}, false, 1);
  }
  EXPECT_EQ(messages().back(), "Write error to text file.\nDisk may be full.");
  // Contrary to a cancel, a write error keeps what was already written.
  EXPECT_EQ(slurp(windowsFile("FULL.TXT")), lines_[0] + "\r\n");
}

// Builds on the three lines of ProtocolTest and compares what the test driver recorded: the
// printer asked for, the finished and aborted documents, and the drawing operations of their
// pages.
class PrintTest : public ProtocolTest {
 protected:
  void print(const std::string& device = "Protocol,zekpdf,FILE:") {
    // The printer is chosen by the "device" entry, whose text is name, driver and port separated
    // by commas. It has to be in place before the command, which looks it up.
    prefix().writeFile("WINDOWS/WIN.INI", "[windows]\r\ndevice=" + device + "\r\n");
    SendMessage(shell.resultsWindow, WM_COMMAND, kMenuPrint, 0);
    winTestPump();
  }
  // The texts of a page in drawing order, with their positions.
  struct Drawn {
    int x, y;
    std::string text;
    bool operator==(const Drawn&) const = default;
  };
  // Other drawing operations are skipped and the order is kept, so for a list line the left text
  // is directly followed by the right one.
  static std::vector<Drawn> texts(const WinPrintPage& page) {
    std::vector<Drawn> out;
    for (const WinDrawOp& op : page.ops)
      if (op.kind == WinDrawOp::Kind::Text) out.push_back({op.x, op.y, op.text});
    return out;
  }
  // The test printer's text metrics.
  static std::pair<int, int> extent(const std::string& text) {
    const HDC dc = CreateDC("", "", "", nullptr);
    // GetTextExtent packs both measures into one value, the width in the low word and the height
    // in the high word.
    const DWORD size = GetTextExtent(dc, text.c_str(), static_cast<int>(text.size()));
    // Without this the helper's own context would count in winLiveDeviceContexts(), which the
    // tests expect to be 0.
    DeleteDC(dc);
    return {LOWORD(size), HIWORD(size)};
  }
};

TEST_F(PrintTest, OnePageWithTitleAndOneTabStop) {
  driver().setPrinter(true, 4800, 3200);
  print();
  ASSERT_EQ(driver().printerRequests().size(), 1u);
  const WinPrintJob& request = driver().printerRequests()[0];
  EXPECT_EQ(request.device, "Protocol");
  EXPECT_EQ(request.driver, "zekpdf");
  EXPECT_EQ(request.port, "FILE:");
  ASSERT_EQ(driver().printedDocuments().size(), 1u);
  const WinPrintJob& job = driver().printedDocuments()[0];
  EXPECT_EQ(job.document, "ZEKwin - Protocol");
  ASSERT_EQ(job.pages.size(), 1u);
  const auto [titleWidth, th] = extent("ZEKwin Info");
  const int widest = std::max({extent("File missing!").first, extent("Virus!?").first});
  // The second column is placed so that its widest text ends at the right edge: were that text 600
  // wide, the column would start at 4800 - 600 = 4200 on all lines.
  const int tabStop = 4800 - widest;
  const std::vector<Drawn> drawn = texts(job.pages[0]);
  // The title is centred at the top. The body begins two title heights down, which leaves one
  // title height empty between them.
  std::vector<Drawn> expected = {{(4800 - titleWidth) / 2, 0, "ZEKwin Info"}};
  int y = 2 * th;
  for (const std::string& line : lines_) {
    const std::size_t tab = line.find('\t');
    expected.push_back({0, y, line.substr(0, tab)});
    expected.push_back({tabStop, y, line.substr(tab + 1)});
    // The step to the next line is the height of the left text.
    y += extent(line.substr(0, tab)).second;
  }
  EXPECT_EQ(drawn.size(), expected.size());
  // The loop stops at the shorter list, because the size check above does not end the test and a
  // missing text would otherwise be read past the end.
  for (std::size_t i = 0; i < std::min(drawn.size(), expected.size()); ++i) {
    EXPECT_EQ(drawn[i].x, expected[i].x) << drawn[i].text;
    EXPECT_EQ(drawn[i].y, expected[i].y) << drawn[i].text;
    EXPECT_EQ(drawn[i].text, expected[i].text);
  }
  EXPECT_EQ(winLiveDeviceContexts(), 0);
  EXPECT_EQ(shell.busyWindow, 0);
  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  EXPECT_TRUE(driver().writePagePng(job, 0, ZEK_SCREENSHOT_DIR "/printed_page.png", 4));
}

TEST_F(PrintTest, LinesPerPageAndNoEmptyLastPage) {
  const auto [w, th] = extent("ZEKwin Info");
  static_cast<void>(w);
  const int lineHeight = extent("D:\\Y.EXE").second;
  // A page that holds exactly three lines: the body from 2·th to
  // VERTRES − 2·th.
  driver().setPrinter(true, 2400, 4 * th + 3 * lineHeight);
  print();
  ASSERT_EQ(driver().printedDocuments().size(), 1u);
  // A body filled to its last line must not begin another page unless a line follows.
  EXPECT_EQ(driver().printedDocuments()[0].pages.size(), 1u);
  // Six lines: two full pages, no third.
  for (const char* extra : {"D:\\A.COM\tVirus!?", "D:\\B.COM\tVirus!?", "D:\\C.COM\tVirus!?"})
    SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(extra));
  print();
  // Documents add up in the driver, so the second print is found at index 1.
  ASSERT_EQ(driver().printedDocuments().size(), 2u);
  const WinPrintJob& job = driver().printedDocuments()[1];
  ASSERT_EQ(job.pages.size(), 2u);
  for (const WinPrintPage& page : job.pages) {
    const std::vector<Drawn> drawn = texts(page);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].text, "ZEKwin Info");
    // The title is repeated on both pages, and each of the three lines is drawn as two texts: 1 +
    // 6 = 7.
    EXPECT_EQ(drawn.size(), 1u + 3 * 2);
  }
  // Seven lines: a third page, partly filled.
  SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("D:\\D.COM\tVirus!?"));
  print();
  // Seven lines split into 3 + 3 + 1.
  EXPECT_EQ(driver().printedDocuments().back().pages.size(), 3u);
}

TEST_F(PrintTest, AWideLeftColumnPutsTheTextAfterIt) {
  // The page is made so narrow that the name with its sixty W's reaches past the common tab stop.
  driver().setPrinter(true, 400, 3200);
  const std::string wide = "D:\\" + std::string(60, 'W') + ".COM";
  SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((wide + "\tVirus!?").c_str()));
  print();
  ASSERT_EQ(driver().printedDocuments().size(), 1u);
  const std::vector<Drawn> drawn = texts(driver().printedDocuments()[0].pages[0]);
  const auto it = std::find_if(drawn.begin(), drawn.end(), [&](const Drawn& d) { return d.text == wide; });
  ASSERT_NE(it, drawn.end());
  // The next element is read below, so the name must not be the last text drawn.
  ASSERT_NE(it + 1, drawn.end());
  EXPECT_EQ((it + 1)->text, "Virus!?");
  // The right text follows after the width of one blank instead of overprinting the name: with a
  // name 900 wide and a blank of 10 it would stand at 910. It stays on the same line.
  EXPECT_EQ((it + 1)->x, extent(wide).first + extent(" ").first);
  EXPECT_EQ((it + 1)->y, it->y);
}

TEST_F(PrintTest, FailuresShow318AndLeaveNoDeviceContext) {
  const std::string cannotPrint = "Cannot print.\nMake sure that printer is connected and turned on.";
  // No printer; a "device" without commas asks with empty driver and port.
  driver().setPrinter(false);
  answerOk(1);
  print("JustAName");
  EXPECT_EQ(messages().back(), cannotPrint);
  // The request did reach the driver, so it is the missing printer that fails here and not the
  // parsing of the entry.
  ASSERT_EQ(driver().printerRequests().size(), 1u);
  EXPECT_EQ(driver().printerRequests()[0].device, "JustAName");
  EXPECT_EQ(driver().printerRequests()[0].driver, "");
  EXPECT_EQ(driver().printerRequests()[0].port, "");
  // STARTDOC fails.
  driver().setPrinter(true);
  driver().failStartDocument(true);
  answerOk(1);
  // Messages add up as well. The count is taken after the first failure, so the next two must
  // raise it to one and then two more.
  const std::size_t shown = messages().size();
  print();
  // The switch is turned off again so that the last part gets past the start of the document and
  // fails at its end.
  driver().failStartDocument(false);
  EXPECT_EQ(messages().size(), shown + 1);
  EXPECT_EQ(messages().back(), cannotPrint);
  // ENDDOC fails: the document is lost, and the user is told.
  driver().failPrintDocument(true);
  answerOk(1);
  print();
  driver().failPrintDocument(false);
  EXPECT_EQ(messages().size(), shown + 2);
  EXPECT_EQ(messages().back(), cannotPrint);
  EXPECT_TRUE(driver().printedDocuments().empty());
  // Checked after all three failures together: whichever step fails, the printer's context must
  // have been released and the busy window closed.
  EXPECT_EQ(winLiveDeviceContexts(), 0);
  EXPECT_EQ(shell.busyWindow, 0);
}

TEST_F(PrintTest, CancelAbortsTheJob) {
  driver().setPrinter(true);
  cancelInBusyWindow([&] { print(); });
  // The job must be ended as aborted; merely stopping would leave it neither aborted nor printed.
  EXPECT_EQ(driver().abortedDocuments().size(), 1u);
  EXPECT_TRUE(driver().printedDocuments().empty());
  EXPECT_EQ(winLiveDeviceContexts(), 0);
  EXPECT_EQ(shell.busyWindow, 0);
}

// Uses the base fixture, because the results window here comes from the virus list and not from a
// check. The print command is sent directly, as print() belongs to PrintTest.
TEST_F(ActionsTest, PrintInVirusListModeHasTheIdFileTitle) {
  installVirusIds();
  startAdvanced("[-c-]");
  choose(kMenuVirusList);
  ASSERT_NE(shell.resultsWindow, 0);
  driver().setPrinter(true);
  SendMessage(shell.resultsWindow, WM_COMMAND, kMenuPrint, 0);
  winTestPump();
  ASSERT_EQ(driver().printedDocuments().size(), 1u);
  const WinPrintJob& job = driver().printedDocuments()[0];
  ASSERT_FALSE(job.pages.empty());
  bool titled = false;
  // The title is the text drawn at height 0, so a line of the list with the same words further
  // down would not count.
  for (const WinDrawOp& op : job.pages[0].ops)
    if (op.kind == WinDrawOp::Kind::Text && op.y == 0) titled = titled || op.text == "ZEKwin ID file";
  EXPECT_TRUE(titled);
}

}  // namespace
