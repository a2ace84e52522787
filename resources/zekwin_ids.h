// The numbers of the program's resources (zekwin.rc) under the names the
// code uses: the menu items (the command numbers of WM_COMMAND), the controls
// of each dialog, and the strings that the code loads by number. The texts
// of the results lines ("by code", the report code is the number) and the
// DOS error messages (3000 + the error code) are looked up by computed
// number and have no names here.
//
// Each list is written once as X(name, value): it makes the constants below
// and, in the resource tests, the table that is held against the script
// (every name here is in the script, every menu item and control of the
// script has a name here). IDOK and IDCANCEL are the window layer's.
#pragma once

#include <cstdint>

#ifndef ZEK_RESOURCE_ID
#define ZEK_RESOURCE_ID(name, value) name = value,
#endif

// ---- Resource names ------------------------------------------------------------------
// The names of the dialogs, menus and the icon are fixed by the program's
// conventions (upper-case words for dialogs; the menus and the icon as
// written): callers load them by these names, and the scripts define them.
inline constexpr const char* kMainDialogResource = "MAINDIALOG";
inline constexpr const char* kBusyResource = "BUSY";
inline constexpr const char* kBigBusyResource = "BIGBUSY";
inline constexpr const char* kResultsResource = "FILEFOUND";  // the results window: files found
inline constexpr const char* kInfoResource = "INFO";
inline constexpr const char* kVirusInfoResource = "VIRINFO";       // virus information: the notes panel
inline constexpr const char* kFileNameResource = "KONTROLLDATEI";  // German "control file": the file-name dialog
inline constexpr const char* kMasksResource = "MASKEN";            // German "masks": the extension-mask dialog
inline constexpr const char* kMasksStartResource = "MASKENS";    // "masks" of Start...: the masks a drive search found
inline constexpr const char* kDriveResource = "LAUFWERK";        // German "drive": the Basic-mode drive dialog
inline constexpr const char* kBasicMenuResource = "RVMenuS";     // the menu of Basic mode (S: simple)
inline constexpr const char* kAdvancedMenuResource = "RVMenuE";  // the menu of Advanced mode (E: extended)
inline constexpr const char* kResultsMenuResource = "FFMenu";    // FILEFOUND's menu
inline constexpr const char* kIconResource = "RVIcon";

// ---- Menu items of RVMenuS (Basic mode), RVMenuE (Advanced mode) and FFMenu
// (the results window) ------------------------------------------------------------
#define ZEKWIN_MENU_ITEM_IDS(X) \
  X(kMenuStart, 200)            \
  X(kMenuExit, 201)             \
  X(kMenuBasicMode, 202)        \
  X(kMenuAdvancedMode, 203)     \
  X(kMenuSearch, 204)           \
  X(kMenuUpdate, 205)           \
  X(kMenuAdd, 206)              \
  X(kMenuCheckChanges, 207)     \
  X(kMenuControlFile, 209)      \
  X(kMenuExtensions, 210)       \
  X(kMenuAddDirectory, 211)     \
  X(kMenuDeleteDirectory, 212)  \
  X(kMenuCompleteCheck, 213)    \
  X(kMenuNormalChanges, 214)    \
  X(kMenuExcludedFiles, 215)    \
  X(kMenuSave, 216)             \
  X(kMenuPrint, 217)            \
  X(kMenuCloseWindow, 218)      \
  X(kMenuVirusList, 219)        \
  X(kMenuProgressDisplay, 220)  \
  X(kMenuVirusIdFile, 221)
enum : std::uint16_t { ZEKWIN_MENU_ITEM_IDS(ZEK_RESOURCE_ID) };
// Command numbers above this one are not the menus' (the dispatcher ignores
// them).
constexpr std::uint16_t kLastMenuItem = kMenuVirusIdFile;

// ---- Controls of MAINDIALOG ------------------------------------------------------
#define ZEKWIN_MAINDIALOG_IDS(X) \
  X(kIdMainIcon, 100)            \
  X(kIdMainProduct, 101)         \
  X(kIdMainCredit1, 102)         \
  X(kIdMainCredit2, 103)         \
  X(kIdMainVersion, 104)         \
  X(kIdMainCredit3, 108)         \
  X(kIdDriveList, 120)           \
  X(kIdStartCheck, 121)          \
  X(kIdDriveLabel, 122)
enum : int { ZEKWIN_MAINDIALOG_IDS(ZEK_RESOURCE_ID) };

