// Search runs of the virus search engine over a DOS drive.
#include <sys/stat.h>

#include <filesystem>

#include "engine_fixture.h"
#include "host_calls.h"
#include "read_ahead_pool.h"
#include "trace_areas.h"

namespace {

// A 40-byte signature of distinct bytes (no filler byte 0x90 in it).
std::string fortyBytes() {
  // The bytes run from 0x10 to 0x37, each used once. The 0x90 that fileWith uses as filler is not
  // among them, so the filler can neither complete the signature nor start a second match.
  std::string s;
  for (int i = 0; i < 40; ++i) s += static_cast<char>(0x10 + i);
  return s;
}
std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Each byte gives two hex digits, high half first: 0x1F becomes "1F". The loop variable is
  // unsigned because a negative char shifted right would index before the digit string.
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}
// Order matters in this text: a ';' line first, then for each entry its name, a notes line and the
// signature as hex pairs. The name "Forty" is what finds() later shows before the first '|'.
const std::string kVnl = ";test file\r\nForty\r\nnotes\r\n" + hexOf(fortyBytes()) + "\r\n";

TEST_F(EngineTest, QuickModeReadsTheFirstAndLastChunkCompleteModeTheWholeFile) {
  virusIdFile(kVnl);
  const std::string sig = fortyBytes();
  // The signature takes bytes 3000 to 3039, beyond the first 2048 bytes and well before the file's
  // last 2048, which begin at 7952. Quick mode therefore reads neither end of it.
  onD("MIDDLE.COM", fileWith(10000, 3000, sig));
  onD("NEAREND.COM", fileWith(10000, 10000 - 10 - sig.size(), sig));
  // Bytes 2030 to 2069 hold the signature: 18 of them before offset 2048 and 22 after it. Quick
  // mode sees just the front part, while complete mode has to join the two chunks to find it.
  onD("STRADDLE.COM", fileWith(5000, 2030, sig));  // across the first chunk's end
  onD("LASTBYTE.COM", fileWith(2048, 2048 - sig.size(), sig));

  EXPECT_EQ(search(kVirusCommandQuickSearch), 0);
  std::vector<std::string> quick = finds();
  // Sorted before comparing, so this test does not depend on the order in which the directory
  // lists its files.
  std::sort(quick.begin(), quick.end());
  EXPECT_EQ(quick, (std::vector<std::string>{"Forty|D:\\LASTBYTE.COM|2304", "Forty|D:\\NEAREND.COM|2304"}));

  // The recorder keeps adding to its lists across runs. Without this, the finds of the quick run
  // would be counted again in the complete one.
  recorder.reports.clear();
  EXPECT_EQ(search(kVirusCommandCompleteSearch), 0);
  std::vector<std::string> complete = finds();
  std::sort(complete.begin(), complete.end());
  EXPECT_EQ(complete, (std::vector<std::string>{"Forty|D:\\LASTBYTE.COM|2304", "Forty|D:\\MIDDLE.COM|2304",
                                                "Forty|D:\\NEAREND.COM|2304", "Forty|D:\\STRADDLE.COM|2304"}));
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

// The developer trace: the entry with its command and paths, each report the
// caller gets, and the end of the run; switched off, nothing.
TEST_F(EngineTest, TraceShowsTheEntryItsReportsAndItsEnd) {
  virusIdFile(kVnl);
  onD("TAIL.EXE", fileWith(100, 60, fortyBytes()));
  // Declared outside the block because the text is checked after the trace object has gone out of
  // scope.
  std::string traced;
  {
    TraceAreas on(kTraceEngine);
    testing::internal::CaptureStderr();
    EXPECT_EQ(search(kVirusCommandCompleteSearch), 0);
    traced = testing::internal::GetCapturedStderr();
  }
  // Cuts out the first line with its newline. The entry that set the ID file ran before the
  // capture began, so the first traced line has to be the one of the search.
  EXPECT_EQ(traced.substr(0, traced.find('\n') + 1),
            "zek-trace engine: virus search: command 0x000E, \"C:\\DEFAULT.ZEK\", \"D:\\\"\n");
  EXPECT_NE(traced.find("zek-trace engine: report 2013 \"Forty\"\n"), std::string::npos) << traced;
  EXPECT_NE(traced.find("zek-trace engine: report 2304 \"D:\\TAIL.EXE\"\n"), std::string::npos) << traced;
  // Taking everything from the last "zek-trace" to the end of the text also proves that nothing
  // was written after the closing line.
  EXPECT_EQ(traced.substr(traced.rfind("zek-trace")), "zek-trace engine: done\n");

  TraceAreas off(0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(search(kVirusCommandCompleteSearch), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(EngineTest, ASignatureEndingAtTheEndOfAFileIsFoundInBothModes) {
  virusIdFile(kVnl);
  // The signature takes bytes 6960 to 6999. As 7000 is not a multiple of 2048, the end of the file
  // does not fall on a chunk boundary counted from the start.
  onD("TAIL.EXE", fileWith(7000, 7000 - 40, fortyBytes()));
  onD("SMALL.EXE", fileWith(100, 60, fortyBytes()));
  for (std::uint16_t command : {kVirusCommandQuickSearch, kVirusCommandCompleteSearch}) {
    recorder.reports.clear();
    EXPECT_EQ(search(command), 0);
    EXPECT_EQ(finds().size(), 2u) << command;
  }
}

TEST_F(EngineTest, SmallFilesAreSearchedOnceAndEmptyFilesNotAtAll) {
  // 4D5A is the hex form of "MZ", placed below at offsets 62 and 63, the last two bytes of a
  // 64-byte file.
  virusIdFile(";\r\nTiny\r\nn\r\n4D5A\r\n");
  onD("SIXTY4.COM", fileWith(64, 62, "MZ"));
  onD("EMPTY.COM", "");
  EXPECT_EQ(search(kVirusCommandCompleteSearch), 0);
  // Comparing the whole list, not just looking for the name, also catches a small file that is
  // searched twice, for instance as both first and last chunk.
  EXPECT_EQ(finds(), std::vector<std::string>{"Tiny|D:\\SIXTY4.COM|2304"});
  // The empty file is visited, but there is nothing in it to search.
  EXPECT_TRUE(recorder.sawProgressText("D:\\EMPTY.COM"));
}

TEST_F(EngineTest, AFileMatchingTwoMasksIsReportedTwice) {
  virusIdFile(kVnl);
  masks({"*.*", "*.COM"});
  onD("TWICE.COM", fileWith(300, 10, fortyBytes()));
  onD("ONCE.TXT", fileWith(300, 10, fortyBytes()));
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0);
  // ONCE.TXT fits "*.*" alone, TWICE.COM fits both masks, which makes three finds from two files.
  // The list is not sorted first, so the order of the reports is checked as well.
  EXPECT_EQ(finds(), (std::vector<std::string>{"Forty|D:\\ONCE.TXT|2304", "Forty|D:\\TWICE.COM|2304",
                                               "Forty|D:\\TWICE.COM|2304"}));
}

TEST_F(EngineTest, WalkOrderFilesBeforeSubdirectoriesHiddenOnesIncluded) {
  virusIdFile(kVnl);
  masks({"*.COM"});
  onD("A/B/DEEP.COM", fileWith(100, 0, fortyBytes()));
  onD("A/TOP.COM", fileWith(100, 0, fortyBytes()));
  onD("HID/IN.COM", fileWith(100, 0, fortyBytes()));
  onD("SYS.COM", fileWith(100, 0, fortyBytes()));
  // Holds the signature too, but "*.COM" leaves it out; that is why four finds are expected from
  // five files.
  onD("SKIP.EXE", fileWith(100, 0, fortyBytes()));
  ASSERT_FALSE(dosSetAttributes("D:\\SYS.COM", kDosAttrHidden | kDosAttrSystem).carry);
  ASSERT_FALSE(dosSetAttributes("D:\\HID", kDosAttrHidden).carry);
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0);
  std::vector<std::string> found = finds();
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0], "Forty|D:\\SYS.COM|2304");  // files of a directory first
  // Each subtree whole before the next: A\TOP.COM, then A\B\DEEP.COM.
  auto at = [&](const std::string& f) { return std::find(found.begin(), found.end(), f) - found.begin(); };
  EXPECT_LT(at("Forty|D:\\A\\TOP.COM|2304"), at("Forty|D:\\A\\B\\DEEP.COM|2304"));
  // The lambda gives the index in the list, or its size, 4, for a missing entry. Unequal to 4 thus
  // means that the file in the hidden directory was found; its place relative to the subtree A is
  // left open.
  EXPECT_NE(at("Forty|D:\\HID\\IN.COM|2304"), 4);
  // Directories show their paths, without a trailing backslash below the root.
  EXPECT_TRUE(recorder.sawProgressText("D:\\"));
  EXPECT_TRUE(recorder.sawProgressText("D:\\A\\B"));
}

