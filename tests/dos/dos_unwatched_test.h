// A test prefix whose host listings are not watched, as zekwin-cli runs
// them: each listing is looked at once per engine call. Every test ends
// its engine call and its fault plans.
#pragma once

#include <gtest/gtest.h>

#include "dos.h"
#include "dos_test_prefix.h"
#include "host_calls.h"

class DosUnwatchedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    dosWatchHostDirectories(false);
  }
  void TearDown() override {
    dosEndRun();
    dosWatchHostDirectories(true);
    hostClearFaults();
  }
  DosTestPrefix prefix;
};
