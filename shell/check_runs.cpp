#include "check_runs.h"

#include <cassert>
#include <string>
#include <string_view>

#include "ansi.h"
#include "busy_display.h"
#include "dos.h"
#include "engine_call.h"
#include "kernel.h"
#include "main_dialog.h"
#include "main_dialog_enabling.h"
#include "message_box.h"
#include "progress.h"
#include "report_callback.h"
#include "run_record.h"
#include "settings.h"
#include "shell_state.h"
#include "virus_engine.h"
#include "virus_id_file.h"
#include "virus_id_readers.h"
#include "win.h"

RunState runs;

namespace {

// The work buffer of a list run: an entry's path and the mask table.
struct ListRunBuffer {
  char path[kPathBytes];
  char masks[kMaskTableBytes];
};
static_assert(sizeof(ListRunBuffer) == 738);
// The work buffer of a Start Check: the entry's path, its control file's
// path and the existence test of that control file.
struct StartCheckBuffer {
  char path[kPathBytes];
  char control[kPathBytes];
  OFSTRUCT fileTest;
};
static_assert(sizeof(StartCheckBuffer) == 392);
constexpr std::string_view kDefaultControlFile = "DEFAULT.ZEK";

// Every run starts with no failure, no Cancel and no message 207 behind it.
// A Cancel (or the stop after 302 or 338) belongs to the command it ended:
// a run that never makes a busy window (a drive with one file) would
// otherwise stop at once on it, without a word. It is cleared here only,
// never between the steps of one run.
void beginRun() {
  beginRunRecord();
  engineCallsLeftOut() = LeftOutTally{};
  startReportRun();
}

// The end of a run's display; the main dialog stays disabled while the
// results window exists (the user closes that window to go on). A run that
// stopped before its closing progress call (an error at 0 %, a Cancel)
// still takes its hourglass away: the busy window is gone by then, so the
// call only puts the cursor back.
void finishRun(BOOL beep) {
  endOfRun(beep);
  settleMainDialog();
  progressCallback(nullptr, 1, 1);
  // Nothing is left out in silence: the entries the run could not read,
  // could not name, found gone or found too deep, with their first paths.
  if (!engineCallsLeftOut().empty()) {
    std::string text;
    for (const std::string& line : leftOutWarning(engineCallsLeftOut())) {
      text += '\n';
      text += utf8ToAnsiLossy(line);
    }
    engineCallsLeftOut() = LeftOutTally{};
    showMessageWithLine(kMsgLeftOut, text.substr(1));
  }
  // Records of the virus ID file that the run's searches did not load.
  if (const std::string leftOut = virusEngineTakeLeftOutText(); !leftOut.empty())
    showMessageWithLine(kMsgVirusIdLeftOut, leftOut);
}

// 312 after a run that ended normally without any results line, and that
// checked something.
void reportNoChanges() {
  if (!runStopped() && !run.noEntryRan && !run.linesShown) showMessage(kMsgNoChanges);
}

// Every selected entry was passed over (its path, or its control file's,
// is too long): the run checked nothing, which "No changes found" would hide.
void reportNoEntryRan() {
  run.noEntryRan = true;
  showMessage(kMsgNoEntryChecked);
}

void setRunTexts(std::uint16_t busyTextId, std::uint16_t titleId) {
  shell.busyTextId = busyTextId;
  shell.resultsTitleId = titleId;
  if (shell.busyWindow != 0) reloadBusyText(shell.busyWindow);
}

// Entry `index` of the drive list into `path` (kPathBytes) when it is
// selected and fits.
bool readSelectedEntry(HWND list, int index, char* path) {
  if (SendMessage(list, LB_GETSEL, static_cast<WPARAM>(index), 0) <= 0) return false;
  const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR || length < 0 || static_cast<std::size_t>(length) >= kPathBytes) return false;
  return SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(path)) != LB_ERR;
}

// F = P, a backslash unless P ends with one, and DEFAULT.ZEK; false when it
// does not fit.
bool controlPathOf(const char* path, char* control) {
  std::string full = path;
  if (full.empty() || full.back() != '\\') full += '\\';
  full += kDefaultControlFile;
  if (!ansiFits(full, kPathBytes)) return false;
  ansiCopy(control, kPathBytes, full);
  return true;
}

