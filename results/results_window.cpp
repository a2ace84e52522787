/*
 * Runs a modeless results dialog around one list box: the procedure at the end sorts messages into
 * setup, commands, list keys and teardown. Selection changes, real or posted, lead to one refresh
 * that recomputes the buttons, check boxes and menu items from the list. List keys become posted
 * button commands, so keyboard and mouse share one path. The handlers share the `results` record,
 * which createResultsWindow fills before the dialog exists and destruction partly clears.
 */
#include "results_window.h"

#include <array>
#include <vector>

#include "kernel.h"
#include "results_actions.h"
#include "results_entries.h"
#include "winuser.h"

ResultsState results;

namespace {

constexpr std::size_t kHeadingBuffer = 64;  // at most 63 characters
// Answers to WM_VKEYTOITEM: -2 tells the list box that the key is dealt with, -1 asks for its
// default action.
constexpr LRESULT kKeyConsumed = -2;
constexpr LRESULT kKeyDefault = -1;

DLGPROC procInstance = nullptr;

bool changesMode() { return results.titleId == kResultsChanges; }
bool virusListMode() { return results.titleId == kResultsVirusList; }

HWND list(HWND window) { return GetDlgItem(window, kIdResultsList); }
LRESULT lineCount(HWND window) { return SendMessage(list(window), LB_GETCOUNT, 0, 0); }

void enableControl(HWND window, int id, bool enabled) { EnableWindow(GetDlgItem(window, id), enabled ? TRUE : FALSE); }

// Outside changes mode the controls of the changes stay out of sight, also
// after every repaint of the frame.
void hideModeControls(HWND window) {
  if (changesMode()) return;
  for (const int id : {int{kIdResultsBracket}, int{kIdResultsDisplay}, kIdResultsInitialize})
    ShowWindow(GetDlgItem(window, id), SW_HIDE);
  // The list of all viruses loses five controls in total; a virus run loses only the three above
  // and keeps All and Delete.
  if (virusListMode())
    for (const int id : {int{kIdResultsAll}, int{kIdResultsDelete}}) ShowWindow(GetDlgItem(window, id), SW_HIDE);
}

std::vector<int> selectedLines(HWND window) { return selectedListLines(list(window)); }

void initialise(HWND window) {
  results.window = window;
  // Without a buffer the heading is skipped and the control keeps its template text.
  if (char* heading = static_cast<char*>(allocWorkBuffer(kHeadingBuffer))) {
    LoadString(results.instance, results.titleId, heading, kHeadingBuffer);
    SetDlgItemText(window, kIdResultsTitle, heading);
    freeWorkBuffer(heading);
  }
  if (virusListMode()) {
    // Tab stops count in dialog units, not pixels, so they follow the dialog's font.
    const std::array<int, 1> stops = {20};
    SendMessage(list(window), LB_SETTABSTOPS, stops.size(), reinterpret_cast<LPARAM>(stops.data()));
  } else {
    const std::array<int, 4> stops = {160, 184, 206, 228};
    SendMessage(list(window), LB_SETTABSTOPS, stops.size(), reinterpret_cast<LPARAM>(stops.data()));
  }
  // Grayed until the first selection refresh decides from the list's real content.
  for (const int id : {kIdResultsInfo, kIdResultsAll, kIdResultsDelete}) enableControl(window, id, false);
  if (changesMode())
    for (const int id : {int{kIdResultsBracket}, int{kIdResultsDisplay}, kIdResultsInitialize})
      enableControl(window, id, false);
  hideModeControls(window);
  EnableWindow(window, FALSE);  // no input while the run goes on
  results.menu = LoadMenu(results.instance, kResultsMenuResource);
  SetMenu(window, results.menu);
  results.infoIndex = lineCount(window) > 0 ? 0 : -1;
}

// Directory, missing and system-area lines never stay selected; their
// rectangles are drawn anew unselected.
void deselectNonEntries(HWND window, const std::vector<int>& selected) {
  char* line = static_cast<char*>(allocWorkBuffer(kLineBuffer));
  if (line == nullptr) return;
  RECT united{};
  for (const int index : selected) {
    if (!readListLine(list(window), index, line, kLineBuffer)) continue;
    // Only the first character marks a line as a non-entry: '[' or '<'.
    if (line[0] != '[' && line[0] != '<') continue;
    // LB_SETSEL sends no LBN_SELCHANGE, so deselecting here does not start another refresh.
    SendMessage(list(window), LB_SETSEL, FALSE, index);
    RECT item{};
    if (SendMessage(list(window), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) !=
        LB_ERR)
      UnionRect(&united, &united, &item);
  }
  freeWorkBuffer(line);
  // One repaint covers the span of the deselected lines: rectangles from 0 to 16 and from 48 to 64
  // repaint 0 to 64. With nothing deselected the union stays empty and nothing is drawn.
  if (!IsRectEmpty(&united)) InvalidateRect(list(window), &united, TRUE);
}

void refreshSelection(HWND window) {
  std::vector<int> selected = selectedLines(window);
  // Info has a line to show while the list has any: an emptied list grays it.
  const LRESULT count = lineCount(window);
  // This mode has no selection-dependent buttons besides Info, so the refresh ends here and leaves
  // the menu items alone.
  if (virusListMode()) {
    enableControl(window, kIdResultsInfo, count > 0);
    if (!selected.empty()) results.infoIndex = static_cast<std::int16_t>(selected.front());
    return;
  }
  if (!selected.empty())
    results.infoIndex = static_cast<std::int16_t>(selected.front());
  else if (count > 0)
    results.infoIndex = 0;
  // Must come before the counting below, so that directory and similar lines do not count as
  // selected. The Info cursor was taken earlier and may therefore stand on such a line.
  deselectNonEntries(window, selected);

  const LRESULT selectedCount = SendMessage(list(window), LB_GETSELCOUNT, 0, 0);
  // All is usable only while something is left to select: with 7 eligible lines, 6 selected enable
  // it and 7 gray it.
  enableControl(window, kIdResultsAll, countEligibleLines(list(window), false) > selectedCount);
  enableControl(window, kIdResultsDelete, countDeletableLines(list(window), true) != 0);
  enableControl(window, kIdResultsInfo, count > 0);
  const bool bracketUsable = changesMode() && selectedCount > 0;
  // The selection's state is asked for only when the box is usable; otherwise the box is shown
  // unchecked.
  const UINT bracketState = bracketUsable ? bracketStateOfSelection(list(window)) : UINT{BST_UNCHECKED};
  enableControl(window, kIdResultsBracket, bracketUsable);
  CheckDlgButton(window, kIdResultsBracket, bracketState);
  enableControl(window, kIdResultsDisplay, bracketUsable && bracketState == BST_CHECKED);
  // Checked again at every refresh, so unchecking Display acts as a one-time command rather than a
  // lasting setting.
  CheckDlgButton(window, kIdResultsDisplay, BST_CHECKED);
  const UINT menuState = count > 0 ? UINT{MF_ENABLED} : UINT{MF_GRAYED};
  EnableMenuItem(results.menu, kMenuSave, MF_BYCOMMAND | menuState);
  EnableMenuItem(results.menu, kMenuPrint, MF_BYCOMMAND | menuState);
  // EnableMenuItem changes only the state; the bar needs its own redraw.
  DrawMenuBar(window);
}

// After "&Info": the next selected line after the cursor, wrapping to the
// start; the cursor stays when there is no other.
void advanceInfoCursor(HWND window) {
  const int old = results.infoIndex;
  const LRESULT count = lineCount(window);
  auto selected = [&](int index) { return SendMessage(list(window), LB_GETSEL, static_cast<WPARAM>(index), 0) > 0; };
  for (int index = old + 1; index < count; ++index)
    if (selected(index)) {
      results.infoIndex = static_cast<std::int16_t>(index);
      return;
    }
  for (int index = 0; index < old; ++index)
    if (selected(index)) {
      results.infoIndex = static_cast<std::int16_t>(index);
      return;
    }
}

void postCommand(HWND window, int id) {
  // The control's handle goes into the low word of lParam and the notification into the high word,
  // where FILEFOUNDPROC reads it.
  PostMessage(window, WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(GetDlgItem(window, id), BN_CLICKED));
}

void command(HWND window, WORD id, WORD notification) {
  switch (id) {
    case kIdResultsInitialize:
      // The action closes the window at its end.
      initializeListedEntries(window);
      break;
    case kIdResultsList:
      if (notification == LBN_SELCHANGE)
        refreshSelection(window);
      else if (notification == LBN_DBLCLK)
        postCommand(window, kIdResultsInfo);
      break;
    case kIdResultsAll:
      // Index -1 selects every line, directory lines included. The refresh must be posted because
      // LB_SETSEL does not notify, and it deselects those lines again.
      SendMessage(list(window), LB_SETSEL, TRUE, -1);
      postSelectionRefresh(window);
      break;
    case kIdResultsDelete: deleteSelectedFiles(window); break;
    case kIdResultsBracket: {
      // The box is flipped here, so a posted 'E' works like a click. Any state other than checked,
      // such as indeterminate, becomes checked.
      const bool check = IsDlgButtonChecked(window, kIdResultsBracket) != BST_CHECKED;
      CheckDlgButton(window, kIdResultsBracket, check ? BST_CHECKED : BST_UNCHECKED);
      if (check)
        bracketSelectedEntries(window);
      else
        unbracketSelectedEntries(window);
      break;
    }
    case kIdResultsInfo:
      // Shows first and advances afterwards, so repeated Info commands step through the selected
      // lines.
      showInfoForEntry(window, results.infoIndex);
      advanceInfoCursor(window);
      break;
    case kIdResultsDisplay:
      if (IsDlgButtonChecked(window, kIdResultsDisplay) == BST_UNCHECKED) removeExcludedFromDisplay(window);
      break;
    case kMenuSave: saveProtocol(window); break;
    case kMenuPrint: printProtocol(window); break;
    case kMenuCloseWindow: closeResultsWindow(window); break;
    default: break;  // among them IDCANCEL: Escape does not close the window
  }
}

// The six keys of the list; each is consumed, also when its control is
// disabled.
LRESULT listKey(HWND window, WORD key) {
  int id = 0;
  switch (key) {
    case VK_RETURN: id = kIdResultsInitialize; break;
    case 'A': id = kIdResultsAll; break;
    case 'D': id = kIdResultsDelete; break;
    case 'E': id = kIdResultsBracket; break;
    case 'I': id = kIdResultsInfo; break;
    case 'S': id = kIdResultsDisplay; break;
    default: return kKeyDefault;
  }
  // A posted command would run even for a disabled button, so the enabling is tested here.
  if (IsWindowEnabled(GetDlgItem(window, id))) {
    // A posted click does not change the box, and the Display command acts only when it finds the
    // box unchecked.
    if (id == kIdResultsDisplay) CheckDlgButton(window, kIdResultsDisplay, BST_UNCHECKED);
    postCommand(window, id);
  }
  return kKeyConsumed;
}

void destroyed(HWND window) {
  // The menu is detached first because Windows destroys a menu still attached to a window along
  // with it; DestroyMenu then frees it once.
  SetMenu(window, 0);
  DestroyMenu(results.menu);
  results.menu = 0;
  results.window = 0;
  results.infoPanel = 0;
  // Called last, so the program's callback already finds the window, menu and panel handles
  // cleared.
  if (results.destroyed != nullptr) results.destroyed();
}

}  // namespace

