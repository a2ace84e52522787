// The dialog procedure of DIRPIK: the name field, the file list, the
// directory list and the confirm button, working on the private copy of
// the caller's block that the window's property "DIRPIK" names.
#include <cstring>
#include <string_view>

#include "ansi.h"
#include "dirpik.h"
#include "dirpik_directory.h"
#include "dirpik_ids.h"
#include "kernel.h"
#include "win.h"

namespace dirpik {

namespace {

constexpr const char* kCopyProperty = "DIRPIK";
// The name field holds 12 characters; reading it takes one more, so that a
// longer text (which the field refuses) would still be seen as different.
constexpr int kNameFieldLimit = 12;
constexpr int kNameReadBytes = 14;

constexpr UINT kFileListing = DDL_READONLY;
constexpr UINT kDirectoryListing = DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE;

// Scratch text for list selections, the name field and the joined
// directory and mask (the dialog is modal: one at a time).
char scratch[kDirpikPathBytes];

bool hasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }
bool isFileName(std::string_view text) { return !text.empty() && !hasWildcard(text); }
bool directoryMode(const FileSelectBlock& copy) { return (copy.mode & kDirpikDirectoryMode) != 0; }

// The private copy locked for the handling of one message.
class LockedCopy {
 public:
  explicit LockedCopy(HLOCAL handle) : handle_(handle) {
    if (handle_ != 0) block_ = static_cast<FileSelectBlock*>(LocalLock(handle_));
  }
  ~LockedCopy() {
    if (block_ != nullptr) LocalUnlock(handle_);
  }
  LockedCopy(const LockedCopy&) = delete;
  LockedCopy& operator=(const LockedCopy&) = delete;
  FileSelectBlock* get() const { return block_; }

