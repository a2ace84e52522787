// The file-name dialog KONTROLLDATEI: the control file and the virus ID
// file are named in it, typed or chosen with Dirpik's file dialog.
#pragma once

#include <cstdint>

#include "windef.h"

// The dialog's parameter block, 152 bytes, filled by the caller.
struct FileNameBlock {
  char fileName[kPathBytes];    // full path; edited by the dialog
  char mask[13];                // mask for browsing; the file dialog may change it
  char extension[5];            // default extension with its dot
  std::uint16_t titleId;        // string number of the dialog's title
  std::uint16_t noteId;         // string number of the note
  std::uint16_t browseTitleId;  // string number of the file dialog's title
};
static_assert(sizeof(FileNameBlock) == 152);

// Runs KONTROLLDATEI on a copy of `block`: 1 after OK (the block then holds
// the new name and mask), 0 for Cancel, -1 when it could not run (a failed
// dialog also beeps; no memory for the copy does not).
int runFileNameDialog(HWND owner, FileNameBlock* block);

// The name that OK stores for the typed `text`: a drive-relative name made
// full, the default extension appended where none of the last four
// characters is a dot. False when the name cannot be confirmed (no drive,
// empty, or longer than `limit`).
bool completeFileName(const char* text, const char* extension, std::size_t limit, char* out);

// The dialog procedure of KONTROLLDATEI (German "control file"), exported
// under the name the program's conventions fix (German "Datei", file: the
// file-name dialog).
BOOL DATEIPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Program start: the Dirpik block of the browse starts unused.
void resetFileNameDialog();
