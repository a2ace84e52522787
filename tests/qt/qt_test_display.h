// One Qt display for the whole test process (offscreen platform), made
// before the first test and removed after the last.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "qt_display.h"
#include "qt_driver.h"

class QtTestDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "test_qt";
    static char* argv[] = {name, nullptr};
    display_ = new QtDisplay(argc, argv);
  }
  void TearDown() override {
    delete display_;
    display_ = nullptr;
  }
  static QtDisplay& display() { return *display_; }

 private:
  static inline QtDisplay* display_ = nullptr;
};

// What a program's loop does, `rounds` times with a short pause: Qt's
// events, then every queued message through its dialog's manager.
void qtPumpLayer(int rounds = 5);
