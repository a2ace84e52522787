// The actions behind the results window's buttons and menu items. Each one
// is its own routine so that the window's side (enabling, keys, menu) is
// complete; their work (Info, Delete, Bracket, Unbracket, Remove from the
// display, Initialize, Save, Print) is not written yet, and they do nothing
// so far.
#pragma once

#include "windef.h"

void showInfoForEntry(HWND window, int index);   // "&Info"
void deleteSelectedFiles(HWND window);           // "&Delete"
void bracketSelectedEntries(HWND window);        // "&Bracket" checked
void unbracketSelectedEntries(HWND window);      // "&Bracket" unchecked
void removeExcludedFromDisplay(HWND window);     // "Di&splay" unchecked
void initializeListedEntries(HWND window);       // "Initiali&ze"
void saveProtocol(HWND window);                  // "&Save..."
void printProtocol(HWND window);                 // "&Print"

// The information panel's fill routine for a comparison record (report code
// 1600): the panel, and the 18-byte record. None until the panel exists.
using InfoPanelFill = void (*)(HWND infoPanel, const char* record);
void setInfoPanelFill(InfoPanelFill fill);
// Hands a record to the fill routine with the panel of the results window.
void fillInfoPanel(const char* record);
