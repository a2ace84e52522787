/*
 * Lends one zero-filled global block at a time, with block.handle as the record of the loan: it is
 * set once the block is both allocated and locked, and zeroed again by takeBackBlock or
 * releaseBlock.
 */
#include "lent_block.h"

#include "zekwin_ids.h"

LentBlockResult lendBlock(LentBlock& block) {
  LentBlockResult result;
  if (block.handle != 0) {
    result.message = kMsgBlockAlreadyLent;
    return result;
  }
  GlobalCompact(0xFFFFFFFF);
  const HGLOBAL handle = GlobalAlloc(GHND | GMEM_DISCARDABLE, kLentBlockBytes);
  if (handle == 0) {
    result.message = kMsgBlockAllocFailed;
    return result;
  }
  void* data = GlobalLock(handle);
  if (data == nullptr) {
    GlobalFree(handle);
    result.message = kMsgBlockLockFailed;
    return result;
  }
  block.handle = handle;
  result.data = data;
  return result;
}

LentBlockResult takeBackBlock(LentBlock& block, void* data) {
  LentBlockResult result;
  if (data == nullptr) return result;
  if (block.handle == 0) {
    result.message = kMsgBlockNotLent;
    return result;
  }
  // The engine's pointer is not compared with the block: there is only one.
  if (GlobalUnlock(block.handle)) ++result.heapFailures;
  if (GlobalFree(block.handle) != 0) ++result.heapFailures;
  // Cleared even when unlocking or freeing failed, so that the next lendBlock is not refused with
  // kMsgBlockAlreadyLent.
  block.handle = 0;
  return result;
}

void releaseBlock(LentBlock& block) {
  if (block.handle == 0) return;
  GlobalUnlock(block.handle);
  GlobalFree(block.handle);
  block.handle = 0;
}
