// Dirpik, the file selection library: its file dialog (FILESELECT) and the
// two path routines that its callers use to fill and read the dialog's
// parameter block. The library exports exactly FILESELECT, MAKEPATH,
// SPLITPATH, WEP and WNDPROC (dirpik.map); those names are the library's
// conventions and its callers import them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windef.h"

// The caller's parameter block of FILESELECT, 220 bytes, every text
// zero-terminated. The caller keeps it between calls, so the dialog opens
// where it was left.
struct FileSelectBlock {
  std::uint16_t version;  // must be 1
  std::uint16_t mode;     // kDirpikDirectoryMode, optionally with kDirpikNoFileList
  char title[40];         // caption of the dialog
  char buttonText[20];    // text of the confirm button
  char directory[128];    // in and out; empty: the current directory
  char mask[14];          // in and out; empty or without a wildcard: "*.*"
  char fileName[14];      // in and out; without a path
};
static_assert(sizeof(FileSelectBlock) == 220);
static_assert(offsetof(FileSelectBlock, title) == 4);
static_assert(offsetof(FileSelectBlock, buttonText) == 44);
static_assert(offsetof(FileSelectBlock, directory) == 64);
static_assert(offsetof(FileSelectBlock, mask) == 192);
static_assert(offsetof(FileSelectBlock, fileName) == 206);

inline constexpr std::uint16_t kDirpikVersion = 1;
// Mode bits: a directory is chosen, not a file; with the second bit as
// well, the file list is disabled.
inline constexpr std::uint16_t kDirpikDirectoryMode = 0x0001;
inline constexpr std::uint16_t kDirpikNoFileList = 0x0002;

// FILESELECT's answers.
enum : std::int16_t {
  kDirpikConfirmed = 0,
  kDirpikCancelled = 1,
  kDirpikDialogFailed = -1,  // the dialog could not be made, or the copy not locked
  kDirpikNoMemory = -2,      // no memory for the private copy
  kDirpikWrongVersion = -3,
};

// The sizes that MAKEPATH and SPLITPATH assume of the buffers they write:
// a path of 128 bytes (127 characters), a file name of 14 bytes (12
// characters and two zero bytes).
inline constexpr std::size_t kDirpikPathBytes = 128;
static_assert(kDirpikPathBytes == kPathBytes && sizeof(FileSelectBlock::directory) == kDirpikPathBytes);
inline constexpr std::size_t kDirpikNameBytes = 14;

extern "C" {
// Runs the dialog DIRPIK on a private copy of `block`, owned by `owner`;
// directory, mask and file name go back into `block` only on kDirpikConfirmed.
std::int16_t FILESELECT(FileSelectBlock* block, HWND owner);
// Joins `directory` and `name` into `destination` (kDirpikPathBytes):
// C:\DOS with X.TXT gives C:\DOS\X.TXT, A: with X gives A:X, an empty
// directory the name alone. A result that does not fit leaves the
// destination empty. Answers the destination's terminating zero.
char* MAKEPATH(char* destination, const char* directory, const char* name);
// Splits `path` after its last backslash or colon into `directory`
// (kDirpikPathBytes) and `name` (kDirpikNameBytes, with a second zero byte
// after its text). A part that does not fit becomes empty.
void SPLITPATH(const char* path, char* directory, char* name);
// The library's exit routine: answers 1.
std::int16_t WEP(std::int16_t exitCode);
}

namespace dirpik {
// The dialog procedure of DIRPIK. Its exported name is WNDPROC, which
// the window layer also uses as the name of a type: hence the namespace.
extern "C" BOOL WNDPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace dirpik
