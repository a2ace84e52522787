#include "lent_memory.h"

#include "kernel.h"
#include "message_box.h"
#include "zekwin_ids.h"

namespace {
constexpr DWORD kLentBlockSize = 65536;

HGLOBAL lentBlock = 0;
}  // namespace

bool memoryIsLent() { return lentBlock != 0; }

void* lendMemory() {
  if (lentBlock != 0) {
    showMessage(kMsgBlockAlreadyLent);
    return nullptr;
  }
  GlobalCompact(0xFFFFFFFF);
  const HGLOBAL block = GlobalAlloc(GHND | GMEM_DISCARDABLE, kLentBlockSize);
  if (block == 0) {
    showMessage(kMsgBlockAllocFailed);
    return nullptr;
  }
  void* data = GlobalLock(block);
  if (data == nullptr) {
    GlobalFree(block);
    showMessage(kMsgBlockLockFailed);
    return nullptr;
  }
  lentBlock = block;
  return data;
}

void takeBackMemory(void* block) {
  if (block == nullptr) return;
  if (lentBlock == 0) {
    showMessage(kMsgBlockNotLent);
    return;
  }
  // The engine's pointer is not compared with the block: there is only one.
  if (GlobalUnlock(lentBlock)) MessageBeep(0);
  if (GlobalFree(lentBlock) != 0) MessageBeep(0);
  lentBlock = 0;
}

void releaseLentMemory() {
  if (lentBlock == 0) return;
  GlobalUnlock(lentBlock);
  GlobalFree(lentBlock);
  lentBlock = 0;
}
