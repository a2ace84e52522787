// The matcher alone, in memory: what finding the first matching signature
// of the benchmark's virus ID file costs per 2 KB chunk of code-like data,
// for the engine's index and for the entry-by-entry walk it stands for,
// and, where Hyperscan was found at configure time, for a Hyperscan
// database of the same signatures (a literal run, then one byte or more,
// then the next run). All must agree on every chunk; the program fails when
// they do not. Medians over the rounds, taken in turn.
//
//   signature_matcher_bench [--megabytes M] [--signatures S] [--shortest-run N] [--rounds R]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_signatures.h"
#include "signature_masking.h"
#include "signature_matcher.h"
#include "signature_table.h"
#include "virus_id_file.h"

#ifdef ZEK_HAVE_HYPERSCAN
#include <hs/hs.h>
#endif

namespace {

constexpr std::size_t kChunk = kSectorBufferBytes;
constexpr std::size_t kStep = kChunk - 64;  // chunks overlap as the complete search's do

std::vector<SignatureEntry> entriesOf(const std::uint8_t* table) {
  std::vector<SignatureEntry> entries;
  std::size_t offset = 0;
  SignatureEntry entry;
  while (loadSignatureEntry(table, offset, entry)) entries.push_back(entry);
  return entries;
}

#ifdef ZEK_HAVE_HYPERSCAN
// One pattern per entry, its id the entry's place in the table.
struct HyperscanMatcher {
  hs_database_t* database = nullptr;
  hs_scratch_t* scratch = nullptr;
  bool build(const std::vector<SignatureEntry>& entries) {
    std::vector<std::string> patterns;
    for (const SignatureEntry& e : entries) {
      std::string pattern;
      forEachLiteralSegment(e, [&](std::size_t start, std::size_t length) {
        if (!pattern.empty()) pattern += ".+";
        for (std::size_t k = start; k < start + length; ++k) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", e.bytes[k]);
          pattern += escaped;
        }
        return true;
      });
      patterns.push_back(pattern);
    }
    std::vector<const char*> texts;
    std::vector<unsigned> flags, ids;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      texts.push_back(patterns[i].c_str());
      flags.push_back(HS_FLAG_DOTALL | HS_FLAG_SINGLEMATCH);
      ids.push_back(static_cast<unsigned>(i));
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_multi(texts.data(), flags.data(), ids.data(), static_cast<unsigned>(texts.size()), HS_MODE_BLOCK,
                         nullptr, &database, &error) != HS_SUCCESS) {
      std::fprintf(stderr, "hyperscan: %s\n", error->message);
      hs_free_compile_error(error);
      return false;
    }
    return hs_alloc_scratch(database, &scratch) == HS_SUCCESS;
  }
  ~HyperscanMatcher() {
    hs_free_scratch(scratch);
    hs_free_database(database);
  }
  int firstMatch(const std::uint8_t* chunk, std::size_t validBytes) const {
    unsigned best = ~0u;
    hs_scan(
        database, reinterpret_cast<const char*>(chunk), static_cast<unsigned>(validBytes), 0, scratch,
        [](unsigned id, unsigned long long, unsigned long long, unsigned, void* context) -> int {
          unsigned& least = *static_cast<unsigned*>(context);
          least = std::min(least, id);
          return 0;
        },
        &best);
    return best == ~0u ? -1 : static_cast<int>(best);
  }
};
#endif

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = 16, signatureCount = 600, shortestRun = kShortestBenchRun;
  int rounds = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--signatures") == 0) signatureCount = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--shortest-run") == 0) shortestRun = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  std::mt19937 random(2048);
  const std::vector<BenchSignature> signatures = makeBenchSignatures(signatureCount, random, shortestRun);
  const std::string vnl = benchVirusIdFile(signatures);
  std::vector<std::uint8_t> table(kSignatureTableBytes);
  if (!compileVirusIdFile(reinterpret_cast<const std::uint8_t*>(vnl.data()), vnl.size(), false, table.data())) {
    std::fprintf(stderr, "the benchmark's virus ID file does not compile\n");
    return 1;
  }
  const std::vector<SignatureEntry> entries = entriesOf(table.data());

  // The data, with a signature planted into every 37th chunk.
  std::string text;
  CodeBytes code(7);
  code.fill(text, std::max<std::size_t>(1, megabytes) << 20);
  for (std::size_t at = 1000, k = 0; at + 64 < text.size(); at += 37 * kStep, ++k) {
    const std::string& bytes = signatures[k * 7 % signatures.size()].bytes;
    text.replace(at, std::min(bytes.size(), text.size() - at), bytes.substr(0, text.size() - at));
  }
  std::vector<std::uint8_t> data(text.begin(), text.end());
  maskBytes(data.data(), data.size());
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at + kChunk <= data.size(); at += kStep) starts.push_back(at);

  SignatureIndex index;
  index.build(table.data());
  auto walk = [&](const std::uint8_t* chunk, std::size_t validBytes) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (matchSignature(entries[i], chunk, validBytes)) return static_cast<int>(i);
    return -1;
  };
  struct Matcher {
    const char* name;
    std::function<int(const std::uint8_t*, std::size_t)> firstMatch;
    std::size_t chunks;  // the walk is slow: it is timed on the first chunks only
  };
  std::vector<Matcher> matchers = {
      {"index", [&](const std::uint8_t* c, std::size_t n) { return index.firstMatch(c, n); }, starts.size()},
      {"entry-by-entry walk", walk, std::min<std::size_t>(starts.size(), 2000)},
  };
#ifdef ZEK_HAVE_HYPERSCAN
  HyperscanMatcher hyperscan;
  if (!hyperscan.build(entries)) return 1;
  matchers.push_back(
      {"Hyperscan", [&](const std::uint8_t* c, std::size_t n) { return hyperscan.firstMatch(c, n); }, starts.size()});
#endif

  // Every matcher's answers, chunk by chunk, against the index's.
  std::vector<int> expected;
  std::size_t finds = 0;
  for (std::size_t at : starts) {
    expected.push_back(index.firstMatch(data.data() + at, kChunk));
    finds += expected.back() >= 0;
  }
  for (const Matcher& m : matchers)
    for (std::size_t c = 0; c < m.chunks; ++c)
      if (m.firstMatch(data.data() + starts[c], kChunk) != expected[c]) {
        std::fprintf(stderr, "%s disagrees with the index at chunk %zu\n", m.name, c);
        return 1;
      }

  // Each chunk is copied into a buffer of its own first, as the search reads it.
  std::vector<std::vector<double>> took(matchers.size());
  std::uint8_t buffer[kChunk];
  int sink = 0;
  for (int round = 0; round < rounds; ++round)
    for (std::size_t m = 0; m < matchers.size(); ++m) {
      auto start = std::chrono::steady_clock::now();
      for (std::size_t c = 0; c < matchers[m].chunks; ++c) {
        std::memcpy(buffer, data.data() + starts[c], kChunk);
        sink += matchers[m].firstMatch(buffer, kChunk);
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      took[m].push_back(seconds / static_cast<double>(matchers[m].chunks) * 1e6);
    }
  std::printf("%zu signatures, %zu chunks of 2 KB, %zu with a find; median of %d rounds (%d)\n", entries.size(),
              starts.size(), finds, rounds, sink & 1);
  for (std::size_t m = 0; m < matchers.size(); ++m)
    std::printf("%-20s %8.2f us per chunk\n", matchers[m].name, median(took[m]));
#ifndef ZEK_HAVE_HYPERSCAN
  std::printf("(Hyperscan for comparison: install libhyperscan-dev and configure again)\n");
#endif
  return 0;
}