TEST_F(EngineTest, ProgressCountsTheFilesOfTheCountingPass) {
  virusIdFile(kVnl);
  masks({"*.COM", "*.EXE"});
  onD("ONE.COM", "1");
  onD("TWO.EXE", "2");
  onD("SUB/THREE.COM", "3");
  onD("SUB/NOT.TXT", "4");
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0);
  std::int32_t lastDone = 0;
  for (const RecordedProgress& p : recorder.progress) {
    if (p.total == 0) continue;  // the counting pass
    EXPECT_EQ(p.total, 3);
    // Several calls may carry the same count, so it need not grow at each call, but it may not
    // fall back.
    EXPECT_GE(p.done, lastDone);
    lastDone = p.done;
  }
  // ONE.COM, THREE.COM and TWO.EXE fit a mask and NOT.TXT fits none. This also fails if no call
  // with a total came, as lastDone would still be 0.
  EXPECT_EQ(lastDone, 3);
}

TEST_F(EngineTest, CountsAboveSixteenBitsDoNotWrap) {
  virusIdFile(kVnl);
  masks({"*.COM"});
  std::string dir = driveD + "/MANY";
  std::filesystem::create_directories(dir);
  // 65536 + 4: a counter of 16 bits would end at 4.
  constexpr int kFiles = 65540;
  for (int i = 0; i < kFiles; ++i) {
    std::string path = dir + "/F" + std::to_string(i) + ".COM";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // The files above were made with direct host calls instead of onD, so the DOS layer is told to
  // look at its drives again before the search.
  dosRescanDrives();
  recorder.stopWhen = [](const RecordedProgress&) { return false; };
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0);
  const RecordedProgress& last = recorder.progress.back();
  EXPECT_EQ(last.total, kFiles);
  EXPECT_EQ(last.done, kFiles);
}

