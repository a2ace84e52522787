#include "progress.h"

#include "win.h"

namespace {
struct ProgressState {
  std::int32_t lastDone = 0;
  std::int32_t lastTotal = 0;
  HCURSOR savedCursor = 0;
  bool cursorSaved = false;
};
ProgressState progress;
}  // namespace

void resetProgressState() { progress = ProgressState{}; }

WORD progressCallback(LPCSTR text, std::int32_t done, std::int32_t total) {
  const bool changed = done != progress.lastDone || total != progress.lastTotal;
  progress.lastDone = done;
  progress.lastTotal = total;
  const std::int16_t percent = progressPercent(done, total);
  if (percent == 0) {
    if (!progress.cursorSaved) {
      progress.savedCursor = SetCursor(LoadCursor(0, IDC_WAIT));
      progress.cursorSaved = true;
    }
    return 1;
  }
  if (progress.cursorSaved) {
    SetCursor(progress.savedCursor);
    progress.cursorSaved = false;
    progress.savedCursor = 0;
  }
  // The busy display takes the text and the percentage from here; until it
  // exists a run simply goes on.
  static_cast<void>(text);
  static_cast<void>(changed);
  return 1;
}
