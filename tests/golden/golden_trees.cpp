/*
 * Plays scripted engine runs over generated trees and collects what the engines show as text. A
 * GoldenRun owns a fresh prefix and installs callbacks that append lines to one stream; a scenario
 * function fills drive D: and then starts runs on it. Each run goes through begin, the engine
 * entry and end, which write the heading, the callback lines and the answer in that order. Runs of
 * one scenario share the tree, the masks and the control file, so their order is part of the
 * result. Contents and file times are fixed so that a repeated scenario can be compared byte for
 * byte.
 */
#include "golden_trees.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "change_engine.h"
#include "dos.h"
#include "dos_test_prefix.h"
#include "engine_callbacks.h"
#include "engine_protocol.h"
#include "golden_control_file.h"
#include "golden_workers.h"
#include "virus_engine.h"

namespace {

// The same file as CTL/GOLD.ZEK, which end() reads back on the host; the two have to change
// together.
constexpr const char* kControl = "C:\\CTL\\GOLD.ZEK";
// An even second, because DOS file times count in steps of two seconds. Packed, it is date 0x5264
// and time 0x28C4.
constexpr std::time_t kFileTime = 1614834368;  // 2021-03-04 05:06:08 UTC
constexpr std::time_t kNewTime = 1640995200;   // 2022-01-01 00:00:00 UTC

// Four signatures: plain, wildcard gaps, a short one and one that the tree
// holds across a chunk boundary.
const char* kVnl =
    ";golden\r\n"
    "Alpha\r\nplain bytes\r\n4F1C7A9E33D2B0C1\r\n"
    "Beta\r\nwith gaps\r\n5A6B??7C8D*19EAF\r\n"
    "Gamma\r\nshort\r\nC3D4E5F6\r\n"
    "Delta\r\nlong\r\n0102030405060708090A0B0C0D0E0F10111213141516\r\n";
const std::string kAlpha = "\x4F\x1C\x7A\x9E\x33\xD2\xB0\xC1";
const std::string kBeta = std::string("\x5A\x6B") + "z" + "\x7C\x8D" + "qq" + "\x9E\xAF";
const std::string kGamma = "\xC3\xD4\xE5\xF6";
// The 22 bytes 0x01 to 0x16, the Delta signature written out.
std::string delta() {
  std::string s;
  for (int i = 1; i <= 0x16; ++i) s += static_cast<char>(i);
  return s;
}

std::string escaped(const char* text, std::size_t length) { return goldenEscaped(text, length); }

void setTime(const std::string& host, std::time_t when) {
  timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// One scenario's prefix, callbacks and transcript.
class GoldenRun {
 public:
  explicit GoldenRun(GoldenStats& stats) : stats_(stats) {
    std::string image(64 * 1024, '\0');
    // A pattern that repeats every 256 bytes (3, 10, 17 and so on), so the image is never all
    // zeros.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    // 55 AA at offsets 510 and 511 is the usual signature at the end of a PC boot sector.
    image[510] = '\x55';
    image[511] = '\xAA';
    driveD_ = prefix_.addDrive('D');
    const std::string imagePath = prefix_.writeFile("GOLD.IMG", image);
    prefix_.addSectorSource('D', imagePath);
    prefix_.makeDir("CTL");
    prefix_.writeFile("GOLD.VNL", kVnl);
    EngineCallbacks callbacks;
    callbacks.report = [this](const char* text, std::uint16_t code) -> std::uint16_t {
      // A comparison record is taken at a fixed 18 bytes, so a zero byte inside it does not cut
      // the line short.
      const std::size_t length = code == kReportComparisonRecord ? 18 : std::strlen(text);
      // Pending progress is written first, otherwise the report would appear ahead of calls that
      // came before it.
      flushProgress();
      out_ << "R " << code << " " << escaped(text, length) << "\n";
      return 1;
    };
    callbacks.message = [this](std::uint16_t id) -> std::uint16_t {
      flushProgress();
      out_ << "M " << id << "\n";
      return 1;
    };
    callbacks.progress = [this](const char* text, std::int32_t done, std::int32_t total) -> std::uint16_t {
      // Counts calls, not lines: folded repeats count towards the stop as well.
      ++calls_;
      std::string line = std::to_string(done) + " " + std::to_string(total);
      if (text != nullptr) line += " \"" + escaped(text, std::strlen(text)) + "\"";
      // Equal calls in a row become one line. A line is never empty, so after a flush has cleared
      // lastProgress_ the next call starts a new one.
      if (line == lastProgress_) {
        ++repeats_;
      } else {
        flushProgress();
        lastProgress_ = line;
        repeats_ = 1;
      }
      // Once the limit is reached, later calls in the run are answered with 0 too.
      if (stopAt_ != 0 && calls_ >= stopAt_) return 0;
      return 1;
    };
    callbacks.lendMemory = [this]() -> void* {
      // The block is zeroed on each loan, so a run cannot see what an earlier one left there.
      // block_ keeps ownership, which is why taking it back does nothing.
      block_.assign(65536, 0);
      return block_.data();
    };
    callbacks.takeBackMemory = [](void*) {};
    callbacks.foundExtensions = [this](const char* list) {
      flushProgress();
      out_ << "X " << escaped(list, std::strlen(list)) << "\n";
    };
    setEngineCallbacks(callbacks);
    // Comes after the callbacks are installed, so anything the engine reports while it takes the
    // signature file is recorded too.
    virusEngineEntry(kVirusCommandSetIdFile, "C:\\GOLD.VNL", "", masks_);
    setMasks({"*.COM", "*.EXE", "*.*"});
  }
  // The callbacks hold this object's address and must not outlive it.
  ~GoldenRun() { setEngineCallbacks(EngineCallbacks{}); }
  GoldenRun(const GoldenRun&) = delete;
  GoldenRun& operator=(const GoldenRun&) = delete;

  // ---- Trees ----
  std::string hostD(const std::string& relative) const { return driveD_ + "/" + relative; }
  void file(const std::string& relative, const std::string& bytes) {
    const std::string host = prefix_.writeFile(hostD(relative), bytes);
    // Must follow the write, which would renew the time.
    setTime(host, kFileTime);
  }
  void dir(const std::string& relative) { prefix_.makeDir(hostD(relative)); }
  // Gives every directory below D: the fixed time too.
  void fixDirectoryTimes() {
    // Belongs after the last file is created, as a new entry renews its directory's time.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(driveD_))
      if (entry.is_directory()) setTime(entry.path().string(), kFileTime);
  }
  // `size` bytes from the scenario's generator, with `plant` at `at`.
  std::string bytes(std::size_t size, const std::string& plant = {}, std::size_t at = 0) {
    std::string s(size, '\0');
    // Every byte takes one draw, planted or not, so adding, resizing or reordering files changes
    // the contents of all later ones. The plant overwrites bytes and never lengthens the file.
    for (char& c : s) c = static_cast<char>(random_() >> 24);
    // A plant that would run past the end is dropped silently. bytes(2049, kGamma, 2045) just
    // fits, since 2045 + 4 is 2049.
    if (!plant.empty() && at + plant.size() <= size) s.replace(at, plant.size(), plant);
    return s;
  }
  // Rewrites a file keeping its size and time (touch -r).
  void rewriteKeepingTime(const std::string& relative, const std::string& content) {
    const std::string host = hostD(relative);
    // The temporary stream closes at the end of this statement, so the data is written before the
    // time is put back. The size stays only if the caller passes content of the old length.
    std::ofstream(host, std::ios::binary | std::ios::trunc) << content;
    setTime(host, kFileTime);
  }
  void touch(const std::string& relative) { setTime(hostD(relative), kNewTime); }
  void remove(const std::string& relative) { std::filesystem::remove_all(hostD(relative)); }
  void setMasks(const std::vector<std::string>& list) {
    // Clearing first removes masks of a longer earlier list. Names are cut at 11 bytes, and the
    // list must not have more entries than the table has slots.
    std::memset(masks_, 0, sizeof masks_);
    for (std::size_t i = 0; i < list.size(); ++i)
      std::memcpy(masks_ + kMaskSlotBytes * i, list[i].data(), std::min<std::size_t>(11, list[i].size()));
  }
  // The files written so far count as old for the read-ahead's change-time
  // test (one timestamp tick and more).
  void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

  // ---- Runs ----
  void search(const char* title, std::uint16_t command, const char* start, std::uint32_t stopAt = 0) {
    begin(title, command, start, stopAt);
    // The engine runs while the arguments are evaluated, so end() starts after the last callback.
    end(virusEngineEntry(command, "C:\\DEFAULT.ZEK", start, masks_), false);
  }
  void change(const char* title, std::uint16_t command, const char* start, std::uint32_t stopAt = 0) {
    begin(title, command, start, stopAt);
    end(changeEngineEntry(command, kControl, start, masks_), true);
  }
  void flag(const char* title, const char* path, std::uint16_t value) {
    begin(title, kChangeFlagUpdate, path, 0);
    // Here the flag value goes in the argument that carries the mask table for the other commands.
    end(changeEngineEntry(kChangeFlagUpdate, kControl, path, changeEngineFlagsArgument(value)), true);
  }

  std::string transcript() {
    flushProgress();
    return out_.str();
  }

 private:
  void begin(const char* title, std::uint16_t command, const char* start, std::uint32_t stopAt) {
    flushProgress();
    out_ << "== " << title << ": command " << command << " \"" << escaped(start, std::strlen(start)) << "\"";
    if (stopAt != 0) out_ << " stop at call " << stopAt;
    out_ << "\n";
    // The count starts again for each run, so a stop number means the same whatever ran before.
    calls_ = 0;
    stopAt_ = stopAt;
    // Taken last before the engine starts; end() subtracts this mark to get the answers used by
    // this run alone.
    goldenWorkersBeforeRun();
  }
  void end(std::uint16_t answer, bool controlFile) {
    flushProgress();
    // Adds up over all runs of the scenario.
    stats_.readAheadUsed += goldenWorkersUsedAfterRun();
    out_ << "answer " << answer << ", open handles " << dosOpenHandleCount() << "\n";
    if (!controlFile) return;
    std::ifstream in(prefix_.hostPath("CTL/GOLD.ZEK"), std::ios::binary);
    // If no control file exists this is empty, and the transcript shows one of 0 bytes.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    out_ << describeControlFile(bytes);
  }
  void flushProgress() {
    // Zero means nothing is pending, so flushing twice writes nothing extra. Three equal calls end
    // in \" x3\", a single one has no suffix.
    if (repeats_ == 0) return;
    out_ << "P " << lastProgress_;
    if (repeats_ > 1) out_ << " x" << repeats_;
    out_ << "\n";
    repeats_ = 0;
    lastProgress_.clear();
  }

  GoldenStats& stats_;
  DosTestPrefix prefix_;
  std::string driveD_;
  std::ostringstream out_;
  std::string lastProgress_;
  std::uint32_t repeats_ = 0;
  std::uint32_t calls_ = 0;
  std::uint32_t stopAt_ = 0;
  std::uint8_t masks_[kMaskTableBytes] = {};
  std::vector<std::uint8_t> block_;
  // Seeded anew for each GoldenRun, so a scenario gets the same contents under every worker
  // setting.
  std::mt19937 random_{20240611};
};

namespace {

// Files of every size class that the chunk loops treat apart: empty, one
// byte, the 64-byte overlap, a chunk and a byte either side, several
// chunks, several 32000-byte reads; finds at the start, the middle, the end
// and across a chunk boundary; lower-case, long and hidden host names.
void mixedTree(GoldenRun& g) {
  g.file("EMPTY.COM", "");
  g.file("ONE.COM", g.bytes(1));
  g.file("OVER64.EXE", g.bytes(64));
  g.file("OVER65.EXE", g.bytes(65));
  g.file("CHUNK.COM", g.bytes(2048));
  g.file("CHUNKM1.COM", g.bytes(2047));
  // The four bytes lie at 2045 to 2048, so the last one is alone past the 2048-byte chunk.
  g.file("CHUNKP1.COM", g.bytes(2049, kGamma, 2045));
  g.file("START.EXE", g.bytes(5000, kAlpha, 0));
  g.file("readme.txt", g.bytes(300));
  g.file("A Long Name.exe", g.bytes(9000, kBeta, 4000));
  g.file(".hidden.com", g.bytes(700, kGamma, 10));
  g.file("SUB/MIDDLE.COM", g.bytes(40000, delta(), 20000));
  // The 22 bytes start at 1974: ten lie before offset 1984, which is 2048 less the 64-byte
  // overlap, and twelve after it.
  g.file("SUB/STRADDLE.EXE", g.bytes(6000, delta(), 1984 - 10));
  // The find fills the last eight bytes, and the file is one byte longer than two 32000-byte
  // reads.
  g.file("SUB/END.COM", g.bytes(64001, kAlpha, 64001 - 8));
  g.file("SUB/BIG.DAT", g.bytes(100000));
  g.file("SUB/DEEP/DEEPER/LAST.COM", g.bytes(4096, kBeta, 4096 - 9));
  g.file("SUB/DEEP/DEEPER/PLAIN.EXE", g.bytes(32000));
  g.file("SUB/DEEP/TWO.COM", g.bytes(64000));
  g.file("OTHER/x.bin", g.bytes(3000, kGamma, 1500));
  g.file("OTHER/Y.COM", g.bytes(2100));
  g.dir("EMPTYDIR");
  g.fixDirectoryTimes();
  g.settle();
}

void searchRuns(GoldenRun& g) {
  mixedTree(g);
  g.search("quick search", kVirusCommandQuickSearch, "D:\\");
  g.search("complete search", kVirusCommandCompleteSearch, "D:\\");
  g.search("complete search of a subdirectory", kVirusCommandCompleteSearch, "D:\\SUB");
  g.search("complete search of one file", kVirusCommandCompleteSearch, "D:\\SUB\\END.COM");
  g.setMasks({"*.COM"});
  g.search("quick search, one mask", kVirusCommandQuickSearch, "D:\\");
  // With *.* in front, a .COM file matches two masks at once.
  g.setMasks({"*.*", "*.COM", "*.EXE"});
  g.search("complete search, masks overlapping", kVirusCommandCompleteSearch, "D:\\");
}

void searchStops(GoldenRun& g) {
  mixedTree(g);
  // The tree is shared, but each pass is a new run with its own count.
  for (std::uint32_t stop : {5u, 60u, 200u, 333u, 700u})
    g.search("complete search, stopped", kVirusCommandCompleteSearch, "D:\\", stop);
  for (std::uint32_t stop : {40u, 90u}) g.search("quick search, stopped", kVirusCommandQuickSearch, "D:\\", stop);
}

void changeRuns(GoldenRun& g) {
  mixedTree(g);
  // Sets up the control file that the following runs read and change.
  g.change("update", kChangeUpdate, "D:\\");
  g.change("check, nothing changed", kChangeCheck, "D:\\");
  g.change("update with check values", kChangeUpdateWithValues, "D:\\");
  g.change("complete check, nothing changed", kChangeCheckWithValues, "D:\\");
  // Size and time stay the same for these two, so only reading the contents can reveal the change.
  g.rewriteKeepingTime("SUB/MIDDLE.COM", g.bytes(40000));
  g.rewriteKeepingTime("SUB/DEEP/TWO.COM", g.bytes(64000));
  // One byte longer than before, with the same time.
  g.file("SUB/END.COM", g.bytes(64002));
  g.touch("OTHER/Y.COM");
  g.remove("CHUNK.COM");
  g.remove("SUB/DEEP/DEEPER");
  g.file("NEWDIR/NEW.COM", g.bytes(10));
  g.file("SUB/NEW.EXE", g.bytes(3333));
  // The rewritten files have fresh change times and need the wait again.
  g.settle();
  g.change("complete check after changes", kChangeCheckWithValues, "D:\\");
  g.change("quick check after changes", kChangeCheck, "D:\\");
  g.flag("exclude a file", "D:\\SUB\\MIDDLE.COM", kFlagExcluded);
  g.flag("ignore a file", "D:\\OTHER\\Y.COM", kFlagIgnored);
  g.change("complete check with flags", kChangeCheckWithValues, "D:\\");
  g.change("add a subdirectory", kChangeAddWithValues, "D:\\SUB");
  g.change("add a file", kChangeAddWithValues, "D:\\NEWDIR\\NEW.COM");
  g.change("complete check after add", kChangeCheckWithValues, "D:\\");
  g.change("information query", kChangeInfo, "D:\\SUB\\END.COM");
  g.change("extension survey", kChangeExtensionSurvey, "D:\\");
  for (std::uint32_t stop : {7u, 50u, 120u}) g.change("complete check, stopped", kChangeCheckWithValues, "D:\\", stop);
  for (std::uint32_t stop : {30u, 75u})
    g.change("update with check values, stopped", kChangeUpdateWithValues, "D:\\", stop);
  // Shows what the two stopped updates left in the control file.
  g.change("complete check after stopped updates", kChangeCheckWithValues, "D:\\");
}

}  // namespace

const std::vector<GoldenScenario>& goldenScenarios() {
  // Built on the first call, so callers do not depend on the initialisation order of source files.
  static const std::vector<GoldenScenario> scenarios = {
      {"SearchRuns", searchRuns},
      {"SearchStops", searchStops},
      {"ChangeRuns", changeRuns},
  };
  return scenarios;
}

std::string runGoldenScenario(const GoldenScenario& scenario, unsigned workers, bool waitForAll, GoldenStats& stats) {
  // DOS dates are local times: the transcripts are taken in UTC.
  setenv("TZ", "UTC0", 1);
  // Makes the C library take up the new TZ before any file time is converted.
  tzset();
  // Set before the GoldenRun exists, because its constructor already calls an engine.
  goldenWorkersSet(workers, waitForAll);
  GoldenRun run(stats);
  scenario.script(run);
  goldenWorkersSet(0, false);
  return run.transcript();
}
