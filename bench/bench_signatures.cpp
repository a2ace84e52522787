/*
 * Generates repeatable pseudo-random bytes and cuts made-up signatures from them. The generator's
 * state carries on from one fill to the next, so the result depends on the seed and the order of
 * calls. Each signature is built twice in step, as plain bytes and as hex text, and the text goes
 * into the virus ID file.
 */
#include "bench_signatures.h"

#include <algorithm>

std::uint8_t CodeBytes::next() {
  // Xorshift: a zero state would stay zero for good, which the constructor's seed | 1 prevents.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 7;
  state_ ^= state_ << 17;
  std::uint32_t r = static_cast<std::uint32_t>(state_);
  static const std::uint8_t common[] = {0x00, 0x00, 0x00, 0xFF, 0x8B, 0x89, 0xE8, 0xB8, 0x50, 0x58,
                                        0xCD, 0x21, 0x74, 0x75, 0xEB, 0xC3, 0x2E, 0x26, 0x06, 0x1E};
  // Three draws in four come from the table, where 0x00 stands three times to weigh more.
  if ((r & 3) != 0) return common[(r >> 8) % sizeof common];
  return static_cast<std::uint8_t>(r >> 16);
}

void CodeBytes::fill(std::string& out, std::size_t size) {
  out.resize(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(next());
}

namespace {

std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // As plain char, bytes from 0x80 up could be negative and index before digits.
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

}  // namespace

std::vector<BenchSignature> makeBenchSignatures(std::size_t count, std::mt19937& random, std::size_t shortestRun) {
  std::vector<BenchSignature> out;
  CodeBytes code(random());
  // At least 1, since run[0] is written below.
  shortestRun = std::clamp<std::size_t>(shortestRun, 1, kLongestBenchRun);
  for (std::size_t i = 0; i < count; ++i) {
    BenchSignature s;
    std::size_t runs = i % 3 == 0 ? 2 + random() % 2 : 1;
    for (std::size_t r = 0; r < runs; ++r) {
      std::size_t length = runs == 1 ? std::max<std::size_t>(shortestRun, 10 + random() % 31)
                                     : std::min(kLongestBenchRun, shortestRun + random() % 12);
      std::string run;
      code.fill(run, length);
      if (r == 0) run[0] = static_cast<char>(random());  // a rarer first byte, as real ones have
      if (r > 0) {
        std::size_t gap = 1 + random() % 3;
        // Checked before the gap is added, so no signature ends in wildcards: 60 + 1 + 60 exceeds
        // 63 and leaves one run.
        if (s.bytes.size() + gap + length > kLongestBenchRun + 3) break;  // a signature holds 63 pairs
        for (std::size_t g = 0; g < gap; ++g) s.line += "??";
        s.bytes += std::string(gap, '\x90');
      }
      s.line += hexOf(run);
      s.bytes += run;
    }
    out.push_back(s);
  }
  return out;
}

std::string benchVirusIdFile(const std::vector<BenchSignature>& signatures) {
  std::string vnl = ";benchmark signatures\r\n";
  for (std::size_t i = 0; i < signatures.size(); ++i)
    vnl += "Bench-" + std::to_string(i) + "\r\nnotes\r\n" + signatures[i].line + "\r\n";
  return vnl;
}
