#include "dos_stat_ahead.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "dos.h"
#include "dos_read_ahead.h"
#include "host_calls.h"

namespace {

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }
bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

struct Worker {
  std::mutex mutex;
  std::condition_variable wake;    // the worker: work, room in the window, or stop
  std::condition_variable done;    // the walk: the directory it waits for is read
  std::vector<std::string> stack;  // to read, the next one last
  std::unordered_map<std::string, DosStatAheadRead> reads;
  std::vector<std::string> reading;  // the directories being read now
  DosStatAheadReader reader = nullptr;
  bool stopping = false;
  std::vector<std::thread> threads;
  unsigned listedAlone = 0;  // directories the walk read itself before the workers started
  bool waited = false;       // the walk waits for a directory the workers have still to read
};

std::atomic<unsigned> gStatAheadWorkers{0};
std::atomic<unsigned> gStatAheadStartAfter{kDosStatAheadAfter};
std::atomic<bool> gStatAheadWaits{false};
std::atomic<std::uint64_t> gStatAheadTakenCount{0};
std::atomic<std::uint64_t> gStatAheadLayerChanges{0};

Worker& worker() {
  static Worker instance;
  return instance;
}

void work(Worker& w) {
  std::unique_lock<std::mutex> lock(w.mutex);
  for (;;) {
    w.wake.wait(lock,
                [&] { return w.stopping || (!w.stack.empty() && (w.reads.size() < kDosStatAheadWindow || w.waited)); });
    if (w.stopping) return;
    std::string dir = std::move(w.stack.back());
    w.stack.pop_back();
    if (w.reads.count(dir) != 0 || std::find(w.reading.begin(), w.reading.end(), dir) != w.reading.end()) {
      w.done.notify_all();
      continue;
    }
    w.reading.push_back(dir);
    const DosStatAheadReader reader = w.reader;
    lock.unlock();

    DosStatAheadRead read;
    read.layerChanges = gStatAheadLayerChanges.load(std::memory_order_acquire);
    read.readStartNs = dosReadAheadNowNs();
    bool ok = false;
    const int fd = hostOpenAt2NoLinks(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) ok = reader(fd, dir, read);

    lock.lock();
    w.reading.erase(std::find(w.reading.begin(), w.reading.end(), dir));
    if (ok) {
      for (auto it = read.subdirectories.rbegin(); it != read.subdirectories.rend(); ++it) w.stack.push_back(*it);
      w.reads.insert_or_assign(std::move(dir), std::move(read));
    }
    w.done.notify_all();
  }
}

}  // namespace

void dosStatAheadSetWorkers(unsigned workers) {
  gStatAheadWorkers.store(std::min(workers, kDosStatAheadMaxWorkers), std::memory_order_relaxed);
}
bool dosStatAheadEnabled() { return gStatAheadWorkers.load(std::memory_order_relaxed) != 0; }
void dosStatAheadSetWaitForWorkers(bool wait) { gStatAheadWaits.store(wait, std::memory_order_relaxed); }

void dosStatAheadSetStartAfter(unsigned directories) {
  gStatAheadStartAfter.store(directories != 0 ? directories : kDosStatAheadAfter, std::memory_order_relaxed);
}

void dosStatAheadSeed(const std::string& hostDir, const std::vector<std::string>& subdirectories,
                      DosStatAheadReader reader) {
  if (!dosStatAheadEnabled() || dosRunGeneration() == 0) return;
  Worker& w = worker();
  std::lock_guard<std::mutex> lock(w.mutex);
  const auto queued = std::find(w.stack.begin(), w.stack.end(), hostDir);
  if (queued != w.stack.end()) {
    // The walk came to it before a worker did: its subdirectories next.
    w.stack.erase(queued);
  } else {
    // The walk went where the workers were not: what they read ahead
    // elsewhere is of no use now.
    w.reads.clear();
    w.stack.clear();
  }
  w.stack.insert(w.stack.end(), subdirectories.rbegin(), subdirectories.rend());
  w.reader = reader;
  if (w.threads.empty() && ++w.listedAlone >= gStatAheadStartAfter.load(std::memory_order_relaxed)) {
    w.stopping = false;
    for (unsigned i = 0; i < gStatAheadWorkers.load(std::memory_order_relaxed); ++i)
      w.threads.emplace_back(work, std::ref(w));
  }
  w.wake.notify_all();
}

bool dosStatAheadTake(const std::string& hostDir, const struct stat& now, DosStatAheadRead& out) {
  Worker& w = worker();
  std::unique_lock<std::mutex> lock(w.mutex);
  if (w.threads.empty()) return false;
  const auto reading = [&] { return std::find(w.reading.begin(), w.reading.end(), hostDir) != w.reading.end(); };
  if (gStatAheadWaits.load(std::memory_order_relaxed)) {
    // Tests: a directory still to be read is read next, and waited for.
    const auto queued = std::find(w.stack.begin(), w.stack.end(), hostDir);
    if (queued != w.stack.end()) {
      w.stack.erase(queued);
      w.stack.push_back(hostDir);
      w.waited = true;
      w.wake.notify_all();
      w.done.wait(lock,
                  [&] { return !reading() && std::find(w.stack.begin(), w.stack.end(), hostDir) == w.stack.end(); });
      w.waited = false;
    }
  }
  w.done.wait(lock, [&] { return !reading(); });
  const auto it = w.reads.find(hostDir);
  if (it == w.reads.end()) return false;
  DosStatAheadRead read = std::move(it->second);
  w.reads.erase(it);
  w.wake.notify_one();
  lock.unlock();
  // The directory the worker read, unchanged since before its read (a
  // change within a tick of it could carry the same times).
  if (read.layerChanges != gStatAheadLayerChanges.load(std::memory_order_acquire) || read.device != now.st_dev ||
      read.inode != now.st_ino || !sameTime(read.modified, now.st_mtim) || !sameTime(read.changed, now.st_ctim) ||
      nanoseconds(now.st_ctim) >= read.readStartNs - dosReadAheadTickNs())
    return false;
  out = std::move(read);
  gStatAheadTakenCount.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void dosStatAheadLayerChanged() { gStatAheadLayerChanges.fetch_add(1, std::memory_order_acq_rel); }

void dosStatAheadStop() {
  Worker& w = worker();
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.listedAlone = 0;
    if (w.threads.empty()) {
      w.stack.clear();
      return;
    }
    w.stopping = true;
    w.wake.notify_all();
  }
  for (std::thread& thread : w.threads) thread.join();
  w.threads.clear();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.stack.clear();
  w.reads.clear();
  w.stopping = false;
}

std::uint64_t dosStatAheadTaken() { return gStatAheadTakenCount.load(std::memory_order_relaxed); }
