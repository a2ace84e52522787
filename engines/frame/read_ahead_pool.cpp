#include "read_ahead_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>

namespace {

std::atomic<std::uint64_t> gAnswersUsed{0};
std::atomic<unsigned> gWorkersOverride{0};
std::atomic<bool> gWaitForWorkers{false};
std::atomic<std::uint64_t> gFilesRead{0};
std::atomic<std::uint64_t> gWindowOverride{0};

unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only the cores this process may run on; a failure answers 1, with
  // which start() creates no pool.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count < 1 ? 1u : static_cast<unsigned>(count);
}

}  // namespace

std::int64_t ReadAheadReader::read(void* buffer, std::size_t count, std::uint64_t offset) const {
  // A worker that sees the cancel late reads one more piece, never a wrong one.
  if (cancelled_.load(std::memory_order_relaxed)) return -1;
  // The read takes an explicit offset.
  return dosReadAheadRead(fd_, buffer, count, offset);
}

std::size_t ReadAheadPool::add(std::string hostPath, std::uint64_t expectedSize) {
  // A worker holds a reference into slots_, which a new slot could move.
  assert(!running() && "files are added before start()");
  Slot slot;
  slot.state = hostPath.empty() ? State::kLeft : State::kWaiting;
  slot.hostPath = std::move(hostPath);
  slot.expectedSize = expectedSize;
  slots_.push_back(std::move(slot));
  return slots_.size() - 1;
}

void ReadAheadPool::start(Work work, unsigned workers, std::uint64_t windowBytes) {
  if (workers < 2 || slots_.empty() || running()) return;
  // No worker for a walk whose files none may read (an image drive's).
  if (std::none_of(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.state == State::kWaiting; }))
    return;
  work_ = std::move(work);
  window_ = windowBytes;
  const unsigned count = std::min<unsigned>(workers, kReadAheadMaxWorkers);
  threads_.reserve(count);
  for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { workerLoop(); });
}

void ReadAheadPool::workerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The next file no one has begun; a file too large for the window, or
    // one past the window's end, waits until the engine has come closer.
    while (!cancelled_ && next_ < slots_.size() && slots_[next_].state != State::kWaiting) ++next_;
    if (cancelled_ || next_ >= slots_.size()) return;
    Slot& slot = slots_[next_];
    // Such a file could never fit, so waiting for room would block the files behind it.
    if (slot.expectedSize > window_) {
      slot.state = State::kLeft;
      done_.notify_all();
      continue;
    }
    // With a window of 64 MiB, 60 charged and a 10 MiB file next, the worker sleeps until visits
    // release at least 6. It then starts over from the top, because another worker or take() may
    // have moved things on meanwhile.
    if (inWindow_ + slot.expectedSize > window_ && inWindow_ != 0) {
      wake_.wait(lock);
      continue;
    }
    // Claimed before the lock is dropped, so no second worker picks this slot; while it is
    // kReading, its identity and answer belong to this worker alone.
    ++next_;
    slot.state = State::kReading;
    slot.counted = true;
    inWindow_ += slot.expectedSize;
    mostInWindow_ = std::max(mostInWindow_, inWindow_);
    lock.unlock();
    const bool ok = readOne(slot);
    lock.lock();
    // The bytes stay charged even after a failure, until take() reaches or passes the slot.
    slot.state = ok ? State::kDone : State::kFailed;
    if (ok) gFilesRead.fetch_add(1, std::memory_order_relaxed);
    done_.notify_all();
  }
}

bool ReadAheadPool::readOne(Slot& slot) {
  // The time is taken before the open: a write after it gives the file a
  // change time that the check at the visit sees.
  slot.readStartNs = dosReadAheadNowNs();
  const int fd = dosReadAheadOpen(slot.hostPath, slot.identity);
  if (fd < 0) return false;
  // The file may have grown since add() noted its size; one now larger than the whole window is
  // refused.
  bool ok = slot.identity.size <= window_;
  if (ok) {
    const ReadAheadReader reader(fd, slot.identity.size, cancelled_);
    ok = work_(reader, slot.answer);
    slot.answer.size = slot.identity.size;
  }
  dosReadAheadClose(fd);
  return ok;
}

