// A locked block of the local heap that is unlocked and freed when it goes
// out of scope, so that every failure path gives its memory back.
#pragma once

#include <utility>

#include "kernel.h"

class LockedLocalBlock {
 public:
  LockedLocalBlock() = default;
  LockedLocalBlock(const LockedLocalBlock&) = delete;
  LockedLocalBlock& operator=(const LockedLocalBlock&) = delete;
  LockedLocalBlock(LockedLocalBlock&& other) noexcept { *this = std::move(other); }
  LockedLocalBlock& operator=(LockedLocalBlock&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = std::exchange(other.handle_, 0);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~LockedLocalBlock() { release(); }

  // The outcome of an attempt, so that callers can report the step that
  // failed.
  enum class Result { kOk, kAllocFailed, kLockFailed };
  Result allocate(UINT bytes) {
    release();
    handle_ = LocalAlloc(LHND, bytes);
    if (handle_ == 0) return Result::kAllocFailed;
    data_ = static_cast<char*>(LocalLock(handle_));
    if (data_ == nullptr) {
      release();
      return Result::kLockFailed;
    }
    size_ = bytes;
    return Result::kOk;
  }
  void release() {
    if (data_ != nullptr) LocalUnlock(handle_);
    if (handle_ != 0) LocalFree(handle_);
    handle_ = 0;
    data_ = nullptr;
    size_ = 0;
  }

  char* data() const { return data_; }
  UINT size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  HLOCAL handle_ = 0;
  char* data_ = nullptr;
  UINT size_ = 0;
};
