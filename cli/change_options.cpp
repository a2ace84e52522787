/*
 * Lays a command's options over the settings from loadCliSettings, turns its paths into DOS paths,
 * and makes the checks that come before the engine gets the control file. The functions that
 * refuse show their own message before they return false, so a caller just returns its exit
 * status. controlFileExists stays silent and leaves the wording to its caller.
 */
#include "change_options.h"

#include <sys/stat.h>

#include <cerrno>

#include "ansi.h"
#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_paths.h"
#include "cli_session.h"
#include "dos.h"
#include "virus_engine.h"

bool parseChangeCommandLine(const CliArguments& args, std::size_t minPaths, std::size_t maxPaths, const char* command,
                            ChangeCommandLine& out) {
  out.settings = loadCliSettings();
  std::string controlArgument;
  const std::vector<std::string>& pathArguments = args.operands;
  const auto refuse = [](const std::string& text) {
    CliSession::showError(text);
    return false;
  };
  // The parser has taken only the options the command's help lists.
  for (const auto& [option, value] : args.options) {
    // Options apply in the order typed, so the later of --complete and --quick wins.
    if (option == "--control")
      controlArgument = value;
    else if (option == "--complete")
      out.settings.completeCheck = true;
    else if (option == "--quick")
      out.settings.completeCheck = false;
    else if (option == "--masks")
      out.masksArgument = value, out.masksGiven = true;
    else if (option == "--normal")
      out.settings.display.showNormalChanges = true;
    else if (option == "--excluded")
      out.settings.display.showExcludedFiles = true;
    else if (option == "--yes")
      out.yes = true;
  }
  if (pathArguments.size() < minPaths || pathArguments.size() > maxPaths) {
    // With limits 1 and 1, two paths end at "exactly one PATH"; with 1 and SIZE_MAX, no path ends
    // at "at least one PATH".
    if (maxPaths == 0) return refuse(std::string(command) + " takes no PATH");
    if (minPaths == 0) return refuse(std::string(command) + " takes at most one PATH");
    if (minPaths == maxPaths) return refuse(std::string(command) + " needs exactly one PATH");
    return refuse(std::string(command) + " needs at least one PATH");
  }
  std::string error;
  out.controlFile = out.settings.controlFile;
  // An empty --control value counts as not given and keeps the settings' file.
  if (!controlArgument.empty() && !commandLineDosPath(controlArgument, out.controlFile, error)) return refuse(error);
  for (const std::string& argument : pathArguments) {
    std::string dosPath;
    if (!commandLineDosPath(argument, dosPath, error)) return refuse(error);
    if (dosPath.find_first_of("*?") != std::string::npos) return refuse("'" + argument + "': no wildcards in a PATH");
    // Paths are appended, so `out` must come in with none; a refusal at a later path leaves the
    // earlier ones in it.
    out.paths.push_back(dosPath);
  }
  return true;
}

bool changeMaskTable(const ChangeCommandLine& line, std::uint8_t* table) {
  std::size_t count = 0;
  if (line.masksGiven) {
    const std::string list = AnsiUpper(utf8ToAnsiLossy(line.masksArgument));
    count = fillMaskTableFromList(list, !listHasSelection(list), table);
  } else {
    count = fillMaskTableFromList(line.settings.masks, false, table);
  }
  // A count of 0 stops the command before the engine is called with a table that selects nothing.
  if (count == 0) CliSession::showError("no extension mask is selected: nothing to record (see --masks)");
  return count != 0;
}

bool controlFileExists(const std::string& dosPath) {
  const DosResult attributes = dosGetAttributes(dosPath.c_str());
  // A directory or a volume label of that name does not count as a control file, nor does a failed
  // attribute query.
  return attributes && (attributes.value & (kDosAttrDirectory | kDosAttrVolume)) == 0;
}

bool controlFileWritable(const std::string& controlFile) {
  const std::string name = ansiToUtf8(controlFile);
  const char letter = controlFile.empty() ? 0 : AnsiUpperChar(controlFile[0]);
  // Drives are numbered from 0, so 'C' gives 2. An empty path or one that starts with no letter
  // skips this test.
  if (letter >= 'A' && letter <= 'Z' && dosDriveIsReadOnly(static_cast<std::uint8_t>(letter - 'A'))) {
    CliSession::showError("the control file " + name + " lies on drive " + std::string(1, letter) +
                          ":, which is read-only (an archive or CD image, a VHD, VHDX, VMDK or QCOW2 disk, or an "
                          "image that may not be written): no control file can be written there; keep it on the "
                          "host (--control C:\\DISKS\\X.ZEK) or give every image one of its own (--control-dir DIR)");
    return false;
  }
  // A link that the rule of links for writes refuses: the engine would
  // stop with "Access denied." alone; say which file and why.
  std::string host, reached;
  struct stat st {};
  // The order matters: errno must be read straight after dosWriteTarget, because lstat may
  // overwrite it. lstat looks at the link itself, not at its target. Any other failure answers
  // true here and is left for the engine to report.
  if (!dosDosToHostPath(controlFile, host) || dosWriteTarget(host, reached) || errno != EACCES ||
      lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return true;
  CliSession::showError("the control file " + name + " (" + host +
                        ") is a link that another user made: a write never follows it (Access denied); remove the "
                        "link or keep the control file elsewhere (--control FILE)");
  return false;
}