TEST_F(EngineTest, AStopInsideAFileClosesItAndRestoresTheDirectory) {
  virusIdFile(kVnl);
  onD("BIG.COM", std::string(100000, '\x90'));
  ASSERT_FALSE(dosChangeDirectory("C:\\").carry);
  // Disk numbers start at 0 for A:, so 2 is C:. The search goes to D:, and the check after the
  // stop shows that C: is current again.
  ASSERT_FALSE(dosSelectDisk(2).carry);
  int chunks = 0;
  recorder.stopWhen = [&](const RecordedProgress& p) {
    // Calls without text count once the file's name has been shown. The stop at the tenth falls
    // inside the file, since 100000 bytes make 48 full chunks of 2048 and a rest.
    if (!p.hasText && recorder.sawProgressText("D:\\BIG.COM")) ++chunks;
    return chunks == 10;
  };
  EXPECT_EQ(search(kVirusCommandCompleteSearch), 0xFFFF);
  EXPECT_EQ(dosOpenHandleCount(), 0u);
  EXPECT_EQ(dosGetCurrentDisk().value, 2);
  // A stop asked for by the caller gives 0xFFFF like a failure, but no message.
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_FALSE(recorder.out);
}

TEST_F(EngineTest, AStopWhileTheVirusIdFileIsOpenGivesTheBlockBack) {
  virusIdFile(kVnl);
  recorder.stopAtCall = 1;  // the progress call after opening the file
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0xFFFF);
  EXPECT_EQ(recorder.loans, 1);
  EXPECT_EQ(recorder.returns, 1);
  // The recorder counts a return for whatever pointer it gets, but clears this flag only when the
  // pointer is its own block. Together with the counts it shows that the right block came back.
  EXPECT_FALSE(recorder.out);
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

TEST_F(EngineTest, VirusIdFileMessages) {
  // Not there: 3334, the run stops before any area is searched.
  ASSERT_EQ(virusEngineEntry(kVirusCommandSetIdFile, "C:\\MISSING.VNL", "", maskTable), 0);
  // Naming a missing file is accepted with 0 and no message; the error comes when a search needs
  // the file.
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0xFFFF);
  EXPECT_EQ(recorder.messages, std::vector<std::uint16_t>{3334});
  EXPECT_FALSE(recorder.sawProgressText("D:\\"));
  EXPECT_FALSE(recorder.out);

  recorder.messages.clear();
  virusIdFile("Name\r\nn\r\n0102\r\n");  // no ';' first
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0xFFFF);
  EXPECT_EQ(recorder.messages, std::vector<std::uint16_t>{3333});

  recorder.messages.clear();
  virusIdFile(";\r\nName\r\nn\r\n01??\r\n");  // wildcard last: malformed
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0xFFFF);
  EXPECT_EQ(recorder.messages, std::vector<std::uint16_t>{3333});
  EXPECT_EQ(dosOpenHandleCount(), 0u);
  // Totals over the three failed runs above: each loan was matched by a return, whichever way the
  // run ended.
  EXPECT_EQ(recorder.loans, recorder.returns);
}

