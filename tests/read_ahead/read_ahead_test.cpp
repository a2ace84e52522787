// The read-ahead pool, alone and behind the engines: a worker's answer is
// taken only for the file as the worker read it; whatever happens to a file
// between the worker's read and the visit, a run shows what it shows without
// the pool; a stop in the middle of a window joins the workers and leaves no
// file open; the window bounds the bytes read ahead; one thread makes no pool,
// and a drive without a host read path is never read ahead.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "change_engine.h"
#include "dos_internal.h"
#include "dos_test_prefix.h"
#include "engine_callbacks.h"
#include "engine_figures.h"
#include "engine_protocol.h"
#include "host_calls.h"
#include "memory_backend.h"
#include "read_ahead_pool.h"
#include "virus_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

std::size_t openDescriptors() {
  std::size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

void writeHost(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives the file an old modification time; its change time is now.
void ageTime(const std::string& path, std::time_t when = 1600000000) {
  timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Files written so far have change times a few ticks in the past.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// Waits (a few seconds at most) until the workers have read `count` more files.
bool waitForReads(std::uint64_t before, std::uint64_t count) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (ReadAheadPool::filesRead() < before + count) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The sum of a file's bytes, as a worker's answer.
bool sumOfBytes(const ReadAheadReader& reader, ReadAheadAnswer& answer) {
  std::vector<std::uint8_t> bytes(reader.size());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::int64_t got = reader.read(bytes.data() + done, bytes.size() - done, done);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  answer.first = std::accumulate(bytes.begin(), bytes.end(), std::int64_t{0});
  return true;
}

class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(prefix.ok()) << prefix.error(); }
  void TearDown() override {
    readAheadSetWorkers(0);
    readAheadSetWindow(0);
    ReadAheadPool::setWaitForWorkers(false);
  }
  std::string host(const std::string& name) const { return prefix.driveC() + "/" + name; }
  DosTestPrefix prefix;
};

// ---- The pool alone ------------------------------------------------------------------

struct ChangeCase {
  const char* name;
  std::function<void(const std::string& path)> change;
  bool answerTaken;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class PoolChange : public ReadAheadTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PoolChange, TheAnswerIsTakenOnlyForTheFileAsTheWorkerReadIt) {
  const std::string path = host("FILE.BIN");
  writeHost(path, std::string(5000, 'a'));
  ageTime(path);
  writeHost(host("OTHER.BIN"), "x");
  settle();
  ReadAheadPool pool;
  pool.add(path, 5000);
  const std::uint64_t before = ReadAheadPool::filesRead();
  pool.start(&sumOfBytes, 2);
  ASSERT_TRUE(waitForReads(before, 1));
  GetParam().change(path);
  const ReadAheadAnswer* answer = pool.take(0);
  EXPECT_EQ(answer != nullptr, GetParam().answerTaken);
  if (answer != nullptr) {
    EXPECT_EQ(answer->first, 5000 * 'a');
    EXPECT_EQ(answer->size, 5000u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PoolChange,
    testing::Values(ChangeCase{"Unchanged", [](const std::string&) {}, true},
                    ChangeCase{"RewrittenWithSizeAndTimeRestored",
                               [](const std::string& p) {
                                 writeHost(p, std::string(5000, 'b'));
                                 ageTime(p);
                               },
                               false},
                    ChangeCase{"Deleted", [](const std::string& p) { std::filesystem::remove(p); }, false},
                    ChangeCase{"ReplacedByAnother",
                               [](const std::string& p) {
                                 writeHost(p + ".new", std::string(5000, 'a'));
                                 ageTime(p + ".new");
                                 std::filesystem::rename(p + ".new", p);
                               },
                               false},
                    ChangeCase{"AttributesChanged", [](const std::string& p) { chmod(p.c_str(), 0400); }, false}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A read that begins within a tick of the file's change is not trusted. On
// a loaded machine the worker may begin later than that, when the answer
// is rightly trusted: such a round tells nothing and is made again.
TEST_F(ReadAheadTest, AFileChangedWithinATickOfTheReadIsNotTrusted) {
  for (int round = 0; round < 50; ++round) {
    const std::string path = host("FRESH" + std::to_string(round) + ".BIN");
    writeHost(path, std::string(100, 'f'));  // its change time is now
    // The change time as the file system took it, from its coarse clock,
    // which may lag the fine one by up to a tick.
    struct stat written {};
    ASSERT_EQ(stat(path.c_str(), &written), 0);
    const std::int64_t changedNs = std::int64_t{written.st_ctim.tv_sec} * 1000000000 + written.st_ctim.tv_nsec;
    ReadAheadPool pool;
    pool.add(path, 100);
    const std::uint64_t before = ReadAheadPool::filesRead();
    pool.start(&sumOfBytes, 2);
    ASSERT_TRUE(waitForReads(before, 1));
    // The read began before now: when now lies within a tick of the change,
    // so did the read.
    const bool readWithinATick = dosReadAheadNowNs() - changedNs < dosReadAheadTickNs();
    const ReadAheadAnswer* answer = pool.take(0);
    if (!readWithinATick) continue;
    EXPECT_EQ(answer, nullptr);
    return;
  }
  GTEST_SKIP() << "the machine never read the file within a tick of writing it";
}

TEST_F(ReadAheadTest, TheWindowBoundsTheBytesReadAheadOfTheEngine) {
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) writeHost(host("W" + std::to_string(i)), std::string(10000, 'w'));
  settle();
  ReadAheadPool pool;
  for (int i = 0; i < kFiles; ++i) pool.add(host("W" + std::to_string(i)), 10000);
  pool.start(&sumOfBytes, 4, 35000);
  int answered = 0;
  for (int i = 0; i < kFiles; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(300));  // a slow engine
    answered += pool.take(static_cast<std::size_t>(i)) != nullptr;
  }
  EXPECT_LE(pool.mostInWindow(), 35000u);
  EXPECT_GT(answered, kFiles / 2);
}

TEST_F(ReadAheadTest, AStopJoinsTheWorkersAndClosesTheirFiles) {
  for (int i = 0; i < 200; ++i) writeHost(host("S" + std::to_string(i)), std::string(4000, 's'));
  settle();
  const std::size_t descriptors = openDescriptors();
  {
    ReadAheadPool pool;
    for (int i = 0; i < 200; ++i) pool.add(host("S" + std::to_string(i)), 4000);
    pool.start(
        [](const ReadAheadReader& reader, ReadAheadAnswer& answer) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));  // a slow disk
          return sumOfBytes(reader, answer);
        },
        8, 20000);
    pool.take(3);
    pool.stop();
    EXPECT_FALSE(pool.running());
    EXPECT_EQ(pool.take(4), nullptr);
  }
  EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(ReadAheadTest, TheWorkersComeFromTheSettingOrTheCores) {
  readAheadSetWorkers(1);
  EXPECT_EQ(readAheadWorkers(), 1u);
  readAheadSetWorkers(40);
  EXPECT_EQ(readAheadWorkers(), 40u);  // the pool itself starts at most 16
  readAheadSetWorkers(0);
  EXPECT_GE(readAheadWorkers(), 1u);
  EXPECT_LE(readAheadWorkers(), kReadAheadMaxWorkers);
}

// ---- Behind the engines ----------------------------------------------------------------

// What a caller saw of one run.
struct Seen {
  std::vector<std::string> events;  // reports, messages, progress calls in order
  std::uint16_t answer = 0;
  bool operator==(const Seen&) const = default;
};

class EngineReadAhead : public ReadAheadTest {
 protected:
  void SetUp() override {
    ReadAheadTest::SetUp();
    driveD = prefix.addDrive('D');
    prefix.writeFile("R.VNL", ";t\r\nSig\r\nn\r\n7E1F3C5A9B2D4E6F\r\n");
    std::memset(masks, 0, sizeof masks);
    std::memcpy(masks, "*.*", 3);
  }
  void TearDown() override {
    setEngineCallbacks(EngineCallbacks{});
    ReadAheadTest::TearDown();
  }
  static std::string signature() { return "\x7E\x1F\x3C\x5A\x9B\x2D\x4E\x6F"; }
  std::string onD(const std::string& name) const { return driveD + "/" + name; }
  void fileOnD(const std::string& name, const std::string& bytes) {
    writeHost(onD(name), bytes);
    ageTime(onD(name));
  }

  // Runs `run` with `workers`, calling `atProgress` at each progress call
  // with its text (null when none) and number.
  Seen record(unsigned workers, const std::function<std::uint16_t()>& run,
              const std::function<void(const char*, int)>& atProgress = {}, int stopAt = 0) {
    readAheadSetWorkers(workers);
    Seen seen;
    int calls = 0;
    EngineCallbacks callbacks;
    callbacks.report = [&](const char* text, std::uint16_t code) -> std::uint16_t {
      seen.events.push_back("R " + std::to_string(code) + " " + text);
      return 1;
    };
    callbacks.message = [&](std::uint16_t id) -> std::uint16_t {
      seen.events.push_back("M " + std::to_string(id));
      return 1;
    };
    callbacks.progress = [&](const char* text, std::int32_t done, std::int32_t total) -> std::uint16_t {
      ++calls;
      seen.events.push_back("P " + std::to_string(done) + "/" + std::to_string(total) + " " + (text ? text : "-"));
      if (atProgress) atProgress(text, calls);
      return stopAt != 0 && calls >= stopAt ? 0 : 1;
    };
    callbacks.lendMemory = [&]() -> void* { return block.data(); };
    callbacks.takeBackMemory = [](void*) {};
    setEngineCallbacks(callbacks);
    virusEngineEntry(kVirusCommandSetIdFile, "C:\\R.VNL", "", masks);
    seen.answer = run();
    setEngineCallbacks(EngineCallbacks{});
    return seen;
  }
  std::uint16_t search() { return virusEngineEntry(kVirusCommandCompleteSearch, "C:\\DEFAULT.ZEK", "D:\\", masks); }
  std::uint16_t change(std::uint16_t command) { return changeEngineEntry(command, "C:\\T.ZEK", "D:\\", masks); }

  std::string driveD;
  std::uint8_t masks[kMaskTableBytes] = {};
  std::vector<std::uint8_t> block = std::vector<std::uint8_t>(65536);
};

// At the first file's visit the workers have read both files; then the
// second gets the signature, its size and time restored (touch -r). The
// search must find it, as it does without the pool.
TEST_F(EngineReadAhead, ASearchSeesContentChangedBetweenTheWorkersReadAndTheVisit) {
  fileOnD("A.COM", std::string(30000, 'a'));
  fileOnD("B.COM", std::string(30000, 'b'));
  ReadAheadPool::setWaitForWorkers(true);  // the first file waits for its worker
  auto scenario = [&](unsigned workers) {
    fileOnD("B.COM", std::string(30000, 'b'));
    settle();
    const std::uint64_t before = ReadAheadPool::filesRead();
    bool changed = false;
    return record(
        workers, [&] { return search(); },
        [&](const char* text, int) {
          if (changed || text == nullptr || std::strcmp(text, "D:\\A.COM") != 0) return;
          changed = true;
          if (workers > 1) {
            EXPECT_TRUE(waitForReads(before, 2));
          }
          std::string bytes(30000, 'b');
          bytes.replace(12345, 8, signature());
          writeHost(onD("B.COM"), bytes);
          ageTime(onD("B.COM"));
        });
  };
  const Seen alone = scenario(1);
  const Seen pooled = scenario(4);
  EXPECT_EQ(pooled, alone);
  EXPECT_NE(std::find(alone.events.begin(), alone.events.end(), "R 2304 D:\\B.COM"), alone.events.end());
}

// The same for a complete check: a rewritten file's check value differs;
// a file deleted after the workers' read stops the check as it always has.
TEST_F(EngineReadAhead, ACheckSeesFilesChangedOrDeletedBetweenTheWorkersReadAndTheVisit) {
  for (const char* name : {"A.COM", "B.COM", "C.COM", "D.COM"}) fileOnD(name, std::string(70000, name[0]));
  record(1, [&] { return change(kChangeUpdateWithValues); });
  settle();
  ReadAheadPool::setWaitForWorkers(true);  // the first file waits for its worker
  auto scenario = [&](unsigned workers, bool deleteD) {
    const std::uint64_t before = ReadAheadPool::filesRead();
    bool changed = false;
    const Seen seen = record(
        workers, [&] { return change(kChangeCheckWithValues); },
        [&](const char* text, int) {
          if (changed || text == nullptr || std::strcmp(text, "D:\\A.COM") != 0) return;
          changed = true;
          if (workers > 1) {
            EXPECT_TRUE(waitForReads(before, 4));
          }
          writeHost(onD("B.COM"), std::string(70000, 'x'));
          ageTime(onD("B.COM"));
          if (deleteD) std::filesystem::remove(onD("D.COM"));
        });
    fileOnD("B.COM", std::string(70000, 'B'));
    fileOnD("D.COM", std::string(70000, 'D'));
    settle();
    return seen;
  };
  const Seen changedAlone = scenario(1, false);
  EXPECT_EQ(scenario(4, false), changedAlone);
  EXPECT_NE(std::find(changedAlone.events.begin(), changedAlone.events.end(), "R 2064 D:\\B.COM"),
            changedAlone.events.end());
  const Seen deletedAlone = scenario(1, true);
  EXPECT_EQ(scenario(4, true), deletedAlone);
  EXPECT_EQ(deletedAlone.answer, kEngineStopped);
}

// A Cancel while the workers are a window ahead: the same run up to the
// stop, no file open afterwards, no worker left.
TEST_F(EngineReadAhead, ACancelInTheMiddleOfAReadAheadWindow) {
  for (int i = 0; i < 150; ++i) fileOnD("F" + std::to_string(i) + ".COM", std::string(20000 + i, 'f'));
  settle();
  readAheadSetWindow(200000);
  const Seen full = record(1, [&] { return search(); });
  const std::size_t descriptors = openDescriptors();
  for (int stopAt : {3, 400, 1500, 4000}) {
    const Seen alone = record(
        1, [&] { return search(); }, {}, stopAt);
    for (bool waitForAll : {false, true}) {
      ReadAheadPool::setWaitForWorkers(waitForAll);
      const std::uint64_t used = ReadAheadPool::answersUsed();
      const Seen pooled = record(
          8, [&] { return search(); }, {}, stopAt);
      EXPECT_EQ(pooled, alone) << "stop at " << stopAt;
      EXPECT_EQ(pooled.answer, kEngineStopped);
      if (waitForAll && stopAt > 400) {
        EXPECT_GT(ReadAheadPool::answersUsed(), used);
      }
      EXPECT_EQ(dosOpenHandleCount(), 0u);
      EXPECT_EQ(openDescriptors(), descriptors);
    }
  }
  EXPECT_EQ(full.answer, kEngineDone);
}

// The figures of a run count what the engine consumed, whether it read a
// file itself or took a worker's answer for it: the same with one thread
// and with workers whose every answer is taken.
TEST_F(EngineReadAhead, TheRunsFiguresAreTheSameWhateverTheWorkersRead) {
  std::filesystem::create_directories(onD("SUB"));
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"A.COM", 40000}, {"B.COM", 100}, {"SUB/C.COM", 70001}, {"SUB/D.COM", 2048 * 8}};
  std::uint64_t sizes = 0;
  for (const auto& [name, size] : files) {
    fileOnD(name, std::string(size, static_cast<char>('a' + name.size())));
    sizes += size;
  }
  settle();
  // The complete search reads a file in 2048-byte chunks that overlap by 64.
  std::uint64_t searched = 0;
  for (const auto& [name, size] : files)
    for (std::uint64_t at = 0;;) {
      const std::uint64_t valid = std::min<std::uint64_t>(2048, size - std::min<std::uint64_t>(size, at));
      searched += valid;
      if (valid <= 64) break;
      at += valid - 64;
    }
  ReadAheadPool::setWaitForWorkers(true);
  struct Figures {
    EngineRunFigures search, update, check;
  };
  auto figures = [&](unsigned workers) {
    Figures got;
    record(workers, [&] { return search(); });
    got.search = engineLastRunFigures();
    record(workers, [&] { return change(kChangeUpdateWithValues); });
    got.update = engineLastRunFigures();
    record(workers, [&] { return change(kChangeCheckWithValues); });
    got.check = engineLastRunFigures();
    return got;
  };
  const Figures alone = figures(1);
  const std::uint64_t used = ReadAheadPool::answersUsed();
  const Figures pooled = figures(4);
  EXPECT_GT(ReadAheadPool::answersUsed(), used) << "the workers' answers were taken";
  ReadAheadPool::setWaitForWorkers(false);
  const struct {
    const char* run;
    EngineRunFigures alone, pooled;
    std::uint64_t bytes;
  } rows[] = {
      {"search", alone.search, pooled.search, searched},
      {"update", alone.update, pooled.update, sizes},
      {"check", alone.check, pooled.check, sizes},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.alone.files, files.size()) << row.run;
    EXPECT_EQ(row.alone.directories, 2u) << row.run;
    EXPECT_EQ(row.alone.bytesRead, row.bytes) << row.run;
    EXPECT_EQ(row.pooled.files, row.alone.files) << row.run;
    EXPECT_EQ(row.pooled.directories, row.alone.directories) << row.run;
    EXPECT_EQ(row.pooled.bytesRead, row.alone.bytesRead) << row.run;
  }
}

