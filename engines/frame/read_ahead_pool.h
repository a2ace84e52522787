// The read-ahead pool behind the engines: worker threads read the files a
// run will visit, in its visit order and within a window of bytes ahead of
// it, and work out per file what the engine needs of the content (the
// search's first matching chunk, the check value). The engine stays on its
// caller's thread and makes every DOS call's progress point, report and
// message itself; it only takes a worker's answer in place of reading the
// file, and only when one stat at the visit shows the file as the worker
// found it before its read (same device, inode, size, modification and
// change time, the change time more than a timestamp tick before the read).
// Otherwise (not read yet, changed, any worker error) it reads the file
// itself as it would without the pool.
//
// Workers only read: they open read-only, read, close; they never write,
// change a directory or call back. A pool that goes (a stop unwinding the
// run, or the end of the run) cancels and joins its workers first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dos_read_ahead.h"

constexpr std::uint64_t kReadAheadWindowBytes = 64ull << 20;
// Smaller files cost the engine less to read itself than a worker's answer
// costs to check (a stat and a lock): they are left to it.
constexpr std::uint64_t kReadAheadSmallestFile = 16 * 1024;
constexpr unsigned kReadAheadMaxWorkers = 16;

// The window of the engines' runs: kReadAheadWindowBytes, or what a test
// sets (0: back to the default).
std::uint64_t readAheadWindow();
void readAheadSetWindow(std::uint64_t bytes);

// What a worker found in one file; the engine that asked says what the two
// numbers mean.
struct ReadAheadAnswer {
  std::int64_t first = -1;
  std::int64_t second = 0;
  std::uint64_t size = 0;  // of the file as the worker read it (the pool fills it in)
};

// A worker's reader of one open file.
class ReadAheadReader {
 public:
  ReadAheadReader(int fd, std::uint64_t size, const std::atomic<bool>& cancelled)
      : fd_(fd), size_(size), cancelled_(cancelled) {}
  // Bytes read at `offset`, -1 on an error or once the pool is cancelled.
  std::int64_t read(void* buffer, std::size_t count, std::uint64_t offset) const;
  std::uint64_t size() const { return size_; }

 private:
  int fd_;
  std::uint64_t size_;
  const std::atomic<bool>& cancelled_;
};

// The workers for one run. `work` runs on the workers: it reads through
// the reader and fills in the answer, false on any failure.
class ReadAheadPool {
 public:
  using Work = std::function<bool(const ReadAheadReader&, ReadAheadAnswer&)>;

  ReadAheadPool() = default;
  ~ReadAheadPool() { stop(); }
  ReadAheadPool(const ReadAheadPool&) = delete;
  ReadAheadPool& operator=(const ReadAheadPool&) = delete;

  // Adds a file to read, in visit order, before start(); `hostPath` empty
  // for a file the engine always reads itself. Answers its number.
  std::size_t add(std::string hostPath, std::uint64_t expectedSize);
  std::size_t size() const { return slots_.size(); }
  // Starts `workers` threads (nothing happens with fewer than two, or no
  // file to read).
  void start(Work work, unsigned workers, std::uint64_t windowBytes = readAheadWindow());
  bool running() const { return !threads_.empty(); }
  // The most bytes the window held at once in this pool (tests).
  std::uint64_t mostInWindow();

  // The answer for file `index` at its visit, or null when the engine must
  // read the file itself. Files before it that no worker has begun are
  // left to the engine; one that a worker is reading now is waited for.
  // The answer stays for a second visit of the same file.
  const ReadAheadAnswer* take(std::size_t index);

  // Cancels the workers and joins them.
  void stop();

  // Answers the engines took since the process started (tests).
  static std::uint64_t answersUsed();
  // Tests: the engine waits for every file a worker may still read, so
  // that a run takes every answer it can (a run never waits otherwise).
  static void setWaitForWorkers(bool wait);
  // Files the workers have read to the end since the process started (tests).
  static std::uint64_t filesRead();

 private:
  enum class State : std::uint8_t { kWaiting, kReading, kDone, kFailed, kLeft };
  struct Slot {
    std::string hostPath;
    std::uint64_t expectedSize = 0;
    State state = State::kWaiting;
    bool counted = false;  // its bytes are in the window
    DosHostFileIdentity identity;
    std::int64_t readStartNs = 0;
    ReadAheadAnswer answer;
  };
  void workerLoop();
  bool readOne(Slot& slot);

  std::vector<Slot> slots_;
  Work work_;
  std::uint64_t window_ = kReadAheadWindowBytes;
  std::uint64_t inWindow_ = 0;  // bytes of the files begun and not yet visited
  std::uint64_t mostInWindow_ = 0;
  std::size_t next_ = 0;     // the next file for a worker
  std::size_t visited_ = 0;  // files before this one the engine has passed
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::condition_variable wake_;  // workers: room in the window, or cancel
  std::condition_variable done_;  // engine: a file it waits for is read
  std::vector<std::thread> threads_;
};

// Worker threads for the next runs: ZEKWIN_THREADS when set (1 is the
// one-thread path, no pool), else the cores the process may use; at most
// kReadAheadMaxWorkers.
unsigned readAheadWorkers();
// Tests: a fixed number of workers instead (0: back to the above).
void readAheadSetWorkers(unsigned workers);