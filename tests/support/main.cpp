#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/api/folders.h"

int main(int argc, char** argv) {
  // No test touches the user's settings, screen or session bus. With no address of a bus at all, a program on a
  // test's own display would have the bus library start a session bus for that display, a daemon that nobody ends,
  // while the program goes on; a test that needs a bus starts its own and names it.
  const std::filesystem::path home = test::Home();
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-session-bus").string()).c_str(), 1);

  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
