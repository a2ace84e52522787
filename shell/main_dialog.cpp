/*
 * Runs the main dialog and keeps its menu, controls and size in step with the conditions held in
 * `shell`. DIALOGPROC sets everything up at WM_INITDIALOG and later hands commands to the
 * dispatcher, which calls back into the functions here. The update functions store a condition and
 * then re-apply the enabling rules that read it, so a rule that gains a condition must also be
 * called from that condition's updater. Menu changes go to `shell.mainMenu`, so a menu has to be
 * loaded before the layout is applied.
 */
#include "main_dialog.h"

#include <string_view>

#include "ansi.h"
#include "dispatcher.h"
#include "engine_call.h"
#include "intl_settings.h"
#include "kernel.h"
#include "progress.h"
#include "settings.h"
#include "shell_state.h"
#include "win.h"
#include "zekwin_ids.h"

namespace {

constexpr std::size_t kMenuLabelLimit = 64;  // string 604: at most 63 characters

// Read at the first layout and then reused; while `known` is false the next layout reads the
// system's values again.
struct LayoutMetrics {
  bool known = false;
  WORD baseX = 0;
  WORD baseY = 0;
  WORD menuHeight = 0;
};
LayoutMetrics layoutMetrics;

bool on(std::int16_t flag) { return flag != 0; }

void enableItem(UINT item, bool enabled) {
  EnableMenuItem(shell.mainMenu, item, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void checkItem(UINT item, std::int16_t checked) {
  CheckMenuItem(shell.mainMenu, item, MF_BYCOMMAND | (on(checked) ? MF_CHECKED : MF_UNCHECKED));
}

void enableStartCheck(HWND dialog) {
  EnableWindow(GetDlgItem(dialog, kIdStartCheck), on(shell.listHasSelection) && on(shell.masksSelected));
}

// The rules of the items that depend on the selection, the masks, the
// control file and the virus ID file.
void enableSearch() {
  enableItem(kMenuSearch, on(shell.listHasSelection) && on(shell.masksSelected) && on(shell.virusIdFileNamed));
}
void enableUpdate() {
  enableItem(kMenuUpdate, on(shell.listHasSelection) && on(shell.masksSelected) && on(shell.controlFileNamed));
}
void enableAdd() {
  enableItem(kMenuAdd, on(shell.listHasSelection) && on(shell.masksSelected) && on(shell.controlFileExists));
}
// Unlike the items above, this one needs the list to have no selection, so selecting a drive greys
// it. The masks play no part, which is why updateMasksState does not call it.
void enableCheckChanges() { enableItem(kMenuCheckChanges, on(shell.controlFileExists) && !on(shell.listHasSelection)); }

// Item `item` becomes the string `prefixId` followed by `path`.
void setPathMenuText(HWND dialog, UINT item, WORD prefixId, const char* path) {
  if (path[0] == '\0') return;
  // Room for the label with its zero byte plus a full path, so appending cannot outgrow the
  // buffer.
  constexpr std::size_t kSize = kMenuLabelLimit + kPathBytes;
  char* text = static_cast<char*>(allocWorkBuffer(kSize));
  if (text == nullptr) return;
  LoadString(shell.instance, prefixId, text, kMenuLabelLimit);
  ansiAppend(text, kSize, path);
  // The id is given twice, to find the item and to be its new id; later calls by command depend on
  // it staying the same.
  ModifyMenu(shell.mainMenu, item, MF_BYCOMMAND | MF_STRING, item, text);
  DrawMenuBar(dialog);
  freeWorkBuffer(text);
}

// Fills the drive list with the system's drives only.
void fillDriveList(HWND dialog) {
  char* path = static_cast<char*>(allocWorkBuffer(kPathBytes));
  if (path == nullptr) return;
  DlgDirList(dialog, path, kIdDriveList, 0, DDL_DRIVES | DDL_EXCLUSIVE);
  freeWorkBuffer(path);
}

// For the first menu only: no earlier menu is destroyed here, as switchMode does.
void loadModeMenu(HWND dialog) {
  shell.mainMenu = LoadMenu(shell.instance, on(shell.advancedMode) ? kAdvancedMenuResource : kBasicMenuResource);
  SetMenu(dialog, shell.mainMenu);
}

void initialiseDialog(HWND dialog) {
  shell.mainDialog = dialog;
  fillDriveList(dialog);
  loadSettings(dialog);
  // Must follow loadSettings, since the path is taken from the shell state. The two "named" flags
  // below depend on it too and must be set before the layout evaluates the rules.
  handOverVirusIdFile();
  setCommandCodes();
  shell.controlFileNamed = shell.controlFilePath[0] != '\0';
  shell.virusIdFileNamed = shell.virusIdFilePath[0] != '\0';
  // Posted, not sent, so the selection is evaluated after this function has loaded the menu whose
  // items it enables. In Basic mode the layout does not evaluate it.
  PostMessage(dialog, WM_COMMAND, kIdDriveList, MAKELONG(GetDlgItem(dialog, kIdDriveList), LBN_SELCHANGE));
  if (on(shell.advancedMode)) {
    SetFocus(GetDlgItem(dialog, kIdStartCheck));
    // The button may be disabled at this point; the drive list then takes the focus.
    repairFocus(dialog, kIdDriveList);
  }
  loadModeMenu(dialog);
  applyModeLayout(dialog);
}

// While minimized the dialog shows its icon on the desktop's colour.
BOOL eraseIconBackground(HWND dialog, HDC dc) {
  const HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BACKGROUND));
  if (brush == 0) return FALSE;
  InvalidateRect(GetDesktopWindow(), nullptr, TRUE);
  RECT client;
  GetClientRect(dialog, &client);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  return TRUE;
}

void paintIcon(HWND dialog) {
  PAINTSTRUCT paint;
  // BeginPaint also validates the window's update region; without it WM_PAINT would keep coming.
  const HDC dc = BeginPaint(dialog, &paint);
  DrawIcon(dc, 2, 3, shell.mainIcon);
  EndPaint(dialog, &paint);
}

}  // namespace

