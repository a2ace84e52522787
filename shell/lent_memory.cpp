/*
 * Keeps the single lent block in one file-wide record and turns the results of the block functions
 * into message boxes and beeps. lendMemory and takeBackMemory work as a pair.
 */
#include "lent_memory.h"

#include "kernel.h"
#include "lent_block.h"
#include "message_box.h"

namespace {
LentBlock lent;
}  // namespace

bool memoryIsLent() { return lent.handle != 0; }

void* lendMemory() {
  const LentBlockResult result = lendBlock(lent);
  if (result.message != 0) showMessage(result.message);
  return result.data;
}

void takeBackMemory(void* block) {
  const LentBlockResult result = takeBackBlock(lent, block);
  if (result.message != 0) showMessage(result.message);
  // One beep for each heap failure counted.
  for (int failure = 0; failure < result.heapFailures; ++failure) MessageBeep(0);
}

void releaseLentMemory() { releaseBlock(lent); }
