// The DOS area of the developer trace: one line per DOS call.
#include <cstdarg>
#include <cstdio>

#include "dos_internal.h"

void dosTraceCall(const char* call, DosResult result, const char* format, ...) {
  char detail[400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  traceLine(kTraceDos, "%s %s: %s %u", call, detail, result.carry ? "error" : "ok", result.value);
}
