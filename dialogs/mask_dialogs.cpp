#include "mask_dialogs.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "ansi.h"
#include "dirpik.h"
#include "engine_protocol.h"
#include "kernel.h"
#include "modal_dialog.h"
#include "program_services.h"
#include "settings_file.h"
#include "win.h"
#include "zekwin_ids.h"

namespace {

// The engines' mask table holds 50 masks of at most 11 characters.
constexpr LRESULT kMostSelected = 50;
// Counts characters without the terminating zero, so a buffer needs one more. A full 8.3 name such
// as ABCDEFGH.TXT has 12 and is too long.
constexpr int kMaskChars = 11;

// The dialog that receives the extensions of the running disk search.
HWND receiverDialog = 0;
// The block of "&Search...", kept for the program's run so that the file
// dialog reopens where the last search was.
FileSelectBlock searchBlock{};

LRESULT listMessage(HWND dialog, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessage(dialog, kIdMaskList, message, wParam, lParam);
}

// A control that the dialog's resource does not contain is skipped, so both dialogs can share the
// callers.
void enable(HWND dialog, int id, bool on) {
  const HWND control = GetDlgItem(dialog, id);
  if (control != 0) EnableWindow(control, on ? TRUE : FALSE);
}

// List changes made by messages such as LB_SETSEL raise no LBN_SELCHANGE of their own, so it is
// requested here. Posting lets the current message finish first.
void postSelectionChange(HWND dialog) {
  PostMessage(dialog, WM_COMMAND, kIdMaskList, MAKELONG(GetDlgItem(dialog, kIdMaskList), LBN_SELCHANGE));
}

bool editHasText(HWND dialog) {
  const HWND edit = GetDlgItem(dialog, kIdMaskEdit);
  return edit != 0 && GetWindowTextLength(edit) > 0;
}

void setIncludeButton(HWND dialog) {
  const LRESULT selected = listMessage(dialog, LB_GETSELCOUNT);
  enable(dialog, kIdMaskInclude, editHasText(dialog) && selected < kMostSelected);
}

// Sets the buttons from the selection count. With 51 lines selected the message appears, the whole
// selection is dropped and the count is read again as 0, which leaves OK and Remove disabled.
void selectionChanged(HWND dialog) {
  LRESULT selected = listMessage(dialog, LB_GETSELCOUNT);
  if (selected > kMostSelected) {
    showMessage(kMsgTooManyMasks);
    listMessage(dialog, LB_SETSEL, FALSE, -1);
    selected = listMessage(dialog, LB_GETSELCOUNT);
  }
  if (selected < 0) selected = 0;
  const LRESULT count = listMessage(dialog, LB_GETCOUNT);
  // False both when every line is selected and for an empty list (0 < 0).
  enable(dialog, kIdMaskAll, selected < count);
  enable(dialog, kIdMaskRemove, selected > 0);
  enable(dialog, IDOK, selected > 0);
  enable(dialog, kIdMaskInclude, editHasText(dialog) && selected < kMostSelected);
}

// The default button follows the edit field: "&Include in List" while it
// has the focus, "OK" otherwise.
void setDefaultButton(HWND dialog, int id, int other) {
  // DM_SETDEFID decides which button Enter triggers; the BM_SETSTYLE messages move the visible
  // frame, and their TRUE redraws it at once.
  SendMessage(dialog, DM_SETDEFID, static_cast<WPARAM>(id), 0);
  SendDlgItemMessage(dialog, other, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendDlgItemMessage(dialog, id, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// The text stays in the field whether it is added or refused, so a refused mask can be corrected.
void includeTypedMask(HWND dialog) {
  char text[kMaskChars + 1] = {};
  GetDlgItemText(dialog, kIdMaskEdit, text, sizeof text);
  if (text[0] == '\0') return;
  if (!isPlainFileMask(text)) {
    MessageBeep(0);
    return;
  }
  addMask(dialog, text);
}

void removeSelected(HWND dialog) {
  for (LRESULT i = listMessage(dialog, LB_GETCOUNT) - 1; i >= 0; --i) {
    if (listMessage(dialog, LB_GETSEL, static_cast<WPARAM>(i)) > 0)
      listMessage(dialog, LB_DELETESTRING, static_cast<WPARAM>(i));
  }
  postSelectionChange(dialog);
}

void searchChosenDirectory(HWND dialog) {
  if (searchBlock.version == 0) {
    searchBlock.version = kDirpikVersion;
    searchBlock.mode = kDirpikDirectoryMode;
    LoadString(programInstance(), kStringSearchWhichDrive, searchBlock.title, sizeof searchBlock.title);
    LoadString(programInstance(), kStringOk, searchBlock.buttonText, sizeof searchBlock.buttonText);
  }
  if (FILESELECT(&searchBlock, dialog) != kDirpikConfirmed) return;
  char path[sizeof searchBlock.directory] = {};
  ansiCopy(path, sizeof path,
           std::string_view(searchBlock.directory, strnlen(searchBlock.directory, sizeof searchBlock.directory)));
  const std::size_t length = std::strlen(path);
  if (length >= 2 && path[length - 1] == '\\' && path[length - 2] != ':') path[length - 1] = '\0';
  diskSearch(dialog, kIdMaskList, path);
}

// The runs read "Masks" from the file: a list that could not be written
// would have them work with other masks than the ones shown, so the dialog
// stays open (Cancel leaves it).
void confirm(HWND dialog) {
  if (!saveList(dialog, kIdMaskList, kMasksKey)) {
    reportSettingsNotSaved();
    return;
  }
  EndDialog(dialog, listMessage(dialog, LB_GETSELCOUNT) > 0 ? 1 : 0);
}

void initialise(HWND dialog, const char* path) {
  // The saved masks come first, so that addMask can leave out those the search finds again.
  loadList(dialog, kIdMaskList, kMasksKey, kDefaultMasks, TRUE);
  if (path != nullptr) {
    diskSearch(dialog, kIdMaskList, path);
  } else {
    // Needed only on this branch: diskSearch posts the same notification itself.
    postSelectionChange(dialog);
  }
  // A mask has at most 11 characters, as many as the list keeps of one.
  SendDlgItemMessage(dialog, kIdMaskEdit, EM_LIMITTEXT, kMaskChars, 0);
  enable(dialog, kIdMaskInclude, false);
}

// The window is checked for each mask because the dialog may be destroyed while the survey is
// still running.
void receiveMask(const char* mask) {
  if (receiverDialog != 0 && IsWindow(receiverDialog)) addMask(receiverDialog, mask);
}

int runMasks(HWND owner, const char* resource, const char* path) {
  // Cancel, and "&Start Check" with nothing selected, count as no choice.
  const int result = runModalDialog(owner, resource, &MASKENPROC, reinterpret_cast<LPARAM>(path));
  return result == 1 ? 1 : -1;
}

// The characters DOS takes in a short name (besides letters and digits,
// and national characters above 127).
bool isDosNameCharacter(char c) {
  // Where char is signed, a national character would be negative and fail the test against 128.
  const auto code = static_cast<unsigned char>(c);
  if (code >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

}  // namespace

// *.TXT passes; C:*.* fails at the colon and A.B.C at its second dot. The bracket is barred only
// in first place: A(1).TXT passes.
bool isPlainFileMask(const char* mask) {
  const std::string_view text = mask != nullptr ? mask : "";
  if (text.empty() || text.size() > static_cast<std::size_t>(kMaskChars) || text[0] == '(') return false;
  int dots = 0;
  for (const char c : text) {
    if (c == '.') {
      ++dots;
    } else if (c != '*' && c != '?' && !isDosNameCharacter(c)) {
      return false;
    }
  }
  return dots <= 1;
}

void addMask(HWND dialog, const char* mask) {
  std::string upper = AnsiUpper(std::string_view(mask != nullptr ? mask : ""));
  if (upper.empty()) return;
  // The list's search finds prefixes and ignores case: walk its hits until
  // it wraps, and compare each one exactly.
  LRESULT previous = -1;
  for (;;) {
    const LRESULT hit =
        listMessage(dialog, LB_FINDSTRING, static_cast<WPARAM>(previous), reinterpret_cast<LPARAM>(upper.c_str()));
    if (hit == LB_ERR || hit <= previous) break;
    const LRESULT length = listMessage(dialog, LB_GETTEXTLEN, static_cast<WPARAM>(hit));
    if (length == static_cast<LRESULT>(upper.size())) {
      std::string line(static_cast<std::size_t>(length) + 1, '\0');
      listMessage(dialog, LB_GETTEXT, static_cast<WPARAM>(hit), reinterpret_cast<LPARAM>(line.data()));
      line.resize(static_cast<std::size_t>(length));
      if (line == upper) return;
    }
    previous = hit;
  }
  const LRESULT added = listMessage(dialog, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(upper.c_str()));
  if (added == LB_ERR || added == LB_ERRSPACE) return;
  enable(dialog, kIdMaskAll, true);
  setIncludeButton(dialog);
}

void diskSearch(HWND dialog, int listId, const char* path) {
  // A second search, OK or Cancel would all cut into this one: the dialog
  // stays disabled until the survey is done (the busy window's Cancel is a
  // window of its own).
  const bool wasEnabled = IsWindowEnabled(dialog) != 0;
  EnableWindow(dialog, FALSE);
  setBusyText(kStringBusySearchingDisk);
  progressCallback(nullptr, 0, 1);
  receiverDialog = dialog;
  setFoundExtensionReceiver(&receiveMask);
  std::array<char, kMaskTableBytes> table{};
  ansiCopy(table.data(), kMaskSlotBytes, "*.*");
  callChangeEngine(kChangeExtensionSurvey, controlFilePath(), path, table.data());
  setFoundExtensionReceiver(nullptr);
  receiverDialog = 0;
  PostMessage(dialog, WM_COMMAND, static_cast<WPARAM>(listId), MAKELONG(GetDlgItem(dialog, listId), LBN_SELCHANGE));
  progressCallback(nullptr, 1, 1);
  endOfRun(FALSE);
  if (!IsWindow(dialog)) return;
  if (wasEnabled) EnableWindow(dialog, TRUE);
  // Closing the busy window raises the main dialog; the dialog that
  // searched goes back on top of it.
  BringWindowToTop(dialog);
}

BOOL MASKENPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: initialise(dialog, reinterpret_cast<const char*>(lParam)); return TRUE;
    case WM_COMMAND:
      switch (wParam) {
        case kIdMaskList:
          if (HIWORD(lParam) == LBN_SELCHANGE) selectionChanged(dialog);
          return TRUE;
        case kIdMaskEdit:
          switch (HIWORD(lParam)) {
            case EN_SETFOCUS:
              SendDlgItemMessage(dialog, kIdMaskEdit, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
              setDefaultButton(dialog, kIdMaskInclude, IDOK);
              break;
            case EN_KILLFOCUS: setDefaultButton(dialog, IDOK, kIdMaskInclude); break;
            case EN_CHANGE: setIncludeButton(dialog); break;
            default: break;
          }
          return TRUE;
        case kIdMaskInclude: includeTypedMask(dialog); return TRUE;
        case kIdMaskAll:
          listMessage(dialog, LB_SETSEL, TRUE, -1);
          postSelectionChange(dialog);
          return TRUE;
        case kIdMaskRemove: removeSelected(dialog); return TRUE;
        case kIdMaskSearch: searchChosenDirectory(dialog); return TRUE;
        case IDOK:
          if (GetFocus() == GetDlgItem(dialog, kIdMaskEdit) && GetDlgItem(dialog, kIdMaskEdit) != 0) {
            includeTypedMask(dialog);
          } else if (GetDlgItem(dialog, IDOK) == 0 || IsWindowEnabled(GetDlgItem(dialog, IDOK))) {
            // Enter with OK disabled (nothing selected) confirms nothing.
            confirm(dialog);
          }
          return TRUE;
        case kIdMaskStart: confirm(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

int runMaskDialog(HWND owner) { return runMasks(owner, kMasksResource, nullptr); }

int runMaskStartDialog(HWND owner, const char* path) { return runMasks(owner, kMasksStartResource, path); }

// Clearing the block also sets its version to 0, so the next search loads its title and button
// text again.
void resetMaskDialogs() {
  receiverDialog = 0;
  searchBlock = FileSelectBlock{};
}
