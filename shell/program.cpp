/*
 * Brings the program up, runs its message loop and releases what the run made. zekwinMain calls
 * startProgram, runMessageLoop and endProgram in that order; the main dialog is created on top of
 * a tiny main window, and the loop ends when that window's WM_CLOSE posts the quit message.
 * resetShell stands apart from this path and clears the state that would otherwise carry over into
 * another run in the same process.
 */
#include "program.h"

#include "busy_display.h"
#include "check_runs.h"
#include "engine_call.h"
#include "file_name_dialog.h"
#include "intl_settings.h"
#include "lent_memory.h"
#include "main_dialog.h"
#include "mask_dialogs.h"
#include "option_commands.h"
#include "progress.h"
#include "report_callback.h"
#include "results_actions.h"
#include "results_window.h"
#include "run_record.h"
#include "settings.h"
#include "shell_state.h"
#include "win.h"
#include "zekwin_ids.h"

namespace {
constexpr const char* kMainWindowClass = "ZEKClassWin";

DLGPROC dialogProcInstance = nullptr;

bool registerMainWindowClass() {
  WNDCLASS windowClass{};
  windowClass.style = 0;
  windowClass.lpfnWndProc = RVWNUDWPROC;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = shell.instance;
  windowClass.hIcon = 0;
  windowClass.hCursor = 0;
  windowClass.hbrBackground = 0;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kMainWindowClass;
  return RegisterClass(&windowClass) != 0;
}

// The test for 0 lets routeMessage offer a message without knowing which of the windows exist at
// the moment.
bool offerToDialog(HWND dialog, MSG& message) { return dialog != 0 && IsDialogMessage(dialog, &message); }
}  // namespace

LRESULT RVWNUDWPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_CLOSE is not passed on to DefWindowProc, which would destroy the window; it stays while the
  // loop ends.
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

void routeMessage(MSG& message) {
  // A true result means that the dialog manager has already processed the message; dispatching it
  // as well would deliver it twice.
  if (offerToDialog(shell.mainDialog, message)) return;
  if (offerToDialog(shell.resultsWindow, message)) return;
  if (offerToDialog(shell.busyWindow, message)) return;
  TranslateMessage(&message);
  DispatchMessage(&message);
}

bool startProgram(HINSTANCE instance, HINSTANCE previousInstance) {
  if (previousInstance != 0) return false;  // only one copy of the program runs

  shell.instance = instance;
  readIntlSettings();
  registerShellCallbacks();
  if (!registerMainWindowClass()) return false;
  // A popup of one by one pixel: it serves as the parent handed to the main dialog and the results
  // window, not as something to look at.
  shell.mainWindow =
      CreateWindow(kMainWindowClass, "Torvane", WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, 0, 0, instance, nullptr);
  if (shell.mainWindow == 0) return false;

  // The dialog initialises itself inside the call and shows itself.
  dialogProcInstance = MakeProcInstance(&DIALOGPROC, instance);
  CreateDialog(instance, kMainDialogResource, shell.mainWindow, dialogProcInstance);
  return true;
}

void runMessageLoop() {
  MSG message{};
  while (GetMessage(&message, 0, 0, 0)) routeMessage(message);
}

void endProgram() {
  if (dialogProcInstance != nullptr) FreeProcInstance(dialogProcInstance);
  dialogProcInstance = nullptr;
  releaseResultsWindow();
  releaseBusyDisplay();
  releaseLentMemory();
}

int zekwinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showState) {
  static_cast<void>(commandLine);
  static_cast<void>(showState);
  // A failed start returns before endProgram, so the releases there are run just after a completed
  // message loop.
  if (!startProgram(instance, previousInstance)) return 0;
  runMessageLoop();
  endProgram();
  return 1;
}

void resetShell() {
  resetShellState();
  resetProgressState();
  resetBusyState();
  resetModeLayout();
  resetRunState();
  resetRunRecord();
  resetReportState();
  resetResultsState();
  resetFileNameDialog();
  resetMaskDialogs();
  resetOptionCommands();
  reportSettingsOnStderr(false);
  releaseLentMemory();
  dialogProcInstance = nullptr;
}
