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
  EngineRecorder() {
    EngineCallbacks callbacks;
    callbacks.report = [this](const char* text, std::uint16_t code) -> std::uint16_t {
      reports.push_back({text, code});
      if (onReport) onReport(text, code);
      return 1;
    };
    callbacks.progress = [this](const char* text, std::int32_t done, std::int32_t total) -> std::uint16_t {
      progress.push_back({text != nullptr, text != nullptr ? text : "", done, total});
      if (stopAtCall != 0 && progress.size() >= stopAtCall) return 0;
      if (stopWhen && stopWhen(progress.back())) return 0;
      return 1;
    };
    callbacks.message = [this](std::uint16_t id) -> std::uint16_t {
      messages.push_back(id);
      return 1;
    };
    callbacks.lendMemory = [this]() -> void* {
      ++loans;
      if (refuseLoan || out) return nullptr;
      out = true;
      block.assign(65536, 0);
      return block.data();
    };
    callbacks.takeBackMemory = [this](void* p) {
      if (p == block.data()) out = false;
      ++returns;
    };
    setEngineCallbacks(callbacks);
  }
  ~EngineRecorder() { setEngineCallbacks(EngineCallbacks{}); }

  // Reports as "text|code" lines, for compact expectations.
  std::vector<std::string> reportLines() const {
    std::vector<std::string> out;
    for (const RecordedReport& r : reports) out.push_back(r.text + "|" + std::to_string(r.code));
    return out;
  }
  bool sawProgressText(const std::string& text) const {
    for (const RecordedProgress& p : progress)
      if (p.hasText && p.text == text) return true;
    return false;
  }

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
