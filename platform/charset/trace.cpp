/*
 * Parses a comma-separated list into a bit mask during static initialisation and prints labelled
 * lines to standard error; traceLine never tests the mask itself.
 */
#include "trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::uint32_t traceParseAreas(const char* value) {
  if (value == nullptr) return 0;
  std::uint32_t areas = 0;
  const char* p = value;
  while (*p != '\0') {
    const char* end = std::strchr(p, ',');
    std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    // Length is compared first because the word ends at a comma, not a NUL; "ms" and "msgs" both
    // fail against "msg".
    auto is = [&](const char* word) { return std::strlen(word) == len && std::strncmp(p, word, len) == 0; };
    if (is("msg"))
      areas |= kTraceMsg;
    else if (is("dos"))
      areas |= kTraceDos;
    else if (is("engine"))
      areas |= kTraceEngine;
    else if (is("unhandled"))
      areas |= kTraceUnhandled;
    else if (is("all"))
      areas |= kTraceMsg | kTraceDos | kTraceEngine;
    p += len;
    // Only a comma is stepped over, so p never passes the NUL.
    if (*p == ',') ++p;
  }
  return areas;
}

// Static initialisers in other files that run earlier see 0, every area off.
std::uint32_t gTraceAreas = traceParseAreas(std::getenv("ZEK_TRACE"));

void traceLine(TraceArea area, const char* format, ...) {
  const char* name = area == kTraceMsg         ? "msg"
                     : area == kTraceDos       ? "dos"
                     : area == kTraceUnhandled ? "unhandled"
                                               : "engine";
  char text[512];
  va_list args;
  va_start(args, format);
  // Cuts longer text to 511 characters plus the NUL.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "zek-trace %s: %s\n", name, text);
}