// ---- Controls of BUSY and BIGBUSY (the busy display) ------------------------------
#define ZEKWIN_BUSY_IDS(X) \
  X(kIdBusyText, 100)      \
  X(kIdBusyPath, 101)      \
  X(kIdBusyChart, 102)
enum : int { ZEKWIN_BUSY_IDS(ZEK_RESOURCE_ID) };

// ---- Controls of FILEFOUND (the results window; IDOK is "Initiali&ze") -----------
#define ZEKWIN_FILEFOUND_IDS(X) \
  X(kIdResultsList, 100)        \
  X(kIdResultsTitle, 101)       \
  X(kIdResultsAll, 102)         \
  X(kIdResultsDelete, 106)      \
  X(kIdResultsBracket, 107)     \
  X(kIdResultsInfo, 111)        \
  X(kIdResultsDisplay, 124)
enum : int { ZEKWIN_FILEFOUND_IDS(ZEK_RESOURCE_ID) };

// ---- Controls of INFO (the old and the new state of an entry) ---------------------
#define ZEKWIN_INFO_IDS(X)    \
  X(kIdInfoOldLabel, 100)     \
  X(kIdInfoNewLabel, 101)     \
  X(kIdInfoOldSize, 102)      \
  X(kIdInfoNewSize, 103)      \
  X(kIdInfoOldBytes, 104)     \
  X(kIdInfoNewBytes, 105)     \
  X(kIdInfoOldDate, 106)      \
  X(kIdInfoNewDate, 107)      \
  X(kIdInfoOldTime, 108)      \
  X(kIdInfoNewTime, 109)      \
  X(kIdInfoOldAttribute, 110) \
  X(kIdInfoNewAttribute, 111) \
  X(kIdInfoOldReadOnly, 112)  \
  X(kIdInfoNewReadOnly, 113)  \
  X(kIdInfoOldHidden, 114)    \
  X(kIdInfoNewHidden, 115)    \
  X(kIdInfoOldSystem, 116)    \
  X(kIdInfoNewSystem, 117)    \
  X(kIdInfoOldArchive, 122)   \
  X(kIdInfoNewArchive, 123)
enum : int { ZEKWIN_INFO_IDS(ZEK_RESOURCE_ID) };

// ---- Controls of VIRINFO (the notes on a virus) ------------------------------------
#define ZEKWIN_VIRINFO_IDS(X) X(kIdVirusNotes, 124)
enum : int { ZEKWIN_VIRINFO_IDS(ZEK_RESOURCE_ID) };

// ---- Controls of KONTROLLDATEI (the file-name dialog) -----------------------------
#define ZEKWIN_KONTROLLDATEI_IDS(X) \
  X(kIdFileName, 100)               \
  X(kIdFileSearch, 101)             \
  X(kIdFileLabel, 102)              \
  X(kIdFileNoteLabel, 104)          \
  X(kIdFileNote, 105)
enum : int { ZEKWIN_KONTROLLDATEI_IDS(ZEK_RESOURCE_ID) };

// ---- Controls of MASKEN and MASKENS (the extension-mask dialogs) -------------------
#define ZEKWIN_MASKEN_IDS(X) \
  X(kIdMaskPrompt, 100)      \
  X(kIdMaskQuestion, 101)    \
  X(kIdMaskGroup, 128)       \
  X(kIdMaskAll, 141)         \
  X(kIdMaskEdit, 142)        \
  X(kIdMaskRemove, 143)      \
  X(kIdMaskInclude, 144)     \
  X(kIdMaskList, 145)        \
  X(kIdMaskSearch, 146)      \
  X(kIdMaskStart, 147)
enum : int { ZEKWIN_MASKEN_IDS(ZEK_RESOURCE_ID) };

// ---- Controls of LAUFWERK (the Basic-mode drive dialog) ---------------------------
#define ZEKWIN_LAUFWERK_IDS(X) \
  X(kIdDrivePrompt, 103)       \
  X(kIdDriveChoiceList, 120)   \
  X(kIdDriveQuestion, 122)
enum : int { ZEKWIN_LAUFWERK_IDS(ZEK_RESOURCE_ID) };

