// Check values read ahead: while an update writes its records or a check
// walks the control file's, the pool's workers work out the check values of
// the files it will come to, in that order. fileCheckValue takes a worker's
// value when the pool has one for the file as it is now, and makes the very
// DOS calls' progress points it would make reading the file itself.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "control_file_format.h"
#include "read_ahead_pool.h"

class CheckValueReadAhead {
 public:
  // Becomes the engine's read-ahead for its scope.
  CheckValueReadAhead();
  ~CheckValueReadAhead();
  CheckValueReadAhead(const CheckValueReadAhead&) = delete;
  CheckValueReadAhead& operator=(const CheckValueReadAhead&) = delete;

  // A file the run will take the check value of, in the run's order;
  // `size` as recorded or listed.
  void add(const char* dosPath, std::uint64_t size);
  void start();
  // The worker's check value of `dosPath` and the size it was read at.
  bool take(const char* dosPath, CheckValue& value, std::uint64_t& size);

 private:
  ReadAheadPool pool_;
  std::unordered_map<std::string, std::size_t> index_;
  unsigned workers_ = 1;
};

// The engine's read-ahead of this run, or null.
CheckValueReadAhead* changeReadAhead();
