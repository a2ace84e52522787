#include "image_control.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "ansi.h"
#include "change_engine.h"
#include "change_options.h"
#include "cli_arguments.h"
#include "cli_command.h"
#include "cli_session.h"
#include "dos.h"
#include "image_arguments.h"
#include "run_report.h"
#include "zekwin_ids.h"

namespace fs = std::filesystem;

namespace {

bool isDosNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("_-$#&@!%(){}'`~^", c) != nullptr;
}

// `count` (at most 12) characters of a 64-bit FNV-1a hash of `text`.
std::string hashCharacters(const std::string& text, std::size_t count) {
  std::uint64_t h = 14695981039346656037u;
  for (char c : text) h = (h ^ static_cast<std::uint8_t>(c)) * 1099511628211u;
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += kDigits[(h >> (64 - 5 * (i + 1))) & 31];  // the best-mixed bits
  return out;
}

// One image of the command line and where its baseline is kept.
struct ImageJob {
  std::string name;   // as given
  std::string image;  // its file
  unsigned partition = 0;
  std::string folder;       // its folder in the control folder (imageControlFolderName)
  std::string controlFile;  // DOS path in the control folder's drive
};

// The stem's DOS name characters, upper case; `clean` false when it had others.
std::string dosStem(const std::string& stem, bool& clean) {
  std::string upper;
  clean = !stem.empty();
  for (char c : stem) {
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (!isDosNameCharacter(u))
      clean = false;
    else
      upper += u;
  }
  return upper;
}

}  // namespace

std::string imageControlFileName(const std::string& image, unsigned partition) {
  const std::string base = fs::path(image).filename().string();
  std::string stem =
      base.substr(0, base.rfind('.') == 0 || base.rfind('.') == std::string::npos ? base.size() : base.rfind('.'));
  bool clean = false;
  const std::string upper = dosStem(stem, clean);
  std::string suffix;  // built by appending: GCC 12 misreads "literal" + string as an overlapping copy
  if (partition != 0) {
    suffix += '_';
    suffix += std::to_string(partition);
  }
  if (clean && upper.size() + suffix.size() <= 8) return upper + suffix + ".ZEK";
  // Too long or with other characters: its start and a hash of the name.
  const std::string hash = hashCharacters(base + suffix, 4);
  return upper.substr(0, 8 - 5) + "~" + hash + ".ZEK";
}

std::string imageControlFolderName(const std::string& image) {
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(fs::absolute(image, ec), ec).parent_path();
  if (ec) folder = fs::absolute(image, ec).lexically_normal().parent_path();
  bool clean = false;
  const std::string start = dosStem(folder.filename().string(), clean).substr(0, 3);
  const std::string hash = hashCharacters(folder.string(), 7);
  return start + "~" + hash.substr(0, 4) + "." + hash.substr(4);
}

