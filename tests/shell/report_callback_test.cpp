// The report callback as the engines call it: the results window made on
// the first shown line, lines that begin like one already there dropped,
// the comparison record handed to the information panel's fill routine,
// and the found-extensions callback's masks.
#include "report_callback.h"

#include <gtest/gtest.h>

#include "engine_callbacks.h"
#include "found_extensions.h"
#include "results_actions.h"
#include "runs_fixture.h"

namespace {

TEST_F(RunsTest, FirstShownLineMakesTheResultsWindowAndRepeatsAreDropped) {
  startAdvanced("([-c-])");
  shell.resultsTitleId = kStringHeadingChanged;
  shell.showNormalChanges = 0;
  // Dropped under the options: no window yet.
  EXPECT_EQ(callReport("C:\\A.COM", 2050), 1);
  EXPECT_EQ(shell.resultsWindow, 0);
  EXPECT_EQ(callReport("C:\\A.COM", 2049), 1);
  ASSERT_NE(shell.resultsWindow, 0);
  // Without a busy window it is shown at once; the main dialog waits for it.
  EXPECT_TRUE(IsWindowVisible(shell.resultsWindow));
  EXPECT_FALSE(IsWindowEnabled(shell.mainDialog));
  EXPECT_TRUE(driver().beeps().empty());
  // The same line again, in another case, and a line it begins with: one line each.
  EXPECT_EQ(callReport("c:\\a.com", 2049), 1);
  EXPECT_EQ(callReport("C:\\B.COM", 2049), 1);
  EXPECT_EQ(resultsLines(), (std::vector<std::string>{"C:\\A.COM\tVirus!?", "C:\\B.COM\tVirus!?"}));
  // A find: the virus name waits for its place.
  EXPECT_EQ(callReport("EICAR-Test-File", 2013), 1);
  EXPECT_EQ(resultsLines().size(), 2u);
  EXPECT_EQ(callReport("A:", 0x920), 1);
  EXPECT_EQ(resultsLines().front(), "<<A:\\Boot Sector>>\tEICAR-Test-File");
}

TEST_F(RunsTest, ALineWithoutMemoryStopsTheRunAtItsNextProgressCall) {
  startAdvanced("([-c-])");
  shell.resultsTitleId = kStringHeadingInfected;
  startReportRun();
  const std::size_t beeps = driver().beeps().size();
  kernelFailAllocations(1);
  EXPECT_EQ(callReport("C:\\A.COM", 2049), 0);
  kernelFailAllocations(0);
  EXPECT_EQ(driver().beeps().size(), beeps + 1);
  EXPECT_TRUE(driver().messageBoxes().empty());
  EXPECT_EQ(shell.resultsWindow, 0);
  // The lost find ends the engine's run instead of letting it end clean.
  EXPECT_EQ(callProgress(nullptr, 0, 1), 0);
  EXPECT_EQ(callProgress(nullptr, 0, 1), 1);
  callProgress(nullptr, 1, 1);
}

const char* filledRecord = nullptr;
HWND filledPanel = 0;

TEST_F(RunsTest, ComparisonRecordGoesToTheInfoPanelsFillRoutine) {
  startAdvanced("([-c-])");
  const char record[18] = {1, 2, 3};
  EXPECT_EQ(callReport(record, 1600), 1);  // no fill routine yet: nothing happens
  setInfoPanelFill([](HWND panel, const char* text) {
    filledPanel = panel;
    filledRecord = text;
  });
  results.infoPanel = 4242;
  EXPECT_EQ(callReport(record, 1600), 1);
  EXPECT_EQ(filledRecord, record);
  EXPECT_EQ(filledPanel, 4242);
  EXPECT_EQ(shell.resultsWindow, 0);  // a record is no line
  setInfoPanelFill(nullptr);
  results.infoPanel = 0;
}

std::vector<std::string>* receivedMasks = nullptr;

TEST(FoundExtensions, ThreeCharacterGroupsBecomeMasks) {
  registerShellCallbacks();
  std::vector<std::string> masks;
  receivedMasks = &masks;
  setFoundExtensionReceiver([](const char* mask) { receivedMasks->push_back(mask); });
  // EXE, COM, a group of C, a zero byte and one more byte, dll, a group
  // with a space and one with a character above 127, then the end.
  const char groups[] = {'E', 'X', 'E', 'C', 'O', 'M', 'C', '\0',   'x', 'd',
                         'l', 'l', 'A', ' ', 'B', 'T', 'X', '\xe9', '\0'};
  foundExtensionsCallback(groups);
  EXPECT_EQ(masks, (std::vector<std::string>{"*.EXE", "*.COM", "*.DLL"}));
  setFoundExtensionReceiver(nullptr);
  foundExtensionsCallback(groups);  // no receiver: dropped
  EXPECT_EQ(masks.size(), 3u);
}

}  // namespace
