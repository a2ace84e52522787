// zekwin: the window program. Starts the DOS of the prefix, takes the
// prefix's instance lock, puts the Qt display in place and runs the
// program's entry.
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ansi.h"
#include "dos.h"
#include "install_files.h"
#include "instance_lock.h"
#include "message_box.h"
#include "program.h"
#include "qt_display.h"
#include "remote_control.h"
#include "resources.h"
#include "settings.h"
#include "shell_state.h"
#include "windrv.h"
#include "zekwin_ids.h"

#ifndef ZEK_VERSION
#define ZEK_VERSION "unknown"
#endif

namespace {

// SIGTERM (the session ends) and SIGINT (Ctrl+C in a terminal) close the
// main dialog as its close box would, so the settings are saved. The
// handler only writes to a pipe; the display's event loop reads it. The
// handler is in place from the first moment, so a signal during start-up
// waits in the pipe instead of ending the program unsaved, and the pipe is
// read only once the main dialog exists to receive the close.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

bool catchSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return true;
}

void closeOnSignals(QObject* context) {
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1) {
    }
    // Nobody may be there to answer a box now (the session ends).
    reportSettingsOnStderr(true);
    if (shell.mainDialog != 0) PostMessage(shell.mainDialog, WM_CLOSE, 0, 0);
  });
}

// True when Qt can open windows: a display of X11 or Wayland, or a platform
// chosen explicitly (QT_QPA_PLATFORM, such as offscreen).
bool displayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

enum class CommandLineRequest { kRun, kHelp, kVersion };

// --help (or -h) and --version; every other argument is the Qt toolkit's.
// Help wins when both are given, as it also names --version.
CommandLineRequest commandLineRequest(int argc, char** argv) {
  CommandLineRequest request = CommandLineRequest::kRun;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return CommandLineRequest::kHelp;
    if (arg == "--version") request = CommandLineRequest::kVersion;
  }
  return request;
}

void printVersion() { std::printf("zekwin %s\n", ZEK_VERSION); }

void printHelp() {
  std::printf(
      "usage: zekwin [--help] [--version] [Qt options]\n"
      "The window program of ZEKwin: virus search and change detection for your drives.\n"
      "\n"
      "options:\n"
      "  --version  shows the version and ends\n"
      "  --help     shows this help and ends\n"
      "Other options go to the Qt toolkit (such as -platform NAME).\n"
      "\n"
      "zekwin needs a display (DISPLAY or WAYLAND_DISPLAY); without one, run it under a\n"
      "virtual display (xvfb-run -a zekwin) or use zekwin-cli. See zekwin(1).\n");
}

// A link of the drive map that gives no drive (an image or archive that
// cannot be read) is not in the drive list: the user who made it is told
// once, at the start, in the DOS layer's words for each.
// A message box does not wrap its lines: each is broken at blanks to fit
// the screen, and goes on indented.
void tellDriveLinksLeftOut() {
  constexpr std::size_t kColumns = 80;
  std::string lines, line;
  const auto endLine = [&] {
    if (!lines.empty()) lines += '\n';
    lines += line;
    line.clear();
  };
  for (const std::string& problem : dosDriveMapProblems()) {
    for (std::size_t at = 0; at <= problem.size();) {
      std::size_t end = problem.find(' ', at);
      if (end == std::string::npos) end = problem.size();
      const std::string word = utf8ToAnsiLossy(std::string_view(problem).substr(at, end - at));
      if (line.size() > 2 && line.size() + 1 + word.size() > kColumns) {
        endLine();
        line = "  ";
      } else if (!line.empty() && line != "  ") {
        line += ' ';
      }
      line += word;
      at = end + 1;
    }
    endLine();
  }
  if (!lines.empty()) showMessageWithLine(kMsgDriveLinksLeftOut, lines);
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything else: no display, no prefix, no window.
  switch (commandLineRequest(argc, argv)) {
    case CommandLineRequest::kHelp: printHelp(); return 0;
    case CommandLineRequest::kVersion: printVersion(); return 0;
    case CommandLineRequest::kRun: break;
  }
  if (!displayAvailable()) {
    std::fputs(
        "zekwin: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "Run it under a virtual display (xvfb-run -a zekwin) or use zekwin-cli.\n",
        stderr);
    return 1;
  }
  const bool signalsCaught = catchSignals();
  const std::string prefix = dosDefaultPrefix();
  std::string error;
  if (!dosStartup(prefix, shellInstallFiles(), &error)) {
    std::fprintf(stderr, "zekwin: %s\n", error.c_str());
    return 1;
  }
  // A second copy finds the lock held: its entry ends at once, without a
  // window.
  const InstanceLock lock(instanceLockPath(prefix));
  const HINSTANCE previous = lock.held() ? 0 : 1;
  if (previous != 0) return zekwinMain(1, previous, nullptr, SW_SHOWNORMAL) == 1 ? 0 : 1;

  QtDisplay display(argc, argv);
  const HINSTANCE instance = winRegisterInstance(&zekwinResources());
  // The entry's three stages, with the signals heard from the moment the
  // main dialog exists.
  if (!startProgram(instance, 0)) {
    dosShutdown();
    return 1;
  }
  QObject signalContext;
  if (signalsCaught) closeOnSignals(&signalContext);
  listenForRemoteControl(&signalContext);
  tellDriveLinksLeftOut();
  runMessageLoop();
  endProgram();
  dosShutdown();
  return 0;
}