int runImageChanges(const CliArguments& args, bool update) {
  const char* command = update ? "update" : "check";
  if (args.has("--control")) {
    CliSession::showError(std::string(command) + ": --control and --control-dir do not go together");
    return kExitStopped;
  }
  CliArguments settingsOnly = args;
  settingsOnly.operands.clear();
  ChangeCommandLine line;
  if (!parseChangeCommandLine(settingsOnly, 0, 0, command, line)) return kExitStopped;
  std::uint8_t masks[kMaskTableBytes] = {};
  if (!changeMaskTable(line, masks)) return kExitStopped;

  // The control folder, on the host, made when it is missing.
  const std::string controlDir = *args.value("--control-dir");
  // The folder itself may be a link: followed under the rule of links for
  // writes, so that one another user planted in a shared folder leads no
  // control file of this run anywhere.
  std::string folder = controlDir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string reached;
  if (dosWriteTarget(folder, reached))
    folder = reached;
  else if (errno != ENOENT) {
    CliSession::showError("--control-dir " + controlDir + ": " + std::strerror(errno) +
                          (errno == EACCES ? " (a link that another user made is not followed)" : ""));
    return kExitStopped;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::uint8_t controlDrive = 0;
  if (!fs::is_directory(folder, ec) || !dosAddRunDrive(folder, controlDrive)) {
    CliSession::showError("--control-dir " + controlDir + ": not a directory that can hold control files");
    return kExitStopped;
  }
  const std::string controlRoot = std::string(1, static_cast<char>('A' + controlDrive)) + ":\\";

  std::vector<std::string> arguments = args.operands;
  std::vector<DosLeftOutEntry> unreadable;  // of the folders' walks
  bool refused = false;
  for (const auto& [option, value] : args.options) {
    if (option != "--recursive") continue;
    std::string error;
    if (!findImages(value, arguments, unreadable, error)) CliSession::showError(error), refused = true;
  }
  if (!unreadable.empty()) refused = true;
  if (arguments.empty()) {
    for (const DosLeftOutEntry& entry : unreadable) CliSession::showError(entry.path + " cannot be read");
    CliSession::showError(std::string(command) + " --control-dir needs at least one disk image");
    return kExitStopped;
  }
  std::vector<ImageJob> jobs;
  std::map<std::string, std::string> names;  // control file name -> the image that has it
  unsigned passedOver = 0;
  std::vector<std::string> damagedImages;  // counted as left out once the session is there
  for (const std::string& argument : arguments) {
    ImageJob job;
    std::string error;
    switch (imageKindOf(argument, job.image, job.partition, error)) {
      case ImageKind::NotImage:
        CliSession::showError("'" + argument + "' is not a disk image (with --control-dir every PATH is one)");
        refused = true;
        continue;
      case ImageKind::Damaged:
      case ImageKind::DamagedArchive:
        CliSession::showError(error);
        refused = true;
        ++passedOver;
        damagedImages.push_back(argument);
        continue;
      case ImageKind::Image: break;
    }
    job.folder = imageControlFolderName(job.image);
    // The image's folder in the control folder, made when it is missing
    // (a name already there, of whatever kind, is left as it is), before
    // the run reads the control folder.
    const std::string folder = controlDir + "/" + job.folder;
    const int madeError = ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST ? 0 : errno;
    struct stat st {};
    if (madeError != 0 || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      // A link or a file planted under the name is never written through.
      const std::string why = madeError != 0 ? std::strerror(madeError) : "not a directory";
      CliSession::showError(folder + ": " + why + "; " + argument + " is passed over.");
      refused = true;
      ++passedOver;
      continue;
    }
    // A hard disk without a partition number: each FAT partition has a
    // control file of its own, the one IMAGE:N would have.
    std::string problem;
    const std::vector<unsigned> partitions = imagePartitions(job.image, job.partition, problem);
    if (!problem.empty()) CliSession::showError(argument + ": " + problem);
    for (const unsigned partition : partitions) {
      ImageJob part = job;
      part.partition = partition;
      part.name = partition == job.partition ? argument : argument + ":" + std::to_string(partition);
      const std::string file = job.folder + "\\" + imageControlFileName(part.image, part.partition);
      if (const auto [it, fresh] = names.emplace(file, part.name); !fresh) {
        CliSession::showError(part.name + ": its control file " + file + " is " + it->second +
                              "'s already; give images of the same name a --control-dir each");
        refused = true;
        continue;
      }
      part.controlFile = controlRoot + file;
      jobs.push_back(part);
    }
  }

  CliSession session(line.settings.display);
  for (const std::string& name : damagedImages) session.leaveOutImage(name);
  for (const DosLeftOutEntry& entry : unreadable) session.leaveOutUnreadable(entry);
  const bool complete = line.settings.completeCheck;
  bool stopped = false;
  bool found = false;
  unsigned done = 0;
  std::set<std::string> imagesDone;  // a hard disk's partitions count as one image
  unsigned made = 0;
  for (std::size_t turn = 0; turn < jobs.size(); ++turn) {
    const ImageJob& job = jobs[turn];
    const bool exists = controlFileExists(job.controlFile);
    // The letter the control file records, so that its sections match.
    const std::string letters = exists ? recordedDrives(job.controlFile) : std::string();
    const int letter = letters.empty() ? -1 : letters[0] - 'A';
    std::string error;
    const RunImageDrive drive(job.image, job.partition, error, letter);
    if (!drive.ok()) {
      CliSession::showError(error + " It is passed over.");
      refused = true;
      ++passedOver;
      session.leaveOutImage(job.name);
      continue;
    }
    session.setProgressImage(turn, jobs.size(), job.name);
    const std::string root = drive.root();
    std::uint16_t call = 0;
    std::string path;
    if (update) {
      call = complete ? kChangeUpdateWithValues : kChangeUpdate;
      path = root;
    } else {
      call = complete ? kChangeCheckWithValues : kChangeCheck;
      if (!exists) path = root;  // the first check makes the baseline
    }
    const bool runStopped = changeEngineEntry(call, job.controlFile.c_str(), path.c_str(), masks) != 0;
    session.afterEngineCall();
    ++done;
    imagesDone.insert(job.image);
    if (changeEngineLastRun().controlFileCreated || update) ++made;
    if (!session.lines().empty()) {
      session.printLines();
      session.forgetLines();
      found = true;
    }
    if (runStopped || session.cancelled()) {
      stopped = true;
      break;
    }
  }
  session.warnAboutLeftOut();
  std::string note = std::to_string(imagesDone.size()) + (imagesDone.size() == 1 ? " disk image " : " disk images ") +
                     (update ? "recorded" : "checked") + " in " + controlDir;
  if (!update && made > 0) note += ", " + std::to_string(made) + " of them recorded for the first time";
  if (passedOver > 0) note += ", " + std::to_string(passedOver) + " passed over";
  cliRunRecord().imagesDone = static_cast<std::uint32_t>(imagesDone.size());
  cliRunRecord().imagesPassedOver = passedOver;
  CliSession::showNote(note);
  if (found) return kExitFound;
  if (stopped || refused) return kExitStopped;
  if (!update && done > made) CliSession::showMessage(kMsgNoChanges);
  return session.leftOutFailed() ? kExitStopped : kExitClean;
}
