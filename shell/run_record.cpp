/*
 * Holds the one run record and its two resets; beginRunRecord alone carries linesShown over.
 */
#include "run_record.h"

RunRecord run;

bool runStopped() { return run.cancelled || run.endedEarly; }

void beginRunRecord() {
  const bool linesShown = run.linesShown;
  run = RunRecord{};
  run.linesShown = linesShown;
}

void resetRunRecord() { run = RunRecord{}; }
