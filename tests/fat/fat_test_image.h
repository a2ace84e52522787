// Images for the FAT tests, made and read back by Debian's own tools
// (mkfs.fat and fsck.fat from dosfstools, the m* commands from mtools), and
// a volume mounted on one.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "fat_files.h"
#include "fat_volume.h"

// Runs a shell command; its standard output and error go to `output`.
inline int fatRun(const std::string& command, std::string* output = nullptr) {
  const std::string full = "MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=0 LC_ALL=C " + command + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(full.c_str(), "r"), ::pclose);
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text.append(buffer, n);
  const int status = ::pclose(pipe.release());
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string fatQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A scratch directory, removed with everything in it. It lies in memory
// (/dev/shm) when the machine has that and TMPDIR is not set: the writers
// sync the image at every commit point.
class FatScratch {
 public:
  FatScratch() {
    const char* tmp = std::getenv("TMPDIR");
    struct stat st {};
    const std::string fallback = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string pattern = (tmp != nullptr && tmp[0] != '\0' ? std::string(tmp) : fallback) + "/zekwin-fat-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) dir_ = buffer.data();
  }
  ~FatScratch() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  FatScratch(const FatScratch&) = delete;
  FatScratch& operator=(const FatScratch&) = delete;
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
    return path(name);
  }

 private:
  std::string dir_;
};

inline std::string fatReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A volume mounted on an image file it opens itself.
class FatMounted {
 public:
  explicit FatMounted(const std::string& image, bool writable = true, unsigned partition = 0,
                      const FatIo& io = fatHostIo()) {
    fd_ = ::open(image.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd_ >= 0) ok_ = fatMount(vol, fd_, io, writable, partition, &error);
  }
  ~FatMounted() {
    if (fd_ >= 0) ::close(fd_);
  }
  FatMounted(const FatMounted&) = delete;
  FatMounted& operator=(const FatMounted&) = delete;
  bool ok() const { return ok_; }
  int fd() const { return fd_; }
  FatVolume vol;
  std::string error;

 private:
  int fd_ = -1;
  bool ok_ = false;
};

// mkfs.fat of an image of `kilobytes` KB with the FAT type given (12, 16,
// 32) and extra options.
inline bool fatMakeImage(const std::string& image, int fatBits, unsigned kilobytes, const std::string& extra = "") {
  std::filesystem::remove(image);
  return fatRun("mkfs.fat -C -F " + std::to_string(fatBits) + " " + extra + " " + fatQuote(image) + " " +
                std::to_string(kilobytes)) == 0;
}

// The whole output of fsck.fat -n, and whether it found nothing: exit 0 and
// no line beyond the banner and the summary.
struct FatFsckReport {
  bool clean = false;
  std::string text;
};
inline FatFsckReport fatFsck(const std::string& image) {
  FatFsckReport r;
  const int status = fatRun("fsck.fat -n " + fatQuote(image), &r.text);
  std::size_t lines = 0;
  for (char c : r.text) lines += c == '\n';
  const bool summary = std::regex_search(r.text, std::regex(R"(\d+ files, \d+/\d+ clusters)"));
  r.clean = status == 0 && lines == 2 && summary;
  return r;
}

// Reads a whole file of the volume.
inline std::uint16_t fatReadWhole(FatVolume& vol, const std::string& path, std::string& content) {
  FatFile f;
  if (std::uint16_t err = fatOpenFile(vol, fatSplitPath(path), 0, f)) return err;
  content.clear();
  char buffer[3000];
  for (;;) {
    std::uint32_t got = 0;
    if (std::uint16_t err = fatReadFile(vol, f, buffer, sizeof buffer, got)) return err;
    if (got == 0) break;
    content.append(buffer, got);
  }
  return fatCloseFile(vol, f);
}

// Creates (or empties) a file of the volume and writes `content` in pieces.
inline std::uint16_t fatWriteWhole(FatVolume& vol, const std::string& path, const std::string& content,
                                   std::size_t piece = 2048) {
  FatFile f;
  if (std::uint16_t err = fatCreateFile(vol, fatSplitPath(path), 0, f)) return err;
  for (std::size_t at = 0; at < content.size(); at += piece) {
    const std::size_t n = std::min(piece, content.size() - at);
    if (std::uint16_t err = fatWriteFile(vol, f, content.data() + at, static_cast<std::uint32_t>(n))) return err;
  }
  return fatCloseFile(vol, f);
}

// Bytes that differ from file to file.
inline std::string fatPattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// The three FAT types as mkfs.fat makes them: a 1.44 MB floppy, a 20 MB
// FAT16 disk, and a 40 MB FAT32 disk of 512-byte clusters.
struct FatLayout {
  const char* name;
  int bits;
  unsigned kilobytes;
  const char* options;
};
inline void PrintTo(const FatLayout& layout, std::ostream* os) { *os << layout.name; }
inline constexpr FatLayout kFatLayouts[] = {
    {"Fat12Floppy", 12, 1440, ""},
    {"Fat16", 16, 20480, ""},
    {"Fat32", 32, 40960, "-s 1"},
};
inline std::string fatLayoutName(const ::testing::TestParamInfo<FatLayout>& info) { return info.param.name; }
