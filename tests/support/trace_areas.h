// Switches the developer trace to the given areas for the object's scope
// (for the tests of the trace lines), and back again afterwards.
#pragma once

#include <cstdint>

#include "trace.h"

class TraceAreas {
 public:
  explicit TraceAreas(std::uint32_t areas) : old_(gTraceAreas) { gTraceAreas = areas; }
  ~TraceAreas() { gTraceAreas = old_; }
  TraceAreas(const TraceAreas&) = delete;
  TraceAreas& operator=(const TraceAreas&) = delete;

 private:
  std::uint32_t old_;
};
