// The run alone (from the command to the end of its display, warm cache,
// median of rounds) of the same complete search and of a check, made from
// the window program on the offscreen Qt display in bar and in pie mode,
// over the same run in zekwin-cli's session; and the number of progress
// calls of each. Prints every figure as a ratio, window over command line
// (goal: at most 1.1).
//
//   run_display_bench [FILES] [ROUNDS]     (default 12000 files, 7 rounds)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "change_engine.h"
#include "cli_session.h"
#include "dispatcher.h"
#include "dos_test_prefix.h"
#include "eicar_test_file.h"
#include "engine_call.h"
#include "engine_callbacks.h"
#include "main_dialog.h"
#include "program.h"
#include "qt_display.h"
#include "resources.h"
#include "settings.h"
#include "shell_state.h"
#include "virus_engine.h"
#include "win.h"
#include "windrv.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kControlFile = "C:\\WINDOWS\\DEFAULT.ZEK";
constexpr const char* kVirusIdFile = "C:\\ZEKWIN\\DEFAULT.VNL";

long progressCalls = 0;

// Counts the progress calls of whatever callbacks are registered now.
void countProgressCalls() {
  EngineCallbacks callbacks = engineCallbacks();
  auto progress = callbacks.progress;
  callbacks.progress = [progress](const char* text, std::int32_t done, std::int32_t total) -> std::uint16_t {
    ++progressCalls;
    return progress ? progress(text, done, total) : 1;
  };
  setEngineCallbacks(callbacks);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figure {
  std::vector<double> seconds;
  long calls = 0;
};

// One run of zekwin-cli's session: the engine call with its callbacks.
void cliRun(bool check, const char* masks, Figure& figure) {
  CliSession session(ReportDisplayOptions{});
  countProgressCalls();
  progressCalls = 0;
  const auto start = Clock::now();
  if (check)
    changeEngineEntry(kChangeCheckWithValues, kControlFile, "", masks);
  else
    virusEngineEntry(kVirusCommandCompleteSearch, kVirusIdFile, "D:\\", masks);
  figure.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  figure.calls = progressCalls;
  if (session.lines().empty()) std::fprintf(stderr, "run_display_bench: the command-line run found nothing\n");
}

// One run of the window program: the menu command to the end of its run;
// then the results window is closed as the user would.
void windowRun(bool check, bool pie, Figure& figure) {
  shell.progressDisplay = pie ? 1 : 0;
  registerShellCallbacks();
  countProgressCalls();
  progressCalls = 0;
  const auto start = Clock::now();
  dispatchCommand(shell.mainDialog, check ? kMenuCheckChanges : kMenuSearch, 0, 0);
  figure.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  figure.calls = progressCalls;
  if (shell.resultsWindow == 0) {
    std::fprintf(stderr, "run_display_bench: the window program's run found nothing\n");
    return;
  }
  SendMessage(shell.resultsWindow, WM_CLOSE, 0, 0);
  MSG message;
  while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) routeMessage(message);
}

void printRatio(const char* what, const Figure& window, const Figure& cli) {
  const double w = median(window.seconds), c = median(cli.seconds);
  std::printf("%-34s %8.3f s over %8.3f s   ratio %.3f (goal <= 1.1)   progress calls %ld over %ld, ratio %.3f\n", what,
              w, c, w / c, window.calls, cli.calls,
              cli.calls > 0 ? static_cast<double>(window.calls) / static_cast<double>(cli.calls) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 12000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  DosTestPrefix prefix;
  if (!prefix.ok()) {
    std::fprintf(stderr, "%s\n", prefix.error().c_str());
    return 1;
  }
  prefix.makeDir("WINDOWS");
  prefix.makeDir("ZEKWIN");
  {
    std::ifstream in(ZEK_DEFAULT_VNL, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    prefix.writeFile("ZEKWIN/DEFAULT.VNL", all.str());
  }
  // A tree of programs of 1 to 16 KB over 30 directories, one of them the
  // EICAR test file, so that the search has a line and shows no message.
  const std::string tree = prefix.addDrive('D');
  std::string content;
  for (int i = 0; i < files; ++i) {
    const std::string dir = tree + "/DIR" + std::to_string(i % 30);
    std::filesystem::create_directories(dir);
    content.assign(1024 + (i * 7919) % 15360, static_cast<char>('A' + i % 26));
    std::ofstream(dir + "/F" + std::to_string(i) + (i % 2 ? ".EXE" : ".COM"), std::ios::binary) << content;
  }
  std::ofstream(tree + "/DIR0/EICAR.COM", std::ios::binary) << eicarTestFile();
  // Advanced mode with Complete Check; drive D selected.
  prefix.writeFile("WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nFlags=6\r\nDrive=[-c-] ([-d-])\r\n");

  QtDisplay display(argc, argv);
  const HINSTANCE instance = winRegisterInstance(&zekwinResources());
  if (!startProgram(instance, 0)) return 1;
  MSG message;
  while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) routeMessage(message);

  char masks[kMaskTableBytes] = {};
  fillMaskTable(masks);
  // The control file, then a changed file whose date and time stayed: the
  // check reports it in every round, so that it too ends without a message.
  {
    CliSession session(ReportDisplayOptions{});
    changeEngineEntry(kChangeUpdateWithValues, kControlFile, "D:\\", masks);
  }
  const std::string changed = tree + "/DIR1/F1.EXE";
  const auto stamp = std::filesystem::last_write_time(changed);
  std::ofstream(changed, std::ios::binary | std::ios::app) << "more";
  std::filesystem::last_write_time(changed, stamp);

  Figure cliSearch, cliCheck, barSearch, barCheck, pieSearch, pieCheck;
  // A warming round, then the rounds measured, each side in turn.
  for (int round = 0; round <= rounds; ++round) {
    Figure scratch;
    const bool measured = round > 0;
    cliRun(false, masks, measured ? cliSearch : scratch);
    windowRun(false, false, measured ? barSearch : scratch);
    windowRun(false, true, measured ? pieSearch : scratch);
    cliRun(true, masks, measured ? cliCheck : scratch);
    windowRun(true, false, measured ? barCheck : scratch);
    windowRun(true, true, measured ? pieCheck : scratch);
  }
  std::printf("run_display_bench: %d files, median of %d rounds, window program over zekwin-cli\n", files, rounds);
  printRatio("complete search, bar", barSearch, cliSearch);
  printRatio("complete search, pie", pieSearch, cliSearch);
  printRatio("check with check values, bar", barCheck, cliCheck);
  printRatio("check with check values, pie", pieCheck, cliCheck);
  SendMessage(shell.mainDialog, WM_CLOSE, 0, 0);
  endProgram();
  return 0;
}