TEST_F(EngineReadAhead, OneThreadReadsNothingAhead) {
  for (int i = 0; i < 20; ++i) fileOnD("O" + std::to_string(i) + ".COM", std::string(5000, 'o'));
  settle();
  const std::uint64_t read = ReadAheadPool::filesRead();
  const std::uint64_t used = ReadAheadPool::answersUsed();
  record(1, [&] { return search(); });
  record(1, [&] { return change(kChangeUpdateWithValues); });
  record(1, [&] { return change(kChangeCheckWithValues); });
  EXPECT_EQ(ReadAheadPool::filesRead(), read);
  EXPECT_EQ(ReadAheadPool::answersUsed(), used);
}

TEST_F(EngineReadAhead, ADriveWithoutAHostReadPathIsNotReadAhead) {
  auto memory = std::make_shared<MemoryBackend>();
  for (int i = 0; i < 20; ++i) memory->addFile("/M" + std::to_string(i) + ".COM", std::string(20000, 'm'));
  std::string infected(20000, 'm');
  infected.replace(100, 8, signature());
  memory->addFile("/BAD.COM", infected);
  dosSetDriveBackend(12, memory);
  ReadAheadPool::setWaitForWorkers(true);
  const std::uint64_t read = ReadAheadPool::filesRead();
  const Seen alone =
      record(1, [&] { return virusEngineEntry(kVirusCommandCompleteSearch, "C:\\DEFAULT.ZEK", "M:\\", masks); });
  const Seen pooled =
      record(8, [&] { return virusEngineEntry(kVirusCommandCompleteSearch, "C:\\DEFAULT.ZEK", "M:\\", masks); });
  EXPECT_EQ(pooled, alone);
  EXPECT_EQ(ReadAheadPool::filesRead(), read);
  EXPECT_NE(std::find(alone.events.begin(), alone.events.end(), "R 2304 M:\\BAD.COM"), alone.events.end());
}

