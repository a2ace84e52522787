// Builds a tree of 100,000 files (or the count given) over about two
// thousand directories and times, in the same run:
//   update without check values  over  a bare walk that stats every file
//   update with check values     over  reading every file once
//   check of the unchanged tree  over  the same bare walk
// and prints each as a ratio (goals: at most 2, 2 and 3). Each figure is
// the best of a few runs, so that a cold cache counts for neither side.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "change_engine.h"
#include "control_file_format.h"
#include "dos.h"
#include "dos_test_prefix.h"
#include "engine_callbacks.h"

namespace {

template <typename F>
double bestOf(int rounds, F&& body) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The host's least: every directory listed, every file stat'ed (and, with
// `read`, opened and read whole once).
std::size_t walkHost(const std::string& dir, bool read, std::uint64_t& bytes) {
  static char buffer[1 << 16];
  std::size_t files = 0;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string path = dir + "/" + e->d_name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      files += walkHost(path, read, bytes);
      continue;
    }
    ++files;
    if (!read) continue;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes += static_cast<std::uint64_t>(n);
    close(fd);
  }
  closedir(d);
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  constexpr int kTop = 40;
  constexpr int kPerTop = 50;  // 2,000 leaf directories
  constexpr int kLeaves = kTop * kPerTop;
  DosTestPrefix prefix;
  if (!prefix.ok()) {
    std::fprintf(stderr, "%s\n", prefix.error().c_str());
    return 1;
  }
  const char* extensions[] = {"EXE", "COM", "DLL", "SYS", "BAT", "PIF", "TXT"};
  std::string content;
  for (int i = 0; i < files; ++i) {
    const int leaf = i % kLeaves;
    char relative[64];
    std::snprintf(relative, sizeof relative, "TREE/T%02d/L%02d/F%06d.%s", leaf / kPerTop, leaf % kPerTop, i,
                  extensions[i % 7]);
    if (i < kLeaves) prefix.makeDir(std::string(relative).substr(0, 12));
    content.assign(static_cast<std::size_t>(200 + (i * 7919) % 3800), static_cast<char>('a' + i % 26));
    std::ofstream(prefix.driveC() + "/" + relative, std::ios::binary) << content;
  }
  prefix.makeDir("CTL");
  std::uint8_t masks[kMaskTableBytes] = {};
  const char* selected[] = {"*.EXE", "*.COM", "*.DLL", "*.SYS", "*.BAT", "*.PIF"};
  for (std::size_t i = 0; i < 6; ++i) std::memcpy(masks + 12 * i, selected[i], std::strlen(selected[i]));
  setEngineCallbacks(EngineCallbacks{});

  const std::string tree = prefix.driveC() + "/TREE";
  std::uint64_t bytes = 0;
  std::size_t seen = 0;
  const double statWalk = bestOf(3, [&] { seen = walkHost(tree, false, bytes); });
  const double readWalk = bestOf(3, [&] { walkHost(tree, true, bytes); });

  const char* control = "C:\\CTL\\BENCH.ZEK";
  std::uint16_t result = 0;
  const double update = bestOf(3, [&] { result |= changeEngineEntry(kChangeUpdate, control, "C:\\TREE", masks); });
  const std::uint32_t recorded = changeEngineLastRun().filesRecorded;
  const double check = bestOf(3, [&] { result |= changeEngineEntry(kChangeCheck, control, "", masks); });
  const double updateValues =
      bestOf(3, [&] { result |= changeEngineEntry(kChangeUpdateWithValues, control, "C:\\TREE", masks); });
  const double checkValues =
      bestOf(3, [&] { result |= changeEngineEntry(kChangeCheckWithValues, control, "", masks); });
  if (result != 0) {
    std::fprintf(stderr, "an engine run stopped\n");
    return 1;
  }

  std::printf("tree: %zu files (%u recorded by the masks) in %d directories\n", seen, recorded, kLeaves + kTop + 1);
  std::printf("bare walk with stat:        %8.3f s\n", statWalk);
  std::printf("walk reading every file:    %8.3f s\n", readWalk);
  std::printf("update without check values %8.3f s  ratio %.2f over the stat walk (goal <= 2)\n", update,
              update / statWalk);
  std::printf("update with check values    %8.3f s  ratio %.2f over the reading walk (goal <= 2)\n", updateValues,
              updateValues / readWalk);
  std::printf("check of the unchanged tree %8.3f s  ratio %.2f over the stat walk (goal <= 3)\n", check,
              check / statWalk);
  std::printf("check with check values     %8.3f s  ratio %.2f over the reading walk\n", checkValues,
              checkValues / readWalk);
  return 0;
}