// The control file of a Start Check entry: the entry's own DEFAULT.ZEK, or
// for a file entry the one of the file's directory (C:\DOS\DEFAULT.ZEK for
// C:\DOS\X.COM, C:\DEFAULT.ZEK for C:\X.COM). False when it does not fit,
// or a file's path names no directory.
bool entryControlPath(const char* path, bool fileEntry, char* control) {
  if (!fileEntry) return controlPathOf(path, control);
  const std::string_view file(path);
  const std::size_t slash = file.rfind('\\');
  if (slash == std::string_view::npos) return false;
  const bool inRoot = slash == 2 && file[1] == ':';
  const std::string directory(file.substr(0, inRoot ? slash + 1 : slash));
  return controlPathOf(directory.c_str(), control);
}

// True when the drive of a DOS path refuses every write.
bool onReadOnlyDrive(const char* path) {
  const char letter = AnsiUpperChar(path[0]);
  return path[0] != '\0' && path[1] == ':' && letter >= 'A' && letter <= 'Z' &&
         dosDriveIsReadOnly(static_cast<std::uint8_t>(letter - 'A'));
}

bool fileExists(const char* path, OFSTRUCT& info) { return OpenFile(path, &info, OF_EXIST) != HFILE_ERROR; }

// After 302 or 338: the busy window goes, the run's display ends, and no
// further beep.
void stopStartCheck(BOOL& beep, WORD message) {
  closeWithCancel();
  finishRun(beep);
  beep = FALSE;
  showMessage(message);
}

}  // namespace

void resetRunState() { runs = RunState{}; }

const char* currentControlFile() { return runs.currentControlFile; }

void entryToPath(char* entry) {
  const std::string_view text(entry);
  std::string path(text);
  if (text.size() >= 5 && text[0] == '[' && text[1] == '-' && text[3] == '-' && text[4] == ']') {
    path = std::string{text[2], ':', '\\'};
  } else if (!text.empty() && text[0] == '[') {
    path = text.substr(1, text.find(']') == std::string_view::npos ? std::string_view::npos : text.find(']') - 1);
    const bool driveRoot = path.size() == 3 && path[1] == ':';
    if (!path.empty() && path.back() == '\\' && !driveRoot) path.pop_back();
  }
  // The result is never longer than the entry, so nothing is cut.
  assert(path.size() <= text.size());
  ansiCopy(entry, text.size() + 1, AnsiUpper(path));
}

void listRun(HWND dialog, std::uint16_t command, BOOL beep) {
  beginRun();
  auto* buffer = static_cast<ListRunBuffer*>(allocWorkBuffer(sizeof(ListRunBuffer)));
  if (buffer == nullptr) {
    // Nothing ran (the allocation beeped): no "No changes found" either.
    run.endedEarly = true;
    return;
  }
  char* path = buffer->path;
  char* masks = buffer->masks;
  fillMaskTable(masks);
  if (command == shell.checkCommand) {
    // The control file names the drives; the selection plays no part.
    startRunDisplay(nullptr);
    path[0] = '\0';
    runs.currentControlFile = shell.controlFilePath;
    if (callEngineOf(command, shell.controlFilePath, path, masks) != 0) {
      run.endedEarly = true;
      closeWithCancel();
    }
    progressCallback(nullptr, 1, 1);
    finishRun(beep);
  } else {
    const HWND list = GetDlgItem(dialog, kIdDriveList);
    const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    if (count != LB_ERR) {
      bool ranEntry = false;
      for (int index = 0; index < count; ++index) {
        if (!readSelectedEntry(list, index, path)) continue;
        ranEntry = true;
        entryToPath(path);
        startRunDisplay(path);
        runs.currentControlFile = shell.controlFilePath;
        if (callEngineOf(command, shell.controlFilePath, path, masks) != 0) run.endedEarly = true;
        if (runStopped()) break;
        progressCallback(nullptr, 1, 1);
        resetPieDisplay();
        // The first entry writes a new control file, the others join it.
        if (command == shell.updateCommand) command = shell.addCommand;
      }
      finishRun(beep);
      if (!ranEntry) reportNoEntryRan();
    }
  }
  updateControlFile(dialog);
  repairFocus(dialog, kIdDriveList);
  freeWorkBuffer(buffer);
}

