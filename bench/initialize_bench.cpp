// Initialize without asking over a results list of changed files: the adds
// of the lines in one engine call, the control file written once. Prints the time of
// the Initialize over the time of one update of the same drive (the
// control file written once), measured in the same run, and the time per
// line. The window program runs on the headless display driver.
//
//   initialize_bench [FILES]     (default 3000 files)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dispatcher.h"
#include "dos_test_prefix.h"
#include "main_dialog.h"
#include "program.h"
#include "resources.h"
#include "results_window.h"
#include "shell_state.h"
#include "testdriver.h"
#include "win.h"
#include "windrv.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(void (*work)()) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void choose(WORD id) {
  winUserChooseMenuItem(shell.mainDialog, id);
  winTestPump();
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 3000;
  DosTestPrefix prefix;
  prefix.makeDir("WINDOWS");
  prefix.makeDir("ZEKWIN");
  const std::string d = prefix.addDrive('D');
  for (int i = 0; i < files; ++i) {
    const std::string dir = d + "/DIR" + std::to_string(i / 100);
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/F" + std::to_string(i) + ".COM", std::ios::binary) << "short";
  }
  prefix.writeFile("WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nFlags=2\r\nDrive=[-c-] ([-d-])\r\n");
  WinTestSession session;
  resetShell();
  const HINSTANCE instance = winRegisterInstance(&zekwinResources());
  if (!startProgram(instance, 0)) return 2;
  winTestPump();

  // The baseline: one update of the drive writes the control file once.
  const double update = secondsOf([] { choose(kMenuUpdate); });

  // Every file grows with its date kept: the check lists each of them.
  for (int i = 0; i < files; ++i) {
    const std::string path = d + "/DIR" + std::to_string(i / 100) + "/F" + std::to_string(i) + ".COM";
    const auto stamp = std::filesystem::last_write_time(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "grown well beyond its size";
    std::filesystem::last_write_time(path, stamp);
  }
  SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, FALSE, -1);
  updateSelection(shell.mainDialog);
  choose(kMenuCheckChanges);
  if (shell.resultsWindow == 0) return 2;
  const LRESULT lines = SendDlgItemMessage(shell.resultsWindow, kIdResultsList, LB_GETCOUNT, 0, 0);

  session.driver().answerMessageBox(IDNO);  // 305: all at once, without asking
  const double initialize = secondsOf([] {
    SendMessage(shell.resultsWindow, WM_COMMAND, kIdResultsInitialize, 0);
    winTestPump();
  });
  std::printf("initialize_bench: %ld lines\n", static_cast<long>(lines));
  std::printf("  update of the drive (baseline)  %.3f s\n", update);
  std::printf("  Initialize without asking       %.3f s  (%.2f ms per line)\n", initialize,
              lines > 0 ? 1000.0 * initialize / static_cast<double>(lines) : 0.0);
  std::printf("  ratio Initialize / update       %.1f\n", update > 0 ? initialize / update : 0.0);
  endProgram();
  resetShell();
  return shell.resultsWindow == 0 ? 0 : 1;
}
