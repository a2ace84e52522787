#pragma once
// Developer trace, off by default. ZEK_TRACE names the areas to trace, for
// example ZEK_TRACE=msg,dos,engine (or "all"); their lines go to standard
// error. When an area is off, tracing it costs one flag test.
#include <cstdint>

enum TraceArea : std::uint32_t {
  kTraceMsg = 1u << 0,     // messages sent and dispatched
  kTraceDos = 1u << 1,     // DOS calls and their results
  kTraceEngine = 1u << 2,  // engine entries and reports
  // A level above "all": the messages a window procedure passed over that
  // the window layer does not implement (what Windows would have done with
  // them is missing here). Only ZEK_TRACE=unhandled names it.
  kTraceUnhandled = 1u << 3,
};

// The areas switched on; read from ZEK_TRACE when the process starts.
extern std::uint32_t gTraceAreas;

inline bool traceOn(TraceArea area) { return (gTraceAreas & area) != 0; }

// Parses a ZEK_TRACE value ("msg,dos", "all", "") into area bits; unknown
// words are ignored.
std::uint32_t traceParseAreas(const char* value);

// One line "zek-trace <area>: <text>" on standard error. Call it only behind
// traceOn(), so that a normal run never formats anything.
void traceLine(TraceArea area, const char* format, ...) __attribute__((format(printf, 2, 3)));
