/*
 * Passes a record to the fill routine set last, together with the panel handle that
 * results.infoPanel holds at the moment of the call. While no routine is set, the record is
 * ignored.
 */
#include "results_actions.h"

#include "results_window.h"

namespace {
InfoPanelFill infoPanelFill = nullptr;
}  // namespace

// Not written yet: each leaves the list as it is.
void showInfoForEntry(HWND, int) {}
void deleteSelectedFiles(HWND) {}
void bracketSelectedEntries(HWND) {}
void unbracketSelectedEntries(HWND) {}
void removeExcludedFromDisplay(HWND) {}
void initializeListedEntries(HWND) {}
void saveProtocol(HWND) {}
void printProtocol(HWND) {}

void setInfoPanelFill(InfoPanelFill fill) { infoPanelFill = fill; }

void fillInfoPanel(const char* record) {
  if (infoPanelFill != nullptr) infoPanelFill(results.infoPanel, record);
}
