// The progress callback's hourglass and percentage, and the one 64 KB block
// that the shell lends to an engine.
#include <gtest/gtest.h>

#include "engine_callbacks.h"
#include "lent_memory.h"
#include "progress.h"
#include "shell_fixture.h"

namespace {

// The percentage is truncated and starts over after each full total, but a whole multiple of the
// total gives 100 instead of 0: 150 of 100 gives 50, 200 of 100 gives 100, 101 of 100 gives 1. A
// total of 0 gives 0 whatever was done, so there is no division by it.
TEST(ProgressPercent, FoldsUpdatesAndGuardsZeroTotals) {
  struct Case {
    std::int32_t done, total;
    std::int16_t percent;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{5, 0, 0}, Case{0, 1, 0}, Case{1, 1, 100}, Case{50, 100, 50},
                        Case{150, 100, 50}, Case{200, 100, 100}, Case{1, 3, 33}, Case{101, 100, 1}})
    EXPECT_EQ(progressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST_F(ShellTest, ProgressZeroSetsTheHourglassAndAHundredPutsTheCursorBack) {
  const HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  SetCursor(arrow);
  EXPECT_EQ(progressCallback(nullptr, 0, 1), 1);
  EXPECT_EQ(winCurrentCursor(), LoadCursor(0, IDC_WAIT));
  // A second 0 keeps the cursor it saved first.
  EXPECT_EQ(progressCallback(nullptr, 0, 0), 1);
  EXPECT_EQ(winCurrentCursor(), LoadCursor(0, IDC_WAIT));
  // 1 of 1 is 100 %, which restores the arrow. Had the second 0 overwritten the saved cursor, the
  // hourglass would come back here.
  EXPECT_EQ(progressCallback(nullptr, 1, 1), 1);
  EXPECT_EQ(winCurrentCursor(), arrow);
  // Without a saved cursor, 100 % leaves the cursor alone.
  SetCursor(LoadCursor(0, IDC_IBEAM));
  EXPECT_EQ(progressCallback(nullptr, 1, 1), 1);
  EXPECT_EQ(winCurrentCursor(), LoadCursor(0, IDC_IBEAM));
}

// The call functions are the engines' side. Each effect is checked on the shell's side: the
// message box, the lent state and the cursor.
TEST_F(ShellTest, EnginesReachTheShellThroughTheRegisteredCallbacks) {
  start();
  driver().answerMessageBox(IDOK);
  callMessage(3005);
  ASSERT_EQ(driver().messageBoxes().size(), 1u);
  EXPECT_EQ(driver().messageBoxes()[0].text, "DOS error.\nAccess denied.");
  void* block = callLendMemory();
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(memoryIsLent());
  callTakeBackMemory(block);
  EXPECT_FALSE(memoryIsLent());
  EXPECT_EQ(callProgress(nullptr, 0, 1), 1);
  EXPECT_EQ(winCurrentCursor(), LoadCursor(0, IDC_WAIT));
  // Ends the progress begun above, so that no saved cursor is left over.
  EXPECT_EQ(callProgress(nullptr, 1, 1), 1);
}

TEST_F(ShellTest, LentBlockIsZeroFilledAndOnlyOneIsOut) {
  start();
  auto* block = static_cast<unsigned char*>(lendMemory());
  ASSERT_NE(block, nullptr);
  // Samples 16 offsets, 0 to 61485; the odd step shifts the position within each 4 KB by 3 bytes.
  for (std::size_t i = 0; i < 65536; i += 4099) ASSERT_EQ(block[i], 0);
  block[65535] = 1;  // the whole block is usable
  // The refused second request leaves the first loan untouched, so the block can still be given
  // back below.
  EXPECT_EQ(lendMemory(), nullptr);
  ASSERT_EQ(driver().messageBoxes().size(), 1u);
  EXPECT_EQ(driver().messageBoxes()[0].text, "Internal Error.\n(Memory error)\nError code 14.");
  takeBackMemory(block);
  EXPECT_FALSE(memoryIsLent());
  // Given back twice: the second is reported.
  takeBackMemory(block);
  ASSERT_EQ(driver().messageBoxes().size(), 2u);
  EXPECT_EQ(driver().messageBoxes()[1].text, "Internal Error.\n(Program error)\nError code 11.");
  // A null block is ignored without a message, unlike the repeated return.
  takeBackMemory(nullptr);
  EXPECT_EQ(driver().messageBoxes().size(), 2u);
}

TEST_F(ShellTest, LendingReportsAllocationAndLockFailures) {
  start();
  const std::size_t blocksBefore = kernelLiveBlocks();
  kernelFailAllocations(1);
  EXPECT_EQ(lendMemory(), nullptr);
  // Here the allocation succeeds and only the lock fails, so the new block has to be freed again;
  // the block count below shows a leak.
  kernelFailLocks(1);
  EXPECT_EQ(lendMemory(), nullptr);
  ASSERT_EQ(driver().messageBoxes().size(), 2u);
  EXPECT_EQ(driver().messageBoxes()[0].text, "Internal Error.\n(Memory error)\nError code 10.");
  EXPECT_EQ(driver().messageBoxes()[1].text, "Internal Error.\n(Memory conflict)\nError code 9.");
  EXPECT_EQ(kernelLiveBlocks(), blocksBefore);
  EXPECT_FALSE(memoryIsLent());
}

TEST_F(ShellTest, BlockStillLentAtProgramEndIsFreed) {
  start();
  const std::size_t blocksBefore = kernelLiveBlocks();
  ASSERT_NE(lendMemory(), nullptr);
  // A loan takes exactly one kernel block, which endProgram must release although nobody gave it
  // back.
  EXPECT_EQ(kernelLiveBlocks(), blocksBefore + 1);
  endProgram();
  EXPECT_EQ(kernelLiveBlocks(), blocksBefore);
  EXPECT_FALSE(memoryIsLent());
}

}  // namespace
