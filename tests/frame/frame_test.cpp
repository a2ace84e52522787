/*
 * Runs bodies through frameRun against a DOS test prefix and compares what the recorder gathered,
 * the run's answer and the current directory with what is expected. A body reaches DOS through the
 * wrappers and the engine's caller through progress points, reports and messages. A stop leaves
 * the body at once, so an ADD_FAILURE after the stopping call marks code that must not run. The
 * tests share one starting point, C:\WORK as current directory, and most read the recorder only
 * after frameRun has come back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dos_test_prefix.h"
#include "engine_frame.h"
#include "engine_recorder.h"
#include "trace_areas.h"

namespace {

// DOS hands back the directory without drive letter or leading backslash, at most 64 bytes with
// its terminator, so both are put in front here. Disk number 0 becomes 'A', 2 becomes 'C'; with
// the path "WORK" that gives "C:\WORK".
std::string currentDirectory() {
  char path[65] = {};
  dosGetCurrentDirectory(0, path);
  return std::string(1, static_cast<char>('A' + dosGetCurrentDisk().value)) + ":\\" + path;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    prefix.makeDir("WORK/SUB");
    prefix.writeFile("WORK/FILE.TXT", "some bytes");
    // The bodies change to "SUB" by a relative name, so they depend on this starting directory,
    // and "C:\WORK" is what a restored directory must read as.
    ASSERT_FALSE(dosChangeDirectory("C:\\WORK").carry);
  }
  DosTestPrefix prefix;
  EngineRecorder recorder;
  EngineFrame frame;
};

TEST_F(FrameTest, CompletedRunAnswersZeroAndRestoresTheDirectory) {
  std::uint16_t result = frameRun(frame, nullptr, [&] {
    frameReporting(frame, dosChangeDirectory("SUB"));
    EXPECT_EQ(currentDirectory(), "C:\\WORK\\SUB");
  });
  EXPECT_EQ(result, kEngineDone);
  EXPECT_EQ(currentDirectory(), "C:\\WORK");
  EXPECT_EQ(recorder.progress.size(), 1u);  // the wrapper's progress point
  EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(FrameTest, UserStopFromDepthClosesFilesGivesBackTheBlockAndRestoresTheDirectory) {
  bool reachedAfterStop = false;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(int)> descend = [&](int depth) {
    FrameFile file;
    ASSERT_TRUE(file.openForReading(frame, "C:\\WORK\\FILE.TXT"));
    if (depth == 0) {
      // Counted from the calls made so far, since the wrapped calls before this point have already
      // added progress points. The very next one is therefore the one answered with a stop.
      recorder.stopAtCall = recorder.progress.size() + 1;
      frameProgress(frame);
      reachedAfterStop = true;
    }
    descend(depth - 1);
  };
  std::uint16_t result = frameRun(frame, nullptr, [&] {
    FrameLentBlock block;
    ASSERT_TRUE(block);
    frameReporting(frame, dosChangeDirectory("SUB"));
    // Depths 3, 2, 1 and 0 each open the file, so four handles and the lent block are held when
    // the stop comes. Nothing in the body closes or returns them explicitly.
    descend(3);
  });
  EXPECT_EQ(result, kEngineStopped);
  EXPECT_FALSE(reachedAfterStop);
  EXPECT_EQ(dosOpenHandleCount(), 0u);
  EXPECT_EQ(recorder.loans, 1);
  EXPECT_EQ(recorder.returns, 1);
  EXPECT_FALSE(recorder.out);
  EXPECT_EQ(currentDirectory(), "C:\\WORK");
  EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(FrameTest, ReportingWrapperShowsTheDosErrorAndStopsWhereTheErrorLeftIt) {
  std::uint16_t result = frameRun(frame, nullptr, [&] {
    frameReporting(frame, dosChangeDirectory("SUB"));
    frameReporting(frame, dosChangeDirectory("MISSING"));
    ADD_FAILURE() << "the run went on after a failed change of directory";
  });
  EXPECT_EQ(result, kEngineStopped);
  // The message number is 3000 plus the DOS error: error 3, path not found, gives 3003.
  EXPECT_EQ(recorder.messages, std::vector<std::uint16_t>{3003});
  EXPECT_EQ(frame.runFlag, 0);
  EXPECT_EQ(currentDirectory(), "C:\\WORK\\SUB");  // an error leaves it there
}

TEST_F(FrameTest, PlainWrapperLeavesAFailureToTheCaller) {
  bool carried = false;
  // The result comes back with its carry flag and the body ends normally, so the run counts as
  // done although the open failed.
  EXPECT_EQ(frameRun(frame, nullptr, [&] { carried = framePlain(frame, dosOpen("C:\\NONE.TXT", 0)).carry; }),
            kEngineDone);
  EXPECT_TRUE(carried);
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(recorder.progress.size(), 1u);
}

TEST_F(FrameTest, ReportRoutineCodesBelow1500OnlyChangeTheProgressText) {
  frameRun(frame, nullptr, [&] {
    // 1499 is the last code on the text-only side of the limit. The length 6 cuts "Arbeitsspeicher
    // .." to "Arbeit", and the code is cleared although no report went out.
    frame.reportCode = 1499;
    frame.reportText = "Arbeitsspeicher ..";
    frameReportPending(frame, 6);
    EXPECT_STREQ(frame.progressText, "Arbeit");
    EXPECT_EQ(frame.reportCode, 0);
    EXPECT_TRUE(recorder.reports.empty());
    frameReport(frame, 2013, "Some-Virus");
    EXPECT_EQ(frame.reportCode, 0);
    EXPECT_STREQ(frame.progressText, "Some-Virus");
  });
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0], (RecordedReport{"Some-Virus", 2013}));
}

TEST_F(FrameTest, ProgressAnswerIsAndedWithTheRunFlag) {
  std::uint16_t result = frameRun(frame, nullptr, [&] {
    frameProgressText(frame, "C:\\WORK");
    frame.runFlag = 0;  // an error was shown: the next progress point stops
    frameProgress(frame);
    ADD_FAILURE() << "no stop";
  });
  EXPECT_EQ(result, kEngineStopped);
  ASSERT_EQ(recorder.progress.size(), 2u);
  EXPECT_EQ(recorder.progress[0].text, "C:\\WORK");
  // The text set by frameProgressText went out with the first call; the second has no new text to
  // pass on. It still reaches the callback even though the flag is already 0.
  EXPECT_FALSE(recorder.progress[1].hasText);
}

TEST_F(FrameTest, ASecondEntryDuringARunIsRefusedAndTouchesNothing) {
  std::uint16_t inner = 0;
  bool innerPrepared = false, innerBody = false;
  std::uint16_t outer = frameRun(frame, nullptr, [&] {
    // A marker: entering a run sets this field to 0, so a 7 that survives shows that the refused
    // call did not get as far as the reset.
    frame.progressPosition = 7;
    inner = frameRun(
        frame, [&] { innerPrepared = true; }, [&] { innerBody = true; });
    EXPECT_EQ(frame.progressPosition, 7u);
    EXPECT_EQ(frame.runFlag, kRunFlagGo);
  });
  EXPECT_EQ(inner, kEngineStopped);
  EXPECT_EQ(outer, kEngineDone);
  EXPECT_FALSE(innerPrepared);
  EXPECT_FALSE(innerBody);
  // Once the run is over the frame takes calls again.
  EXPECT_EQ(frameRun(frame, nullptr, nullptr), kEngineDone);
}

TEST_F(FrameTest, EntryResetsThePerCallState) {
  frame.runFlag = 0;
  frame.progressPosition = 5;
  frame.progressTotal = 9;
  frameRun(
      frame,
      [&] {
        // Checked in the preparation step, so the reset has to come before it and not just before
        // the body.
        EXPECT_EQ(frame.runFlag, kRunFlagGo);
        EXPECT_EQ(frame.progressPosition, 0u);
        EXPECT_EQ(frame.progressTotal, 0u);
      },
      nullptr);
}

TEST_F(FrameTest, FailedCloseShowsTheDosErrorAndStops) {
  std::uint16_t result = frameRun(frame, nullptr, [&] {
    FrameFile file(999);  // a handle DOS never gave out
    file.close(frame);
    ADD_FAILURE() << "no stop";
  });
  EXPECT_EQ(result, kEngineStopped);
  // DOS error 6, invalid handle, plus 3000.
  EXPECT_EQ(recorder.messages, std::vector<std::uint16_t>{3006});
}

TEST(FrameCopyArgument, CopiesUpToTheLimitAndAlwaysTerminates) {
  // The limit does not count the terminator: five characters need six bytes.
  char dest[6];
  frameCopyArgument(dest, 5, "C:\\DOS\\X");
  EXPECT_STREQ(dest, "C:\\DO");
  frameCopyArgument(dest, 5, "A:\\");
  EXPECT_STREQ(dest, "A:\\");
  frameCopyArgument(dest, 5, nullptr);
  EXPECT_STREQ(dest, "");
}

// Uses no fixture, so no recorder stands behind the callbacks. Progress and report answer 1, which
// lets a run go on, while lending yields no block; the last two calls only have to return.
TEST(EngineCallbacks, UnsetCallbacksAcceptEverything) {
  setEngineCallbacks(EngineCallbacks{});
  EXPECT_EQ(callProgress(nullptr, 0, 0), 1);
  EXPECT_EQ(callReport("x", 2013), 1);
  EXPECT_EQ(callLendMemory(), nullptr);
  callMessage(3333);
  callTakeBackMemory(nullptr);
}

// The trace of a run that stops after an error: the reports the caller gets
// (a binary text shown escaped, progress-only reports not at all), the
// message and how the run ended.
TEST_F(FrameTest, TraceShowsReportsMessagesAndTheStop) {
  TraceAreas on(kTraceEngine);
  testing::internal::CaptureStderr();
  frameTraceEntry("test", 0x81, "C:\\X.ZEK", nullptr);
  frameRun(frame, nullptr, [&] {
    frameReport(frame, 0, "C:\\WORK");
    // The quote ends the hex escape, which would otherwise swallow the A and B as further hex
    // digits. It is itself shown as \x22, so it can't be mistaken for the end of the quoted text.
    frameReport(frame, 1600, "\x01\x7F\"AB");
    frameFail(frame, 3029);
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zek-trace engine: test: command 0x0081, \"C:\\X.ZEK\", (none)\n"
            "zek-trace engine: report 1600 \"\\x01\\x7F\\x22AB\"\n"
            "zek-trace engine: message 3029\n"
            "zek-trace engine: stopped (after an error)\n");
}

}  // namespace
