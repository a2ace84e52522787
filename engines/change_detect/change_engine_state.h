// The change-detection engine's own state (one static copy, reset by every
// entry) and the services its commands share: the control file's file
// services through the frame's wrappers, the temporary control file, the
// start directory and the current directory path, the directory search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "change_engine.h"
#include "change_runs.h"
#include "control_file_format.h"
#include "control_file_io.h"
#include "control_file_reader.h"
#include "control_file_writer.h"
#include "engine_frame.h"

// A start path holds up to a whole DOS path, as the virus search's
// (kVirusStartPathChars); a longer one is refused, never cut to another
// file or directory. A drive header keeps the deepest directory of it that
// fits its field (driveHeaderStartPath).
constexpr std::size_t kChangeStartPathChars = kDosMaxPath;
// The start directory and every level below it that a DOS directory path
// can hold (the deepest directory lies 32 levels below its drive's root).
constexpr std::size_t kDepthLevels = kDosMaxDirectoryLevels + 1;

// Attribute masks of the directory searches.
constexpr std::uint16_t kSearchFiles = 0xE7;  // files only: no directories, no labels
constexpr std::uint16_t kSearchAll = 0xFF;

struct ChangeEngine {
  EngineFrame frame;
  std::uint8_t command = 0;  // with bit 7 cleared
  bool addBit = false;
  bool commandNoCheckValues = true;                    // the command's own choice
  std::uint16_t flagsValue = 0;                        // command 16
  const ChangeOperationList* operationList = nullptr;  // command 23
  char controlPathCopy[kControlPathChars + 1] = {};
  char startPathCopy[kChangeStartPathChars + 1] = {};
  std::uint8_t maskListCopy[kMaskTableBytes] = {};
  char temporaryPath[kPathBytes] = {};
  // Current directory path: "C:\" or "C:\DOS\UTIL", and the form with a
  // trailing backslash to which names are appended.
  char currentDirectory[kPathBytes] = {};
  char currentDirectorySlash[kPathBytes] = {};
  std::uint32_t fileCounter = 0;
  // The DOS path of the window program's lock file, when a drive shows it;
  // looked up once per run (instanceLockKnown).
  std::string instanceLockPath;
  bool instanceLockKnown = false;
  ChangeRunSummary summary;
  std::uint8_t findRecord[kDosFindRecordSize] = {};
  std::uint16_t lastFindError = 0;  // of the last find first that found nothing
  std::uint8_t sectorBuffer[2048] = {};
  SectionReader reader;
  RecordWriter writer;
  // The run's own working state, by command.
  UpdateRun update;
  SurveyRun survey;
  CheckRun check;
};

// The one engine state.
ChangeEngine& changeEngine();
inline EngineFrame& changeFrame() { return changeEngine().frame; }

// File services for the reader and the writers: the reporting wrapper, and
// a write that the disk does not take whole counts as error 29.
ControlFileIo engineFileIo();

// Stops the run with message 3013: the control file holds what no writer makes.
[[noreturn]] void failDamaged();
// Reads the open control file whole: damage stops the run with 3013, a
// trailer that does not match its data with kMsgControlFileMismatch.
void verifyControlFile(std::uint16_t handle);

// ---- Files of a run ---------------------------------------------------------------

// Opens the existing control file (read-only or read-write) and verifies it
// (verifyControlFile); false when it does not exist. Any other failure is
// shown and stops the run.
bool openControlFile(std::optional<FrameFile>& file, std::uint8_t mode);
// True when a file of that path exists (plain wrapper).
bool controlFileExists();

// The control file's directory with its trailing backslash ("C:\WINDOWS\").
std::string controlDirectory();
// True for a name of the temporary control files ("ZEK1A2B3.TMP").
bool isTemporaryName(std::string_view name);

// The temporary control file of a writing run: a new file of its own name
// ("ZEK" and five hexadecimal digits, ".TMP") beside the control file,
// made while the control file's lock is held, after the leftovers of
// killed runs have gone. Unless it is put in the control file's place by
// commit(), going (a stop, an error) closes and removes it.
class TemporaryControlFile {
 public:
  TemporaryControlFile() = default;
  TemporaryControlFile(const TemporaryControlFile&) = delete;
  TemporaryControlFile& operator=(const TemporaryControlFile&) = delete;
  ~TemporaryControlFile();
  // Creates it (an old one is replaced) and starts the run's writer on it.
  void create();
  // Flushes the writer, closes the file and replaces the control file
  // with it, synced, in one step.
  void commit();

 private:
  std::optional<FrameFile> file_;
  bool created_ = false;
};

// Removes the temporary files that killed runs left beside the control
// file (the lock held), as TemporaryControlFile::create does.
void removeTemporaryLeftovers();
// Puts `image` (a whole control file as stored: scrambled, trailer
// included) in the control file's place through a new temporary file,
// synced, in one step, the lock held. Makes no progress point, so that it
// also runs after a stop; a failure is shown (the old control file stays)
// and answers false.
bool replaceControlFile(const std::vector<std::uint8_t>& image);

// Holds the control file's write lock for the length of a writing run.
class ControlFileLock {
 public:
  ControlFileLock();
  ~ControlFileLock();
  ControlFileLock(const ControlFileLock&) = delete;
  ControlFileLock& operator=(const ControlFileLock&) = delete;

 private:
  std::uint16_t token_ = 0;
  bool held_ = false;
};

// The program's own files, which no run records, compares or reports as
// new: the run's control file, the temporary control files beside it (this
// run's and those killed runs left) and the window program's lock file in
// the prefix. Compared as host files (the DOS layer's dosSameFile), so that
// they count when a drive shows them under other paths (a drive of the
// home directory that holds the prefix); only entries of their names are
// compared, so the test costs a run nothing for the user's files.
bool isProgramFile(std::string_view path);

// Writes one record through the run's writer; a failure stops the run.
void putRecord(const std::uint8_t* record, std::size_t length);

// ---- Directories ------------------------------------------------------------------

// Selects the drive of `path` and changes to it (reporting wrapper: a
// directory that does not exist shows 3003 and stops the run), then takes
// the current directory path.
void enterDirectory(const char* path);
// Takes the current directory path (DOS 47h through the reporting wrapper).
void takeCurrentDirectory();
// The current directory path with `name` appended, into `out` (128 bytes);
// false when it does not fit.
bool pathInCurrentDirectory(const char* name, char* out);
// Equal as paths: the letters' case ignored.
bool samePath(std::string_view a, std::string_view b);

// One directory search: first, then next, through the plain wrapper.
struct FoundEntry {
  const char* name;
  std::uint8_t attribute;
  FileState state;
};
bool findFirst(const char* pattern, std::uint16_t attributes, FoundEntry& entry);
bool findNext(FoundEntry& entry);

// The run's noCheckValues state for a section: the command's choice, and
// the section's own drive header.
bool sectionNoCheckValues(const std::uint8_t* header);

// Computes the check value of the file at `path` (reporting wrapper: a file
// that cannot be opened or read stops the run). With `vanished`, a file that
// is gone (error 2 or 3 at the open) sets it instead and answers no value.
CheckValue fileCheckValue(const char* path, bool* vanished = nullptr);
