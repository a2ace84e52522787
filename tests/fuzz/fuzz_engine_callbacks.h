// The engine callbacks of a fuzz target: every report and message caught,
// progress that always goes on, and one lent block whose return is checked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine_callbacks.h"
#include "engine_protocol.h"
#include "fuzz_support.h"

struct FuzzCallbacks {
  std::vector<std::pair<std::string, std::uint16_t>> reports;
  std::vector<std::uint16_t> messages;
  std::vector<std::uint8_t> block = std::vector<std::uint8_t>(65536);
  bool lent = false;

  void clear() {
    reports.clear();
    messages.clear();
  }
  // Registers the callbacks; `this` must outlive every engine call.
  void install() {
    EngineCallbacks callbacks;
    callbacks.report = [this](const char* text, std::uint16_t code) -> std::uint16_t {
      reports.emplace_back(code == kReportComparisonRecord ? std::string() : std::string(text), code);
      return 1;
    };
    callbacks.progress = [](const char*, std::int32_t, std::int32_t) -> std::uint16_t { return 1; };
    callbacks.message = [this](std::uint16_t id) -> std::uint16_t {
      messages.push_back(id);
      return 1;
    };
    callbacks.lendMemory = [this]() -> void* {
      require(!lent, "a second block was asked for");
      lent = true;
      std::fill(block.begin(), block.end(), 0);
      return block.data();
    };
    callbacks.takeBackMemory = [this](void* given) {
      if (given == block.data()) lent = false;
    };
    callbacks.foundExtensions = [](const char*) {};
    setEngineCallbacks(callbacks);
  }
};
