// Looks up every file of a large tree by its full DOS path with find first,
// as a check for changes does for each recorded file, and reads a file in
// DOS's 2048-byte pieces. Each figure is printed as a ratio against the
// least the host must do for it, measured in the same run: one stat(2) per
// file, and read(2) calls of the same 2048 bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos.h"
#include "dos_listing.h"
#include "dos_test_prefix.h"

namespace {

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// "D0042": a letter and the number in `digits` digits.
std::string padded(char letter, int number, std::size_t digits) {
  std::string text = std::to_string(number);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return letter + text;
}

template <typename F>
double timed(F&& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  constexpr int kPerDirectory = 1000;
  DosTestPrefix prefix;
  if (!prefix.ok()) {
    std::fprintf(stderr, "%s\n", prefix.error().c_str());
    return 1;
  }
  std::vector<std::string> hostPaths;
  std::vector<std::string> dosPaths;
  for (int i = 0; i < files; ++i) {
    const std::string dir = padded('D', i / kPerDirectory, 4);
    const std::string name = padded('F', i, 6) + ".DAT";
    const std::string relative = std::string("TREE/") + dir + "/" + name;
    if (i % kPerDirectory == 0) prefix.makeDir(std::string("TREE/") + dir);
    hostPaths.push_back(prefix.hostPath(relative));
    std::ofstream(hostPaths.back()) << i;
    dosPaths.push_back(std::string("C:\\TREE\\") + dir + "\\" + name);
  }

  std::uint8_t record[kDosFindRecordSize];
  dosSetDta(record);
  // Warm both sides once: the host's caches, and the layer's listings.
  for (const std::string& p : dosPaths) dosFindFirst(p.c_str(), 0xFF);
  const std::size_t readsBefore = dosListingReads();

  int missing = 0;
  const double baseline = timed([&] {
    struct stat st {};
    for (const std::string& p : hostPaths) missing += stat(p.c_str(), &st) != 0;
  });
  const double layer = timed([&] {
    for (const std::string& p : dosPaths) missing += dosFindFirst(p.c_str(), 0xFF).carry;
  });
  std::printf("lookup of %d files by DOS path: %.3f s, one stat per file: %.3f s, ratio %.2f\n", files, layer, baseline,
              layer / baseline);
  std::printf("directory reads during the timed lookups: %zu (the tree has %d directories)\n",
              dosListingReads() - readsBefore, (files + kPerDirectory - 1) / kPerDirectory);

  // Small reads: 2048 bytes at a time, through the layer and straight.
  const std::string big = prefix.writeFile("BIG.BIN", std::string(32 << 20, 'z'));
  char buffer[2048];
  const double hostRead = timed([&] {
    const int fd = open(big.c_str(), O_RDONLY);
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  });
  const double dosReadTime = timed([&] {
    const DosResult h = dosOpen("C:\\BIG.BIN", kDosOpenRead);
    while (dosRead(h.value, buffer, sizeof buffer).value > 0) {
    }
    dosClose(h.value);
  });
  std::printf("32 MiB in 2048-byte reads: layer %.3f s, read(2) of 2048 bytes %.3f s, ratio %.2f\n", dosReadTime,
              hostRead, dosReadTime / hostRead);
  if (missing != 0) std::printf("%d lookups failed\n", missing);
  return missing == 0 ? 0 : 1;
}