// A worker blocked on a remote or FUSE file system could hold up a stop:
// files there are never read ahead.
int fuseFstatfs(int fd, struct statfs* out) {
  const int result = hostRealCalls().fstatfs(fd, out);
  if (result == 0) out->f_type = 0x65735546;  // FUSE
  return result;
}

TEST_F(EngineReadAhead, FilesOnAFuseFileSystemAreNotReadAhead) {
  for (int i = 0; i < 10; ++i) fileOnD("U" + std::to_string(i) + ".COM", std::string(40000, 'u'));
  std::string infected(40000, 'u');
  infected.replace(30000, 8, signature());
  fileOnD("BAD.COM", infected);
  settle();
  ReadAheadPool::setWaitForWorkers(true);
  hostCallTable().fstatfs = &fuseFstatfs;
  const std::uint64_t read = ReadAheadPool::filesRead();
  const Seen alone = record(1, [&] { return search(); });
  const Seen pooled = record(8, [&] { return search(); });
  hostCallTable().fstatfs = hostRealCalls().fstatfs;
  EXPECT_EQ(pooled, alone);
  EXPECT_EQ(ReadAheadPool::filesRead(), read);
  EXPECT_NE(std::find(alone.events.begin(), alone.events.end(), "R 2304 D:\\BAD.COM"), alone.events.end());
  // The same files on the local file system are read ahead.
  const Seen local = record(8, [&] { return search(); });
  EXPECT_EQ(local, alone);
  EXPECT_GT(ReadAheadPool::filesRead(), read);
}

}  // namespace
