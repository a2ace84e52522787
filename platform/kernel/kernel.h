// KERNEL services of Windows 3.0 over the host: memory (local heap and the
// global block), the profile files, the Windows directory and the program's
// file name, the mode flags, and the shell's own file access, which goes
// through the emulated DOS so that the shell and the engines see the same
// drives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windef.h"

// ---- Memory ----------------------------------------------------------------
enum : UINT {
  LMEM_FIXED = 0x0000,
  LMEM_MOVEABLE = 0x0002,
  LMEM_ZEROINIT = 0x0040,
  LMEM_DISCARDABLE = 0x0F00,
  LPTR = LMEM_FIXED | LMEM_ZEROINIT,
  LHND = LMEM_MOVEABLE | LMEM_ZEROINIT,
  GMEM_FIXED = 0x0000,
  GMEM_MOVEABLE = 0x0002,
  GMEM_ZEROINIT = 0x0040,
  GMEM_DISCARDABLE = 0x0100,
  GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
  GPTR = GMEM_FIXED | GMEM_ZEROINIT,
};

// Handles are 16-bit and name blocks of one heap only (a local handle means
// nothing to the Global calls). A fixed block never moves; GlobalCompact
// moves the moveable global blocks that are not locked, so a pointer is
// good only while its lock lasts. Blocks without the zero-init flag start
// filled with garbage. Locks are counted: Unlock answers nonzero while the
// block is still locked. Free gives a block back even when it is locked.
HLOCAL LocalAlloc(UINT flags, UINT bytes);
void* LocalLock(HLOCAL mem);
BOOL LocalUnlock(HLOCAL mem);
HLOCAL LocalFree(HLOCAL mem);  // 0 on success, as in Windows
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);  // 0 on success
// Answers the largest block that can be had now.
DWORD GlobalCompact(DWORD minFree);

// The local work buffer of the program: a zero-filled block of fixed address
// of `bytes` bytes, or none (nullptr) after a beep. The release accepts none
// and does nothing then.
void* allocWorkBuffer(std::size_t bytes);
void freeWorkBuffer(void* block);

// Test switch: after `skip` more allocations (LocalAlloc, GlobalAlloc and
// the work buffer) have succeeded, the next `count` fail; likewise for locks
// (LocalLock, GlobalLock). A count of 0 turns the switch off.
void kernelFailAllocations(int count, int skip = 0);
void kernelFailLocks(int count, int skip = 0);
// Blocks that are allocated now (tests check that nothing leaks).
std::size_t kernelLiveBlocks();

// The beep of MessageBeep; the window layer's driver sets the sound, tests
// count it.
void MessageBeep(UINT type);
void kernelSetBeepHandler(void (*handler)(UINT type));
int kernelBeepCount();

// ---- Mode, directories ------------------------------------------------------
enum : DWORD { WF_PMODE = 0x0001, WF_CPU286 = 0x0002, WF_CPU386 = 0x0004, WF_STANDARD = 0x0010, WF_ENHANCED = 0x0020 };
// Enhanced mode, unless the prefix holds a memory image (then real mode).
DWORD GetWinFlags();
// "C:\WINDOWS"; returns the length. A buffer too small gets an empty text
// and the answer is the size needed.
UINT GetWindowsDirectory(char* buffer, UINT size);
// "C:\ZEKWIN\ZEKWIN.EXE", cut to the buffer; returns the length copied.
int GetModuleFileName(HINSTANCE instance, char* buffer, int size);

// ---- Profile files -----------------------------------------------------------
// Private profile files are named as in Windows: a name without a path is in
// the Windows directory. Sections and keys ignore case; a missing file or
// key gives the default; a write creates file and section and keeps every
// other line; a file is replaced whole and atomically. A null key lists the
// section's keys (NUL-separated, double NUL at the end; a null section
// lists the sections) and a null value deletes the key (a null key in a
// write deletes the section). A result that does not fit is cut: the
// answer is then size - 1 (size - 2 for a list). Values are trimmed and
// lose enclosing quotes; a write of a name or value holding a line break
// (or a key holding "=") is refused, since it would read back as
// something else.
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, char* buffer, int size, LPCSTR fileName);
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
// The same on WIN.INI in the Windows directory.
int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, char* buffer, int size);
UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

// ---- The shell's file access ---------------------------------------------------
constexpr HFILE HFILE_ERROR = -1;
enum : UINT {
  OF_READ = 0x0000,
  OF_WRITE = 0x0001,
  OF_READWRITE = 0x0002,
  OF_EXIST = 0x4000,
  OF_CREATE = 0x1000,
  OF_DELETE = 0x0200,
  OF_PARSE = 0x0100,   // fills szPathName only
  OF_REOPEN = 0x8000,  // opens the file named in szPathName
  // Sharing modes: accepted and ignored (one task owns the DOS).
  OF_SHARE_COMPAT = 0x0000,
  OF_SHARE_EXCLUSIVE = 0x0010,
  OF_SHARE_DENY_WRITE = 0x0020,
  OF_SHARE_DENY_READ = 0x0030,
  OF_SHARE_DENY_NONE = 0x0040,
};
struct OFSTRUCT {
  BYTE cBytes = 0;
  BYTE fFixedDisk = 0;
  WORD nErrCode = 0;
  BYTE reserved[4] = {};
  char szPathName[kPathBytes] = {};
};
// OpenFile with OF_EXIST (existence test, the file is closed again),
// OF_CREATE, OF_DELETE, OF_READ/WRITE; fills szPathName with the full
// upper-case DOS path and, on failure, nErrCode with the DOS error. A bare
// name that is opened (not created or deleted) is looked for in the current
// directory, the Windows directory and the program's directory. The other
// calls take DOS paths as the DOS layer does; an HFILE is the DOS handle.
HFILE OpenFile(LPCSTR fileName, OFSTRUCT* info, UINT style);
HFILE _lopen(LPCSTR path, int mode);
HFILE _lcreat(LPCSTR path, int attributes);
UINT _lread(HFILE file, void* buffer, UINT count);         // 0xFFFF on error
UINT _lwrite(HFILE file, const void* buffer, UINT count);  // 0xFFFF on error
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);
