// zekwin-cli drives: the drive map listed (letter, host directory or image,
// sector source), and drives added to it and removed from it, so that
// nobody needs to make links in the prefix by hand.
#include <cstdio>
#include <string>
#include <string_view>

#include "ansi.h"
#include "cli_arguments.h"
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

// What the listing shows as a drive's files: the host directory, or the
// image with the partition its link names ("disk.img:2").
std::string filesOf(const DriveMapEntry& entry) {
  if (entry.partition == 0) return entry.root;
  return entry.root + ":" + std::to_string(entry.partition);
}

int listDrives() {
  for (const DriveMapEntry& entry : readDriveMapLinks(driveMapDirectory())) {
    const std::string drive = std::string(1, entry.letter) + ":";
    const bool image = entry.kind == DrivePathKind::Image;
    if (!dosDriveExists(static_cast<std::uint8_t>(entry.letter - 'A'))) {
      // The DOS layer passes over such a letter; say why, unless it has
      // said so itself already (an image it cannot read).
      if (!image) {
        const std::string what = entry.target.empty()
                                     ? "has only a sector source (" + entry.sectorTarget + ")"
                                     : "leads to " + entry.target + ", which is neither a directory nor a disk image";
        CliSession::showError(drive + " " + what + ": it is not a drive");
      }
      continue;
    }
    // An image drive is its own sector source; the DOS layer has named an
    // x:: link beside it already.
    const std::string sectors = image ? entry.root : entry.sectorSource;
    if (!image && !entry.sectorTarget.empty() && entry.sectorSource.empty())
      CliSession::showError(drive + "'s sector source " + entry.sectorTarget + " does not exist");
    if (cliFormat() == CliFormat::Tsv) {
      writeStandardOutput(drive + "\t" + plainTextField(filesOf(entry)) + "\t" + plainTextField(sectors) + "\n");
      continue;
    }
    nlohmann::ordered_json object;
    object["drive"] = drive;
    object["path"] = entry.root;
    object["kind"] = kindName(entry.kind);
    object["partition"] = entry.partition == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(entry.partition);
    object["sectors"] = sectors.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(sectors);
    printJsonLine(object);
  }
  flushStandardOutput();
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

// After an image became a drive: its format when it is read-only for it,
// and, for a disk without a partition number, its partitions and the one
// the drive took.
void noteImage(const std::string& path, std::uint8_t drive) {
  std::string image;
  unsigned partition = 0;
  DosImageInfo info;
  if (!splitDrivePartition(path, image, partition) || drivePathKind(image) != DrivePathKind::Image ||
      !dosDescribeImage(image, info, nullptr))
    return;
  const std::string letter = std::string(1, static_cast<char>('A' + drive)) + ":";
  if (info.readOnlyFormat)
    CliSession::showNote(letter + " is a " + info.format + " disk, which is read-only: nothing is written to it");
  if (partition != 0 || info.partitions.empty()) return;
  for (const DosImagePartition& p : info.partitions) {
    CliSession::showNote("partition " + std::to_string(p.number) + (p.number >= 5 ? " (logical)" : "") + ": " + p.type +
                         ", sectors " + std::to_string(p.firstSector) + " to " +
                         std::to_string(p.firstSector + p.sectors - (p.sectors > 0 ? 1 : 0)));
  }
  if (!info.problem.empty()) CliSession::showNote(info.problem);
  CliSession::showNote(letter + " is partition " + std::to_string(dosDrivePartitionUsed(drive)) +
                       ", the first FAT partition (" + image + ":N names another)");
}

int addDrive(const CliArguments& args) {
  const std::string sectors = args.value("--sectors") != nullptr ? *args.value("--sectors") : std::string();
  const std::vector<std::string> words(args.operands.begin() + 1, args.operands.end());
  char letter = 0;
  if (words.size() != 2 || !driveLetter(words[0], letter)) {
    CliSession::showError("drives add needs a drive letter and a path: drives add D: PATH [--sectors IMAGE]");
    return kExitStopped;
  }
  std::string error;
  std::vector<std::string> warnings;
  if (!addDriveLinks(driveMapDirectory(), letter, words[1], sectors, error, warnings)) {
    CliSession::showError(error);
    return kExitStopped;
  }
  for (const std::string& warning : warnings) CliSession::showError(warning);
  noteImage(words[1], static_cast<std::uint8_t>(letter - 'A'));
  return kExitClean;
}

int removeDrive(const CliArguments& args) {
  char letter = 0;
  if (args.has("--sectors")) return CliSession::showError("--sectors goes only with drives add"), kExitStopped;
  if (args.operands.size() != 2 || !driveLetter(args.operands[1], letter)) {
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

int runDrives(const CliArguments& args) {
  if (args.operands.empty() || args.operands[0] == "list") {
    if (args.operands.size() > 1 || args.has("--sectors"))
      return CliSession::showError("drives list takes no arguments"), kExitStopped;
    return listDrives();
  }
  const std::string& action = args.operands[0];
  if (action == "add") return addDrive(args);
  if (action == "remove") return removeDrive(args);
  CliSession::showError("unknown drives action " + std::string(action) + " (list, add or remove)");
  return kExitStopped;
}

const CliOptionHelp kDrivesOptions[] = {
    {"list", "lists each drive: letter, host directory or image, and the image of its partition and boot sectors"},
    {"add X: PATH",
     "maps drive X: to the directory PATH, or to the FAT disk or floppy image or block device PATH "
     "(PATH:N: its partition N, 1-4 primary, 5 and up logical; without N the first FAT partition, and "
     "the partitions are listed); VHD, VHDX, VMDK and QCOW2 disks are read-only; refused for C:, a letter taken, a "
     "missing PATH, an image without FAT"},
    {"--sectors IMAGE",
     "with add and a directory: the partition and boot sectors come from IMAGE (an image drive "
     "has its own)"},
    {"remove X:", "takes drive X: out of the drive map, with its sector source; what they lead to stays"},
};

}  // namespace

extern const CliCommand kDrivesCommand = {"drives", "drives [list | add X: PATH [--sectors IMAGE] | remove X:]",
                                          "lists the drive map, or adds a drive to it or removes one", kDrivesOptions,
                                          runDrives};
