// Recorded runs: every engine mode over a few fixed trees, with everything a
// caller sees written down (each progress call with its text, position and
// total, each report, each message, the answer, the control file's records
// decoded with a digest of its stored bytes),
// compared with transcripts kept beside this file. The transcripts were taken
// from the engines as they were before the read-ahead pool came behind them,
// so the pool, with one worker or with many, must give the very same runs.
//
// ZEK_GOLDEN_RECORD=1 writes the transcripts instead of comparing them (for
// a deliberate change of what the engines show; say why in the commit).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dos.h"
#include "dos_stat_ahead.h"
#include "golden_trees.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string fixturePath(const std::string& name) { return std::string(ZEK_GOLDEN_DIR) + "/" + name + ".txt"; }

bool recording() {
  const char* value = std::getenv("ZEK_GOLDEN_RECORD");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// The first line where two transcripts part, for a readable failure.
std::string firstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want);
  std::istringstream b(got);
  std::string la;
  std::string lb;
  for (int line = 1;; ++line) {
    const bool ha = static_cast<bool>(std::getline(a, la));
    const bool hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return "no difference";
    if (!ha || !hb || la != lb)
      return "line " + std::to_string(line) + ":\n  recorded: " + (ha ? la : "<end>") +
             "\n  now:      " + (hb ? lb : "<end>");
  }
}

struct Workers {
  const char* name;
  unsigned count;      // 0: the engines' own choice
  bool waitForAll;     // the engines take every answer the workers can give
  bool asCli = false;  // listings unwatched, read ahead with count - 1 workers, as zekwin-cli runs
};

// Listings as zekwin-cli has them, for the life of the object.
class CliListings {
 public:
  CliListings(bool on, unsigned workers) : on_(on) {
    if (!on_) return;
    dosWatchHostDirectories(false);
    dosStatAheadSetWorkers(workers > 1 ? workers - 1 : 0);
    dosStatAheadSetStartAfter(1);  // the trees are small
    dosStatAheadSetWaitForWorkers(true);
  }
  ~CliListings() {
    if (!on_) return;
    dosStatAheadSetWorkers(0);
    dosStatAheadSetStartAfter(0);
    dosStatAheadSetWaitForWorkers(false);
    dosWatchHostDirectories(true);
  }
  CliListings(const CliListings&) = delete;
  CliListings& operator=(const CliListings&) = delete;

 private:
  bool on_;
};
void PrintTo(const Workers& workers, std::ostream* os) { *os << workers.name; }

class GoldenRuns : public ::testing::TestWithParam<std::tuple<GoldenScenario, Workers>> {};

TEST_P(GoldenRuns, ReproduceTheRecordedTranscript) {
  const GoldenScenario& scenario = std::get<0>(GetParam());
  const Workers workers = std::get<1>(GetParam());
  GoldenStats stats;
  const std::uint64_t takenBefore = dosStatAheadTaken();
  std::string got;
  {
    const CliListings cli(workers.asCli, workers.count);
    got = runGoldenScenario(scenario, workers.count, workers.waitForAll, stats);
  }
  const std::string path = fixturePath(scenario.name);
  if (recording()) {
    std::ofstream(path, std::ios::binary) << got;
    GTEST_SKIP() << "recorded " << path;
  }
  const std::string want = readAll(path);
  ASSERT_FALSE(want.empty()) << "no transcript at " << path;
  EXPECT_TRUE(want == got) << scenario.name << " with " << workers.name << ": " << firstDifference(want, got);
  if (workers.waitForAll && scenario.readAheadExpected) {
    EXPECT_GT(stats.readAheadUsed, 0u) << "the pool gave no result the engine used";
  }
  if (workers.asCli && workers.count > 1) {
    EXPECT_GT(dosStatAheadTaken(), takenBefore) << "the walk took no listing the stat-ahead read";
  }
}

std::string caseName(const testing::TestParamInfo<GoldenRuns::ParamType>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Trees, GoldenRuns,
                         testing::Combine(testing::ValuesIn(goldenScenarios()),
                                          testing::Values(Workers{"OneThread", 1, false},
                                                          Workers{"FourWorkers", 4, false},
                                                          Workers{"SixteenWorkersAlwaysAhead", 16, true},
                                                          Workers{"OneThreadUnwatched", 1, false, true},
                                                          Workers{"FourWorkersUnwatched", 4, false, true})),
                         caseName);

}  // namespace
