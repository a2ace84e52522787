// Save: the lines of the results list, in list order, into a text file
// chosen with Dirpik, each followed by CR LF. An existing file is replaced
// only when the user says so, and only by a complete protocol.
#include <cstring>
#include <string_view>

#include "action_scope.h"
#include "ansi.h"
#include "dirpik.h"
#include "dos.h"
#include "kernel.h"
#include "program_services.h"
#include "results_actions.h"
#include "results_entries.h"
#include "results_window.h"
#include "winuser.h"

namespace {

constexpr UINT kWriteError = 0xFFFF;

// Kept for the program's run: each Save starts where the last one ended.
FileSelectBlock saveBlock{};

void fillBlockOnce() {
  if (saveBlock.version != 0) return;
  saveBlock.version = 1;
  saveBlock.mode = 0;
  LoadString(results.instance, kStringSaveFile, saveBlock.title, sizeof saveBlock.title);
  LoadString(results.instance, kStringOk, saveBlock.buttonText, sizeof saveBlock.buttonText);
  LoadString(results.instance, kStringProtocolMask, saveBlock.mask, sizeof saveBlock.mask);
  SPLITPATH(controlFilePath(), saveBlock.directory, saveBlock.fileName);
  saveBlock.fileName[0] = '\0';
}

// ".TXT" unless one of the last four characters is a dot (a name that ends
// in a dot keeps it and gets no extension).
void addDefaultExtension(char* path) {
  const std::size_t length = std::strlen(path);
  const std::size_t from = length > 4 ? length - 4 : 0;
  if (std::memchr(path + from, '.', length - from) == nullptr && ansiFits(path, kPathBytes - 4))
    ansiAppend(path, kPathBytes, ".TXT");
}

// Writes the list into `file`: false when the user cancelled or a write was
// short (then 313 has been shown).
bool writeLines(HWND list, HFILE file, char* line, int count) {
  for (int i = 0; i < count; ++i) {
    if (!readListLine(list, i, line, kLineBuffer - 2)) continue;
    const std::size_t length = ansiAppend(line, kLineBuffer, "\r\n");
    const UINT written = _lwrite(file, line, static_cast<UINT>(length));
    // 0xFFFF is the error answer, not a byte count.
    if (written == kWriteError || written < length) {
      showMessage(kMsgProtocolWriteError);
      return false;
    }
    if (progressCallback(nullptr, i, count) == 0) return false;
  }
  return true;
}

// DOS error n is message 3000 + n.
void dosErrorMessage(const DosResult& result) { showMessage(static_cast<WORD>(3000 + (result.value & 0xFF))); }

// Asks before an existing file is replaced (Yes or No); true to go on.
bool mayWrite(HWND window, const char* path) {
  const DosResult attributes = dosGetAttributes(path);
  if (!attributes || (attributes.value & kDosAttrDirectory) != 0) return true;
  return askWithName(window, kStringReplaceFileQuestion, path, MB_YESNO) == IDYES;
}

// The protocol goes into a new file of its own beside `path` (DOS's create
// unique file, so nothing that is there is ever written), which takes the
// place of `path` only when it is complete: a failed or cancelled save
// leaves the old file as it was, or no file where there was none.
void writeProtocol(HWND list, const char* path, char* line, int count) {
  char temporary[kPathBytes] = {};
  const char* slash = std::strrchr(path, '\\');
  if (slash == nullptr) return;
  ansiCopy(temporary, sizeof temporary, std::string_view(path, static_cast<std::size_t>(slash - path) + 1));
  const DosResult made = dosCreateUnique(temporary, sizeof temporary, 0);
  if (!made) {
    dosErrorMessage(made);  // nothing is written: it says why
    return;
  }
  const auto file = static_cast<HFILE>(made.value);
  bool done = writeLines(list, file, line, count);
  if (_lclose(file) == HFILE_ERROR && done) {
    showMessage(kMsgProtocolWriteError);
    done = false;
  }
  if (done) {
    const DosResult replaced = dosSyncReplace(temporary, path);
    if (replaced) return;
    dosErrorMessage(replaced);
  }
  dosDelete(temporary);
}

}  // namespace

void saveProtocol(HWND window) {
  ActionScope scope(window);
  fillBlockOnce();
  if (FILESELECT(&saveBlock, window) != kDirpikConfirmed) return;
  char* path = static_cast<char*>(allocWorkBuffer(kPathBytes));
  char* line = static_cast<char*>(allocWorkBuffer(kLineBuffer));
  if (path != nullptr && line != nullptr) {
    // A joined path that does not fit comes back empty.
    MAKEPATH(path, saveBlock.directory, saveBlock.fileName);
    AnsiUpper(path);
    addDefaultExtension(path);
    if (path[0] != '\0' && mayWrite(window, path)) {
      setBusyText(kStringBusySaving);
      progressCallback(nullptr, 0, 1);
      const HWND list = GetDlgItem(window, kIdResultsList);
      const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
      if (count >= 0) writeProtocol(list, path, line, static_cast<int>(count));
      progressCallback(nullptr, 1, 1);
      closeBusyAfterAction();
    }
  }
  freeWorkBuffer(line);
  freeWorkBuffer(path);
}

void resetSaveState() { saveBlock = FileSelectBlock{}; }
