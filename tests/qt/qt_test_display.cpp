#include "qt_test_display.h"

namespace {
// Registered before main() runs the tests.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtTestDisplay);
}  // namespace
