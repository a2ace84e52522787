// The one 64 KB global block that a front end lends to an engine at a time
// (the virus ID file's table, the change engine's whole-file lookup): the
// window program and zekwin-cli keep one LentBlock each and lend through
// these routines, so the two cannot drift apart.
#pragma once

#include "kernel.h"

struct LentBlock {
  HGLOBAL handle = 0;  // 0 while nothing is lent
};

constexpr DWORD kLentBlockBytes = 65536;

// How a lend or take-back went; the message number says why it failed.
struct LentBlockResult {
  void* data = nullptr;  // lend: the zero-filled block, or null
  unsigned message = 0;  // 214 already lent, 210 no memory, 209 cannot be locked, 211 none lent; 0 for none
  int heapFailures = 0;  // take-back: how many of unlocking and freeing the block failed
};

LentBlockResult lendBlock(LentBlock& block);
// Null does nothing (the engine had none).
LentBlockResult takeBackBlock(LentBlock& block, void* data);
// Frees a block still lent at the end; nothing when none is.
void releaseBlock(LentBlock& block);
