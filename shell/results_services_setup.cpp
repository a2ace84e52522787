// The program's side of the results window's actions: the engine with the
// program's callbacks, the progress callback, the message-box routine, the
// busy display's end, and the state the actions read.
#include "results_services_setup.h"

#include "busy_display.h"
#include "check_runs.h"
#include "engine_call.h"
#include "message_box.h"
#include "progress.h"
#include "results_services.h"
#include "shell_state.h"
#include "win.h"

namespace {

// The second step of a run's end: the pie reset, the busy window closed
// with IDOK (its closing gives back what it disabled; the action enables
// the results window again itself).
void closeBusyAfterAction() {
  resetPie();
  busy.lastPercent = 0;
  if (shell.busyWindow != 0) SendMessage(shell.busyWindow, WM_COMMAND, IDOK, 0);
}

std::uint16_t changeEngine(std::uint16_t command, const char* controlPath, const char* path, const void* fourth) {
  return callChangeEngine(command, controlPath, path, fourth);
}

}  // namespace

void registerResultsServices() {
  resultsServices.callChangeEngine = changeEngine;
  resultsServices.progress = progressCallback;
  resultsServices.showMessage = showMessage;
  resultsServices.closeBusyWindow = closeBusyAfterAction;
  resultsServices.setBusyText = [](std::uint16_t id) { shell.busyTextId = id; };
  resultsServices.currentControlFile = [] { return runs.currentControlFile; };
  resultsServices.controlFilePath = []() -> const char* { return shell.controlFilePath; };
  resultsServices.virusIdFilePath = []() -> const char* { return shell.virusIdFilePath; };
  resultsServices.addCommand = [] { return shell.addCommand; };
}
