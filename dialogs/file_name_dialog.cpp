/*
 * Asks for a file name and gives it back as a full path with an extension. runFileNameDialog works
 * on a copy of the caller's block, which DATEIPROC reaches through openBlock from WM_INITDIALOG to
 * WM_DESTROY. Typing, the first text and a browsed name all end in the same EN_CHANGE branch,
 * where completeFileName decides whether OK is enabled. OK runs that test again and stores the
 * completed name; only then is the copy written back to the caller.
 */
#include "file_name_dialog.h"

#include <cstring>
#include <string>

#include "ansi.h"
#include "dirpik.h"
#include "engine_protocol.h"
#include "kernel.h"
#include "modal_dialog.h"
#include "program_services.h"
#include "win.h"
#include "zekwin_ids.h"

namespace {

constexpr int kTitleBytes = 512;
constexpr int kNameChars = static_cast<int>(kPathBytes) - 1;  // the block's fileName

FileNameBlock* openBlock = nullptr;
// Shared by both uses and kept for the program's run: only its button text
// carries over from one browse to the next.
FileSelectBlock browseBlock{};

// The title decides the limit: any titleId other than the virus ID file caption gets
// kControlPathChars.
std::size_t limitOf(const FileNameBlock& block) {
  return block.titleId == kStringVirusIdFileCaption ? kIdFilePathChars : kControlPathChars;
}

// Queues the notification that typing gives, so that the state of OK is worked out in one place,
// after the caller has returned.
void postChange(HWND dialog) {
  PostMessage(dialog, WM_COMMAND, kIdFileName, MAKELONG(GetDlgItem(dialog, kIdFileName), EN_CHANGE));
}

// out must hold kNameChars + 1 bytes, since all of them are cleared first.
void readEdit(HWND dialog, char* out) {
  std::memset(out, 0, kNameChars + 1);
  GetDlgItemText(dialog, kIdFileName, out, kNameChars + 1);
}

void initialise(HWND dialog, FileNameBlock* block) {
  openBlock = block;
  std::string title(kTitleBytes, '\0');
  LoadString(programInstance(), block->titleId, title.data(), kTitleBytes);
  SetWindowText(dialog, title.c_str());
  LoadString(programInstance(), block->noteId, title.data(), kTitleBytes);
  SetDlgItemText(dialog, kIdFileNote, title.c_str());
  // 127 characters and the terminator fill the block's name.
  SendDlgItemMessage(dialog, kIdFileName, EM_LIMITTEXT, kNameChars, 0);
  SetDlgItemText(dialog, kIdFileName, block->fileName);
  postChange(dialog);
}

void browse(HWND dialog, FileNameBlock& block) {
  // Version 0 marks a block not yet used, at the start or after resetFileNameDialog; only then is
  // the button text loaded. Title, mask, directory and name are filled anew for each browse.
  if (browseBlock.version == 0) {
    browseBlock.version = kDirpikVersion;
    browseBlock.mode = 0;
    LoadString(programInstance(), kStringOk, browseBlock.buttonText, sizeof browseBlock.buttonText);
  }
  LoadString(programInstance(), block.browseTitleId, browseBlock.title, sizeof browseBlock.title);
  ansiCopy(browseBlock.mask, sizeof browseBlock.mask,
           std::string_view(block.mask, strnlen(block.mask, sizeof block.mask)));
  SPLITPATH(block.fileName, browseBlock.directory, browseBlock.fileName);
  // Without a confirmed choice the block and the edit field stay as they were.
  if (FILESELECT(&browseBlock, dialog) != kDirpikConfirmed) return;
  MAKEPATH(block.fileName, browseBlock.directory, browseBlock.fileName);
  AnsiUpper(block.fileName);
  // The mask chosen in the file dialog is kept for the next browse; like the name, it reaches the
  // caller only through OK.
  ansiCopy(block.mask, sizeof block.mask,
           std::string_view(browseBlock.mask, strnlen(browseBlock.mask, sizeof browseBlock.mask)));
  SetDlgItemText(dialog, kIdFileName, block.fileName);
  postChange(dialog);
}

}  // namespace