 private:
  HLOCAL handle_;
  FileSelectBlock* block_ = nullptr;
};

void selectAllOfName(HWND dialog) { SendDlgItemMessage(dialog, kIdDirpikName, EM_SETSEL, 0, MAKELONG(0, 0xFFFF)); }

void readNameField(HWND dialog, char* out) {
  std::memset(out, 0, kNameReadBytes);
  GetDlgItemText(dialog, kIdDirpikName, out, kNameReadBytes);
}

// The directory that DOS now shows as current, with its backslash.
void takeListedDirectory(FileSelectBlock& copy) {
  char current[kDirpikPathBytes] = {};
  if (!currentDirectoryOfDrive(0, current)) return;
  ansiCopy(copy.directory, sizeof copy.directory, current);
  applySelection(copy.directory, "");
}

// Fills the two lists from the directory and the mask of the copy; the
// listing leaves the pattern alone in the joined text, which becomes the
// mask (a mask typed with a path keeps no path) and the name field's text.
void refreshLists(HWND dialog, FileSelectBlock& copy) {
  // A mask such as "SUB\*.TXT" or "..\*.TXT" lists another directory than
  // the copy's: the directory follows the listing, as the mask keeps only
  // its pattern.
  const bool maskHasPath = std::string_view(copy.mask).find_first_of("\\:") != std::string_view::npos;
  MAKEPATH(scratch, copy.directory, copy.mask);
  if (DlgDirList(dialog, scratch, kIdDirpikFiles, 0, kFileListing)) {
    if (maskHasPath) takeListedDirectory(copy);
  } else {
    // A directory that does not exist: the current one, from the mask alone.
    copy.directory[0] = '\0';
    MAKEPATH(scratch, copy.directory, copy.mask);
    if (!DlgDirList(dialog, scratch, kIdDirpikFiles, 0, kFileListing)) {
      ansiCopy(copy.mask, sizeof copy.mask, "*.*");
      MAKEPATH(scratch, copy.directory, copy.mask);
      DlgDirList(dialog, scratch, kIdDirpikFiles, 0, kFileListing);
    }
    // Confirming must answer the directory the lists show, never an empty one.
    takeListedDirectory(copy);
  }
  if (scratch[0] != '\0') ansiCopy(copy.mask, sizeof copy.mask, scratch);
  MAKEPATH(scratch, copy.directory, copy.mask);
  DlgDirList(dialog, scratch, kIdDirpikDirectories, kIdDirpikPath, kDirectoryListing);
  SetDlgItemText(dialog, kIdDirpikName, copy.mask);
  selectAllOfName(dialog);
}

BOOL initialise(HWND dialog, LPARAM param) {
  const auto handle = static_cast<HLOCAL>(param);
  if (handle == 0 || !SetProp(dialog, kCopyProperty, handle)) {
    EndDialog(dialog, kDirpikDialogFailed);
    return FALSE;
  }
  LockedCopy locked(handle);
  FileSelectBlock* copy = locked.get();
  if (copy == nullptr) {
    EndDialog(dialog, kDirpikDialogFailed);
    return FALSE;
  }
  SetWindowText(dialog, copy->title);
  SetDlgItemText(dialog, kIdDirpikName, copy->fileName);
  SetDlgItemText(dialog, kIdDirpikConfirm, copy->buttonText);
  SendDlgItemMessage(dialog, kIdDirpikName, EM_LIMITTEXT, kNameFieldLimit, 0);
  if ((copy->mode & (kDirpikDirectoryMode | kDirpikNoFileList)) == (kDirpikDirectoryMode | kDirpikNoFileList))
    EnableWindow(GetDlgItem(dialog, kIdDirpikFiles), FALSE);
  if (!hasWildcard(copy->mask)) ansiCopy(copy->mask, sizeof copy->mask, "*.*");
  applySelection(copy->directory, "");
  refreshLists(dialog, *copy);
  SetFocus(GetDlgItem(dialog, kIdDirpikName));
  return FALSE;
}

// The name field's text as the mask (a pattern or nothing) or the file name.
void classifyName(HWND dialog, FileSelectBlock& copy) {
  char text[kNameReadBytes];
  readNameField(dialog, text);
  if (text[0] == '\0' || hasWildcard(text)) {
    ansiCopy(copy.mask, sizeof copy.mask, text);
  } else {
    ansiCopy(copy.fileName, sizeof copy.fileName, text);
  }
}

// A name typed with a path ("D:\\PROT.TXT", "..\\OUT.TXT") is that
// directory's file: the answer's directory is the one the listing finds
// there (relative to the one shown), and the name keeps no path, since the
// caller joins the two. A directory that cannot be listed keeps the dialog
// open with a beep.
void confirmNameWithPath(HWND dialog, FileSelectBlock& copy, const char* text) {
  char directory[kDirpikPathBytes] = {};
  char name[kDirpikNameBytes] = {};
  SPLITPATH(text, directory, name);
  MAKEPATH(scratch, directory, "*.*");
  const bool listed = scratch[0] != '\0' && DlgDirList(dialog, scratch, kIdDirpikFiles, 0, kFileListing);
  if (listed) takeListedDirectory(copy);
  refreshLists(dialog, copy);
  if (!listed || !isFileName(name)) {
    MessageBeep(0);
    return;
  }
  ansiCopy(copy.fileName, sizeof copy.fileName, name);
  EndDialog(dialog, kDirpikConfirmed);
}

// The confirm button, in file mode or (`asDirectory`) in directory mode.
void confirm(HWND dialog, FileSelectBlock& copy, bool asDirectory) {
  char text[kNameReadBytes];
  readNameField(dialog, text);
  if (asDirectory) {
    // The answer is the directory, with the name that the field shows now,
    // if any: a name typed and then left for a walk through the directories
    // (the field shows the mask again) was given up.
    ansiCopy(copy.fileName, sizeof copy.fileName, isFileName(text) ? text : "");
    EndDialog(dialog, kDirpikConfirmed);
    return;
  }
  if (!isFileName(text)) {
    ansiCopy(copy.mask, sizeof copy.mask, text);
    refreshLists(dialog, copy);
    return;
  }
  if (std::string_view(text).find_first_of("\\:") != std::string_view::npos) {
    confirmNameWithPath(dialog, copy, text);
    return;
  }
  ansiCopy(copy.fileName, sizeof copy.fileName, text);
  EndDialog(dialog, kDirpikConfirmed);
}

void postDoubleClick(HWND dialog, int listId) {
  PostMessage(dialog, WM_COMMAND, static_cast<WPARAM>(listId), MAKELONG(GetDlgItem(dialog, listId), LBN_DBLCLK));
}

void command(HWND dialog, FileSelectBlock& copy, int id, WORD notification) {
  switch (id) {
    case kIdDirpikName:
      if (notification == EN_SETFOCUS) {
        selectAllOfName(dialog);
      } else if (notification == EN_KILLFOCUS) {
        classifyName(dialog, copy);
      } else if (notification == EN_CHANGE && !directoryMode(copy)) {
        char text[kNameReadBytes];
        readNameField(dialog, text);
        EnableWindow(GetDlgItem(dialog, kIdDirpikConfirm), isFileName(text));
      }
      break;
    case kIdDirpikFiles:
      if (notification == LBN_SELCHANGE) {
        if (!DlgDirSelect(dialog, scratch, kIdDirpikFiles) && scratch[0] != '\0') {
          SetDlgItemText(dialog, kIdDirpikName, scratch);
          selectAllOfName(dialog);
        }
      } else if (notification == LBN_DBLCLK) {
        if (!DlgDirSelect(dialog, scratch, kIdDirpikFiles) && scratch[0] != '\0')
          SendMessage(dialog, WM_COMMAND, kIdDirpikConfirm, MAKELONG(GetDlgItem(dialog, kIdDirpikConfirm), BN_CLICKED));
      }
      break;
    case kIdDirpikDirectories:
      if (notification == LBN_DBLCLK && DlgDirSelect(dialog, scratch, kIdDirpikDirectories)) {
        applySelection(copy.directory, scratch);
        refreshLists(dialog, copy);
      }
      break;
    case kIdDirpikConfirm: confirm(dialog, copy, directoryMode(copy)); break;
    case IDOK: {
      const HWND focus = GetFocus();
      if (focus != 0 && focus == GetDlgItem(dialog, kIdDirpikFiles)) {
        postDoubleClick(dialog, kIdDirpikFiles);
      } else if (focus != 0 && focus == GetDlgItem(dialog, kIdDirpikDirectories)) {
        postDoubleClick(dialog, kIdDirpikDirectories);
      } else {
        confirm(dialog, copy, false);
      }
      break;
    }
    case IDCANCEL: EndDialog(dialog, kDirpikCancelled); break;
    default: break;
  }
}

}  // namespace

extern "C" BOOL WNDPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return initialise(dialog, lParam);
  // Before the property is set and after it is removed there is no copy to
  // work on: the default handling.
  const HLOCAL handle = static_cast<HLOCAL>(GetProp(dialog, kCopyProperty));
  if (handle == 0) return FALSE;
  if (message == WM_DESTROY) {
    RemoveProp(dialog, kCopyProperty);
    return FALSE;
  }
  LockedCopy locked(handle);
  FileSelectBlock* copy = locked.get();
  if (copy == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND: command(dialog, *copy, wParam, HIWORD(lParam)); return TRUE;
    case WM_VKEYTOITEM:
      if (wParam == VK_RETURN) {
        const HWND list = static_cast<HWND>(LOWORD(lParam));
        for (const int id : {kIdDirpikFiles, kIdDirpikDirectories}) {
          if (GetDlgItem(dialog, id) == list) postDoubleClick(dialog, id);
        }
        return -2;  // handled: the list does nothing more with the key
      }
      return -1;
    case WM_CHARTOITEM: return -1;
    default: return FALSE;
  }
}

}  // namespace dirpik
