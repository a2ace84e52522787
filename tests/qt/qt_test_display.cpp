#include "qt_test_display.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "win.h"
#include "windrv.h"

namespace {
// Registered before main() runs the tests.
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtTestDisplay);
}  // namespace

void qtPumpLayer(int rounds) {
  for (int round = 0; round < rounds; ++round) {
    QCoreApplication::processEvents();
    MSG message;
    while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      HWND top = message.hwnd;
      WinWindowInfo info;
      while (top != 0 && winGetWindowInfo(top, &info) && info.parent != 0) top = info.parent;
      if (top == 0 || !IsDialogMessage(top, &message)) {
        TranslateMessage(&message);
        DispatchMessage(&message);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
  }
}
