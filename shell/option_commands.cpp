/*
 * Carries out the commands that change what is checked and with which files. The two file commands
 * share chooseFile, which edits a copy of a path and mask and writes them to the shell state after
 * OK; each command then sets its "named" flag and refreshes what depends on the file.
 * addDirectoryCommand starts from the one selected drive in the drive list, runs the directory
 * picker there and adds the chosen file or directory as a new selected entry, unless it is listed
 * already.
 */
#include "option_commands.h"

#include <cstring>
#include <string>
#include <string_view>

#include "ansi.h"
#include "dirpik.h"
#include "drive_dialog.h"
#include "file_name_dialog.h"
#include "main_dialog.h"
#include "mask_dialogs.h"
#include "message_box.h"
#include "settings.h"
#include "shell_state.h"
#include "win.h"
#include "zekwin_ids.h"

namespace {

// The file dialog's block of "&Add Directory to List...", kept for the
// program's run.
FileSelectBlock directoryBlock{};

// One of the two files of the file-name dialog: its path and mask in the
// shell state, its extension and its texts.
struct NamedFile {
  // path and mask point straight into the shell state, and the byte counts are the full sizes of
  // those buffers, so a NamedFile is both the source and the target of the dialog's texts.
  char* path;
  std::size_t pathBytes;
  char* mask;
  std::size_t maskBytes;
  const char* extension;
  std::uint16_t titleId;
  std::uint16_t noteId;
  std::uint16_t browseTitleId;
};

// Runs the file-name dialog for `file`; after OK its path and mask are
// the shell's. True after OK.
bool chooseFile(HWND dialog, const NamedFile& file) {
  // The dialog works on this local block; after a cancel the shell's path and mask are as they
  // were.
  FileNameBlock block{};
  ansiCopy(block.fileName, sizeof block.fileName, file.path);
  ansiCopy(block.mask, sizeof block.mask, file.mask);
  ansiCopy(block.extension, sizeof block.extension, file.extension);
  block.titleId = file.titleId;
  block.noteId = file.noteId;
  block.browseTitleId = file.browseTitleId;
  if (runFileNameDialog(dialog, &block) != 1) return false;
  // strnlen keeps the read inside the field even when the text fills it with no terminating zero.
  ansiCopy(file.path, file.pathBytes, std::string_view(block.fileName, strnlen(block.fileName, sizeof block.fileName)));
  ansiCopy(file.mask, file.maskBytes, std::string_view(block.mask, strnlen(block.mask, sizeof block.mask)));
  return true;
}

LRESULT driveList(HWND dialog, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessage(dialog, kIdDriveList, message, wParam, lParam);
}

// Whether an entry of the drive list equals `text`, case ignored.
bool listHoldsExactly(HWND dialog, const std::string& text) {
  const LRESULT count = driveList(dialog, LB_GETCOUNT);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = driveList(dialog, LB_GETTEXTLEN, static_cast<WPARAM>(i));
    // Comparing lengths first spares fetching most texts and also passes over LB_ERR, which is
    // negative and so equals no text size.
    if (length != static_cast<LRESULT>(text.size())) continue;
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    driveList(dialog, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
    line.resize(static_cast<std::size_t>(length));
    if (lstrcmpi(line, text) == 0) return true;
  }
  return false;
}

bool isDriveRoot(std::string_view path) {
  return (path.size() == 2 && path[1] == ':') || (path.size() == 3 && path[1] == ':' && path[2] == '\\');
}

// Selecting a line by LB_SETSEL sends the dialog no notification, so LBN_SELCHANGE is posted by
// hand for the dialog to take account of the new entry. Being posted, it is handled after the
// running command has returned to the message loop. A list that refuses the line leaves everything
// as it was.
void addEntry(HWND dialog, const std::string& entry) {
  const LRESULT index = driveList(dialog, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  if (index == LB_ERR || index == LB_ERRSPACE) return;
  driveList(dialog, LB_SETSEL, TRUE, index);
  InvalidateRect(GetDlgItem(dialog, kIdDriveList), nullptr, TRUE);
  PostMessage(dialog, WM_COMMAND, kIdDriveList, MAKELONG(GetDlgItem(dialog, kIdDriveList), LBN_SELCHANGE));
}

}  // namespace

void startBasicCommand(HWND dialog) { runDriveDialog(dialog); }

void controlFileCommand(HWND dialog) {
  const NamedFile file{shell.controlFilePath,
                       sizeof shell.controlFilePath,
                       shell.controlFileMask,
                       sizeof shell.controlFileMask,
                       ".ZEK",
                       kStringControlFileCaption,
                       kStringControlFileNote,
                       kStringSelectControlFile};
  if (!chooseFile(dialog, file)) return;
  shell.controlFileNamed = 1;
  updateControlFile(dialog);
  repairFocus(dialog, kIdDriveList);
  refreshControlFileMenuText(dialog);
}

void virusIdFileCommand(HWND dialog) {
  const NamedFile file{shell.virusIdFilePath,
                       sizeof shell.virusIdFilePath,
                       shell.virusIdFileMask,
                       sizeof shell.virusIdFileMask,
                       ".VNL",
                       kStringVirusIdFileCaption,
                       kStringVirusIdFileNote,
                       kStringSelectVirusIdFile};
  if (!chooseFile(dialog, file)) return;
  // The flag is set after any OK, even with an empty path; the hand-over needs a path, while the
  // menu text is refreshed in both cases.
  shell.virusIdFileNamed = 1;
  if (shell.virusIdFilePath[0] != '\0') handOverVirusIdFile();
  refreshVirusIdFileMenuText(dialog);
}

void extensionsCommand(HWND dialog) { updateMasksState(dialog, runMaskDialog(dialog) == 1 ? 1 : -1); }

void addDirectoryCommand(HWND dialog) {
  int index = -1;
  // The count is asked first because LB_GETSELITEMS with room for one index would also return 1
  // when several lines are selected.
  if (driveList(dialog, LB_GETSELCOUNT) != 1 ||
      driveList(dialog, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&index)) != 1) {
    MessageBeep(0);
    return;
  }
  const LRESULT length = driveList(dialog, LB_GETTEXTLEN, static_cast<WPARAM>(index));
  // The length leaves out the terminating zero, so a text of kPathBytes characters would overrun
  // entry by one. LB_ERR is caught by the test for a negative length.
  if (length < 0 || length >= static_cast<LRESULT>(kPathBytes)) {
    MessageBeep(0);
    return;
  }
  char entry[kPathBytes] = {};
  driveList(dialog, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry));
  if (!isDriveEntry(entry)) return;

  // The block is static, so it is cleared here to keep the directory and file name of an earlier
  // call out of this one.
  directoryBlock = FileSelectBlock{};
  directoryBlock.version = kDirpikVersion;
  directoryBlock.mode = kDirpikDirectoryMode;
  LoadString(shell.instance, kStringSelectDirectory, directoryBlock.title, sizeof directoryBlock.title);
  LoadString(shell.instance, kStringAddIt, directoryBlock.buttonText, sizeof directoryBlock.buttonText);
  // The drive letter is the entry's third character: "[-c-]" gives the root "c:\".
  const char root[] = {entry[2], ':', '\\', '\0'};
  ansiCopy(directoryBlock.directory, sizeof directoryBlock.directory, root);
  if (FILESELECT(&directoryBlock, dialog) != kDirpikConfirmed) return;
  AnsiLower(directoryBlock.directory);
  AnsiLower(directoryBlock.fileName);

  if (directoryBlock.fileName[0] != '\0') {
    char full[kDirpikPathBytes] = {};
    MAKEPATH(full, directoryBlock.directory, directoryBlock.fileName);
    if (full[0] == '\0') return;
    // The whole text is compared because LB_FINDSTRING matches prefixes: with "c:\run.cpp" listed,
    // it would wrongly report "c:\run.c" as present.
    if (listHoldsExactly(dialog, full)) {
      showMessage(kMsgFileListed);
      return;
    }
    addEntry(dialog, full);
    return;
  }
  std::string path = directoryBlock.directory;
  if (isDriveRoot(path)) {
    showMessage(kMsgAllDrivesListed);
    return;
  }
  // "c:\dos\" becomes "[c:\dos]". The closing bracket lets the prefix search below serve for
  // directories, as "[c:\dos]" is no prefix of "[c:\dosapps]".
  if (!path.empty() && path.back() == '\\') path.pop_back();
  const std::string bracketed = "[" + path + "]";
  if (bracketed.size() >= kPathBytes) return;
  if (driveList(dialog, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(bracketed.c_str())) !=
      LB_ERR) {
    showMessage(kMsgDirectoryListed);
    return;
  }
  addEntry(dialog, bracketed);
}

void resetOptionCommands() { directoryBlock = FileSelectBlock{}; }