// ---- Strings the code loads by number --------------------------------------------
// Internal errors ("Internal Error.", 201 to 221; 208, 216 and 221 are never
// raised), messages and questions (a two-character prefix chooses icon and
// buttons), question texts with %s, busy texts, page titles, headings, the
// file-name dialog's captions and notes, the system-area names of results
// lines, and the texts of dialogs and menus. The messages that the engines
// raise (the virus ID file's, the control file's, the DOS errors) are named
// in the engines' headers.
#define ZEKWIN_STRING_IDS(X)             \
  X(kMsgListTooLong, 201)                \
  X(kMsgListWriteLockFailed, 202)        \
  X(kMsgListWriteAllocFailed, 203)       \
  X(kMsgListReadLockFailed, 204)         \
  X(kMsgListReadAllocFailed, 205)        \
  X(kMsgResultsWindowFailed, 206)        \
  X(kMsgResultsLineRefused, 207)         \
  X(kMsgBlockLockFailed, 209)            \
  X(kMsgBlockAllocFailed, 210)           \
  X(kMsgBlockNotLent, 211)               \
  X(kMsgDeleteQuestionFailed, 212)       \
  X(kMsgBusyWindowFailed, 213)           \
  X(kMsgBlockAlreadyLent, 214)           \
  X(kMsgInfoPanelFailed, 215)            \
  X(kMsgInitializeQuestionFailed, 217)   \
  X(kMsgResultsLineUnreadable, 218)      \
  X(kMsgMaskReadLockFailed, 219)         \
  X(kMsgMaskReadAllocFailed, 220)        \
  X(kMsgConfirmEachDelete, 300)          \
  X(kMsgInfectedNotWritten, 302)         \
  X(kMsgTooManyMasks, 304)               \
  X(kMsgUpdateOneAtATime, 305)           \
  X(kMsgAllDrivesListed, 308)            \
  X(kMsgDirectoryListed, 309)            \
  X(kMsgFileListed, 310)                 \
  X(kMsgRemoveFromList, 311)             \
  X(kMsgNoChanges, 312)                  \
  X(kMsgProtocolWriteError, 313)         \
  X(kMsgCannotPrint, 318)                \
  X(kMsgPrintError, 319)                 \
  X(kMsgChangesFoundCancelled, 338)      \
  X(kMsgTooDeepForDos, 350)              \
  X(kMsgLeftOut, 355)                    \
  X(kMsgVirusIdLeftOut, 370)             \
  X(kMsgSettingsNotSaved, 375)           \
  X(kMsgNoEntryChecked, 376)             \
  X(kMsgSingleFileNotRecorded, 377)      \
  X(kMsgReadOnlyDriveNotRecorded, 440)   \
  X(kMsgDriveLinksLeftOut, 3450)         \
  X(kStringDeleteFileQuestion, 301)      \
  X(kStringUpdateFileQuestion, 306)      \
  X(kStringUpdateDirectoryQuestion, 307) \
  X(kStringRestoreQuestion, 337)         \
  X(kStringReplaceFileQuestion, 351)     \
  X(kStringBusyDeleting, 314)            \
  X(kStringBusyCannotDisplay, 315)       \
  X(kStringBusyCannotCheck, 316)         \
  X(kStringBusyCheckingFiles, 317)       \
  X(kStringBusySearchingDisk, 320)       \
  X(kStringBusyUpdatingControlFile, 323) \
  X(kStringBusySaving, 324)              \
  X(kStringBusyPrinting, 325)            \
  X(kStringBusyLoadVirusIds, 331)        \
  X(kStringBusySearch, 400)              \
  X(kStringBusyUpdate, 401)              \
  X(kStringBusyCheck, 402)               \
  X(kStringBusyExtensions, 403)          \
  X(kStringPageTitleInfo, 326)           \
  X(kStringPageTitleVirusIdFile, 339)    \
  X(kStringHeadingChanged, 328)          \
  X(kStringHeadingInfected, 329)         \
  X(kStringHeadingAllViruses, 330)       \
  X(kStringNotSearched, 371)             \
  X(kStringControlFileCaption, 332)      \
  X(kStringVirusIdFileCaption, 333)      \
  X(kStringControlFileNote, 334)         \
  X(kStringVirusIdFileNote, 335)         \
  X(kStringSelectVirusIdFile, 336)       \
  X(kStringBootSector, 500)              \
  X(kStringPartitionSector, 501)         \
  X(kStringMainMemory, 502)              \
  X(kStringSelectDirectory, 600)         \
  X(kStringOk, 601)                      \
  X(kStringSelectControlFile, 602)       \
  X(kStringAddIt, 603)                   \
  X(kStringControlFileMenu, 604)         \
  X(kStringStartCheck, 605)              \
  X(kStringContinue, 606)                \
  X(kStringSaveFile, 607)                \
  X(kStringProtocolMask, 608)            \
  X(kStringSearchWhichDrive, 609)        \
  X(kStringVirusIdFileMenu, 610)
enum : std::uint16_t { ZEKWIN_STRING_IDS(ZEK_RESOURCE_ID) };
