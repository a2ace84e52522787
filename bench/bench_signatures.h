// What the search benchmarks search with and for: bytes that look like
// 16-bit machine code (frequent opcodes and zeros), and a virus ID file of
// signatures of realistic shape cut from such bytes (10 to 40 bytes; every
// third one with wildcards: two or three literal runs of 5 to 16 bytes
// with gaps of one to three pairs). The shortest run can be set longer, to
// see what the matcher's speed owes to the short ones.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class CodeBytes {
 public:
  explicit CodeBytes(std::uint64_t seed) : state_(seed | 1) {}
  std::uint8_t next();
  void fill(std::string& out, std::size_t size);

 private:
  std::uint64_t state_;
};

struct BenchSignature {
  std::string bytes;  // plain, a wildcard gap as 0x90 bytes
  std::string line;   // as in the file
};

constexpr std::size_t kShortestBenchRun = 5;
constexpr std::size_t kLongestBenchRun = 60;
std::vector<BenchSignature> makeBenchSignatures(std::size_t count, std::mt19937& random,
                                                std::size_t shortestRun = kShortestBenchRun);

// The virus ID file of `signatures`, records named Bench-0, Bench-1 ...
std::string benchVirusIdFile(const std::vector<BenchSignature>& signatures);
