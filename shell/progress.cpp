#include "progress.h"

#include <time.h>

#include <cstdint>

#include "busy_display.h"
#include "win.h"

namespace {

// A run that stands at 0 % this long (a counting pass, the extension
// survey) gets its busy window all the same, so that Cancel works.
constexpr std::int64_t kZeroStretchMilliseconds = 500;

// The coarse monotonic clock: read on every progress call at 0 %, and a few
// milliseconds are nothing against half a second.
std::int64_t steadyMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct ProgressState {
  std::int32_t lastDone = 0;
  std::int32_t lastTotal = 0;
  HCURSOR savedCursor = 0;
  bool cursorSaved = false;
  std::int64_t zeroSince = 0;  // when the hourglass came
};
ProgressState progress;
std::int64_t (*clockNow)() = steadyMilliseconds;

}  // namespace

void resetProgressState() { progress = ProgressState{}; }

void setProgressClock(std::int64_t (*now)()) { clockNow = now != nullptr ? now : steadyMilliseconds; }

WORD progressCallback(LPCSTR text, std::int32_t done, std::int32_t total) {
  const bool changed = done != progress.lastDone || total != progress.lastTotal;
  progress.lastDone = done;
  progress.lastTotal = total;
  const std::int16_t percent = progressPercent(done, total);
  if (percent == 0) {
    if (!progress.cursorSaved) {
      progress.savedCursor = SetCursor(LoadCursor(0, IDC_WAIT));
      progress.cursorSaved = true;
      progress.zeroSince = clockNow();
      return 1;
    }
    const bool longWait = clockNow() - progress.zeroSince >= kZeroStretchMilliseconds;
    return busyWaiting(text, longWait ? TRUE : FALSE);
  }
  if (progress.cursorSaved) {
    SetCursor(progress.savedCursor);
    progress.cursorSaved = false;
    progress.savedCursor = 0;
  }
  return busyUpdate(text, percent, changed ? TRUE : FALSE);
}
