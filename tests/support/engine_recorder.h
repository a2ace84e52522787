// Callbacks for engine tests: every report, message and progress call is
// recorded, the lent block is a plain 64 KB buffer whose loans are counted,
// and a test can make the progress answer 0 at the n-th call or on a
// condition.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine_callbacks.h"

struct RecordedReport {
  std::string text;
  std::uint16_t code;
  bool operator==(const RecordedReport&) const = default;
};

struct RecordedProgress {
  bool hasText;
  std::string text;
  std::int32_t done;
  std::int32_t total;
};

class EngineRecorder {
 public:
  // Registers the recording callbacks; the destructor registers empty ones.
  EngineRecorder();
  ~EngineRecorder();
  EngineRecorder(const EngineRecorder&) = delete;
  EngineRecorder& operator=(const EngineRecorder&) = delete;

  // Reports as "text|code" lines, for compact expectations.
  std::vector<std::string> reportLines() const;
  bool sawProgressText(const std::string& text) const;

  std::vector<RecordedReport> reports;
  std::vector<RecordedProgress> progress;
  std::vector<std::uint16_t> messages;
  std::size_t stopAtCall = 0;  // 1-based; 0: never
  std::function<bool(const RecordedProgress&)> stopWhen;
  std::function<void(const char*, std::uint16_t)> onReport;
  bool refuseLoan = false;
  bool out = false;  // the block is lent now
  int loans = 0;
  int returns = 0;
  std::vector<std::uint8_t> block;
};
