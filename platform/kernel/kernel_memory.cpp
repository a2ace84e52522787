// The local heap and the global heap over the host's allocator. Every block
// is one host allocation that is given back when the handle is freed; a
// block is reached through its 16-bit handle. Fixed blocks never move. The
// global compaction moves the moveable blocks that nobody has locked, as
// Windows may, so a caller that keeps a pointer past its unlock is caught
// (under the address sanitizer at once).
//
// The program runs one task on one thread; the heap has no lock.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "kernel.h"

namespace {

enum class BlockKind : std::uint8_t { kLocal, kGlobal, kWork };

struct Block {
  std::unique_ptr<std::byte[]> bytes;
  std::size_t size = 0;
  UINT flags = 0;
  BlockKind kind = BlockKind::kLocal;
  int locks = 0;
};

// Fails the next `count` requests after letting `skip` of them through.
struct FailureSwitch {
  int skip = 0;
  int count = 0;
  bool fails() {
    if (count <= 0) return false;
    if (skip > 0) {
      --skip;
      return false;
    }
    --count;
    return true;
  }
};

// Windows 3.0 in enhanced mode gives one block at most 16 MB less 64 KB.
constexpr std::size_t kLargestBlock = 0xFF0000;
// What the global heap holds in all; GlobalCompact reports the rest.
constexpr std::size_t kGlobalHeapBytes = 32u * 1024u * 1024u;
// Bytes that a block without the zero-init flag starts with: a caller that
// relies on zeros it did not ask for sees garbage at once.
constexpr std::byte kFreshFill{0xCC};

struct Heap {
  std::unordered_map<HANDLE, Block> blocks;
  std::unordered_map<const void*, HANDLE> workBuffers;
  HANDLE lastHandle = 0;
  std::size_t globalBytes = 0;
  FailureSwitch allocFailures;
  FailureSwitch lockFailures;
};

Heap& heap() {
  static Heap instance;
  return instance;
}

// Storage of at least one byte, so that every block has an address; none
// when the host has no memory left.
std::unique_ptr<std::byte[]> newStorage(std::size_t bytes, bool zeroed) {
  const std::size_t size = std::max<std::size_t>(bytes, 1);
  try {
    auto storage = std::make_unique_for_overwrite<std::byte[]>(size);
    std::fill_n(storage.get(), size, zeroed ? std::byte{0} : kFreshFill);
    return storage;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A free handle value, handed out round-robin so that a freed handle is not
// at once given to the next block; 0 when all 65535 are taken.
HANDLE freeHandle(Heap& h) {
  for (std::uint32_t tries = 0; tries < 0xFFFF; ++tries) {
    h.lastHandle = static_cast<HANDLE>(h.lastHandle == 0xFFFF ? 1 : h.lastHandle + 1);
    if (h.blocks.find(h.lastHandle) == h.blocks.end()) return h.lastHandle;
  }
  return 0;
}

HANDLE allocate(BlockKind kind, UINT flags, std::size_t bytes) {
  Heap& h = heap();
  if (h.allocFailures.fails()) return 0;
  if (bytes > kLargestBlock) return 0;
  if (kind == BlockKind::kGlobal && h.globalBytes + bytes > kGlobalHeapBytes) return 0;
  const bool zeroed = kind == BlockKind::kWork || (flags & LMEM_ZEROINIT) != 0;
  Block block;
  block.bytes = newStorage(bytes, zeroed);
  if (!block.bytes) return 0;
  const HANDLE handle = freeHandle(h);
  if (handle == 0) return 0;
  block.size = bytes;
  block.flags = flags;
  block.kind = kind;
  if (kind == BlockKind::kGlobal) h.globalBytes += bytes;
  h.blocks.emplace(handle, std::move(block));
  return handle;
}

Block* find(HANDLE handle, BlockKind kind) {
  auto it = heap().blocks.find(handle);
  if (it == heap().blocks.end() || it->second.kind != kind) return nullptr;
  return &it->second;
}

void* lock(HANDLE handle, BlockKind kind) {
  Block* block = find(handle, kind);
  if (block == nullptr) return nullptr;
  if (heap().lockFailures.fails()) return nullptr;
  ++block->locks;
  return block->bytes.get();
}

// Zero once the lock count reaches zero (or was zero), as Windows answers.
BOOL unlock(HANDLE handle, BlockKind kind) {
  Block* block = find(handle, kind);
  if (block == nullptr || block->locks == 0) return FALSE;
  --block->locks;
  return block->locks > 0 ? TRUE : FALSE;
}

// Frees the block whether or not it is still locked: a forgotten unlock
// must not turn into a leak. Returns the handle when it names no block.
HANDLE release(HANDLE handle, BlockKind kind) {
  Heap& h = heap();
  Block* block = find(handle, kind);
  if (block == nullptr) return handle;
  if (kind == BlockKind::kGlobal) h.globalBytes -= block->size;
  h.blocks.erase(handle);
  return 0;
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, UINT bytes) { return allocate(BlockKind::kLocal, flags, bytes); }
void* LocalLock(HLOCAL mem) { return lock(mem, BlockKind::kLocal); }
BOOL LocalUnlock(HLOCAL mem) { return unlock(mem, BlockKind::kLocal); }
HLOCAL LocalFree(HLOCAL mem) { return release(mem, BlockKind::kLocal); }

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) { return allocate(BlockKind::kGlobal, flags, bytes); }
void* GlobalLock(HGLOBAL mem) { return lock(mem, BlockKind::kGlobal); }
BOOL GlobalUnlock(HGLOBAL mem) { return unlock(mem, BlockKind::kGlobal); }
HGLOBAL GlobalFree(HGLOBAL mem) { return release(mem, BlockKind::kGlobal); }

DWORD GlobalCompact(DWORD /*minFree*/) {
  Heap& h = heap();
  for (auto& [handle, block] : h.blocks) {
    if (block.kind != BlockKind::kGlobal || (block.flags & GMEM_MOVEABLE) == 0 || block.locks > 0) continue;
    std::unique_ptr<std::byte[]> moved = newStorage(block.size, false);
    if (!moved) continue;  // it stays where it is
    std::memcpy(moved.get(), block.bytes.get(), std::max<std::size_t>(block.size, 1));
    block.bytes = std::move(moved);
  }
  const std::size_t room = kGlobalHeapBytes - h.globalBytes;
  return static_cast<DWORD>(std::min(room, kLargestBlock));
}

void* allocWorkBuffer(std::size_t bytes) {
  const HANDLE handle = allocate(BlockKind::kWork, LPTR, bytes);
  if (handle == 0) {
    MessageBeep(0);
    return nullptr;
  }
  void* data = heap().blocks.at(handle).bytes.get();
  heap().workBuffers.emplace(data, handle);
  return data;
}

void freeWorkBuffer(void* block) {
  if (block == nullptr) return;
  Heap& h = heap();
  auto it = h.workBuffers.find(block);
  if (it == h.workBuffers.end()) return;  // not one of ours: nothing to give back
  release(it->second, BlockKind::kWork);
  h.workBuffers.erase(it);
}

void kernelFailAllocations(int count, int skip) { heap().allocFailures = {skip, count}; }
void kernelFailLocks(int count, int skip) { heap().lockFailures = {skip, count}; }

std::size_t kernelLiveBlocks() { return heap().blocks.size(); }
