// MessageBeep: the display driver installs the sound; without one (the
// headless driver, the tests) a beep is only counted.
#include "kernel.h"

namespace {

struct BeepState {
  void (*handler)(UINT type) = nullptr;
  int count = 0;
};

BeepState& beeps() {
  static BeepState state;
  return state;
}

}  // namespace

void MessageBeep(UINT type) {
  ++beeps().count;
  if (beeps().handler != nullptr) beeps().handler(type);
}

void kernelSetBeepHandler(void (*handler)(UINT type)) { beeps().handler = handler; }

int kernelBeepCount() { return beeps().count; }
