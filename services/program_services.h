// What the results window, its actions and the option dialogs take from the
// window program around them: plain procedures that the program (shell/)
// defines where the state they touch lives. results/ and dialogs/ include
// this header and no other of the program's; a test that links them without
// the program defines these procedures itself, and one left out fails to
// link.
#pragma once

#include <cstdint>

#include "windef.h"

// ---- The program --------------------------------------------------------------------
// The program's instance: its resources, and the owner of its dialogs' procedure
// instances.
HINSTANCE programInstance();

// ---- The message box ----------------------------------------------------------------
// The one message-box routine of the program: every error and every question is
// shown by its string number (the string's first character chooses the icon, the
// second the buttons, the rest is the text), owned by the results window when it
// exists and the main dialog is not the active window, else by the main dialog.
enum : WORD {
  kAnswerNothingShown = 0,  // no buffer, no such string, or no box
  kAnswerYes = 1,           // OK or Yes (also Abort; Retry outside Abort/Retry/Ignore)
  kAnswerNo = 2,            // No; Cancel without Yes/No/Cancel (also Retry in Abort/Retry/Ignore)
  kAnswerCancel = 3,        // Cancel in a Yes/No/Cancel box (also Ignore)
};
WORD showMessage(WORD number);

// ---- Progress and the busy window ---------------------------------------------------
// Progress of `done` out of `total` with an optional text: the hourglass at 0 %,
// the busy window above. Answers 0 when the work is to stop (Cancel).
WORD progressCallback(LPCSTR text, std::int32_t done, std::int32_t total);
// The string of the next busy window's text.
void setBusyText(std::uint16_t id);
// The end of an action's busy display: the pie reset and the busy window
// closed with IDOK (its closing gives back what it disabled; the action
// enables the results window again itself).
void closeBusyAfterAction();
// The end of a run of the program's own: shows and enables the results window,
// closes the busy window with IDOK, beeps once when asked and the results window
// exists.
void endOfRun(BOOL beep);

// ---- The engines --------------------------------------------------------------------
// One call into the change-detection engine with the program's callbacks
// (report, progress, message, memory, found extensions): command, control file,
// path, fourth argument (a mask table, or a pointer to a 32-bit flags value).
// 0 when the command completed, non-zero when it ended early.
std::uint16_t callChangeEngine(std::uint16_t command, const char* controlPath, const char* path, const void* fourth);
// The found-extensions callback's receiver: takes one mask such as "*.EXE"
// of the next disk search (none: the masks are dropped).
using FoundExtensionReceiver = void (*)(const char* mask);
void setFoundExtensionReceiver(FoundExtensionReceiver receiver);

// ---- The program's files and commands -----------------------------------------------
// The control file of the last engine run (null before the first), the named
// control file and the virus ID file of the options.
const char* currentControlFile();
const char* controlFilePath();
const char* virusIdFilePath();
// The add command (14 or 2) that Complete Check chooses.
std::uint16_t addCommand();

// ---- Basic mode's runs --------------------------------------------------------------
// The check of a drive against its control file, and the first check of one
// without (a virus search, and only for a clean drive a new control file).
void basicCheck(const char* controlPath, const char* driveRoot);
void basicFirstCheck(const char* controlPath, const char* driveRoot);

// ---- The settings file's lists ------------------------------------------------------
// Fills the list box `listId` of `dialog` from the list key. With `isMaskList`
// off, drive entries ("[-c-]") select the drive already in the list instead of
// being added.
void loadList(HWND dialog, int listId, LPCSTR key, LPCSTR defaultValue, BOOL isMaskList);
// Writes the list box into the key; an empty list leaves the key as it is.
// False when the file could not be written; a list that cannot be put
// together has shown its internal error and answers true.
bool saveList(HWND dialog, int listId, LPCSTR key);
// Says that ZEKWIN.INI could not be written and the settings are not saved.
void reportSettingsNotSaved();
