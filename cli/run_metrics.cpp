#include "run_metrics.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

struct Metric {
  const char* name;
  const char* help;
};

constexpr Metric kFiles = {"zekwin_run_files",
                           "Files the last run searched (search), recorded (update, add) or compared (check)."};
constexpr Metric kImages = {"zekwin_run_images",
                            "Disk images the last run searched, recorded or compared (done) and passed over."};
constexpr Metric kDirectories = {"zekwin_run_directories", "Directories the last run entered."};
constexpr Metric kReadBytes = {"zekwin_run_read_bytes", "Bytes of file content the last run read."};
constexpr Metric kResults = {"zekwin_run_results", "Results lines of the last run, by kind."};
constexpr Metric kLeftOut = {"zekwin_run_left_out", "Entries the last run left out, by reason."};
constexpr Metric kDuration = {"zekwin_run_duration_seconds", "How long the last run took."};
constexpr Metric kEnd = {"zekwin_run_end_timestamp_seconds", "When the last run ended, in seconds since 1970."};
constexpr Metric kExitStatus = {"zekwin_run_exit_status",
                                "Exit status of the last run: 0 nothing found, 1 results, 2 stopped or failed."};

void head(std::string& out, const Metric& metric) {
  out += "# HELP ";
  out += metric.name;
  out += ' ';
  out += metric.help;
  out += "\n# TYPE ";
  out += metric.name;
  out += " gauge\n";
}

// One sample; `extra` is a further label ("kind=\"virus\"") or empty.
void sample(std::string& out, const Metric& metric, const char* command, const std::string& extra,
            const std::string& value) {
  out += metric.name;
  out += "{command=\"";
  out += command;
  out += '"';
  if (!extra.empty()) out += "," + extra;
  out += "} ";
  out += value;
  out += '\n';
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string systemError(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

// Closes a descriptor when it goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// A name beside the target that no other run takes: the target's name
// hidden behind a dot (the collector reads only *.prom), the process id
// and random bits.
std::string temporaryName(const std::string& name, unsigned attempt) {
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
    bits = (static_cast<std::uint64_t>(::getpid()) << 32) ^ attempt ^ static_cast<std::uint64_t>(std::time(nullptr));
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%ld.%016llx.tmp", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(bits));
  return "." + name + suffix;
}

constexpr unsigned kNameAttempts = 64;

}  // namespace

std::string metricsText(const CliRunRecord& run) {
  std::string out;
  const char* command = run.command;
  head(out, kFiles);
  sample(out, kFiles, command, "", std::to_string(run.figures.files));
  head(out, kImages);
  sample(out, kImages, command, "outcome=\"done\"", std::to_string(run.imagesDone));
  sample(out, kImages, command, "outcome=\"passed_over\"", std::to_string(run.imagesPassedOver));
  head(out, kDirectories);
  sample(out, kDirectories, command, "", std::to_string(run.figures.directories));
  head(out, kReadBytes);
  sample(out, kReadBytes, command, "", std::to_string(run.figures.bytesRead));
  head(out, kResults);
  for (const char* kind : kMetricsResultKinds) {
    const auto it = run.results.find(kind);
    sample(out, kResults, command, std::string("kind=\"") + kind + "\"",
           std::to_string(it != run.results.end() ? it->second : 0));
  }
  head(out, kLeftOut);
  for (const LeftOutReasonCount& reason : leftOutByReason(run.leftOut))
    sample(out, kLeftOut, command, std::string("reason=\"") + reason.label + "\"", std::to_string(reason.count));
  head(out, kDuration);
  sample(out, kDuration, command, "", fixed(run.seconds, 6));
  head(out, kEnd);
  sample(out, kEnd, command, "", fixed(run.endTime, 3));
  head(out, kExitStatus);
  sample(out, kExitStatus, command, "", std::to_string(run.exitStatus));
  return out;
}

bool replaceFileWhole(const std::string& path, std::string_view bytes, std::string& error) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    error = "it names a directory";
    return false;
  }
  Descriptor folder;
  folder.fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd < 0) {
    error = systemError(directory.c_str());
    return false;
  }
  // Only a file or a link is replaced: a rename over a device (--metrics
  // /dev/null, as root) or a pipe would put a file in its place.
  const auto replaceable = [&] {
    struct stat st {};
    if (::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode) ||
        S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode))  // a directory: the rename names it
      return true;
    error = "it is not a regular file (a device, a pipe or a socket), left as it is";
    return false;
  };
  if (!replaceable()) return false;
  // Exclusive and without following a link: a file or link planted under
  // the new name makes another name, never a write into what it names.
  Descriptor file;
  std::string temporary;
  for (unsigned attempt = 0; attempt < kNameAttempts && file.fd < 0; ++attempt) {
    temporary = temporaryName(name, attempt);
    file.fd = ::openat(folder.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file.fd < 0 && errno != EEXIST) break;
  }
  if (file.fd < 0) {
    error = systemError(("a new file in " + directory).c_str());
    return false;
  }
  const auto fail = [&](const char* step) {
    error = systemError(step);
    ::unlinkat(folder.fd, temporary.c_str(), 0);
    return false;
  };
  if (!writeAll(file.fd, bytes)) return fail("write");
  if (::fsync(file.fd) != 0) return fail("sync");
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) return fail("close");
  if (!replaceable()) {
    ::unlinkat(folder.fd, temporary.c_str(), 0);
    return false;
  }
  // The rename replaces whatever is at the name, a link included, in one step.
  if (::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) return fail("rename");
  ::fsync(folder.fd);  // the new name lasts; a folder that cannot be synced has it all the same
  return true;
}