HWND createResultsWindow(HINSTANCE instance, HWND owner, HWND mainDialog, std::uint16_t titleId) {
  if (procInstance == nullptr) procInstance = MakeProcInstance(&FILEFOUNDPROC, instance);
  // These fields must be set before CreateDialog, which sends WM_INITDIALOG before it returns; the
  // setup reads the instance and heading from them.
  results.instance = instance;
  results.titleId = titleId;
  results.mainDialog = mainDialog;
  return CreateDialog(instance, kResultsResource, owner, procInstance);
}

void closeResultsWindow(HWND window) {
  // Enabled before the destruction, so that Windows can activate the main dialog instead of
  // another program's window.
  if (results.mainDialog != 0 && !IsWindowEnabled(results.mainDialog)) EnableWindow(results.mainDialog, TRUE);
  DestroyWindow(window);
}

void postSelectionRefresh(HWND window) {
  // Carries the list's id, so it passes the filter that holds back other commands while an action
  // runs.
  PostMessage(window, WM_COMMAND, kIdResultsList, MAKELONG(GetDlgItem(window, kIdResultsList), LBN_SELCHANGE));
}

void activateResultsList(HWND window) {
  if (!IsWindow(window) || !IsWindowEnabled(window)) return;
  SetActiveWindow(window);
  SetFocus(list(window));
}

