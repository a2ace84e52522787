// The prefix: creating a new one, reading its drive map, installing the
// program's default files, and the start and end of the emulated DOS.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "ansi.h"
#include "block_source.h"
#include "dos_internal.h"
#include "fat_volume.h"
#include "host_calls.h"

namespace fs = std::filesystem;

namespace {

std::string homeDirectory() {
  // A relative HOME is passed over in favour of the user database. The result is empty when
  // neither gives a directory.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return {};
}

bool fail(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message;
  return false;
}

std::string errorText(int error) { return std::generic_category().message(error); }

// The path with every symbolic link resolved, or empty.
std::string realPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(hostRealpath(path.c_str()), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// Makes `path` and its missing parents; 0 or the errno of the failure.
int makeDirectories(const std::string& path) {
  // Recursion climbs to the nearest existing ancestor and creates downwards from there: with only
  // "/a" present, "/a/b/c" makes "/a/b" and then "/a/b/c". EEXIST is accepted below because
  // another process may create the directory after the stat.
  struct stat st {};
  if (hostStat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (const int error = makeDirectories(path.substr(0, slash)); error != 0) return error;
  }
  if (hostMkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return 0;
}

// The names in a host directory, "." and ".." left out.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  const int fd = hostOpen(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* listing = hostFdOpenDir(fd);
  if (listing == nullptr) {
    hostClose(fd);
    return names;
  }
  while (const dirent* entry = hostReadDir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  hostCloseDir(listing);
  return names;
}

// The target of a drive link: a directory, or (for a sector source) a
// regular file or block device; empty for anything else.
std::string realDirectory(const std::string& link, bool directory) {
  const std::string target = realPath(link);
  struct stat st {};
  if (target.empty() || hostStat(target.c_str(), &st) != 0) return {};
  if (directory ? !S_ISDIR(st.st_mode) : !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) return {};
  return target;
}

// The image a drive link names, as a file or block device and a partition:
// "disk.img" (partition 0, the first FAT one) or "disk.img:2". False when
// the link leads to neither.
bool imageTarget(const std::string& link, std::string& image, unsigned& partition) {
  partition = 0;
  // The link is first tried as a plain file. "disk.img:2" normally names no file, so resolving it
  // fails, and the link's own text is read below to split off the partition.
  image = realDirectory(link, false);
  if (!image.empty()) return true;
  char text[4096];
  // readlink writes no ending zero, so the string is built from the length.
  const ssize_t length = hostReadlink(link.c_str(), text, sizeof text - 1);
  if (length <= 0) return false;
  std::string target(text, static_cast<std::size_t>(length));
  // A relative target counts from the directory of the link: "../disk.img:2" in "/p/dosdevices/d:"
  // becomes "/p/dosdevices/../disk.img:2".
  if (target.front() != '/') target = link.substr(0, link.rfind('/') + 1) + target;
  std::string path;
  if (!fatSplitImageTarget(target, path, partition) || partition == 0) return false;
  image = realPath(path);
  struct stat st {};
  return !image.empty() && hostStat(image.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

// dosdevices/ with c: and h:, and drive_c with the Windows and program
// directories, for a prefix that has no drive map yet.
bool createPrefix(const std::string& prefix, std::string* error) {
  const std::string devices = prefix + "/dosdevices";
  struct stat st {};
  if (hostLstat(devices.c_str(), &st) == 0) return true;
  int result = makeDirectories(prefix + "/drive_c/WINDOWS");
  if (result == 0) result = makeDirectories(prefix + "/drive_c/ZEKWIN");
  // The drive map is made whole under a name of this process's own and
  // renamed into place, so that runs started at once on a new prefix
  // never see it half made; the one that loses the rename takes the
  // winner's.
  const std::string draft = devices + ".new-" + std::to_string(getpid());
  if (result == 0 && hostMkdir(draft.c_str(), 0777) != 0) result = errno;
  if (result != 0) return fail(error, "Cannot create the prefix " + prefix + ": " + errorText(result));
  const auto discardDraft = [&] {
    hostUnlink((draft + "/c:").c_str());
    hostUnlink((draft + "/h:").c_str());
    hostRmdir(draft.c_str());
  };
  if (hostSymlink("../drive_c", (draft + "/c:").c_str()) != 0) {
    const int why = errno;
    discardDraft();
    return fail(error, "Cannot create drive C: in " + devices + ": " + errorText(why));
  }
  const std::string home = homeDirectory();
  if (!home.empty()) hostSymlink(home.c_str(), (draft + "/h:").c_str());
  if (hostRename(draft.c_str(), devices.c_str()) != 0) {
    const int why = errno;
    discardDraft();
    if (hostLstat(devices.c_str(), &st) != 0) {
      return fail(error, "Cannot create the prefix " + prefix + ": " + errorText(why));
    }
  }
  return true;
}

// The backend of an image drive: the FAT file system of the image, or,
// where it holds none (and no partition is asked for), the archive or CD
// image it is by its content: read-only, with no system sectors of its own
// (`archive` set). Null with the reason in `why`.
DosDriveBackendPtr imageBackend(const std::string& image, unsigned partition, bool readOnly, std::string& why,
                                unsigned* used, std::string& warning, bool& archive) {
  archive = false;
  DosDriveBackendPtr backend = dosMakeFatBackend(image, partition, &why, used, &warning, readOnly);
  if (backend != nullptr || partition != 0) return backend;
  backend = dosMakeArchiveBackend(image, nullptr);
  if (backend == nullptr) {
    // An archive cut short or damaged says so, rather than what a FAT
    // file system would have needed.
    std::string damage;
    if (dosArchiveIsDamaged(image, damage))
      why = image + ": It is an archive or CD image that cannot be read (" + damage + ").";
    else
      why += " Nor is it an archive or CD image that can be read.";
    return nullptr;
  }
  archive = true;
  return backend;
}

void readDriveMap() {
  DosState& s = dosState();
  std::array<DosDrive, kDosDriveCount> drives;
  const std::string devices = s.prefix + "/dosdevices";
  for (const std::string& name : namesIn(devices)) {
    const std::string link = devices + "/" + name;
    if (name.size() < 2 || name[1] != ':') continue;
    const char letter = AnsiUpperChar(name[0]);
    if (letter < 'A' || letter > 'Z') continue;
    DosDrive& drive = drives[static_cast<std::size_t>(letter - 'A')];
    if (name.size() == 2) {
      drive.root = realDirectory(link, true);
      drive.mapped = !drive.root.empty();
      if (!drive.mapped && imageTarget(link, drive.image, drive.partition)) drive.mapped = true;
    } else if (name.size() == 3 && name[2] == ':') {
      drive.sectorSource = realDirectory(link, false);
    }
  }
  s.driveProblems.clear();
  for (int i = 0; i < kDosDriveCount; ++i) {
    DosDrive& drive = drives[static_cast<std::size_t>(i)];
    if (!drive.mapped) {
      drive = DosDrive{};
      continue;
    }
    const DosDrive& old = s.drives[static_cast<std::size_t>(i)];
    if (!drive.image.empty()) {
      // An image drive: its files and its sectors come from the image.
      const std::string letter(1, static_cast<char>('a' + i));
      if (!drive.sectorSource.empty()) {
        s.driveProblems.push_back("The link " + letter + ":: is ignored: drive " + letter +
                                  ": is an image, whose sectors it holds itself.");
      }
      drive.sectorSource = drive.image;
      drive.sectorsReadOnly = fatWriteRefusal(drive.image) != 0 || blockIsReadOnlyFormat(drive.image);
      if (old.mapped && old.image == drive.image && old.partition == drive.partition) {
        drive.currentDir = old.currentDir;
        drive.backend = old.backend;
        drive.partitionUsed = old.partitionUsed;
        drive.sectorSource = old.sectorSource;  // none for an archive drive
        drive.sectorsReadOnly = drive.sectorsReadOnly || old.sectorSource.empty();
        continue;
      }
      std::string why, warning;
      bool archive = false;
      drive.backend = imageBackend(drive.image, drive.partition, false, why, &drive.partitionUsed, warning, archive);
      if (!warning.empty()) s.driveProblems.push_back(warning);
      if (archive) {
        drive.sectorSource.clear();
        drive.sectorsReadOnly = true;
      }
      if (drive.backend == nullptr) {
        s.driveProblems.push_back("Drive " + letter + ": is left out: " + why);
        drive = DosDrive{};
      }
      continue;
    }
    // A drive keeps its backend (and what it holds) while its root stays.
    if (old.mapped && old.root == drive.root) {
      drive.currentDir = old.currentDir;
      drive.backend = old.backend;
    } else {
      drive.backend = dosMakeHostBackend(drive.root);
    }
  }
  s.drives = std::move(drives);
  if (!s.drives[s.currentDrive].mapped) {
    s.currentDrive = 2;
    for (std::uint8_t i = 0; i < kDosDriveCount && !s.drives[2].mapped; ++i) {
      if (s.drives[i].mapped) {
        s.currentDrive = i;
        break;
      }
    }
  }
}

// Makes the directories of `dosDir` ("C:\ZEKWIN") that are missing, with
// upper-case host names.
bool makeDosDirectories(const std::string& dosDir) {
  std::string partial;
  std::size_t start = 0;
  // For "C:\ZEKWIN\SUB" partial becomes "C:", "C:\ZEKWIN" and "C:\ZEKWIN\SUB". Parents must come
  // first, since resolving a path fails when a directory above its last name is missing.
  while (start <= dosDir.size()) {
    const std::size_t end = std::min(dosDir.find('\\', start), dosDir.size());
    partial = dosDir.substr(0, end);
    start = end + 1;
    if (partial.size() <= 3) continue;  // "C:" or "C:\"
    std::string host;
    if (!dosDosToHostPath(partial, host)) return false;
    struct stat st {};
    if (hostStat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      if (hostMkdir(host.c_str(), 0777) != 0 && errno != EEXIST) return false;
      // The parent's cached listing does not know the new directory; if it were kept, the next
      // level could not be resolved.
      dosForgetListing(fs::path(host).parent_path().string());
    }
  }
  return true;
}

bool writeWhole(const std::string& hostPath, std::string_view bytes) {
  // A name of this process's own: runs that install the same defaults at
  // once each write a whole copy, and the last rename wins.
  const std::string temp = hostPath + ".zekwin-new-" + std::to_string(getpid());
  const int fd = hostOpen(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = hostWrite(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bool ok = done == bytes.size() && hostFsync(fd) == 0;
  ok = hostClose(fd) == 0 && ok;  // a close that lost data is no copy
  if (!ok || hostRename(temp.c_str(), hostPath.c_str()) != 0) {
    hostUnlink(temp.c_str());
    return false;
  }
  return true;
}

bool installDefaults(const std::vector<DosInstallFile>& defaults, std::string* error) {
  for (const DosInstallFile& file : defaults) {
    // The path needs a directory part; a bare file name is refused. The first failure ends the
    // installation, and files already written stay.
    const auto slash = file.dosPath.rfind('\\');
    if (slash == std::string::npos || !makeDosDirectories(file.dosPath.substr(0, slash))) {
      return fail(error, "Cannot make the directory of " + ansiToUtf8(file.dosPath));
    }
    std::string host;
    if (!dosDosToHostPath(file.dosPath, host)) return fail(error, "No place for " + ansiToUtf8(file.dosPath));
    struct stat st {};
    // An existing file is kept, so what the user changed survives later starts.
    if (hostStat(host.c_str(), &st) == 0) continue;
    if (!writeWhole(host, file.bytes)) return fail(error, "Cannot write " + host);
    dosForgetListing(fs::path(host).parent_path().string());
  }
  return true;
}

}  // namespace

DosState& dosState() {
  static DosState state;
  return state;
}

std::string dosHostJoin(const std::string& dir, const std::string& name) {
  // A root of "/" already ends in a slash: "/" and "a" give "/a", not "//a".
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// ZEKWIN_PREFIX wins and may be relative, since dosStartup makes the path absolute. XDG_DATA_HOME
// counts only when absolute.
std::string dosDefaultPrefix() {
  if (const char* prefix = std::getenv("ZEKWIN_PREFIX"); prefix != nullptr && prefix[0] != '\0') {
    return prefix;
  }
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    return std::string(data) + "/zekwin";
  }
  return homeDirectory() + "/.local/share/zekwin";
}

bool dosStartup(const std::string& prefixDir, const std::vector<DosInstallFile>& defaults, std::string* error) {
  dosShutdown();
  if (prefixDir.empty()) return fail(error, "No prefix directory given.");
  std::error_code ec;
  const fs::path prefix = fs::absolute(prefixDir, ec);
  if (ec) return fail(error, "Cannot use the prefix " + prefixDir + ": " + ec.message());
  if (const int made = makeDirectories(prefix.string()); made != 0) {
    return fail(error, "Cannot create the prefix " + prefix.string() + ": " + errorText(made));
  }
  if (!createPrefix(prefix.string(), error)) return false;

  // A file size limit makes writes fail (DOS error 29) instead of ending
  // the program.
  struct sigaction current {};
  if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    std::signal(SIGXFSZ, SIG_IGN);
  }

  DosState& s = dosState();
  s.prefix = realPath(prefix.string());
  if (s.prefix.empty()) s.prefix = prefix.string();
  s.currentDrive = 2;
  readDriveMap();
  if (!s.drives[2].mapped || !s.drives[2].image.empty()) {  // the program's own files need a directory
    const std::string link = s.prefix + "/dosdevices/c:";
    dosShutdown();
    return fail(error, "Drive C: is missing: " + link + " must be a link to a directory.");
  }
  if (!makeDosDirectories("C:\\WINDOWS") || !makeDosDirectories("C:\\ZEKWIN")) {
    dosShutdown();
    return fail(error, "Cannot create C:\\WINDOWS and C:\\ZEKWIN in " + s.drives[2].root);
  }
  if (!installDefaults(defaults, error)) {
    dosShutdown();
    return false;
  }
  dosLoadMemoryImage();
  return true;
}

void dosShutdown() {
  dosCloseAllHandles();
  dosReleaseLocks();
  dosForgetMadeFiles();
  dosForgetSearches();
  dosForgetAllListings();
  DosState& s = dosState();
  s = DosState{};
}

const std::string& dosPrefixDir() { return dosState().prefix; }

void dosRescanDrives() {
  // An empty prefix means that the DOS is not started, and there is no map to read.
  if (dosState().prefix.empty()) return;
  readDriveMap();
  dosForgetAllListings();
}

void dosSetDriveBackend(std::uint8_t drive, DosDriveBackendPtr backend) {
  // Bad arguments are ignored without a report. Otherwise the old drive is replaced whole, which
  // also resets its current directory. The setting is not stored in the prefix: a rescan drops the
  // drive if it has no link there.
  if (drive >= kDosDriveCount || backend == nullptr) return;
  DosDrive& d = dosState().drives[drive];
  d = DosDrive{};
  d.mapped = true;
  // The root must be read before the next line moves the pointer away.
  d.root = backend->root();
  d.backend = std::move(backend);
}

bool dosAddRunDrive(const std::string& hostDir, std::uint8_t& drive) {
  DosState& s = dosState();
  if (s.prefix.empty()) return false;
  const std::string root = realDirectory(hostDir, true);
  if (root.empty() || dosIsPseudoFileSystemDirectory(root)) return false;
  // From Z: down, so that the letters a user maps by hand stay free.
  for (int i = kDosDriveCount - 1; i >= 3; --i) {
    DosDrive& d = s.drives[static_cast<std::size_t>(i)];
    if (d.mapped) continue;
    d = DosDrive{};
    d.mapped = true;
    d.root = root;
    d.backend = dosMakeHostBackend(root);
    drive = static_cast<std::uint8_t>(i);
    return true;
  }
  return false;
}

bool dosAddRunImageDrive(const std::string& image, unsigned partition, std::uint8_t& drive, std::string* error,
                         int letter) {
  DosState& s = dosState();
  if (s.prefix.empty()) return fail(error, "No prefix is in use.");
  const std::string real = realPath(image);
  struct stat st {};
  if (real.empty() || hostStat(real.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
    return fail(error, image + ": it is no image file.");
  int chosen = -1;
  if (letter >= 0) {
    if (letter < kDosDriveCount && letter != 2 && !s.drives[static_cast<std::size_t>(letter)].mapped) chosen = letter;
  } else {
    // From Z: down, so that the letters a user maps by hand stay free.
    for (int i = kDosDriveCount - 1; i >= 3 && chosen < 0; --i)
      if (!s.drives[static_cast<std::size_t>(i)].mapped) chosen = i;
  }
  if (chosen < 0) {
    return fail(error, letter >= 0
                           ? image + ": drive " + std::string(1, static_cast<char>('A' + letter)) + ": is taken."
                           : image + ": no drive letter is free.");
  }
  DosDrive d;
  d.image = real;
  d.imageName = image;
  d.partition = partition;
  std::string why, warning;
  // A run's image is only read: searched, or checked against a control
  // file on the host.
  bool archive = false;
  d.backend = imageBackend(real, partition, true, why, &d.partitionUsed, warning, archive);
  if (!warning.empty()) s.driveProblems.push_back(warning);
  if (d.backend == nullptr) {
    // The backend's message names the resolved path; the user gave `image`.
    if (why.rfind(real + ": ", 0) == 0) why = why.substr(real.size() + 2);
    return fail(error, image + ": " + why);
  }
  d.mapped = true;
  if (!archive) d.sectorSource = real;  // an archive has no system sectors of its own
  d.sectorsReadOnly = true;
  s.drives[static_cast<std::size_t>(chosen)] = std::move(d);
  drive = static_cast<std::uint8_t>(chosen);
  return true;
}

void dosRemoveRunDrive(std::uint8_t drive) {
  DosState& s = dosState();
  if (drive >= kDosDriveCount || drive == 2) return;
  s.drives[drive] = DosDrive{};
  if (s.currentDrive == drive) s.currentDrive = 2;
}

unsigned dosDrivePartitionUsed(std::uint8_t drive) {
  return dosDriveExists(drive) ? dosState().drives[drive].partitionUsed : 0;
}

bool dosDriveIsReadOnly(std::uint8_t drive) {
  return dosDriveExists(drive) && !dosState().drives[drive].image.empty() && dosState().drives[drive].sectorsReadOnly;
}

const std::vector<std::string>& dosDriveMapProblems() { return dosState().driveProblems; }

bool dosDriveExists(std::uint8_t drive) { return drive < kDosDriveCount && dosState().drives[drive].mapped; }

std::uint32_t dosDriveMask() {
  std::uint32_t mask = 0;
  for (int i = 0; i < kDosDriveCount; ++i) {
    // Bit 0 stands for A:, so C: and H: alone give 4 + 128 = 132.
    if (dosState().drives[static_cast<std::size_t>(i)].mapped) mask |= 1u << i;
  }
  return mask;
}
