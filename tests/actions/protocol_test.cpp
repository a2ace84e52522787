// The protocol: Save through Dirpik into a text file, compared byte for
// byte, and Print on the test driver's printer, page by page.
#include <sys/stat.h>

#include "actions_fixture.h"
#include "dirpik_ids.h"
#include "file_size_limit.h"
#include "wingdi.h"

namespace {

// Every test here begins with an open results window of three lines. lines_ is a snapshot taken in
// SetUp, so strings that a test adds to the list box afterwards are on screen but not in
// expectedFile().
class ProtocolTest : public ActionsTest {
 protected:
  // A check whose results window holds a missing file and two changed ones.
  void SetUp() override {
    const std::string d = recordDrive({{"x.com", "x"}, {"y.exe", "y"}, {"z.com", "z"}});
    // The removed file is listed as "File missing!" and the two grown ones as "Virus!?", so the
    // protocol holds both kinds of result text.
    std::filesystem::remove(d + "/x.com");
    grow(d + "/y.exe", "grown well beyond");
    grow(d + "/z.com", "grown well beyond");
    lines_ = check();
    // Fatal, because tests index lines_[0] and work out page breaks from exactly three lines.
    ASSERT_EQ(lines_.size(), 3u) << ::testing::PrintToString(lines_);
  }
  // Save, choosing `name` in Dirpik (after the directories to open); the
  // dialog's offer is recorded.
  struct Offer {
    std::string caption, button, directory, name, mask;
  };
  // `replace`: the answer to the question whether an existing file is
  // replaced (0: no such question).
  Offer save(const std::string& name, std::vector<std::string> open = {}, bool cancel = false, int messages = 0,
             int replace = 0) {
    // The handler fills this local through a reference, while name, open and cancel are captured
    // by copy. It has to run before save() returns, which is why the command is sent, not posted.
    Offer offer;
    driver().onModal([&, name, open, cancel](HWND picker) {
      // Read before any click or typing, so the record shows what Dirpik offered on opening and
      // not what the test made of it.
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
    // Both kinds of answer must be in place before the command goes out, since the boxes come up
    // inside SendMessage. When a replacing save fails, the replace question comes first and the
    // error message second.
    if (replace != 0) driver().answerMessageBox(replace);
    answerOk(messages);
    SendMessage(shell.resultsWindow, WM_COMMAND, kMenuSave, 0);
    winTestPump();
    return offer;
  }
  std::string windowsFile(const std::string& name) { return prefix().driveC() + "/WINDOWS/" + name; }
  // The last line ends in CR LF too, so the file has no unterminated tail.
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
  // The empty string was added after the snapshot, so comparing with expectedFile() proves that it
  // leaves no blank line in the file.
  const Offer first = save("PROTO");
  EXPECT_EQ(first.caption, "Save File");
  EXPECT_EQ(first.button, "OK");
  EXPECT_EQ(first.directory, "c:\\windows");  // the control file's directory, as the listing writes it
  EXPECT_EQ(first.name, "*.TXT");             // the name field shows the mask
  EXPECT_EQ(slurp(windowsFile("PROTO.TXT")), expectedFile());
  // Spells the bytes out once. Without this, a wrong text or order in the list would show up on
  // both sides of the comparison above and go unnoticed.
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
  EXPECT_TRUE(std::filesystem::exists(windowsFile("PROTO")));
  // Has to come before the loop, whose first case creates this very file.
  EXPECT_FALSE(std::filesystem::exists(windowsFile("PROTO.TXT")));
  // The second case also shows that a typed lower-case name reaches the disk in upper case and
  // that its own extension is kept.
  for (const Case& c : {Case{"PROTO", "PROTO.TXT"}, Case{"proto.log", "PROTO.LOG"}}) {
    save(c.typed);
    EXPECT_TRUE(std::filesystem::exists(windowsFile(c.written))) << c.typed;
    EXPECT_EQ(slurp(windowsFile(c.written)), expectedFile()) << c.typed;
  }
  EXPECT_FALSE(std::filesystem::exists(windowsFile("PROTO.LOG.TXT")));
  EXPECT_FALSE(std::filesystem::exists(windowsFile("PROTO..TXT")));
}

TEST_F(ProtocolTest, TheSecondSaveStartsWhereTheFirstEnded) {
  prefix().makeDir("LOGS");
  // From c:\windows, "[..]" leads to the root and "[LOGS]" down into the new directory. The second
  // save opens no directory, so what it is offered can only come from this one.
  save("FIRST", {"[..]", "[LOGS]"});
  EXPECT_EQ(slurp(prefix().driveC() + "/LOGS/FIRST.TXT"), expectedFile());
  const Offer second = save("SECOND");
  EXPECT_EQ(second.directory, "c:\\logs");
  EXPECT_TRUE(std::filesystem::exists(prefix().driveC() + "/LOGS/SECOND.TXT"));
}

TEST_F(ProtocolTest, CancelInDirpikWritesNothing) {
  save("", {}, true);
  // Makes sure that the loop below has entries to look at; over an empty directory it would pass
  // without checking anything.
  EXPECT_TRUE(std::filesystem::is_empty(prefix().driveC() + "/WINDOWS") == false);
  for (const auto& entry : std::filesystem::directory_iterator(prefix().driveC() + "/WINDOWS"))
    EXPECT_NE(entry.path().extension(), ".TXT") << entry.path();
}

TEST_F(ProtocolTest, CancelDuringSaveDeletesThePartialFile) {
  // The name is accepted in Dirpik first; the cancel comes later, in the busy window, when the
  // save is already under way.
  cancelInBusyWindow([&] { save("PROTO"); });
  EXPECT_FALSE(std::filesystem::exists(windowsFile("PROTO.TXT")));
  EXPECT_EQ(shell.busyWindow, 0);
  // A results window left disabled after the cancel would take no more input from the user.
  EXPECT_TRUE(IsWindowEnabled(shell.resultsWindow));
}

// The files in WINDOWS that a save may have left besides the chosen one:
// the temporary files of 5Ah (eight hexadecimal digits, no extension).
std::vector<std::string> temporaryFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Both conditions are needed: "FULL.TXT" is eight characters long as well, but its 'U' is no
    // hexadecimal digit, so it is not counted.
    if (name.size() == 8 && name.find_first_not_of("0123456789ABCDEF") == std::string::npos) names.push_back(name);
  }
  return names;
}

// An existing file: the results window asks (Yes or No) before it is
// replaced; No writes nothing, Yes replaces it whole.
TEST_F(ProtocolTest, AnExistingFileIsReplacedOnlyAfterYes) {
  for (const int answer : {IDNO, IDYES}) {
    // Written anew in each round, so that the Yes round starts from the same old bytes as the No
    // round.
    writeHostFile(windowsFile("PROTO.TXT"), "old");
    bool ownerDisabled = false;
    // Two handlers for two modal windows in turn: the picker, then the question. save() is not
    // used because the test has to look at the question while it is open.
    driver().onModal([&](HWND picker) {
      typeInto(picker, kIdDirpikName, "PROTO");
      click(picker, kIdDirpikConfirm);
    });
    driver().onModal([&, answer](HWND box) {
      // Sampled while the box is still up; once the question is answered, the owner's state no
      // longer tells whether the box was modal to it.
      ownerDisabled = !IsWindowEnabled(shell.resultsWindow);
      std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
      if (answer == IDYES) {
        EXPECT_TRUE(driver().writeWindowPng(box, ZEK_SCREENSHOT_DIR "/save_replace_question.png"));
      }
      click(box, answer);
    });
    SendMessage(shell.resultsWindow, WM_COMMAND, kMenuSave, 0);
    winTestPump();
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(driver().messageBoxes().empty());
    const auto& box = driver().messageBoxes().back();
    EXPECT_EQ(box.text, "The file\nC:\\WINDOWS\\PROTO.TXT\nexists already. Replace it?");
    EXPECT_EQ(box.caption, "ZEKwin");
    // In a message box style the second hexadecimal digit selects the icon and the lowest one the
    // buttons, so each is masked out and compared by itself.
    EXPECT_EQ(box.style & 0xF0u, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(box.style & 0x0Fu, static_cast<UINT>(MB_YESNO));
    EXPECT_TRUE(ownerDisabled) << "the question is the results window's";
    EXPECT_EQ(slurp(windowsFile("PROTO.TXT")), answer == IDYES ? expectedFile() : "old");
    EXPECT_EQ(temporaryFiles(prefix().driveC() + "/WINDOWS"), std::vector<std::string>{});
    EXPECT_EQ(shell.busyWindow, 0);
  }
}

// A save that fails leaves the old file as it was, or no file where there
// was none, and says why: the DOS error of a file that cannot be made, 313
// for a short write.
TEST_F(ProtocolTest, AFailedSaveKeepsTheOldFileAndSaysWhy) {
  struct Case {
    const char* name;
    const char* existing;  // the old file's bytes, or null for none
    bool readOnly;
    std::uint64_t limit;  // bytes the disk takes, 0 for no limit
    const char* message;
  };
  // A directory that already bears the name to be written: typing "DIR" gives DIR.TXT, which
  // cannot be made as a file.
  prefix().makeDir("WINDOWS/DIR.TXT");
  // The 2 is for CR LF. The first line is 24 characters, so the limit is 26 bytes: line one fits
  // exactly and the write fails in line two, after some data has gone out.
  const std::uint64_t firstLine = lines_[0].size() + 2;
  for (const Case& c : {Case{"RO", "old", true, 0, "DOS error.\nAccess denied."},
                        Case{"DIR", nullptr, false, 0, "DOS error.\nAccess denied."},
                        Case{"FULL", nullptr, false, firstLine, "Write error to text file.\nDisk may be full."},
                        Case{"FULLOLD", "old", false, firstLine, "Write error to text file.\nDisk may be full."}}) {
    const std::string file = windowsFile(std::string(c.name) + ".TXT");
    if (c.existing != nullptr) writeHostFile(file, c.existing);
    // Done after the old bytes are written, as the file could not be filled once it is read-only.
    if (c.readOnly) {
      ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    }
    {
      // The limit object lives only inside these braces, around the save, so it does not cover the
      // preparation or the checks. A case without a limit gets 2^40 bytes, far more than the
      // protocol needs.
      FileSizeLimit limit(c.limit != 0 ? c.limit : std::uint64_t{1} << 40);
      ASSERT_TRUE(limit.ok());
      // One OK is for the error message. The replace question is expected only where an old file
      // exists; the directory DIR.TXT raises none.
      save(c.name, {}, false, 1, c.existing != nullptr ? IDYES : 0);
    }
    ASSERT_FALSE(messages().empty()) << c.name;
    EXPECT_EQ(messages().back(), c.message) << c.name;
    // DIR is left out of the second branch because its path does exist, as the directory made
    // above.
    if (c.existing != nullptr) {
      EXPECT_EQ(slurp(file), c.existing) << c.name;
    } else if (std::string(c.name) != "DIR") {
      EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
    }
    // A failed save must also clear away its temporary file, whichever step it failed in.
    EXPECT_EQ(temporaryFiles(prefix().driveC() + "/WINDOWS"), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(shell.busyWindow, 0) << c.name;
  }
}

TEST_F(ProtocolTest, CancelDuringSaveKeepsTheOldFile) {
  writeHostFile(windowsFile("PROTO.TXT"), "old");
  // Yes is answered before the cancel, so agreeing to the replacement must not destroy the old
  // file until the new one is complete.
  cancelInBusyWindow([&] { save("PROTO", {}, false, 0, IDYES); });
  EXPECT_EQ(slurp(windowsFile("PROTO.TXT")), "old");
  EXPECT_EQ(temporaryFiles(prefix().driveC() + "/WINDOWS"), std::vector<std::string>{});
}

// Inherits the three result lines and adds what is needed to print them and to read back the
// drawing operations of a page.
class PrintTest : public ProtocolTest {
 protected:
  void print(const std::string& device = "Protocol,zekpdf,FILE:") {
    // Written before every print, because the printer is taken from this entry. Its value is
    // device, driver and port, separated by commas.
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
  static std::vector<Drawn> texts(const WinPrintPage& page) {
    // Keeps only text operations, in the order they were drawn; tests rely on that order to pair a
    // left column with its right one.
    std::vector<Drawn> out;
    for (const WinDrawOp& op : page.ops)
      if (op.kind == WinDrawOp::Kind::Text) out.push_back({op.x, op.y, op.text});
    return out;
  }
  // The test printer's text metrics.
  static std::pair<int, int> extent(const std::string& text) {
    // Deleted again below, since tests expect winLiveDeviceContexts() to be 0 at their end.
    const HDC dc = CreateDC("", "", "", nullptr);
    const DWORD size = GetTextExtent(dc, text.c_str(), static_cast<int>(text.size()));
    DeleteDC(dc);
    // GetTextExtent packs the width into the low word and the height into the high word.
    return {LOWORD(size), HIWORD(size)};
  }
};

TEST_F(PrintTest, OnePageWithTitleAndOneTabStop) {
  driver().setPrinter(true, 4800, 3200);
  print();
  // Fatal, like the other size checks here, because element 0 is used right after it.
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
  // The right column starts where its widest text just ends at the right edge of the page, so the
  // stop depends on the texts printed.
  const int tabStop = 4800 - widest;
  const std::vector<Drawn> drawn = texts(job.pages[0]);
  std::vector<Drawn> expected = {{(4800 - titleWidth) / 2, 0, "ZEKwin Info"}};
  // The title stands at 0, and the body begins two title heights down, which leaves one blank line
  // between them.
  int y = 2 * th;
  for (const std::string& line : lines_) {
    // A line is drawn as two texts at the same height: the part before the tab at the left edge,
    // the part after it at the tab stop. The tab itself is not drawn.
    const std::size_t tab = line.find('\t');
    expected.push_back({0, y, line.substr(0, tab)});
    expected.push_back({tabStop, y, line.substr(tab + 1)});
    y += extent(line.substr(0, tab)).second;
  }
  EXPECT_EQ(drawn.size(), expected.size());
  // The size check above does not end the test, so the loop stops at the shorter list and still
  // shows the first differences.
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
  EXPECT_EQ(driver().printedDocuments()[0].pages.size(), 1u);
  // Six lines: two full pages, no third.
  for (const char* extra : {"D:\\A.COM\tVirus!?", "D:\\B.COM\tVirus!?", "D:\\C.COM\tVirus!?"})
    SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(extra));
  print();
  ASSERT_EQ(driver().printedDocuments().size(), 2u);
  // Index 1, because the printed documents accumulate over the calls of print().
  const WinPrintJob& job = driver().printedDocuments()[1];
  ASSERT_EQ(job.pages.size(), 2u);
  for (const WinPrintPage& page : job.pages) {
    const std::vector<Drawn> drawn = texts(page);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].text, "ZEKwin Info");
    // The title is repeated on every page: one text for it and two for each of the three lines, 7
    // in all.
    EXPECT_EQ(drawn.size(), 1u + 3 * 2);
  }
  // Seven lines: a third page, partly filled.
  SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("D:\\D.COM\tVirus!?"));
  print();
  EXPECT_EQ(driver().printedDocuments().back().pages.size(), 3u);
}

