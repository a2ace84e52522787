// Virus search throughput against the cost of reading the same files.
//
// Builds a tree of its own (thousands of files, a few hundred MB of
// machine-code-like bytes) on a drive of a temporary prefix, and a virus ID
// file of 600 signatures of realistic shape (10 to 40 bytes; a third with
// wildcards between literal runs; a few planted in the files). Then measures
// both sides in turn over the same files, cache warm, and prints the median
// over seven rounds (each ratio taken within a round):
//   complete search (command 14) / reading every file once (2048-byte reads)
//   quick search (command 13)    / open, read 2048, seek, read 2048, close
// Goal for both ratios: at most 2. Then the first ratio again with the
// files put out of the page cache before each run (posix_fadvise), so that
// both sides read from the disk, as a search of a drive mostly does.
//
//   virus_search_bench [--files N] [--megabytes M] [--signatures S] [--shortest-run N] [--rounds R]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_signatures.h"
#include "dos.h"
#include "dos_test_prefix.h"
#include "engine_callbacks.h"
#include "virus_engine.h"

namespace {

constexpr std::uint16_t kChunk = 2048;

// Times the measurements in turn, round after round, after one untimed
// round that warms the page cache and the program's own caches: on a loaded
// machine the load moves, and a ratio taken within one round sees the same
// load on both of its sides. Answers each one's seconds per round.
std::vector<std::vector<double>> timeInTurn(const std::vector<std::function<void()>>& works, int rounds) {
  std::vector<std::vector<double>> took(works.size());
  for (const auto& work : works) work();
  for (int round = 0; round < rounds; ++round)
    for (std::size_t w = 0; w < works.size(); ++w) {
      auto start = std::chrono::steady_clock::now();
      works[w]();
      took[w].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  return took;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median over the rounds of one measurement over another.
double medianRatio(const std::vector<double>& top, const std::vector<double>& bottom) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < top.size(); ++i) ratios.push_back(top[i] / bottom[i]);
  return median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t files = 3000;
  std::size_t megabytes = 300;
  std::size_t signatureCount = 600;
  std::size_t shortestRun = kShortestBenchRun;
  int rounds = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--signatures") == 0) signatureCount = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--shortest-run") == 0) shortestRun = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--files") == 0) files = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  DosTestPrefix prefix;
  if (!prefix.ok()) {
    std::fprintf(stderr, "prefix: %s\n", prefix.error().c_str());
    return 1;
  }
  const std::string drive = prefix.addDrive('D');
  std::mt19937 random(2048);

  std::vector<BenchSignature> signatures = makeBenchSignatures(signatureCount, random, shortestRun);
  prefix.writeFile("BENCH.VNL", benchVirusIdFile(signatures));

  // Sizes: many small files, some medium, a few large; scaled to the total.
  std::vector<std::size_t> sizes(files);
  double sum = 0;
  for (std::size_t& size : sizes) {
    double u = std::uniform_real_distribution<double>(0, 1)(random);
    size = static_cast<std::size_t>(u < 0.6 ? 1000 + u * 30000 : u < 0.9 ? 20000 + u * 300000 : 300000 + u * 2000000);
    sum += static_cast<double>(size);
  }
  const double scale = static_cast<double>(megabytes) * 1e6 / sum;
  std::vector<std::string> dosPaths, hostPaths;
  std::string content;
  CodeBytes code(7);
  std::size_t planted = 0, totalBytes = 0;
  for (std::size_t i = 0; i < files; ++i) {
    std::size_t size = std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(sizes[i]) * scale));
    code.fill(content, size);
    if (i % 97 == 0 && size > 100) {  // an infected file now and then
      const std::string& sig = signatures[random() % signatures.size()].bytes;
      std::size_t at = random() % (size - std::min(size, sig.size()) + 1);
      content.replace(at, std::min(sig.size(), size - at), sig.substr(0, size - at));
      ++planted;
    }
    std::string dir = "D" + std::to_string(i % 30 / 6) + "/S" + std::to_string(i % 30);
    std::string name = "F" + std::to_string(i) + (i % 2 ? ".EXE" : ".COM");
    hostPaths.push_back(prefix.writeFile(drive + "/" + dir + "/" + name, content));
    std::string dosDir = dir;
    for (char& c : dosDir)
      if (c == '/') c = '\\';
    dosPaths.push_back("D:\\" + dosDir + "\\" + name);
    totalBytes += size;
  }
  dosRescanDrives();
  ::sync();  // pages still to be written cannot be put out of the cache

  std::size_t reports = 0, progressCalls = 0;
  EngineCallbacks callbacks;
  callbacks.report = [&](const char*, std::uint16_t code) -> std::uint16_t {
    if (code == kReportVirusName) ++reports;
    return 1;
  };
  callbacks.progress = [&](const char*, std::int32_t, std::int32_t) -> std::uint16_t {
    ++progressCalls;
    return 1;
  };
  std::vector<std::uint8_t> block(65536);
  callbacks.lendMemory = [&]() -> void* { return block.data(); };
  callbacks.takeBackMemory = [](void*) {};
  setEngineCallbacks(callbacks);

  std::uint8_t masks[kMaskTableBytes] = {'*', '.', '*'};
  virusEngineEntry(kVirusCommandSetIdFile, "C:\\BENCH.VNL", "", masks);
  std::vector<std::uint8_t> buffer(kChunk);

  // Each baseline opens every file, does its reading, and closes it.
  auto everyFile = [&](const std::function<void(std::uint16_t)>& reading) {
    return [&dosPaths, reading] {
      for (const std::string& path : dosPaths) {
        DosResult file = dosOpen(path.c_str(), kDosOpenRead);
        if (file.carry) continue;
        reading(file.value);
        dosClose(file.value);
      }
    };
  };
  std::uint32_t position = 0;
  auto readOnce = everyFile([&](std::uint16_t handle) {
    while (dosRead(handle, buffer.data(), kChunk).value > 0) {
    }
  });
  auto headTail = everyFile([&](std::uint16_t handle) {
    dosRead(handle, buffer.data(), kChunk);
    dosSeek(handle, kDosSeekEnd, -kChunk, &position);
    dosRead(handle, buffer.data(), kChunk);
  });
  // The floor that the search's own reading sets: 2048-byte chunks that
  // overlap by 64 bytes (read, move back, read ...).
  std::size_t chunks = 0;  // of one pass
  auto overlapped = everyFile([&](std::uint16_t handle) {
    for (std::uint16_t got; (got = dosRead(handle, buffer.data(), kChunk).value) > 0; ++chunks) {
      if (got <= 64) {
        ++chunks;
        break;
      }
      dosSeek(handle, kDosSeekCurrent, -64, &position);
    }
  });
  std::size_t completeReports = 0, quickReports = 0;
  auto search = [&](std::uint16_t command, std::size_t& finds) {
    return [&, command] {
      reports = 0;
      virusEngineEntry(command, "", "D:\\", masks);
      finds = reports;
    };
  };
  enum { kReadOnce, kComplete, kOverlapped, kHeadTail, kQuick };
  const std::vector<std::vector<double>> took =
      timeInTurn({readOnce, search(kVirusCommandCompleteSearch, completeReports), overlapped, headTail,
                  search(kVirusCommandQuickSearch, quickReports)},
                 rounds);

  // The same two sides from the disk: every file out of the page cache
  // before each run, which is not timed.
  auto evictAll = [&] {
    for (const std::string& host : hostPaths) {
      const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
  };
  std::vector<std::vector<double>> cold(2);
  const std::function<void()> coldWorks[2] = {readOnce, search(kVirusCommandCompleteSearch, completeReports)};
  for (int round = 0; round < rounds; ++round)
    for (std::size_t w = 0; w < 2; ++w) {
      evictAll();
      auto start = std::chrono::steady_clock::now();
      coldWorks[w]();
      cold[w].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }

  std::printf("tree: %zu files, %.1f MB, %zu signatures, %zu files infected; median of %d rounds\n", files,
              static_cast<double>(totalBytes) / 1e6, signatures.size(), planted, rounds);
  std::printf("read once      %8.3f s   complete search %8.3f s   ratio %.2f (goal <= 2)   finds %zu\n",
              median(took[kReadOnce]), median(took[kComplete]), medianRatio(took[kComplete], took[kReadOnce]),
              completeReports);
  std::printf("(reading in overlapping chunks alone: %.3f s, ratio %.2f)\n", median(took[kOverlapped]),
              medianRatio(took[kOverlapped], took[kReadOnce]));
  // What one chunk costs: reading it, and the search's own work on it
  // (masking, the matcher, the progress call).
  const double passes = rounds + 1.0;
  const double perChunk = 1e6 / (static_cast<double>(chunks) / passes);
  std::printf("per 2 KB chunk: reading %.2f us, the search's own work %.2f us (%zu chunks)\n",
              median(took[kOverlapped]) * perChunk, (median(took[kComplete]) - median(took[kOverlapped])) * perChunk,
              static_cast<std::size_t>(static_cast<double>(chunks) / passes));
  std::printf("open/read/seek %8.3f s   quick search    %8.3f s   ratio %.2f (goal <= 2)   finds %zu\n",
              median(took[kHeadTail]), median(took[kQuick]), medianRatio(took[kQuick], took[kHeadTail]), quickReports);
  std::printf("from the disk (the files out of the page cache before each run):\n");
  std::printf("read once      %8.3f s   complete search %8.3f s   ratio %.2f (goal <= 2)   finds %zu\n",
              median(cold[0]), median(cold[1]), medianRatio(cold[1], cold[0]), completeReports);
  return 0;
}