// Hands the virus ID file's path to the virus search engine.
void handOverVirusIdFile() {
  shell.busyTextId = kStringBusyLoadVirusIds;
  progressCallback(nullptr, 0, 1);
  // One zeroed array serves both as the path and as the mask table, as this command works on
  // neither.
  static const char kEmpty[kMaskTableBytes] = {};
  callVirusEngine(kVirusCommandSetIdFile, shell.virusIdFilePath, kEmpty, kEmpty);
  progressCallback(nullptr, 1, 1);
}

// With base units 8 by 16 and a menu height of 20, Advanced mode gives 268*8/4 = 536 by
// 104*16/8+20 = 228, and Basic mode 304 by 180. Products are cut to 16 bits before the division: a
// baseX of 245 gives 65660, which wraps to 124 and yields a width of 31.
ModeSize modeLayoutSize(bool advanced, WORD baseX, WORD baseY, WORD menuHeight) {
  const WORD unitsX = advanced ? 268 : 152;
  const WORD unitsY = advanced ? 104 : 80;
  return {static_cast<WORD>(static_cast<WORD>(unitsX * baseX) / 4),
          static_cast<WORD>(static_cast<WORD>(static_cast<WORD>(unitsY * baseY) / 8) + menuHeight)};
}

void resetModeLayout() { layoutMetrics = LayoutMetrics{}; }

void applyModeLayout(HWND dialog) {
  if (!layoutMetrics.known) {
    const DWORD units = static_cast<DWORD>(GetDialogBaseUnits());
    layoutMetrics = {true, LOWORD(units), HIWORD(units), static_cast<WORD>(GetSystemMetrics(SM_CYMENU))};
  }
  const bool advanced = on(shell.advancedMode);
  if (advanced) {
    refreshControlFileMenuText(dialog);
    updateControlFile(dialog);
    refreshVirusIdFileMenuText(dialog);
    // Forgetting the old value keeps updateMasksState from returning early on an unchanged one;
    // the items of a newly loaded menu would otherwise stay as the resource has them.
    shell.masksSelected = kNotEvaluated;
    updateMasksState(dialog, anyMaskSelected() ? 1 : 0);
    updateSelection(dialog);
  }
  for (const int id : {kIdDriveList, kIdStartCheck, kIdDriveLabel})
    ShowWindow(GetDlgItem(dialog, id), advanced ? SW_SHOW : SW_HIDE);
  const ModeSize size = modeLayoutSize(advanced, layoutMetrics.baseX, layoutMetrics.baseY, layoutMetrics.menuHeight);
  SetWindowPos(dialog, 0, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);
  if (advanced) {
    // toggleOption flips an option by the check mark it finds in the menu, so the marks must match
    // the stored options or the next click would set the wrong value.
    checkItem(kMenuCompleteCheck, shell.completeCheck);
    checkItem(kMenuNormalChanges, shell.showNormalChanges);
    checkItem(kMenuExcludedFiles, shell.showExcludedFiles);
    checkItem(kMenuProgressDisplay, shell.progressDisplay);
  }
}

