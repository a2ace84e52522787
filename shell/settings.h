// The settings file ZEKWIN.INI (section "ZEKWIN") in the Windows directory:
// the option flags, the two file paths with their masks, and the two list
// keys "Drive" and "Masks" that move between the file, list boxes and the
// engines' mask table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine_protocol.h"
#include "windef.h"

inline constexpr const char* kSettingsFile = "ZEKWIN.INI";
inline constexpr const char* kSettingsSection = "ZEKWIN";
inline constexpr const char* kDriveKey = "Drive";
inline constexpr const char* kMasksKey = "Masks";
inline constexpr const char* kDefaultDrives = "([-c-])";
inline constexpr const char* kDefaultMasks =
    "*.* (*.EXE) (*.COM) (*.DLL) (*.SYS) (*.BAT) *.APP *.OVL *.OVR (*.PIF)";

// The mask table handed to the engines is the protocol's (kMaskTableBytes).

// A list value is read into a buffer that starts at this size and grows to
// twice plus one until the value fits, up to the largest value a list save
// writes.
constexpr std::size_t kListReadFirstSize = 127;
constexpr std::size_t kListReadLastSize = 65535;
// A list save writes a value only when its length with the terminator stays
// below this, so that the reader's largest buffer can take it back whole.
constexpr std::size_t kListWriteLimit = kListReadLastSize;

// Reads every key, completes the two paths and fills the drive list
// (control 120 of the main dialog) from "Drive".
void loadSettings(HWND dialog);
// Writes every key, and "Drive" from the drive list.
void saveSettings(HWND dialog);

// Fills the list box `listId` of `dialog` from the list key. With
// `isMaskList` off, drive entries ("[-c-]") select the drive already in the
// list instead of being added.
void loadList(HWND dialog, int listId, LPCSTR key, LPCSTR defaultValue, BOOL isMaskList);
// Writes the list box into the key; an empty list leaves the key as it is.
void saveList(HWND dialog, int listId, LPCSTR key);

// Builds the mask table from "Masks" into `table` (at least 610 zero bytes).
void fillMaskTable(char* table);
// True when "Masks" holds at least one selected entry.
BOOL anyMaskSelected();
