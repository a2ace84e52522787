/*
 * Lets the user pick a drive and starts the check that fits it. runDriveDialog allocates one block
 * and passes its work text to LAUFWERKPROC, which keeps the pointer in file-wide state until
 * WM_DESTROY, so the code serves one open dialog at a time. A selection change looks for the
 * control file in the drive's root and remembers the result as a flag; OK joins that flag to the
 * drive number as the answer. The runner splits the answer again, and frees the block only after
 * the check has returned.
 */
#include "drive_dialog.h"

#include <cstring>
#include <string>

#include "ansi.h"
#include "kernel.h"
#include "mask_dialogs.h"
#include "modal_dialog.h"
#include "program_services.h"
#include "win.h"
#include "zekwin_ids.h"

namespace {

// The runner's block: the chosen drive's root (such as C:\ and its NUL) and the work text.
struct DriveRunBlock {
  char root[4];
  char work[kPathBytes];
};
static_assert(sizeof(DriveRunBlock) == 132);
constexpr int kButtonTextBytes = 256;
constexpr const char* kControlFileName = "DEFAULT.ZEK";

// The runner's work text (the dialog's parameter) and the flag found with
// it at the last selection change.
char* workText = nullptr;
int controlFileFlag = 0;

LRESULT listMessage(HWND dialog, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessage(dialog, kIdDriveChoiceList, message, wParam, lParam);
}

// The selected line, when there is one and it fits the work text.
bool readSelectedLine(HWND dialog, char* out) {
  const LRESULT index = listMessage(dialog, LB_GETCURSEL);
  if (index < 0) return false;
  const LRESULT length = listMessage(dialog, LB_GETTEXTLEN, static_cast<WPARAM>(index));
  // Under three characters there is no letter at index 2, which both callers read; from kPathBytes
  // on, the terminator would not fit.
  if (length < 3 || length >= static_cast<LRESULT>(kPathBytes)) return false;
  return listMessage(dialog, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(out)) != LB_ERR;
}

void selectionChanged(HWND dialog) {
  const LRESULT index = listMessage(dialog, LB_GETCURSEL);
  if (index >= 0 && workText != nullptr && readSelectedLine(dialog, workText)) {
    // A drive line such as [-c-] has its letter at index 2. It must be read before the path, here
    // C:\DEFAULT.ZEK, overwrites the same buffer.
    const char letter = AnsiUpperChar(workText[2]);
    std::string path{letter, ':', '\\'};
    path += kControlFileName;
    ansiCopy(workText, kPathBytes, path);
    OFSTRUCT info{};
    const bool exists = OpenFile(workText, &info, OF_EXIST) != HFILE_ERROR;
    controlFileFlag = exists ? kDriveHasControlFile : 0;
    char* text = static_cast<char*>(allocWorkBuffer(kButtonTextBytes));
    if (text != nullptr) {
      LoadString(programInstance(), exists ? kStringStartCheck : kStringContinue, text, kButtonTextBytes);
      SetDlgItemText(dialog, IDOK, text);
      freeWorkBuffer(text);
    }
  }
  // The index alone enables OK, so a selected line that cannot be read still reaches IDOK, where
  // chosenDrive turns it away.
  EnableWindow(GetDlgItem(dialog, IDOK), index >= 0 ? TRUE : FALSE);
}

// The chosen drive's number (1 for A), 0 when nothing usable is selected.
int chosenDrive(HWND dialog) {
  char line[kPathBytes] = {};
  if (!readSelectedLine(dialog, line)) return 0;
  const char letter = AnsiUpperChar(line[2]);
  if (letter < 'A' || letter > 'Z') return 0;
  return letter - 'A' + 1;
}

}  // namespace

BOOL LAUFWERKPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      workText = reinterpret_cast<char*>(lParam);
      if (workText != nullptr) workText[0] = '\0';
      controlFileFlag = 0;
      char pattern[kPathBytes] = {};
      DlgDirList(dialog, pattern, kIdDriveChoiceList, 0, DDL_DRIVES | DDL_EXCLUSIVE);
      // Posted, so it is handled after this message returns; as long as no line is selected it
      // disables OK.
      PostMessage(dialog, WM_COMMAND, kIdDriveChoiceList,
                  MAKELONG(GetDlgItem(dialog, kIdDriveChoiceList), LBN_SELCHANGE));
      if (workText != nullptr) workText[0] = '\0';
      return FALSE;
    }
    case WM_COMMAND:
      switch (wParam) {
        case kIdDriveChoiceList:
          if (HIWORD(lParam) == LBN_SELCHANGE) {
            selectionChanged(dialog);
          } else if (HIWORD(lParam) == LBN_DBLCLK) {
            PostMessage(dialog, WM_COMMAND, IDOK, MAKELONG(GetDlgItem(dialog, IDOK), BN_CLICKED));
          }
          return TRUE;
        case IDOK: {
          // An unreadable line is no choice: the answer stays 0, without the flag.
          const int drive = chosenDrive(dialog);
          if (drive == 0) return TRUE;
          // Drive C with a control file answers 0x100 | 3 = 0x103, without one 3.
          EndDialog(dialog, controlFileFlag | drive);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
      }
    case WM_DESTROY: workText = nullptr; return FALSE;
    default: return FALSE;
  }
}

void runDriveDialog(HWND owner) {
  auto* block = static_cast<DriveRunBlock*>(allocWorkBuffer(sizeof(DriveRunBlock)));
  if (block == nullptr) return;
  char* root = block->root;
  char* work = block->work;
  const int answer = runModalDialog(owner, kDriveResource, &LAUFWERKPROC, reinterpret_cast<LPARAM>(work));
  // The sign is tested first because -1 has a low byte of 255, which would pass as a drive. For
  // 0x103 the low byte 3 plus 64 gives 67, the letter C.
  if (answer > 0 && (answer & 0xFF) != 0) {
    root[0] = static_cast<char>((answer & 0xFF) + 64);
    root[1] = ':';
    root[2] = '\\';
    root[3] = '\0';
    if ((answer & kDriveHasControlFile) != 0) {
      basicCheck(work, root);
    } else if (runMaskStartDialog(owner, root) != -1) {
      basicFirstCheck(work, root);
    }
  }
  freeWorkBuffer(block);
}
