// The callbacks through which both engines reach the program that calls them:
// one record of functions, registered once by the window program or the
// command-line front end before the first engine call. Every callback runs
// on the caller's one thread, nested inside the engine call.
#pragma once

#include <cstdint>
#include <functional>

struct EngineCallbacks {
  // One report: a results line in the making (text, report code), or with
  // code 1600 a comparison record. Answer: 1 accepted, 0 failed.
  std::function<std::uint16_t(const char* text, std::uint16_t code)> report;
  // Progress: text (null leaves the shown text as it is), done, total.
  // Answer 0 stops the run.
  std::function<std::uint16_t(const char* text, std::int32_t done, std::int32_t total)> progress;
  // A message box by string number; the engines ignore the answer.
  std::function<std::uint16_t(std::uint16_t messageId)> message;
  // Lends one zero-filled block of 65536 bytes, or null (the lender has
  // shown its own message). Only one block is ever out.
  std::function<void*()> lendMemory;
  // Takes the lent block back; null does nothing.
  std::function<void(void*)> takeBackMemory;
  // Change detection only: a run of 3-character extensions, ended by a zero
  // byte where a group would begin.
  std::function<void(const char* extensions)> foundExtensions;
};

// Registers the callbacks of every later engine call (a copy is kept).
// A callback left empty acts as a caller that accepts everything: reports
// and messages are dropped, progress goes on, no memory is lent.
void setEngineCallbacks(const EngineCallbacks& callbacks);
const EngineCallbacks& engineCallbacks();

// The calls as the engines make them, with the defaults above.
std::uint16_t callReport(const char* text, std::uint16_t code);
std::uint16_t callProgress(const char* text, std::int32_t done, std::int32_t total);
void callMessage(std::uint16_t messageId);
void* callLendMemory();
void callTakeBackMemory(void* block);
void callFoundExtensions(const char* extensions);
