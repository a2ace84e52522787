// zekwin-cli search: a virus search of each PATH, as a list run of the
// window program makes it: the virus ID file handed over with command 19,
// then one engine call per path, stopping at the first run that stops.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ansi.h"
#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_option_help.h"
#include "cli_paths.h"
#include "cli_session.h"
#include "cli_settings.h"
#include "dos.h"
#include "image_arguments.h"
#include "message_kind.h"
#include "run_report.h"
#include "virus_engine.h"
#include "zekwin_ids.h"

namespace {

// Once per run: the records of the virus ID file that the searches left out.
void warnAboutVirusIdLeftOut() {
  const std::string leftOut = virusEngineTakeLeftOutText();
  if (leftOut.empty()) return;
  MessageKind message;
  const std::string text = lookupMessage(kMsgVirusIdLeftOut, message) ? ansiToUtf8(message.text) : std::string();
  CliSession::showErrorLines({"warning: " + text, "  " + ansiToUtf8(leftOut)});
}

// One PATH of the command line: a DOS path, or a disk image that becomes a
// drive for its own turn.
struct SearchPath {
  bool isImage = false;
  std::string dosPath;  // not an image
  std::string name;     // an image: as given
  std::string image;    // and its file, with the partition named
  unsigned partition = 0;
};

// A hard disk image without a partition number is searched in each of its
// FAT partitions, primaries and logicals; anything else as it is.
std::vector<SearchPath> partitionsOf(const SearchPath& path) {
  std::string problem;
  std::vector<SearchPath> parts;
  for (const unsigned number : imagePartitions(path.image, path.partition, problem)) {
    SearchPath part = path;
    part.partition = number;
    parts.push_back(part);
  }
  if (!problem.empty()) CliSession::showError(path.name + ": " + problem);
  return parts;
}

// Prints the lines gathered so far and forgets them; true when there were.
bool printAndForgetLines(CliSession& session) {
  if (session.lines().empty()) return false;
  session.printLines();
  session.forgetLines();
  return true;
}

// How many images a run searched and passed over (damaged, unreadable).
void noteImages(unsigned searched, unsigned passedOver) {
  cliRunRecord().imagesDone = searched;
  cliRunRecord().imagesPassedOver = passedOver;
  if (searched == 0 && passedOver == 0) return;
  CliSession::showNote(std::to_string(searched) + (searched == 1 ? " disk image" : " disk images") + " searched" +
                       (passedOver == 0 ? std::string() : ", " + std::to_string(passedOver) + " passed over"));
}

int searchRun(const CliArguments& args) {
  CliSettings settings = loadCliSettings();
  unsigned imagesPassedOver = 0;
  bool complete = settings.completeCheck;
  std::string vnlArgument, masksArgument;
  std::vector<std::string> recursiveDirs;
  bool masksGiven = false;
  for (const auto& [option, value] : args.options) {
    if (option == "--complete")
      complete = true;
    else if (option == "--quick")
      complete = false;
    else if (option == "--vnl")
      vnlArgument = value;
    else if (option == "--masks")
      masksArgument = value, masksGiven = true;
    else if (option == "--recursive")
      recursiveDirs.push_back(value);
  }
  std::vector<std::string> pathArguments = args.operands;
  std::vector<DosLeftOutEntry> unreadable;  // of the folders' walks
  bool pathRefused = false;
  for (const std::string& dir : recursiveDirs) {
    std::string walkError;
    if (!findImages(dir, pathArguments, unreadable, walkError)) {
      CliSession::showError(walkError);
      pathRefused = true;
    }
  }
  if (!unreadable.empty()) pathRefused = true;
  if (pathArguments.empty() && !recursiveDirs.empty()) {
    for (const DosLeftOutEntry& entry : unreadable) CliSession::showError(entry.path + " cannot be read");
    if (!pathRefused) CliSession::showNote("no disk images found");
    return pathRefused ? kExitStopped : kExitClean;
  }
  if (pathArguments.empty()) {
    CliSession::showError("search needs at least one PATH");
    return kExitStopped;
  }

  std::string error;
  std::string virusIdFile = settings.virusIdFile;
  if (!vnlArgument.empty() && !commandLineDosPath(vnlArgument, virusIdFile, error, PathUse::Search)) {
    CliSession::showError(error);
    return kExitStopped;
  }
  // A path that cannot be searched is named; the others are still searched,
  // and the run ends as stopped unless something was found. A disk image
  // becomes a drive of its own when its turn comes (one at a time, so that
  // a collection of any size fits the drive letters).
  std::vector<SearchPath> paths;
  std::vector<std::string> damagedImages;  // counted as left out once the session is there
  for (const std::string& argument : pathArguments) {
    SearchPath path;
    const ImageKind kind = imageKindOf(argument, path.image, path.partition, error);
    switch (kind) {
      case ImageKind::Image:
        path.isImage = true;
        path.name = argument;
        for (const SearchPath& part : partitionsOf(path)) paths.push_back(part);
        continue;
      case ImageKind::Damaged:
      case ImageKind::DamagedArchive:
        CliSession::showError(error);
        pathRefused = true;
        ++imagesPassedOver;
        damagedImages.push_back(argument);
        if (kind == ImageKind::Damaged) continue;
        // Its entries cannot be had, but its own bytes are searched, so
        // that a file made to look like a damaged archive hides nothing.
        break;
      case ImageKind::NotImage: break;
    }
    if (!commandLineDosPath(argument, path.dosPath, error, PathUse::Search)) {
      CliSession::showError(error);
      pathRefused = true;
      continue;
    }
    paths.push_back(path);
  }
  if (paths.empty()) {
    for (const std::string& name : damagedImages)
      tallyLeftOutEntry(cliRunRecord().leftOut, DosLeftOutReason::kDamagedImage, {name, false});
    noteImages(0, imagesPassedOver);
    return kExitStopped;
  }

  std::uint8_t masks[kMaskTableBytes];
  std::size_t maskCount = 0;
  if (masksGiven) {
    std::string list = AnsiUpper(utf8ToAnsiLossy(masksArgument));
    // Parentheses mean the "Masks" syntax: only those masks are selected.
    maskCount = fillMaskTableFromList(list, !listHasSelection(list), masks);
  } else {
    maskCount = fillMaskTableFromList(settings.masks, false, masks);
  }
  if (maskCount == 0) {
    CliSession::showError("no extension mask is selected: nothing to search (see --masks)");
    return kExitStopped;
  }

  CliSession session(settings.display);
  for (const std::string& name : damagedImages) session.leaveOutImage(name);
  for (const DosLeftOutEntry& entry : unreadable) session.leaveOutUnreadable(entry);
  const std::uint8_t noMasks[kMaskTableBytes] = {};
  virusEngineEntry(kVirusCommandSetIdFile, virusIdFile.c_str(), "", noMasks);
  const std::uint16_t command = complete ? kVirusCommandCompleteSearch : kVirusCommandQuickSearch;
  bool stopped = false;
  bool found = false;
  unsigned imagesSearched = 0;
  std::set<std::string> imagesSeen;  // a disk's partitions count as one image
  const auto search = [&](const std::string& dosPath) {
    const bool runStopped = virusEngineEntry(command, settings.controlFile.c_str(), dosPath.c_str(), masks) != 0;
    session.afterEngineCall();
    if (!runStopped && !session.cancelled()) return true;
    stopped = true;
    // After 3333: where in the file, and why.
    if (const std::string fault = virusEngineLoadFaultText(); !fault.empty()) CliSession::showError(ansiToUtf8(fault));
    return false;
  };
  const std::size_t imageTurns = static_cast<std::size_t>(
      std::count_if(paths.begin(), paths.end(), [](const SearchPath& p) { return p.isImage; }));
  std::size_t imageTurn = 0;
  for (const SearchPath& path : paths) {
    if (!path.isImage) {
      session.setProgressImage(0, 0, "");
      if (!search(path.dosPath)) break;
      continue;
    }
    const std::size_t turn = imageTurn++;
    // The lines so far name their drives while those are there.
    found = printAndForgetLines(session) || found;
    const RunImageDrive drive(path.image, path.partition, error);
    const std::string name = path.partition == 0 ? path.name : path.name + ":" + std::to_string(path.partition);
    if (!drive.ok()) {
      if (error.rfind(path.image + ": ", 0) == 0) error = error.substr(path.image.size() + 2);
      CliSession::showError(name + ": " + error + " It is passed over.");
      pathRefused = true;
      ++imagesPassedOver;
      session.leaveOutImage(name);
      continue;
    }
    if (imagesSeen.insert(path.name).second) ++imagesSearched;
    session.setProgressImage(turn, imageTurns, name);
    const bool goOn = search(drive.root());
    found = printAndForgetLines(session) || found;
    if (!goOn) break;
  }
  found = printAndForgetLines(session) || found;
  session.warnAboutLeftOut();
  warnAboutVirusIdLeftOut();
  noteImages(imagesSearched, imagesPassedOver);
  if (found) return kExitFound;
  return stopped || pathRefused || session.leftOutFailed() ? kExitStopped : kExitClean;
}

int runSearch(const CliArguments& args) { return runWithReport(args, "search", "searched", searchRun); }

const CliOptionHelp kSearchOptions[] = {
    {"--complete", "read every file whole (default: Complete Check of the settings)"},
    {"--quick", "read only where a virus sits in a program: its start and its entry point"},
    kHelpVnl,
    kHelpMasks,
    kHelpRecursive,
    kHelpMetrics,
};

}  // namespace

extern const CliCommand kSearchCliCommand = {
    "search", "search [--complete|--quick] [--vnl FILE] [--masks LIST] [--recursive DIR] [--metrics FILE] PATH...",
    "searches the files of each PATH, and a drive's partition and boot sectors, for the known viruses; a PATH "
    "that is a disk image (IMAGE:N its partition N) is searched as a drive of its own",
    kSearchOptions, runSearch};
