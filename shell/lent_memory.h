// The one 64 KB global block that the shell lends to an engine at a time
// (the virus ID file's table, the change engine's whole-file lookup).
#pragma once

#include "windef.h"

// A zero-filled 65,536-byte block, or null after message 214 (already
// lent), 210 (no memory) or 209 (cannot be locked).
void* lendMemory();
// Takes the lent block back; message 211 when none was lent. Null does
// nothing.
void takeBackMemory(void* block);
// Frees a block still lent at program end.
void releaseLentMemory();
// True while a block is lent.
bool memoryIsLent();