void updateSelection(HWND dialog) {
  const LRESULT count = SendDlgItemMessage(dialog, kIdDriveList, LB_GETSELCOUNT, 0, 0);
  // LB_ERR is negative and so counts as no selection.
  const std::int16_t hasSelection = count > 0 ? 1 : 0;
  bool oneDrive = false;
  bool oneDirectory = false;
  if (count == 1) {
    int index = -1;
    SendDlgItemMessage(dialog, kIdDriveList, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&index));
    bool isDrive = false;  // an unreadable entry counts as a directory entry
    const LRESULT length = index >= 0
                               ? SendDlgItemMessage(dialog, kIdDriveList, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0)
                               : LRESULT{LB_ERR};
    if (length != LB_ERR) {
      // A drive entry reads like "[-c-]", so its first two characters tell it from a directory
      // entry such as "C:\DATA".
      char* text = static_cast<char*>(allocWorkBuffer(static_cast<std::size_t>(length) + 1));
      if (text != nullptr && SendDlgItemMessage(dialog, kIdDriveList, LB_GETTEXT, static_cast<WPARAM>(index),
                                                reinterpret_cast<LPARAM>(text)) != LB_ERR)
        isDrive = text[0] == '[' && text[1] == '-';
      freeWorkBuffer(text);
    }
    oneDrive = isDrive;
    oneDirectory = !isDrive;
  }
  enableItem(kMenuAddDirectory, oneDrive);
  enableItem(kMenuDeleteDirectory, oneDirectory);
  // Only the change between none and some matters here. Going from one selected entry to two greys
  // both directory items above but leaves these rules alone.
  if (hasSelection != shell.listHasSelection) {
    shell.listHasSelection = hasSelection;
    enableStartCheck(dialog);
    enableSearch();
    enableUpdate();
    enableAdd();
    enableCheckChanges();
    // Start Check may just have been disabled while it had the focus.
    repairFocus(dialog, kIdDriveList);
  }
}

void updateMasksState(HWND dialog, int masksSelected) {
  if (masksSelected == -1 || masksSelected == shell.masksSelected) return;
  shell.masksSelected = static_cast<std::int16_t>(masksSelected);
  enableStartCheck(dialog);
  enableSearch();
  enableUpdate();
  enableAdd();
}

void updateControlFile(HWND dialog) {
  if (shell.controlFilePath[0] != '\0') {
    OFSTRUCT info;
    // OF_EXIST closes the file again after the test, so there is no handle to release.
    shell.controlFileExists = OpenFile(shell.controlFilePath, &info, OF_EXIST) != HFILE_ERROR ? 1 : 0;
  }
  enableStartCheck(dialog);
  enableUpdate();
  enableAdd();
  enableCheckChanges();
}

void refreshControlFileMenuText(HWND dialog) {
  setPathMenuText(dialog, kMenuControlFile, kStringControlFileMenu, shell.controlFilePath);
}

void refreshVirusIdFileMenuText(HWND dialog) {
  setPathMenuText(dialog, kMenuVirusIdFile, kStringVirusIdFileMenu, shell.virusIdFilePath);
}

void repairFocus(HWND dialog, int controlId) {
  const HWND focus = GetFocus();
  if (focus == 0 || !IsWindowEnabled(focus)) SetFocus(GetDlgItem(dialog, controlId));
}

BOOL DIALOGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // The main window stays disabled behind the dialog, which takes all the input.
      EnableWindow(shell.mainWindow, FALSE);
      initialiseDialog(dialog);
      shell.mainIcon = LoadIcon(shell.instance, kIconResource);
      return FALSE;  // the dialog manager sets no focus
    case WM_PAINT:
      if (IsIconic(dialog)) paintIcon(dialog);
      return FALSE;
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND:
      if (!IsIconic(dialog)) return FALSE;
      return eraseIconBackground(dialog, static_cast<HDC>(wParam));
    case WM_WININICHANGE: readIntlSettings(); return FALSE;
    case WM_QUERYDRAGICON: return shell.mainIcon;
    // The low word of lParam is the control and the high word the notification, the same packing
    // that initialiseDialog uses for its posted message.
    case WM_COMMAND: dispatchCommand(dialog, wParam, static_cast<HWND>(LOWORD(lParam)), HIWORD(lParam)); return FALSE;
    // The mode marks are set each time a menu is about to open, so switching modes need not set
    // them.
    case WM_INITMENU:
      CheckMenuItem(shell.mainMenu, kMenuBasicMode,
                    MF_BYCOMMAND | (on(shell.advancedMode) ? MF_UNCHECKED : MF_CHECKED));
      CheckMenuItem(shell.mainMenu, kMenuAdvancedMode,
                    MF_BYCOMMAND | (on(shell.advancedMode) ? MF_CHECKED : MF_UNCHECKED));
      return FALSE;
    case WM_CLOSE:
      // A failed save is reported but does not stop the closing.
      if (!saveSettings(dialog)) reportSettingsNotSaved();
      PostMessage(shell.mainWindow, WM_CLOSE, 0, 0);
      return TRUE;
    default: return FALSE;
  }
}
