#include "kernel_profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "dos.h"
#include "host_calls.h"

namespace {

// A host file descriptor that is closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) hostClose(fd_);
  }
  int get() const { return fd_; }
  // Closes now and answers whether the close reported no error.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || hostClose(fd) == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = hostWrite(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The file that a replace must write: the target of a symbolic link, so a
// settings file that the user keeps elsewhere stays a link, under the rule
// of links (dosWriteTarget); empty when a link breaks it. A link that leads
// nowhere is replaced itself.
std::string replaceTarget(const std::string& hostPath) {
  struct stat st {};
  if (hostLstat(hostPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return hostPath;
  std::string target;
  if (dosWriteTarget(hostPath, target)) return target;
  return errno == ENOENT ? hostPath : std::string();
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A new file beside `target`, hidden from DOS listings by its leading dot.
Descriptor createBeside(const std::string& target, mode_t mode, std::string& tempPath) {
  const std::string dir = directoryOf(target);
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    tempPath = dir + "/." + base + ".new" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    const int fd = hostOpen(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return Descriptor(fd);
    if (errno != EEXIST) break;
  }
  tempPath.clear();
  return Descriptor();
}

void syncDirectory(const std::string& dir) {
  Descriptor fd(hostOpen(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) hostFsync(fd.get());
}

}  // namespace

ProfileFileState profileReadFile(const std::string& hostPath, std::string& bytes) {
  bytes.clear();
  // Non-blocking, so that a pipe put where a settings file belongs cannot hang us.
  Descriptor fd(hostOpen(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0)
    return errno == ENOENT || errno == ENOTDIR ? ProfileFileState::kMissing : ProfileFileState::kUnreadable;
  struct stat st {};
  if (hostFstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ProfileFileState::kUnreadable;
  if (static_cast<std::uintmax_t>(st.st_size) > kProfileFileLimit) return ProfileFileState::kUnreadable;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (true) {
    if (got == bytes.size()) bytes.resize(got + 4096);  // the file may have grown
    const ssize_t n = hostRead(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      bytes.clear();
      return ProfileFileState::kUnreadable;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got > kProfileFileLimit) {
      bytes.clear();
      return ProfileFileState::kUnreadable;
    }
  }
  bytes.resize(got);
  return ProfileFileState::kRead;
}

bool profileReplaceFile(const std::string& hostPath, std::string_view bytes) {
  const std::string target = replaceTarget(hostPath);
  if (target.empty()) return false;
  mode_t mode = 0666;  // less the umask, as for any new file
  struct stat st {};
  const bool exists = hostStat(target.c_str(), &st) == 0;
  if (exists) {
    // Read-only for DOS is an owner without write permission; that holds
    // for root too, who could write it anyway.
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0 || hostAccess(target.c_str(), W_OK) != 0) return false;
    mode = st.st_mode & 07777;
  }
  std::string tempPath;
  Descriptor fd = createBeside(target, mode, tempPath);
  if (fd.get() < 0) return false;
  bool done = writeAll(fd.get(), bytes);
  if (done && exists) done = hostFchmod(fd.get(), mode) == 0;
  if (done) done = hostFsync(fd.get()) == 0;
  done = fd.close() && done;
  if (done) done = hostRename(tempPath.c_str(), target.c_str()) == 0;
  if (!done) {
    hostUnlink(tempPath.c_str());
    return false;
  }
  syncDirectory(directoryOf(target));
  return true;
}
