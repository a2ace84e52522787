/*
 * Turns the arguments of the change commands into a ChangeCommandLine and answers two questions
 * about it: which masks apply and whether a control file is there. Parsing starts from the saved
 * settings, lets options override them, and converts paths to DOS form only once their number is
 * right. The mask table is built separately, from the --masks text or the saved list, because only
 * some commands need it. Failures in parsing and in mask selection are shown to the user here, so
 * callers just return an exit code.
 */
#include "change_options.h"

#include "ansi.h"
#include "cli_command.h"
#include "cli_paths.h"
#include "cli_session.h"
#include "dos.h"
#include "virus_engine.h"

// The allowed bits decide which options exist for a command; one that is not allowed falls through
// to the "unknown option" refusal. On false, out may be partly filled and must not be used.
bool parseChangeCommandLine(std::span<char*> args, unsigned allowed, std::size_t minPaths,
                            std::size_t maxPaths, const char* command, ChangeCommandLine& out) {
  out.settings = loadCliSettings();
  std::string controlArgument;
  std::vector<std::string> pathArguments;
  const auto refuse = [](const std::string& text) {
    CliSession::showError(text);
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string arg = args[i];
    const auto takes = [&](unsigned option) { return (allowed & option) != 0; };
    if (arg == "--control" && takes(kOptControl)) {
      if (i + 1 >= args.size()) return refuse("--control needs a file");
      controlArgument = args[++i];
    } else if (arg == "--complete" && takes(kOptMode)) {
      // The last one given wins: "--complete --quick" leaves completeCheck false.
      out.settings.completeCheck = true;
    } else if (arg == "--quick" && takes(kOptMode)) {
      out.settings.completeCheck = false;
    } else if (arg == "--masks" && takes(kOptMasks)) {
      if (i + 1 >= args.size()) return refuse("--masks needs a list");
      out.masksArgument = args[++i];
      out.masksGiven = true;
    } else if (arg == "--normal" && takes(kOptDisplay)) {
      out.settings.display.showNormalChanges = true;
    } else if (arg == "--excluded" && takes(kOptDisplay)) {
      out.settings.display.showExcludedFiles = true;
    } else if (arg == "--yes" && takes(kOptYes)) {
      out.yes = true;
    } else if (arg == "--") {
      // Everything after "--" is a path, which allows names that begin with a dash.
      for (++i; i < args.size(); ++i) pathArguments.emplace_back(args[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is not an option; it goes on as a path.
      return refuse("unknown option " + arg + " for " + command);
    } else {
      pathArguments.push_back(arg);
    }
  }
  if (pathArguments.size() < minPaths || pathArguments.size() > maxPaths) {
    if (maxPaths == 0) return refuse(std::string(command) + " takes no PATH");
    if (minPaths == 0) return refuse(std::string(command) + " takes at most one PATH");
    if (minPaths == maxPaths) return refuse(std::string(command) + " needs exactly one PATH");
    return refuse(std::string(command) + " needs at least one PATH");
  }
  std::string error;
  // The saved control file is taken as it stands; only one from --control is converted. An empty
  // --control argument leaves the saved one in place.
  out.controlFile = out.settings.controlFile;
  if (!controlArgument.empty() && !commandLineDosPath(controlArgument, out.controlFile, error)) return refuse(error);
  for (const std::string& argument : pathArguments) {
    std::string dosPath;
    if (!commandLineDosPath(argument, dosPath, error)) return refuse(error);
    // Tested after conversion, on the path the engine would get.
    if (dosPath.find_first_of("*?") != std::string::npos) return refuse("'" + argument + "': no wildcards in a PATH");
    out.paths.push_back(dosPath);
  }
  return true;
}

// Returns false, with the error already shown, when no mask was selected.
bool changeMaskTable(const ChangeCommandLine& line, std::uint8_t* table) {
  std::size_t count = 0;
  if (line.masksGiven) {
    // Converted to ANSI before upper-casing, since AnsiUpper works on that encoding.
    const std::string list = AnsiUpper(utf8ToAnsiLossy(line.masksArgument));
    count = fillMaskTableFromList(list, !listHasSelection(list), table);
  } else {
    count = fillMaskTableFromList(line.settings.masks, false, table);
  }
  if (count == 0) CliSession::showError("no extension mask is selected: nothing to record (see --masks)");
  return count != 0;
}

bool controlFileExists(const std::string& dosPath) {
  const DosResult attributes = dosGetAttributes(dosPath.c_str());
  // A directory or volume label of that name does not count as a control file.
  return attributes && (attributes.value & (kDosAttrDirectory | kDosAttrVolume)) == 0;
}
