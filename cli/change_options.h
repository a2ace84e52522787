// The command line of zekwin-cli's change-detection commands: the options
// they share (--control FILE, --complete/--quick, --masks LIST, --normal,
// --excluded, --yes), their defaults from ZEKWIN.INI, and the paths as DOS
// paths.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli_settings.h"

struct CliArguments;

struct ChangeCommandLine {
  CliSettings settings;     // display options and Complete Check after the options
  std::string controlFile;  // DOS path
  bool masksGiven = false;
  std::string masksArgument;  // UTF-8
  bool yes = false;
  std::vector<std::string> paths;  // DOS paths, Windows-1252
};

// Takes the options of `args` (those of the command's help) and its paths,
// which must number between `minPaths` and `maxPaths`. False after showing
// what is wrong.
bool parseChangeCommandLine(const CliArguments& args, std::size_t minPaths, std::size_t maxPaths, const char* command,
                            ChangeCommandLine& out);

// The mask table of an update or add: --masks, else the selected masks of
// the settings. False after saying that no mask is selected.
bool changeMaskTable(const ChangeCommandLine& line, std::uint8_t* table);

// True when the control file exists.
bool controlFileExists(const std::string& dosPath);

// The drive letters of the control file's sections, in file order; empty
// when it cannot be read (the engine then says why).
std::string recordedDrives(const std::string& controlFile);

// True when every drive that the control file records is in the drive map;
// otherwise false after naming the first one that is not.
bool controlFileDrivesMapped(const std::string& controlFile);

// True when the control file may be written where it lies; otherwise false
// after saying why not: its drive is read-only (and where to keep it
// instead), or it is a link that the rule of links for writes refuses.
bool controlFileWritable(const std::string& controlFile);