void driveRun(std::uint16_t command, const char* controlPath, const char* path) {
  char* masks = static_cast<char*>(allocWorkBuffer(kMaskTableBytes));
  if (masks == nullptr) {
    run.endedEarly = true;
    return;
  }
  fillMaskTable(masks);
  ansiCopy(runs.driveControlFile, sizeof runs.driveControlFile, controlPath);
  startRunDisplay(command == shell.checkCommand ? nullptr : path);
  runs.currentControlFile = runs.driveControlFile;
  if (callEngineOf(command, runs.driveControlFile, path, masks) != 0) {
    run.endedEarly = true;
    closeWithCancel();
  }
  if (!run.cancelled) progressCallback(nullptr, 1, 1);
  freeWorkBuffer(masks);
}

void startCheckRun(HWND dialog) {
  auto* buffer = static_cast<StartCheckBuffer*>(allocWorkBuffer(sizeof(StartCheckBuffer)));
  if (buffer == nullptr) return;
  char* path = buffer->path;
  char* control = buffer->control;
  BOOL beep = TRUE;
  beginRun();
  const HWND list = GetDlgItem(dialog, kIdDriveList);
  const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
  if (count == LB_ERR) {
    freeWorkBuffer(buffer);
    return;
  }
  bool ranEntry = false;              // an entry came to its engine call
  bool fileSearchedOnly = false;      // a file entry was searched, not recorded
  bool readOnlySearchedOnly = false;  // a read-only drive was searched, not recorded
  int entriesRecorded = 0;            // entries checked, or searched and recorded
  bool stopped = false;               // 302 or 338 ended the run
  for (int index = 0; index < count; ++index) {
    if (!readSelectedEntry(list, index, path)) continue;
    // A plain path (no brackets) is a single file.
    const bool fileEntry = path[0] != '\0' && path[0] != '[';
    entryToPath(path);
    if (!entryControlPath(path, fileEntry, control)) continue;
    if (run.linesShown) {
      // An earlier entry of this run has found something.
      stopStartCheck(beep, kMsgChangesFoundCancelled);
      stopped = true;
      break;
    }
    ranEntry = true;
    if (fileExists(control, buffer->fileTest)) {
      ++entriesRecorded;
      setRunTexts(kStringBusyCheck, kStringHeadingChanged);
      driveRun(shell.checkCommand, control, path);
    } else {
      setRunTexts(kStringBusySearch, kStringHeadingInfected);
      driveRun(shell.searchCommand, control, path);
      if (runStopped()) break;
      if (run.linesShown) {
        stopStartCheck(beep, kMsgInfectedNotWritten);
        stopped = true;
        break;
      }
      if (fileEntry) {
        // No control file for a single file: one written here would record
        // the file alone and stand for its whole directory at the
        // directory's next Start Check.
        fileSearchedOnly = true;
      } else if (onReadOnlyDrive(control)) {
        // A read-only disk (a virtual machine's, a write-protected image)
        // holds no control file: searched only, and said so.
        readOnlySearchedOnly = true;
      } else {
        ++entriesRecorded;
        resetPieDisplay();
        setRunTexts(kStringBusyUpdate, kStringHeadingChanged);
        driveRun(shell.updateCommand, control, path);
      }
    }
    if (runStopped()) break;
    progressCallback(nullptr, 1, 1);
    resetPieDisplay();
  }
  finishRun(beep);
  if (!ranEntry) {
    reportNoEntryRan();
  } else if (!stopped && !runStopped()) {
    if (fileSearchedOnly) showMessage(kMsgSingleFileNotRecorded);
    if (readOnlySearchedOnly) showMessage(kMsgReadOnlyDriveNotRecorded);
    // "No changes" only where something was checked or recorded.
    if (entriesRecorded > 0 || fileSearchedOnly) reportNoChanges();
  }
  updateControlFile(dialog);
  freeWorkBuffer(buffer);
}