void releaseResultsWindow() {
  // The procedure instance must outlive any window made with it, so this belongs after the
  // window's destruction.
  if (procInstance != nullptr) FreeProcInstance(procInstance);
  procInstance = nullptr;
  releaseInfoPanel();
}

void resetResultsState() {
  // Forgets handles without freeing them, and also drops the `destroyed` callback, which has to be
  // set again afterwards.
  results = ResultsState{};
  procInstance = nullptr;
  resetActionsState();
}

BOOL FILEFOUNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // FALSE keeps the dialog manager from setting the default focus; the window is disabled at
    // this point.
    case WM_INITDIALOG: initialise(window); return FALSE;
    // FALSE lets the normal frame painting go on.
    case WM_NCPAINT: hideModeControls(window); return FALSE;
    case WM_COMMAND:
      // While an action runs only the list's notifications come through
      // (the refresh that the action posts).
      if (results.actionRunning && LOWORD(wParam) != kIdResultsList) return TRUE;
      command(window, wParam, HIWORD(lParam));
      return TRUE;
    case WM_VKEYTOITEM: return static_cast<BOOL>(listKey(window, LOWORD(wParam)));
    case WM_CHARTOITEM: return static_cast<BOOL>(kKeyDefault);
    case WM_CLOSE:
      if (!results.actionRunning) closeResultsWindow(window);
      // Answered as handled even when closing is refused, so no default close handling follows.
      return TRUE;
    case WM_DESTROY: destroyed(window); return FALSE;
    default: return FALSE;
  }
}
