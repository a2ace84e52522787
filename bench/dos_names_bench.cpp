// The DOS names of one large directory: long host names that all share a
// prefix and an extension (more of them than the four hash characters can
// tell apart, so that the last ones run to the bound of alias attempts),
// against as many long names of distinct prefixes, which nearly all get
// their first alias. Printed as a ratio of the two, measured in the same
// run, with its goal: the bound keeps it a small number where unbounded
// attempts made it hundreds of times more.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos_names.h"

namespace {

double timedMapping(const std::vector<std::string>& names, std::size_t& without) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> dos = dosMapNames(names);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  without = 0;
  for (const std::string& name : dos) without += name.empty() ? 1 : 0;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : (std::size_t{1} << 20) + 4096;
  std::vector<std::string> alike, distinct;
  alike.reserve(count);
  distinct.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    alike.push_back("longname" + std::to_string(i) + ".txt");
    // Three letters of their own in front: 17576 prefixes.
    const std::string prefix = {static_cast<char>('a' + i % 26), static_cast<char>('a' + i / 26 % 26),
                                static_cast<char>('a' + i / 676 % 26)};
    distinct.push_back(prefix + "longname" + std::to_string(i) + ".txt");
  }
  std::size_t withoutDistinct = 0, withoutAlike = 0;
  const double baseline = timedMapping(distinct, withoutDistinct);
  const double bounded = timedMapping(alike, withoutAlike);
  std::printf("%zu names of distinct prefixes: %.2f s, %zu without a DOS name\n", count, baseline, withoutDistinct);
  std::printf("%zu names of one prefix and extension: %.2f s, %zu without a DOS name (bound %u attempts)\n", count,
              bounded, withoutAlike, kDosAliasAttempts);
  std::printf("ratio: %.1f (goal <= 4)\n", bounded / baseline);
  return 0;
}
