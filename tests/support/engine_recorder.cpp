/*
 * Registers lambdas that append each engine call to the recorder's public vectors and answer from
 * its public switches, which a test may change between calls or during one. The lambdas hold the
 * object's address, so it must stay where it is until the destructor has registered empty
 * callbacks.
 */
#include "engine_recorder.h"

EngineRecorder::EngineRecorder() {
  EngineCallbacks callbacks;
  callbacks.report = [this](const char* text, std::uint16_t code) -> std::uint16_t {
    reports.push_back({text, code});
    if (onReport) onReport(text, code);
    return 1;
  };
  callbacks.progress = [this](const char* text, std::int32_t done, std::int32_t total) -> std::uint16_t {
    progress.push_back({text != nullptr, text != nullptr ? text : "", done, total});
    // The call is recorded before it is counted: with stopAtCall 3, calls 1 and 2 may answer 1,
    // the third and all later ones answer 0.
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

EngineRecorder::~EngineRecorder() { setEngineCallbacks(EngineCallbacks{}); }

std::vector<std::string> EngineRecorder::reportLines() const {
  std::vector<std::string> lines;
  for (const RecordedReport& r : reports) lines.push_back(r.text + "|" + std::to_string(r.code));
  return lines;
}

bool EngineRecorder::sawProgressText(const std::string& text) const {
  for (const RecordedProgress& p : progress)
    if (p.hasText && p.text == text) return true;
  return false;
}
