/*
 * Keeps one process-wide record of callbacks and forwards each engine call to it, testing each
 * function first because calling an empty std::function would throw.
 */
#include "engine_callbacks.h"

namespace {
EngineCallbacks registered;
}

void setEngineCallbacks(const EngineCallbacks& callbacks) { registered = callbacks; }
const EngineCallbacks& engineCallbacks() { return registered; }

std::uint16_t callReport(const char* text, std::uint16_t code) {
  return registered.report ? registered.report(text, code) : 1;
}
std::uint16_t callProgress(const char* text, std::int32_t done, std::int32_t total) {
  // The default 1 keeps a run going, as 1 & 0x00FF is nonzero; with the run flag cleared it still
  // stops.
  return registered.progress ? registered.progress(text, done, total) : 1;
}
void callMessage(std::uint16_t messageId) {
  if (registered.message) registered.message(messageId);
}
void* callLendMemory() { return registered.lendMemory ? registered.lendMemory() : nullptr; }
void callTakeBackMemory(void* block) {
  if (block != nullptr && registered.takeBackMemory) registered.takeBackMemory(block);
}
void callFoundExtensions(const char* extensions) {
  if (registered.foundExtensions) registered.foundExtensions(extensions);
}
