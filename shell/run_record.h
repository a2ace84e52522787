// What the run under way has come to: one record that every part of the
// program writes its news into (the busy window a Cancel, the runs an engine
// that ended early, the report callback a line it could not list, the first
// shown line) and that the runs read through runStopped alone. The engines
// see it only through the progress callback's answer.
#pragma once

struct RunRecord {
  // Cancel on the busy window, or the quit message in its pump. Belongs to
  // the command it ended: cleared when a run begins and when a new busy
  // window opens, never between the steps of one run.
  bool cancelled = false;
  // An engine answered non-zero, or the run could not start. Unlike a Cancel
  // it may come before any busy window exists; it stops the run without 312
  // and without a follow-up update.
  bool endedEarly = false;
  // A results line could not be listed: the next progress call answers 0,
  // so that the engine's run ends early too (one 0: a later engine call is
  // no part of it).
  bool stopAtNextProgress = false;
  // Every selected entry was passed over: the run says so instead of 312.
  bool noEntryRan = false;
  // A results line was shown: the results window exists (it is made for
  // the first line and lives until the user closes it).
  bool linesShown = false;
};
extern RunRecord run;

// Cancel or an early end: the run goes no further.
bool runStopped();

// A new run: no Cancel, no early end, no stop and no passed-over entries
// behind it (what the results window shows stays).
void beginRunRecord();

// Program start (tests run the program more than once in one process).
void resetRunRecord();