TEST_F(EngineTest, ARefusedLoanStopsTheRunWithoutAFurtherMessage) {
  virusIdFile(kVnl);
  recorder.refuseLoan = true;
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0xFFFF);
  // Loans and returns are not compared here, because the recorder counts a refused loan as a loan
  // too.
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

TEST_F(EngineTest, TheIdFilePathIsKeptToEightyCharacters) {
  // 3 + 97 = 100 characters. The entry still answers 0 and keeps the first 80, whereas a start
  // path that is too long is refused.
  std::string longPath = "C:\\" + std::string(97, 'X');
  ASSERT_EQ(virusEngineEntry(kVirusCommandSetIdFile, longPath.c_str(), "", maskTable), 0);
  EXPECT_EQ(std::string(virusEngineIdFilePath()), longPath.substr(0, 80));
}

TEST_F(EngineTest, AnEmptyVirusIdFileFindsNothing) {
  // The ';' line alone is a valid file with no entries, so the run goes through to its end instead
  // of giving message 3333.
  virusIdFile(";\r\n");
  onD("X.COM", fileWith(100, 0, fortyBytes()));
  EXPECT_EQ(search(kVirusCommandCompleteSearch), 0);
  EXPECT_TRUE(finds().empty());
  EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(EngineTest, AFailedChangeIntoTheStartDirectoryShowsTheDosError) {
  virusIdFile(kVnl);
  EXPECT_EQ(search(kVirusCommandQuickSearch, "D:\\NOWHERE"), 0xFFFF);
  ASSERT_EQ(recorder.messages.size(), 1u);
  // The two accepted numbers are 3000 plus the DOS errors 2 (file not found) and 3 (path not
  // found).
  EXPECT_TRUE(recorder.messages[0] == 3002 || recorder.messages[0] == 3003) << recorder.messages[0];
}

TEST_F(EngineTest, AStartPathNamingAFileSearchesItsDriveAreasAndThatFile) {
  virusIdFile(kVnl);
  onD("DIR/ONE.COM", fileWith(100, 0, fortyBytes()));
  onD("DIR/OTHER.COM", fileWith(100, 0, fortyBytes()));
  EXPECT_EQ(search(kVirusCommandQuickSearch, "D:\\DIR\\ONE.COM"), 0);
  EXPECT_EQ(finds(), std::vector<std::string>{"Forty|D:\\DIR\\ONE.COM|2304"});
  // The total is 0 while counting and 1 afterwards; counting OTHER.COM as well would give 2. The
  // check after the loop makes sure that the run got past the counting.
  for (const RecordedProgress& p : recorder.progress) EXPECT_TRUE(p.total == 0 || p.total == 1) << p.total;
  EXPECT_EQ(recorder.progress.back().total, 1);
}

TEST_F(EngineTest, AStartPathLongerThanItsCopyIsRefusedNotCut) {
  virusIdFile(kVnl);
  std::string longStart = "D:\\" + std::string(90, 'A');
  EXPECT_EQ(search(kVirusCommandQuickSearch, longStart.c_str()), 0xFFFF);
  EXPECT_EQ(recorder.messages, std::vector<std::uint16_t>{3003});
}

// The search takes a start path as long as a whole DOS path (a directory
// path of 66 characters and a file name of 12) and refuses one character
// more instead of cutting it to the file of the whole path.
TEST_F(EngineTest, AStartPathOfAWholeDosPathIsSearchedOneMoreIsRefused) {
  virusIdFile(kVnl);
  std::string directory = "D:", hostDirectory;
  for (char c = 'A'; c < 'A' + 8; ++c) {
    // Eight times a backslash and 7 letters, after "D:", gives 2 + 64 = 66 characters. The host
    // path is built alongside with '/' and without a leading one, as onD puts it after the drive's
    // directory.
    directory += "\\" + std::string(7, c);
    hostDirectory += std::string(hostDirectory.empty() ? "" : "/") + std::string(7, c);
  }
  ASSERT_EQ(directory.size(), 66u);
  onD(hostDirectory + "/VIRUS123.COM", fortyBytes());
  const std::string whole = directory + "\\VIRUS123.COM";
  // Cut to 79 characters, this would name the existing file and find it. The empty list of finds
  // below shows that it was not cut.
  const std::string longer = whole + "X";
  ASSERT_EQ(whole.size(), 79u);
  EXPECT_EQ(search(kVirusCommandQuickSearch, whole.c_str()), 0);
  EXPECT_EQ(finds(), std::vector<std::string>{"Forty|" + whole + "|2304"});
  EXPECT_TRUE(recorder.messages.empty());
  recorder.reports.clear();
  EXPECT_EQ(search(kVirusCommandQuickSearch, longer.c_str()), 0xFFFF);
  EXPECT_TRUE(finds().empty());
  EXPECT_EQ(recorder.messages, std::vector<std::uint16_t>{3003});
}

TEST_F(EngineTest, ASecondEntryDuringASearchIsRefused) {
  virusIdFile(kVnl);
  onD("X.COM", "x");
  std::uint16_t inner = 0;
  bool tried = false;
  recorder.stopWhen = [&](const RecordedProgress&) {
    // Makes the inner call once, from within a progress call of the running search. Answering
    // false afterwards lets the outer search continue, so its result of 0 shows that the refused
    // entry did not disturb it.
    if (!tried) {
      tried = true;
      inner = virusEngineEntry(kVirusCommandSetIdFile, "C:\\OTHER.VNL", "", maskTable);
    }
    return false;
  };
  EXPECT_EQ(search(kVirusCommandQuickSearch), 0);
  EXPECT_TRUE(tried);
  EXPECT_EQ(inner, 0xFFFF);
  EXPECT_STREQ(virusEngineIdFilePath(), "C:\\TEST.VNL");
}

// A file that is gone when the search comes to open it (listed, then
// removed by another program) is not searched and is named as vanished;
// the run goes on, and nothing is reported for it.
TEST_F(EngineTest, FilesThatCannotBeSearchedAreCountedAsLeftOut) {
  virusIdFile(kVnl);
  // Keeps the host path that writeFile returns, because the removal below works on the host file
  // and not on the DOS name.
  const std::string gone = onD("GONE.COM", fileWith(100, 10, fortyBytes()));
  onD("HERE.COM", fileWith(100, 10, fortyBytes()));
  readAheadSetWorkers(1);
  recorder.stopWhen = [&](const RecordedProgress& p) {
    // The name is shown after the directory was listed and before the file is opened, which is the
    // gap this test needs. Should the name be shown again, removing a missing file just returns
    // false.
    if (p.hasText && p.text == "D:\\GONE.COM") std::filesystem::remove(gone);
    return false;
  };
  EXPECT_EQ(search(kVirusCommandCompleteSearch), 0);
  // The worker count is set through a free function and does not go away with the fixture, so the
  // test itself leaves it at 0.
  readAheadSetWorkers(0);
  EXPECT_EQ(finds(), (std::vector<std::string>{"Forty|D:\\HERE.COM|2304"}));
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(dosLeftOut()[DosLeftOutReason::kVanished].entries, (std::vector<DosLeftOutEntry>{{"D:\\GONE.COM", false}}));
  EXPECT_TRUE(dosLeftOut()[DosLeftOutReason::kUnreadable].empty());
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

// A directory whose listing cannot be read (an I/O error of the host) is
// not passed over in silence: the run names it as one it could not read,
// and searches the rest.
TEST_F(EngineTest, ADirectoryWhoseListingCannotBeReadIsCountedAsLeftOut) {
  virusIdFile(kVnl);
  onD("SUB/INSIDE.COM", fileWith(100, 10, fortyBytes()));
  onD("ROOT.COM", fileWith(100, 10, fortyBytes()));
  // The root is listed by the start step; every directory read after that fails.
  bool failing = false;
  recorder.stopWhen = [&](const RecordedProgress& p) {
    if (!failing && p.hasText && p.text == "D:\\") {
      failing = true;
      hostFailCall(HostCall::kReadDir, 1, EIO, HostFaultMode::kFromThenOn);
    }
    return false;
  };
  EXPECT_EQ(search(kVirusCommandCompleteSearch), 0);
  // Cleared before the ASSERT below, which would leave the test body at once and keep the faults
  // in force.
  hostClearFaults();
  ASSERT_TRUE(failing);
  // ROOT.COM is still found because the root had been listed before the faults began; INSIDE.COM
  // is absent because the listing of SUB failed.
  EXPECT_EQ(finds(), (std::vector<std::string>{"Forty|D:\\ROOT.COM|2304"}));
  EXPECT_EQ(dosLeftOut()[DosLeftOutReason::kUnreadable].entries,
            (std::vector<DosLeftOutEntry>{{driveD + "/SUB", true}}));
}

}  // namespace