const ReadAheadAnswer* ReadAheadPool::take(std::size_t index) {
  if (!running() || index >= slots_.size()) return nullptr;
  Slot& slot = slots_[index];
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (index >= visited_) {
      // Every file before this one is passed now: those that no worker has
      // begun are left to the engine, and their bytes leave the window.
      for (std::size_t i = visited_; i < index; ++i) {
        Slot& passed = slots_[i];
        if (passed.state == State::kWaiting) passed.state = State::kLeft;
        if (passed.counted) {
          passed.counted = false;
          assert(inWindow_ >= passed.expectedSize && "the window holds the bytes of the files begun");
          inWindow_ -= passed.expectedSize;
        }
      }
      visited_ = index + 1;
      wake_.notify_all();
    }
    if (gWaitForWorkers.load(std::memory_order_relaxed))
      while (slot.state == State::kWaiting && !cancelled_) done_.wait(lock);
    if (slot.state == State::kWaiting) slot.state = State::kLeft;  // the engine reads it itself
    while (slot.state == State::kReading) done_.wait(lock);
    if (slot.counted) {
      slot.counted = false;
      assert(inWindow_ >= slot.expectedSize && "the window holds the bytes of the files begun");
      inWindow_ -= slot.expectedSize;
      wake_.notify_all();
    }
    if (slot.state != State::kDone) return nullptr;
  }
  DosHostFileIdentity now;
  if (!dosReadAheadIdentity(slot.hostPath, now) || !(now == slot.identity)) return nullptr;
  if (slot.identity.changedNs >= slot.readStartNs - dosReadAheadTickNs()) return nullptr;
  gAnswersUsed.fetch_add(1, std::memory_order_relaxed);
  return &slot.answer;
}

void ReadAheadPool::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that a worker between its check and its wait cannot miss the wake-up.
    cancelled_.store(true, std::memory_order_relaxed);
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  // Makes running() false, so a later take() answers null and a repeated stop() has nothing to
  // join.
  threads_.clear();
}

void ReadAheadPool::setWaitForWorkers(bool wait) { gWaitForWorkers.store(wait, std::memory_order_relaxed); }

std::uint64_t ReadAheadPool::filesRead() { return gFilesRead.load(std::memory_order_relaxed); }

std::uint64_t ReadAheadPool::mostInWindow() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mostInWindow_;
}

std::uint64_t ReadAheadPool::answersUsed() { return gAnswersUsed.load(std::memory_order_relaxed); }

unsigned readAheadWorkers() {
  if (const unsigned fixed = gWorkersOverride.load(std::memory_order_relaxed); fixed != 0) return fixed;
  static const unsigned chosen = [] {
    if (const char* value = std::getenv("ZEKWIN_THREADS"); value != nullptr && *value != '\0') {
      char* end = nullptr;
      const unsigned long n = std::strtoul(value, &end, 10);
      if (end != value && *end == '\0' && n >= 1)
        return static_cast<unsigned>(std::min<unsigned long>(n, kReadAheadMaxWorkers));
    }
    return std::min(usableCores(), kReadAheadMaxWorkers);
  }();
  return chosen;
}

void readAheadSetWorkers(unsigned workers) { gWorkersOverride.store(workers, std::memory_order_relaxed); }

std::uint64_t readAheadWindow() {
  const std::uint64_t fixed = gWindowOverride.load(std::memory_order_relaxed);
  return fixed != 0 ? fixed : kReadAheadWindowBytes;
}

void readAheadSetWindow(std::uint64_t bytes) { gWindowOverride.store(bytes, std::memory_order_relaxed); }
