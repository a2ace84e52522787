// zekwin-cli's results list filled with N lines of a deep tree in a shuffled
// order (every fourth line the start of another, which the list refuses).
// Prints the time of the list over that of a plain ordered set of the same
// strings (the least a sorted list must do), both measured in the same run,
// and the time per line; with --old also the search through every stored
// line that the list's lookup replaced (quadratic: keep N small for it).
//
//   result_lines_bench [LINES] [--old]     (default 50000 lines)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ansi.h"
#include "result_lines.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Work>
double secondsOf(Work work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 50000;
  const bool old = argc > 1 && std::strcmp(argv[argc - 1], "--old") == 0;
  std::vector<std::string> input;
  for (int i = 0; static_cast<int>(input.size()) < count; ++i) {
    const std::string file = "C:\\TREE\\D" + std::to_string(i % 97) + "\\F" + std::to_string(i) + ".COM";
    input.push_back(file + "\tVirus!?");
    if (i % 3 == 0) input.push_back(file.substr(0, file.size() - 3));
  }
  input.resize(static_cast<std::size_t>(count));
  std::shuffle(input.begin(), input.end(), std::mt19937(17));

  std::size_t kept = 0, plainKept = 0;
  const double list = secondsOf([&] {
    CliResultLines lines;
    for (const std::string& line : input) addResultLine(lines, CliResultLine{line, 0, 0});
    kept = lines.size();
  });
  const double plain = secondsOf([&] {
    std::set<std::string> lines;
    for (const std::string& line : input) lines.insert(line);
    plainKept = lines.size();
  });
  std::printf("result lines: %d in, %zu kept (a plain set keeps %zu)\n", count, kept, plainKept);
  std::printf("list / plain ordered set: %.2f (%.0f ns a line)\n", list / plain, 1e9 * list / count);
  if (old) {
    const double byEveryLine = secondsOf([&] {
      std::vector<std::string> lines;
      for (const std::string& line : input) {
        if (std::any_of(lines.begin(), lines.end(),
                        [&](const std::string& there) { return ansiHasPrefix(there, line); }))
          continue;
        lines.insert(std::upper_bound(lines.begin(), lines.end(), line,
                                      [](const std::string& a, const std::string& b) { return lstrcmpi(a, b) < 0; }),
                     line);
      }
    });
    std::printf("search through every line / list: %.1f\n", byEveryLine / list);
  }
  return 0;
}
