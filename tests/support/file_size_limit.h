// A disk that fills up, for the tests of full-disk paths: the process's file
// size limit is lowered for the object's scope, so that a write past it
// fails with EFBIG (SIGXFSZ is ignored meanwhile instead of ending the
// process). The limit and the signal's handling come back at the end.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // False when the limit could not be read or lowered.
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  struct sigaction oldSignal_ {};
  bool signalSaved_ = false;
  bool ok_ = false;
};