void basicCheck(const char* controlPath, const char* driveRoot) {
  beginRun();
  shell.busyTextId = kStringBusyCheck;
  shell.resultsTitleId = kStringHeadingChanged;
  driveRun(shell.checkCommand, controlPath, driveRoot);
  finishRun(TRUE);
  reportNoChanges();
}

void basicFirstCheck(const char* controlPath, const char* driveRoot) {
  beginRun();
  shell.busyTextId = kStringBusySearch;
  shell.resultsTitleId = kStringHeadingInfected;
  driveRun(shell.searchCommand, controlPath, driveRoot);
  if (runStopped()) {
    finishRun(FALSE);
    return;
  }
  if (run.linesShown) {
    // Infected files: no control file for this drive.
    finishRun(TRUE);
    showMessage(kMsgInfectedNotWritten);
    return;
  }
  if (onReadOnlyDrive(controlPath)) {
    finishRun(TRUE);
    showMessage(kMsgReadOnlyDriveNotRecorded);
    return;
  }
  resetPieDisplay();
  setRunTexts(kStringBusyUpdate, kStringHeadingChanged);
  driveRun(shell.updateCommand, controlPath, driveRoot);
  finishRun(TRUE);
  reportNoChanges();
}

void listAllVirusesRun() {
  beginRun();
  shell.busyTextId = kStringBusyLoadVirusIds;
  shell.resultsTitleId = kStringHeadingAllViruses;
  progressCallback(nullptr, 0, 1);
  OFSTRUCT info{};
  const HFILE file = OpenFile(shell.virusIdFilePath, &info, OF_READ);
  if (file == HFILE_ERROR) {
    // The lister itself would end silently.
    showMessage(kMessageVirusIdCannotOpen);
  } else {
    _lclose(file);
    char mark[64] = {};
    LoadString(shell.instance, kStringNotSearched, mark, sizeof mark);
    listAllViruses(shell.virusIdFilePath, mark[0] != '\0' ? mark : nullptr);
  }
  finishRun(FALSE);
  progressCallback(nullptr, 1, 1);
}

void deleteDirectoryFromList(HWND dialog) {
  const HWND list = GetDlgItem(dialog, kIdDriveList);
  int index = -1;
  const LRESULT length = SendMessage(list, LB_GETSELCOUNT, 0, 0) == 1 &&
                                 SendMessage(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&index)) == 1
                             ? SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0)
                             : LRESULT{LB_ERR};
  if (length < 0) {
    MessageBeep(0);
    return;
  }
  // Only told apart from a drive here, so an entry too long for a path (the
  // runs skip it) can still be taken out of the list.
  char* entry = static_cast<char*>(allocWorkBuffer(static_cast<std::size_t>(length) + 1));
  if (entry == nullptr) return;  // the allocation beeped
  const bool read =
      SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry)) != LB_ERR;
  const bool drive = entry[0] == '[' && entry[1] == '-';
  freeWorkBuffer(entry);
  if (!read) {
    MessageBeep(0);
    return;
  }
  if (drive) return;  // drives stay
  if (showMessage(kMsgRemoveFromList) != kAnswerYes) return;
  SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  PostMessage(dialog, WM_COMMAND, kIdDriveList, MAKELONG(list, LBN_SELCHANGE));
}

void searchForVirusCommand(HWND dialog) {
  setRunTexts(kStringBusySearch, kStringHeadingInfected);
  listRun(dialog, shell.searchCommand, TRUE);
  reportNoChanges();
}

void updateCommandRun(HWND dialog) {
  setRunTexts(kStringBusyUpdate, kStringHeadingChanged);
  listRun(dialog, shell.updateCommand, TRUE);
}

void addCommandRun(HWND dialog) {
  setRunTexts(kStringBusyExtensions, kStringHeadingChanged);
  listRun(dialog, shell.addCommand, TRUE);
}

void checkForChangesCommand(HWND dialog) {
  setRunTexts(kStringBusyCheck, kStringHeadingChanged);
  listRun(dialog, shell.checkCommand, TRUE);
  reportNoChanges();
}