// Needs an out of kNameChars + 1 bytes, which is an empty string whenever the answer is false. A
// null text counts as empty.
bool completeFileName(const char* text, const char* extension, std::size_t limit, char* out) {
  std::string name = text != nullptr ? text : "";
  out[0] = '\0';
  // The drive alone names its current directory, not a file.
  if (name.size() <= 2 || name[1] != ':') return false;
  if (name[2] != '\\') {
    // "C:DATA" would follow the drive's current directory, which
    // the file dialog's listings change: store the full path instead.
    OFSTRUCT info{};
    // OF_PARSE only works out the full path and opens nothing: with C:\WORK current, C:DATA
    // becomes C:\WORK\DATA. The zeroed info makes a path that was not filled in fail the next
    // test.
    OpenFile(name.c_str(), &info, OF_PARSE);
    if (info.szPathName[0] == '\0' || info.szPathName[1] != ':') return false;
    name = info.szPathName;
  }
  if (name.back() == '\\' || name.back() == ':') return false;  // a directory, no file
  const std::size_t tail = name.size() < 4 ? name.size() : 4;
  // Only the last four characters are searched for a dot: C:\DATA\LIST.TXT stays as it is,
  // C:\DATA\LIST gets the extension, which must bring its own dot. The length is tested
  // afterwards, so the limit includes it.
  if (name.find('.', name.size() - tail) == std::string::npos) name += extension;
  if (name.size() > limit || name.size() > static_cast<std::size_t>(kNameChars)) return false;
  ansiCopy(out, kNameChars + 1, name);
  return true;
}

BOOL DATEIPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: initialise(dialog, reinterpret_cast<FileNameBlock*>(lParam)); return TRUE;
    case WM_COMMAND: {
      // Commands can arrive before WM_INITDIALOG has set the block or after WM_DESTROY has cleared
      // it.
      if (openBlock == nullptr) return FALSE;
      char text[kNameChars + 1];
      char completed[kNameChars + 1];
      switch (wParam) {
        case kIdFileName:
          if (HIWORD(lParam) == EN_CHANGE) {
            readEdit(dialog, text);
            // The text is stored as typed, not completed, and a browse splits this text for its
            // starting directory and name.
            ansiCopy(openBlock->fileName, sizeof openBlock->fileName, text);
            const bool ok = completeFileName(text, openBlock->extension, limitOf(*openBlock), completed);
            EnableWindow(GetDlgItem(dialog, IDOK), ok ? TRUE : FALSE);
          }
          return TRUE;
        case IDOK:
          readEdit(dialog, text);
          // Enter reaches here even while OK is disabled.
          if (!completeFileName(text, openBlock->extension, limitOf(*openBlock), completed)) {
            MessageBeep(0);
            return TRUE;
          }
          ansiCopy(openBlock->fileName, sizeof openBlock->fileName, completed);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case kIdFileSearch: browse(dialog, *openBlock); return TRUE;
        default: return FALSE;
      }
    }
    case WM_DESTROY: openBlock = nullptr; return FALSE;
    default: return FALSE;
  }
}

int runFileNameDialog(HWND owner, FileNameBlock* block) {
  // No beep here: the dialog is simply not shown.
  const HLOCAL handle = LocalAlloc(LPTR, sizeof(FileNameBlock));
  auto* copy = handle != 0 ? static_cast<FileNameBlock*>(LocalLock(handle)) : nullptr;
  if (copy == nullptr) {
    if (handle != 0) LocalFree(handle);
    return -1;
  }
  std::memcpy(copy, block, sizeof(FileNameBlock));
  const int result = runModalDialog(owner, kFileNameResource, &DATEIPROC, reinterpret_cast<LPARAM>(copy));
  // Any result but 1 leaves the caller's block untouched, including a mask changed while browsing.
  if (result == 1) std::memcpy(block, copy, sizeof(FileNameBlock));
  LocalFree(handle);
  return result;
}

void resetFileNameDialog() {
  openBlock = nullptr;
  browseBlock = FileSelectBlock{};
}
