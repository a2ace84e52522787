// The actions behind the results window's buttons and menu items: the
// information panel (Info), Delete, Bracket, Unbracket, Remove from the
// display, Initialize, and the protocol's Save and Print.
#pragma once

#include "windef.h"

void showInfoForEntry(HWND window, int index);  // "&Info"
void deleteSelectedFiles(HWND window);          // "&Delete"
void bracketSelectedEntries(HWND window);       // "&Bracket" checked
void unbracketSelectedEntries(HWND window);     // "&Bracket" unchecked
void removeExcludedFromDisplay(HWND window);    // "Di&splay" unchecked
void initializeListedEntries(HWND window);      // "Initiali&ze"
void saveProtocol(HWND window);                 // "&Save..."
void printProtocol(HWND window);                // "&Print"

// A question about a name: the string `stringId` (at most 127 characters)
// with `name` as the argument of its "%s" (never as part of the format: DOS
// names may hold "%"), the caption "ZEKwin", a question mark and `buttons`,
// owned by `window`. The button pressed, or 0 when the question cannot be
// built.
int askWithName(HWND window, WORD stringId, const char* name, UINT buttons);

// The information panel's fill routine for a comparison record (report code
// 1600): the panel (nothing when 0), and the 18-byte record.
void fillInfoRecord(HWND infoPanel, const char* record);
// A fill routine in its place (tests); nullptr: the panel's own again.
using InfoPanelFill = void (*)(HWND infoPanel, const char* record);
void setInfoPanelFill(InfoPanelFill fill);
// Hands a record to the fill routine with the panel of the results window.
void fillInfoPanel(const char* record);

// The exported dialog procedure of INFO and VIRINFO.
BOOL INFOPROC(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);

// Frees the procedure instance of INFOPROC (program end); puts the panels'
// and the save dialog's state back to program start.
void releaseInfoPanel();
void resetActionsState();
