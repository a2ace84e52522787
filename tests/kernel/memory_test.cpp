/*
 * Checks the kernel's memory calls: the local and global heaps, the zero-filled work buffer, and
 * the beep that reports a failed work buffer. The fixture notes the number of live blocks before a
 * test and compares it afterwards, so each test built on it is also a leak check. Failures are
 * forced with two switches, one for allocations and one for locks, that take how many calls to
 * fail and how many to let through first. The beep test at the end needs no blocks and stands
 * outside the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "kernel.h"

namespace {

// Every test must give back what it takes, and leaves the failure switches off.
class KernelMemory : public ::testing::Test {
 protected:
  // The baseline is taken per test, so blocks that were alive before it are not blamed on it.
  void SetUp() override { liveAtStart_ = kernelLiveBlocks(); }
  // Runs after a failed ASSERT too, so an armed switch cannot spill into the next test. A test
  // that stops early may then report a leak as well; look at its first failure.
  void TearDown() override {
    kernelFailAllocations(0);
    kernelFailLocks(0);
    EXPECT_EQ(kernelLiveBlocks(), liveAtStart_) << "blocks leaked";
  }

 private:
  std::size_t liveAtStart_ = 0;
};

bool allBytes(const void* data, std::size_t size, unsigned char value) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  return std::all_of(bytes, bytes + size, [value](unsigned char b) { return b == value; });
}

// The two heaps behind one set of calls, so each case runs on both.
struct HeapApi {
  const char* name;
  std::function<HANDLE(UINT, UINT)> alloc;
  std::function<void*(HANDLE)> lock;
  std::function<BOOL(HANDLE)> unlock;
  std::function<HANDLE(HANDLE)> free;
};

// Handles pass as plain HANDLE here, so one loop body serves both heaps.
const HeapApi kHeaps[] = {
    {"local", [](UINT f, UINT n) { return LocalAlloc(f, n); }, LocalLock, LocalUnlock, LocalFree},
    {"global", [](UINT f, UINT n) { return GlobalAlloc(f, n); }, GlobalLock, GlobalUnlock, GlobalFree},
};

}  // namespace

TEST_F(KernelMemory, ZeroInitFlagGivesZerosAndOtherBlocksAreNotPromisedZero) {
  struct Case {
    UINT flags;
    bool zeroed;
  };
  // LPTR and LHND carry the zero-fill flag, the other two do not.
  const Case cases[] = {{LMEM_FIXED, false}, {LMEM_MOVEABLE, false}, {LPTR, true}, {LHND, true}};
  for (const HeapApi& heap : kHeaps) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(heap.name) + " flags " + std::to_string(c.flags));
      const HANDLE h = heap.alloc(c.flags, 1000);
      ASSERT_NE(h, 0);
      void* p = heap.lock(h);
      ASSERT_NE(p, nullptr);
      // An exact comparison: a block without the flag must hold at least one nonzero byte. An
      // allocator that zeroed everything would fail here.
      EXPECT_EQ(allBytes(p, 1000, 0), c.zeroed);
      std::memset(p, 0x5A, 1000);  // the whole block is ours to write
      EXPECT_EQ(heap.unlock(h), FALSE);
      EXPECT_EQ(heap.free(h), 0);
    }
  }
}

TEST_F(KernelMemory, LocksAreCountedAndUnlockAnswersWhetherStillLocked) {
  for (const HeapApi& heap : kHeaps) {
    SCOPED_TRACE(heap.name);
    const HANDLE h = heap.alloc(LHND, 16);
    ASSERT_NE(h, 0);
    // Both locks must give the same address, because the block may not move while the first lock
    // is held.
    void* first = heap.lock(h);
    void* second = heap.lock(h);
    EXPECT_EQ(first, second);
    EXPECT_EQ(heap.unlock(h), TRUE);   // one lock left
    EXPECT_EQ(heap.unlock(h), FALSE);  // now unlocked
    EXPECT_EQ(heap.unlock(h), FALSE);  // was not locked
    EXPECT_EQ(heap.free(h), 0);
  }
}

TEST_F(KernelMemory, FreedOrForeignHandlesAreRefused) {
  const HLOCAL local = LocalAlloc(LHND, 8);
  const HGLOBAL global = GlobalAlloc(GHND, 8);
  ASSERT_NE(local, 0);
  ASSERT_NE(global, 0);
  EXPECT_NE(local, global);
  // A handle of one heap means nothing to the other.
  EXPECT_EQ(GlobalLock(local), nullptr);
  EXPECT_EQ(LocalLock(global), nullptr);
  // A free answers 0 when it worked and the handle itself when it refused. The refused call must
  // leave the block alive, as the next line frees it through its own heap.
  EXPECT_EQ(GlobalFree(local), local);
  EXPECT_EQ(LocalFree(local), 0);
  EXPECT_EQ(GlobalFree(global), 0);
  // Freed: refused, and the free answers the handle as Windows does.
  EXPECT_EQ(LocalLock(local), nullptr);
  EXPECT_EQ(LocalFree(local), local);
  EXPECT_EQ(GlobalFree(global), global);
  EXPECT_EQ(LocalFree(0), 0);
}

TEST_F(KernelMemory, FreeingALockedBlockStillGivesItBack) {
  const HLOCAL h = LocalAlloc(LHND, 32);
  ASSERT_NE(LocalLock(h), nullptr);
  // Counted while the block is alive and locked once, so the free has to lower it by exactly one.
  const std::size_t live = kernelLiveBlocks();
  EXPECT_EQ(LocalFree(h), 0);
  EXPECT_EQ(kernelLiveBlocks(), live - 1);
}

TEST_F(KernelMemory, FixedBlocksStayPutAndCompactionMovesOnlyUnlockedMoveableOnes) {
  const HGLOBAL fixed = GlobalAlloc(GPTR, 4096);
  const HGLOBAL moveable = GlobalAlloc(GHND, 4096);
  const HGLOBAL pinned = GlobalAlloc(GHND, 4096);
  ASSERT_NE(fixed, 0);
  ASSERT_NE(moveable, 0);
  ASSERT_NE(pinned, 0);

  // Kept only to compare addresses later. The unlock follows at once, so the block stays put
  // because it is fixed, not because it is locked.
  auto* fixedBytes = static_cast<char*>(GlobalLock(fixed));
  GlobalUnlock(fixed);
  auto* moveableBytes = static_cast<char*>(GlobalLock(moveable));
  std::memcpy(moveableBytes, "contents", 9);
  GlobalUnlock(moveable);
  // This lock is held across the compaction, and that alone keeps this moveable block in place.
  auto* pinnedBytes = static_cast<char*>(GlobalLock(pinned));

  EXPECT_GT(GlobalCompact(0xFFFFFFFF), 65536u);

  EXPECT_EQ(GlobalLock(fixed), fixedBytes);
  auto* movedBytes = static_cast<char*>(GlobalLock(moveable));
  // The block must really move, so code that keeps a pointer past its unlock is caught. The old
  // pointer is compared here, never read.
  EXPECT_NE(movedBytes, moveableBytes);
  EXPECT_STREQ(movedBytes, "contents");
  EXPECT_EQ(GlobalLock(pinned), pinnedBytes);

  GlobalFree(fixed);
  GlobalFree(moveable);
  GlobalFree(pinned);
}

TEST_F(KernelMemory, TheEnginesBlockOf64KbCanBeHadWholeAndZeroed) {
  GlobalCompact(0xFFFFFFFF);
  // 65536 is one more than a 16-bit size can hold, so a size cut to 16 bits would ask for 0 bytes.
  const HGLOBAL h = GlobalAlloc(GHND | GMEM_DISCARDABLE, 65536);
  ASSERT_NE(h, 0);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(allBytes(p, 65536, 0));
  std::memset(p, 0xFF, 65536);
  EXPECT_EQ(GlobalUnlock(h), FALSE);
  EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(KernelMemory, ABlockLargerThanWindowsGivesIsRefused) {
  EXPECT_EQ(GlobalAlloc(GHND, 0x7FFFFFFF), 0);
  // 0x1000000 is 16 MB; the limit has to lie at or below it.
  EXPECT_EQ(GlobalAlloc(GHND, 0x1000000), 0);
}

TEST_F(KernelMemory, AllocationSwitchSkipsThenFailsThenRecovers) {
  // Skip 1, fail 2: the switch counts LocalAlloc, GlobalAlloc and the work
  // buffer alike.
  kernelFailAllocations(2, 1);
  // The switch runs through four calls: this one is let through, GlobalAlloc and allocWorkBuffer
  // fail, and the next LocalAlloc works again.
  const HLOCAL first = LocalAlloc(LHND, 8);
  EXPECT_NE(first, 0);
  EXPECT_EQ(GlobalAlloc(GHND, 8), 0);
  const int beeps = kernelBeepCount();
  EXPECT_EQ(allocWorkBuffer(8), nullptr);
  EXPECT_EQ(kernelBeepCount(), beeps + 1);
  const HLOCAL after = LocalAlloc(LHND, 8);
  EXPECT_NE(after, 0);
  LocalFree(first);
  LocalFree(after);

  // Three failures are armed and none is used, so the following 0 must clear a pending count.
  kernelFailAllocations(3);
  kernelFailAllocations(0);  // off again
  const HLOCAL h = LocalAlloc(LHND, 8);
  EXPECT_NE(h, 0);
  LocalFree(h);
}

TEST_F(KernelMemory, LockSwitchFailsOnlyLocks) {
  const HLOCAL local = LocalAlloc(LHND, 8);
  const HGLOBAL global = GlobalAlloc(GHND, 8);
  // Skip 1, fail 2: the first LocalLock passes, then one lock on each heap fails, so the count is
  // shared by both heaps.
  kernelFailLocks(2, 1);
  EXPECT_NE(LocalLock(local), nullptr);  // skipped
  EXPECT_EQ(GlobalLock(global), nullptr);
  EXPECT_EQ(LocalLock(local), nullptr);
  // A failed lock counts no lock.
  EXPECT_EQ(GlobalUnlock(global), FALSE);
  void* work = allocWorkBuffer(8);  // the work buffer needs no lock
  EXPECT_NE(work, nullptr);
  freeWorkBuffer(work);
  EXPECT_NE(GlobalLock(global), nullptr);
  // LocalLock was called twice but counted once, so a single unlock brings the count to zero.
  EXPECT_EQ(LocalUnlock(local), FALSE);  // the one counted lock goes
  GlobalUnlock(global);
  LocalFree(local);
  GlobalFree(global);
}

TEST_F(KernelMemory, WorkBufferIsZeroFilledAndReleaseAcceptsNone) {
  const int beeps = kernelBeepCount();
  auto* a = static_cast<char*>(allocWorkBuffer(2048));
  auto* b = static_cast<char*>(allocWorkBuffer(1));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(allBytes(a, 2048, 0));
  EXPECT_EQ(*b, 0);
  std::memset(a, 'x', 2048);
  freeWorkBuffer(a);
  freeWorkBuffer(b);
  freeWorkBuffer(nullptr);
  // Neither the successful allocations nor the release of a null pointer may beep.
  EXPECT_EQ(kernelBeepCount(), beeps);
}

TEST_F(KernelMemory, AllocationFailuresBeepOnlyForTheWorkBuffer) {
  const int beeps = kernelBeepCount();
  // One failure for each call below: LocalAlloc stays silent, the work buffer beeps once.
  kernelFailAllocations(2);
  EXPECT_EQ(LocalAlloc(LHND, 8), 0);
  EXPECT_EQ(kernelBeepCount(), beeps);
  EXPECT_EQ(allocWorkBuffer(8), nullptr);
  EXPECT_EQ(kernelBeepCount(), beeps + 1);
}

namespace {
// Starts at a value the test never beeps with, so reading 0x30 later proves that the handler ran.
UINT lastBeepType = 0xFFFF;
void recordBeep(UINT type) { lastBeepType = type; }
}  // namespace

TEST(KernelBeep, HandlerHearsEveryBeepAndTheCountGoesOn) {
  const int before = kernelBeepCount();
  kernelSetBeepHandler(recordBeep);
  MessageBeep(0x30);
  EXPECT_EQ(lastBeepType, 0x30);
  // With the handler removed, the beep of type 0 must leave 0x30 standing while the count still
  // rises.
  kernelSetBeepHandler(nullptr);
  MessageBeep(0);
  EXPECT_EQ(lastBeepType, 0x30);
  EXPECT_EQ(kernelBeepCount(), before + 2);
}
