#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/api/folders.h"

int main(int argc, char** argv) {
  // No test touches the user's settings or screen.
  test::Home();
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");

  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
