// Reads every file of a FAT image through the volume, in the 32 KB pieces
// the DOS layer asks its drives for, and the same bytes from host files with
// open/read/close, both from the page cache: as they were written, and
// after a first read back from the disk. Prints the ratios (goal: at most
// 1.5) for a FAT16 and a FAT32 image. Needs mkfs.fat (dosfstools).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos.h"
#include "fat_files.h"
#include "fat_volume.h"

namespace {

constexpr std::size_t kPiece = 32 * 1024;

template <typename F>
double bestOf(int rounds, F&& body) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    body();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

std::string fileName(int i) { return "F" + std::to_string(i) + ".DAT"; }

// Size of file i: a mix of small and large files, as a program tree has.
std::size_t sizeOf(int i) { return i % 10 == 0 ? 2 * 1024 * 1024 : 4096 + static_cast<std::size_t>(i) * 1777 % 200000; }

bool runOne(const std::string& dir, const char* label, const char* mkfsOptions, int files, unsigned kilobytes) {
  const std::string image = dir + "/bench.img";
  const std::string hostDir = dir + "/host";
  std::filesystem::remove(image);
  std::filesystem::create_directories(hostDir);
  const std::string mkfs =
      std::string("mkfs.fat -C ") + mkfsOptions + " '" + image + "' " + std::to_string(kilobytes) + " >/dev/null 2>&1";
  if (std::system(mkfs.c_str()) != 0) {
    std::fprintf(stderr, "mkfs.fat failed (install dosfstools)\n");
    return false;
  }
  const int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  FatVolume vol;
  std::string error;
  if (fd < 0 || !fatMount(vol, fd, fatHostIo(), true, 0, &error)) {
    std::fprintf(stderr, "cannot mount the image: %s\n", error.c_str());
    return false;
  }
  std::vector<char> data(2 * 1024 * 1024 + 200000);
  for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>(k * 131 + 7);
  std::uint64_t bytes = 0;
  for (int i = 0; i < files; ++i) {
    const std::size_t size = sizeOf(i);
    FatFile f;
    if (fatCreateFile(vol, fatSplitPath("TREE\\" + fileName(i)), 0, f) != 0 &&
        fatCreateFile(vol, fatSplitPath(fileName(i)), 0, f) != 0)
      return false;
    for (std::size_t at = 0; at < size; at += kPiece)
      fatWriteFile(vol, f, data.data() + at, static_cast<std::uint32_t>(std::min(kPiece, size - at)));
    fatCloseFile(vol, f);
    const int out = ::open((hostDir + "/" + fileName(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return false;
    for (std::size_t at = 0; at < size; at += kPiece) {  // in the pieces the image got
      const std::size_t n = std::min(kPiece, size - at);
      if (::write(out, data.data() + at, n) != static_cast<ssize_t>(n)) return false;
    }
    ::close(out);
    bytes += size;
  }
  std::vector<char> buffer(kPiece);
  std::uint64_t check = 0;
  const auto readHost = [&] {
    for (int i = 0; i < files; ++i) {
      const int in = ::open((hostDir + "/" + fileName(i)).c_str(), O_RDONLY | O_CLOEXEC);
      ssize_t got = 0;
      while ((got = ::read(in, buffer.data(), buffer.size())) > 0) check += static_cast<std::uint64_t>(got);
      ::close(in);
    }
  };
  const auto readImage = [&] {
    for (int i = 0; i < files; ++i) {
      FatFile f;
      if (fatOpenFile(vol, fatSplitPath(fileName(i)), kDosOpenRead, f) != 0) continue;
      std::uint32_t got = 0;
      while (fatReadFile(vol, f, buffer.data(), static_cast<std::uint32_t>(buffer.size()), got) == 0 && got > 0)
        check += got;
      fatCloseFile(vol, f);
    }
  };
  const auto report = [&](const char* how, double host, double fat) {
    std::printf("%s, %s: %d files, %.1f MB: host files %.1f ms, image %.1f ms, ratio %.2f (goal <= 1.5)%s\n", label,
                how, files, static_cast<double>(bytes) / 1e6, host * 1e3, fat * 1e3, fat / host,
                check == 0 ? " (nothing read)" : "");
  };
  // In the page cache as they were written ...
  double host = bestOf(5, readHost);
  double fat = bestOf(5, readImage);
  report("cached as written", host, fat);
  // ... and after they were dropped from it and read back from the disk
  // once (the way a file was written decides the sizes of its cache pages).
  ::fsync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  for (int i = 0; i < files; ++i) {
    const int in = ::open((hostDir + "/" + fileName(i)).c_str(), O_RDONLY | O_CLOEXEC);
    ::fsync(in);
    ::posix_fadvise(in, 0, 0, POSIX_FADV_DONTNEED);
    ::close(in);
  }
  host = bestOf(5, readHost);
  fat = bestOf(5, readImage);
  report("cached after a read", host, fat);
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 200;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/zekwin-fat-bench-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return 1;
  const std::string dir = name.data();
  const bool ok = runOne(dir, "FAT16, 4 KB clusters", "-F 16 -s 8", files, 262144) &&
                  runOne(dir, "FAT32, 4 KB clusters", "-F 32 -s 8", files, 524288);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
