// The lent block of both front ends: one zero-filled 64 KB block at a time,
// each refusal with its message, and nothing left over at the end.
#include "lent_block.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "zekwin_ids.h"

namespace {

TEST(LentBlock, OneZeroFilledBlockAtATimeAndEachRefusalSaysWhy) {
  LentBlock block;
  const LentBlockResult first = lendBlock(block);
  ASSERT_NE(first.data, nullptr);
  EXPECT_EQ(first.message, 0u);
  const auto* bytes = static_cast<const unsigned char*>(first.data);
  EXPECT_TRUE(std::all_of(bytes, bytes + kLentBlockBytes, [](unsigned char b) { return b == 0; }));

  const LentBlockResult second = lendBlock(block);
  EXPECT_EQ(second.data, nullptr);
  EXPECT_EQ(second.message, unsigned{kMsgBlockAlreadyLent});

  const LentBlockResult back = takeBackBlock(block, first.data);
  EXPECT_EQ(back.message, 0u);
  EXPECT_EQ(back.heapFailures, 0);
  EXPECT_EQ(block.handle, 0);
  EXPECT_EQ(takeBackBlock(block, first.data).message, unsigned{kMsgBlockNotLent});
  EXPECT_EQ(takeBackBlock(block, nullptr).message, 0u);  // the engine had none

  ASSERT_NE(lendBlock(block).data, nullptr);
  releaseBlock(block);
  EXPECT_EQ(block.handle, 0);
  releaseBlock(block);  // nothing lent: nothing to do
  EXPECT_NE(lendBlock(block).data, nullptr);
  releaseBlock(block);
}

}  // namespace
