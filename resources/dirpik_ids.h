// The numbers of the file selection library's resources (dirpik.rc) under
// the names its code uses: the controls of its one dialog DIRPIK. The labels
// ("&Name:", "&Directory:") are the script's -1 and have no names;
// IDCANCEL is the window layer's. Written as X(name, value)
// like the program's ids (zekwin_ids.h), so that the resource tests hold the
// list against the script.
#pragma once

#ifndef ZEK_RESOURCE_ID
#define ZEK_RESOURCE_ID(name, value) name = value,
#endif

// The dialog's resource name, fixed by the library's conventions.
inline constexpr const char* kDirpikResource = "DIRPIK";

// ---- Controls of DIRPIK ------------------------------------------------------------
#define DIRPIK_DIALOG_IDS(X)   \
  X(kIdDirpikFiles, 100)       \
  X(kIdDirpikName, 102)        \
  X(kIdDirpikPath, 104)        \
  X(kIdDirpikDirectories, 107) \
  X(kIdDirpikConfirm, 110)
enum : int { DIRPIK_DIALOG_IDS(ZEK_RESOURCE_ID) };
