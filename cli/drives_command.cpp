// zekwin-cli drives: the drive map listed (letter, host path or image,
// sector source), and drives added to it and removed from it, so that
// nobody needs to make links in the prefix by hand.
#include <cstdio>
#include <string>
#include <string_view>

#include "ansi.h"
#include "cli_command.h"
#include "cli_output.h"
#include "cli_paths.h"
#include "cli_session.h"
#include "dos.h"
#include "drive_map.h"

namespace {

// listDrives calls this only after passing over everything but directories, so its JSON lines
// carry "directory".
const char* kindName(DrivePathKind kind) {
  switch (kind) {
    case DrivePathKind::Directory: return "directory";
    case DrivePathKind::Image: return "image";
    default: return "missing";
  }
}

// Letters that cannot serve as drives go to the error output and are left out of the list. They do
// not change the exit code, which stays clean even when nothing at all was listed.
int listDrives() {
  for (const DriveMapEntry& entry : readDriveMapLinks(driveMapDirectory())) {
    const std::string drive = std::string(1, entry.letter) + ":";
    if (entry.target.empty() || entry.kind != DrivePathKind::Directory) {
      // The DOS layer passes over such a letter; say why.
      const std::string what = entry.target.empty() ? "has only a sector source (" + entry.sectorTarget + ")"
                                                    : "leads to " + entry.target + ", which is not a directory";
      CliSession::showError(drive + " " + what + ": it is not a drive");
      continue;
    }
    // A sector link that leads nowhere costs only this message: the drive is still listed, with an
    // empty third column in TSV and a null in JSON.
    if (!entry.sectorTarget.empty() && entry.sectorSource.empty())
      CliSession::showError(drive + "'s sector source " + entry.sectorTarget + " does not exist");
    if (cliFormat() == CliFormat::Tsv) {
      std::printf("%s\t%s\t%s\n", drive.c_str(), entry.root.c_str(), entry.sectorSource.c_str());
      continue;
    }
    // The ordered kind of object keeps its keys as inserted, so each line reads drive, path, kind,
    // sectors.
    nlohmann::ordered_json object;
    object["drive"] = drive;
    object["path"] = entry.root;
    object["kind"] = kindName(entry.kind);
    // A default-built JSON value is null, which keeps "no sector source" apart from an empty
    // string.
    object["sectors"] = entry.sectorSource.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(entry.sectorSource);
    printJsonLine(object);
  }
  std::fflush(stdout);
  return kExitClean;
}

// "D:" or "d:" to 'D'.
bool driveLetter(std::string_view text, char& letter) {
  // Exactly two characters, so "D" and "D:\" are both refused.
  if (text.size() != 2 || text[1] != ':') return false;
  // The letter is written before its range is tested: "1:" leaves '1' behind and returns false, so
  // callers may use it only after true.
  letter = AnsiUpperChar(text[0]);
  return letter >= 'A' && letter <= 'Z';
}

// Options may stand before, between or after the two words: "D: /data --sectors disk.img" leaves
// words = {"D:", "/data"} and sectors = "disk.img". A repeated --sectors overwrites the earlier
// one, and a lone "-" counts as a word.
int addDrive(std::span<char*> args) {
  std::string sectors;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string arg = args[i];
    if (arg == "--sectors") {
      // The comma drops what showError returns, so the exit code is kExitStopped.
      if (i + 1 >= args.size()) return CliSession::showError("--sectors needs an image"), kExitStopped;
      // Stepping i over the value keeps the loop from reading it as a word; it is taken even when
      // it begins with '-'.
      sectors = args[++i];
    } else if (arg == "--") {
      // Runs the shared index to the end, so the outer loop ends too. This is how a path that
      // begins with '-' can be given.
      for (++i; i < args.size(); ++i) words.emplace_back(args[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return CliSession::showError("unknown option " + arg + " for drives add"), kExitStopped;
    } else {
      words.push_back(arg);
    }
  }
  char letter = 0;
  // The count is tested first, so words[0] exists when driveLetter reads it.
  if (words.size() != 2 || !driveLetter(words[0], letter)) {
    CliSession::showError("drives add needs a drive letter and a path: drives add D: PATH [--sectors IMAGE]");
    return kExitStopped;
  }
  std::string error;
  // An empty `sectors` means no sector link, so --sectors with an empty value acts as if it had
  // not been given. The refusal of C: comes from here, not from the parsing above.
  if (!addDriveLinks(driveMapDirectory(), letter, words[1], sectors, error)) {
    CliSession::showError(error);
    return kExitStopped;
  }
  return kExitClean;
}

// Takes no options, so anything beside the one letter is refused before the map is touched.
int removeDrive(std::span<char*> args) {
  char letter = 0;
  if (args.size() != 1 || !driveLetter(args[0], letter)) {
    CliSession::showError("drives remove needs one drive letter: drives remove D:");
    return kExitStopped;
  }
  std::string error;
  if (!removeDriveLinks(driveMapDirectory(), letter, error)) {
    CliSession::showError(error);
    return kExitStopped;
  }
  return kExitClean;
}

// Without arguments this lists. The action word is cut off before addDrive and removeDrive see the
// rest, so their index 0 is the drive letter.
int runDrives(std::span<char*> args) {
  if (args.empty() || std::string_view(args[0]) == "list") {
    if (args.size() > 1) return CliSession::showError("drives list takes no arguments"), kExitStopped;
    return listDrives();
  }
  const std::string_view action = args[0];
  if (action == "add") return addDrive(args.subspan(1));
  if (action == "remove") return removeDrive(args.subspan(1));
  CliSession::showError("unknown drives action " + std::string(action) + " (list, add or remove)");
  return kExitStopped;
}

const CliOptionHelp kDrivesOptions[] = {
    {"list", "lists each drive: letter, host directory, and the image of its partition and boot sectors"},
    {"add X: PATH", "maps drive X: to the directory PATH (refused for C:, a letter already taken, a missing PATH)"},
    {"--sectors IMAGE", "with add: the drive's partition and boot sectors come from IMAGE (a file or block device)"},
    {"remove X:", "takes drive X: out of the drive map, with its sector source; what they lead to stays"},
};

}  // namespace

// A const at namespace scope is private to its source file in C++; extern makes this one visible
// to the others.
extern const CliCommand kDrivesCommand = {
    "drives", "drives [list | add X: PATH [--sectors IMAGE] | remove X:]",
    "lists the drive map, or adds a drive to it or removes one", kDrivesOptions, runDrives};
