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
#include <system_error>

#include "ansi.h"
#include "dos_internal.h"

namespace fs = std::filesystem;

namespace {

std::string homeDirectory() {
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

std::string realDirectory(const fs::path& link, bool directory) {
  std::error_code ec;
  const fs::path target = fs::canonical(link, ec);
  if (ec) return {};
  const fs::file_status status = fs::status(target, ec);
  if (ec) return {};
  if (directory ? !fs::is_directory(status) : !(fs::is_regular_file(status) || fs::is_block_file(status))) {
    return {};
  }
  return target.string();
}

// dosdevices/ with c: and h:, and drive_c with the Windows and program
// directories, for a prefix that has no drive map yet.
bool createPrefix(const fs::path& prefix, std::string* error) {
  std::error_code ec;
  const fs::path devices = prefix / "dosdevices";
  if (fs::exists(devices, ec)) return true;
  fs::create_directories(prefix / "drive_c" / "WINDOWS", ec);
  if (!ec) fs::create_directories(prefix / "drive_c" / "ZEKWIN", ec);
  if (!ec) fs::create_directory(devices, ec);
  if (ec) return fail(error, "Cannot create the prefix " + prefix.string() + ": " + ec.message());
  fs::create_directory_symlink("../drive_c", devices / "c:", ec);
  if (ec) return fail(error, "Cannot create drive C: in " + devices.string() + ": " + ec.message());
  const std::string home = homeDirectory();
  if (!home.empty()) fs::create_directory_symlink(home, devices / "h:", ec);
  return true;
}

void readDriveMap() {
  DosState& s = dosState();
  std::array<DosDrive, kDosDriveCount> drives;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(s.prefix) / "dosdevices", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 2 || name[1] != ':') continue;
    const char letter = AnsiUpperChar(name[0]);
    if (letter < 'A' || letter > 'Z') continue;
    DosDrive& drive = drives[static_cast<std::size_t>(letter - 'A')];
    if (name.size() == 2) {
      drive.root = realDirectory(it->path(), true);
      drive.mapped = !drive.root.empty();
    } else if (name.size() == 3 && name[2] == ':') {
      drive.sectorSource = realDirectory(it->path(), false);
    }
  }
  for (int i = 0; i < kDosDriveCount; ++i) {
    DosDrive& drive = drives[static_cast<std::size_t>(i)];
    if (!drive.mapped) {
      drive = DosDrive{};
      continue;
    }
    // A drive keeps its current directory when its root stays.
    const DosDrive& old = s.drives[static_cast<std::size_t>(i)];
    if (old.mapped && old.root == drive.root) drive.currentDir = old.currentDir;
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
  while (start <= dosDir.size()) {
    const std::size_t end = std::min(dosDir.find('\\', start), dosDir.size());
    partial = dosDir.substr(0, end);
    start = end + 1;
    if (partial.size() <= 3) continue;  // "C:" or "C:\"
    std::string host;
    if (!dosDosToHostPath(partial, host)) return false;
    std::error_code ec;
    if (!fs::is_directory(host, ec)) {
      if (mkdir(host.c_str(), 0777) != 0 && errno != EEXIST) return false;
      dosForgetListing(fs::path(host).parent_path().string());
    }
  }
  return true;
}

bool writeWhole(const std::string& hostPath, std::string_view bytes) {
  const std::string temp = hostPath + ".zekwin-new";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = done == bytes.size() && fsync(fd) == 0;
  close(fd);
  if (!ok || rename(temp.c_str(), hostPath.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool installDefaults(const std::vector<DosInstallFile>& defaults, std::string* error) {
  for (const DosInstallFile& file : defaults) {
    const auto slash = file.dosPath.rfind('\\');
    if (slash == std::string::npos || !makeDosDirectories(file.dosPath.substr(0, slash))) {
      return fail(error, "Cannot make the directory of " + ansiToUtf8(file.dosPath));
    }
    std::string host;
    if (!dosDosToHostPath(file.dosPath, host)) return fail(error, "No place for " + ansiToUtf8(file.dosPath));
    std::error_code ec;
    if (fs::exists(host, ec)) continue;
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
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string dosDefaultPrefix() {
  if (const char* prefix = std::getenv("ZEKWIN_PREFIX"); prefix != nullptr && prefix[0] != '\0') {
    return prefix;
  }
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    return std::string(data) + "/zekwin";
  }
  return homeDirectory() + "/.local/share/zekwin";
}

bool dosStartup(const std::string& prefixDir, const std::vector<DosInstallFile>& defaults,
                std::string* error) {
  dosShutdown();
  if (prefixDir.empty()) return fail(error, "No prefix directory given.");
  std::error_code ec;
  const fs::path prefix = fs::absolute(prefixDir, ec);
  if (ec) return fail(error, "Cannot use the prefix " + prefixDir + ": " + ec.message());
  fs::create_directories(prefix, ec);
  if (ec) return fail(error, "Cannot create the prefix " + prefix.string() + ": " + ec.message());
  if (!createPrefix(prefix, error)) return false;

  // A file size limit makes writes fail (DOS error 29) instead of ending
  // the program.
  struct sigaction current {};
  if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    std::signal(SIGXFSZ, SIG_IGN);
  }

  DosState& s = dosState();
  s.prefix = fs::canonical(prefix, ec).string();
  if (ec) s.prefix = prefix.string();
  s.currentDrive = 2;
  readDriveMap();
  if (!s.drives[2].mapped) {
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
  dosForgetSearches();
  dosForgetAllListings();
  DosState& s = dosState();
  s = DosState{};
}

const std::string& dosPrefixDir() {
  return dosState().prefix;
}

void dosRescanDrives() {
  if (dosState().prefix.empty()) return;
  readDriveMap();
  dosForgetAllListings();
}

bool dosDriveExists(std::uint8_t drive) {
  return drive < kDosDriveCount && dosState().drives[drive].mapped;
}

std::uint32_t dosDriveMask() {
  std::uint32_t mask = 0;
  for (int i = 0; i < kDosDriveCount; ++i) {
    if (dosState().drives[static_cast<std::size_t>(i)].mapped) mask |= 1u << i;
  }
  return mask;
}