TEST_F(PrintTest, AWideLeftColumnPutsTheTextAfterIt) {
  driver().setPrinter(true, 400, 3200);
  // 67 characters, meant to reach beyond the tab stop of a page only 400 wide.
  const std::string wide = "D:\\" + std::string(60, 'W') + ".COM";
  SendMessage(resultsList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((wide + "\tVirus!?").c_str()));
  print();
  ASSERT_EQ(driver().printedDocuments().size(), 1u);
  const std::vector<Drawn> drawn = texts(driver().printedDocuments()[0].pages[0]);
  const auto it = std::find_if(drawn.begin(), drawn.end(), [&](const Drawn& d) { return d.text == wide; });
  ASSERT_NE(it, drawn.end());
  // The next operation is read below, so the wide name must not be the last text on the page.
  ASSERT_NE(it + 1, drawn.end());
  EXPECT_EQ((it + 1)->text, "Virus!?");
  // One space follows the name instead of the tab stop, so the two texts do not overlap; the line
  // is not wrapped either, as the next check shows.
  EXPECT_EQ((it + 1)->x, extent(wide).first + extent(" ").first);
  EXPECT_EQ((it + 1)->y, it->y);
}

TEST_F(PrintTest, FailuresShow318AndLeaveNoDeviceContext) {
  const std::string cannotPrint = "Cannot print.\nMake sure that printer is connected and turned on.";
  // No printer; a "device" without commas asks with empty driver and port.
  driver().setPrinter(false);
  // The box appears inside print(), so its answer must be registered beforehand.
  answerOk(1);
  print("JustAName");
  EXPECT_EQ(messages().back(), cannotPrint);
  ASSERT_EQ(driver().printerRequests().size(), 1u);
  EXPECT_EQ(driver().printerRequests()[0].device, "JustAName");
  EXPECT_EQ(driver().printerRequests()[0].driver, "");
  EXPECT_EQ(driver().printerRequests()[0].port, "");
  // STARTDOC fails.
  driver().setPrinter(true);
  driver().failStartDocument(true);
  answerOk(1);
  // The base for both failures that follow: one message more after STARTDOC, two more after
  // ENDDOC. So each failure is reported exactly once.
  const std::size_t shown = messages().size();
  print();
  // Switched off again so that the next attempt gets past STARTDOC and fails only at the end.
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
  EXPECT_EQ(winLiveDeviceContexts(), 0);
  EXPECT_EQ(shell.busyWindow, 0);
}

TEST_F(PrintTest, CancelAbortsTheJob) {
  driver().setPrinter(true);
  // No OK is registered here, in contrast to the failures above: the user's own cancel is not
  // reported as an error.
  cancelInBusyWindow([&] { print(); });
  EXPECT_EQ(driver().abortedDocuments().size(), 1u);
  EXPECT_TRUE(driver().printedDocuments().empty());
  EXPECT_EQ(winLiveDeviceContexts(), 0);
  EXPECT_EQ(shell.busyWindow, 0);
}

// Built on ActionsTest directly, because the list must come from the virus list command and not
// from the check that ProtocolTest runs. That is why the print command is sent by hand.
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
  // Only the title is drawn at height 0, so the text is looked for there and not among the body
  // lines.
  for (const WinDrawOp& op : job.pages[0].ops)
    if (op.kind == WinDrawOp::Kind::Text && op.y == 0) titled = titled || op.text == "ZEKwin ID file";
  EXPECT_TRUE(titled);
}

}  // namespace
