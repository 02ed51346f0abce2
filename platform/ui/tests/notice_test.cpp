// A notice reaches a stand-in notification service on a private session bus.
#include "platform/ui/api/notice.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ui/api/desktop.h"
#include "tests/support/api/alone.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Qt connects to the session bus once a process, at the address that its first use finds, so each case that gives
// an address runs in a process of its own.
TEST(Notice, ReachesTheSessionsNotificationService) {
  if (!test::RunsAlone()) return;
  const fs::path socket = test::Home() / "bus";
  const std::string address = "unix:path=" + socket.string();
  test::Peer bus({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
  ASSERT_TRUE(test::WaitFor([&] { return fs::exists(socket); }, 10s));
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  const fs::path log = test::Home() / "notices.log";
  // Debian's interpreter, which has the mock's module.
  test::Peer service({"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l", log.string()});
  ASSERT_TRUE(test::WaitFor(
      [&] {
        return test::Run(
                   "dbus-send --session --print-reply --dest=org.freedesktop.Notifications "
                   "/org/freedesktop/Notifications org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1") == 0;
      },
      20s));

  ASSERT_TRUE(platform::PostDesktopNotice("Updates are ready", "Two programs have newer versions, ünïcode too."));
  ASSERT_TRUE(test::WaitFor([&] { return test::ReadFile(log).find("Notify") != std::string::npos; }, 10s));
  const std::string calls = test::ReadFile(log);
  EXPECT_NE(calls.find("Updates are ready"), std::string::npos) << calls;
  EXPECT_NE(calls.find("Two programs have newer versions"), std::string::npos) << calls;

  // Taken back: the one posted goes, and only once.
  platform::WithdrawDesktopNotices();
  ASSERT_TRUE(test::WaitFor([&] { return test::ReadFile(log).find("CloseNotification") != std::string::npos; }, 10s));
  platform::WithdrawDesktopNotices();
  std::this_thread::sleep_for(200ms);
  const std::string after = test::ReadFile(log);
  EXPECT_EQ(after.find("CloseNotification"), after.rfind("CloseNotification")) << after;

  // The service reads markup in a notice's text, so a name in it goes escaped: no heading, no picture.
  ASSERT_TRUE(platform::PostDesktopNotice("Scanner found", "<h1>SECURITY ALERT</h1><img src=\"/etc/logo.png\">"));
  ASSERT_TRUE(test::WaitFor([&] { return test::ReadFile(log).find("SECURITY ALERT") != std::string::npos; }, 10s));
  const std::string quoted = test::ReadFile(log);
  EXPECT_NE(quoted.find("&lt;h1&gt;SECURITY ALERT&lt;/h1&gt;&lt;img src=&quot;/etc/logo.png&quot;&gt;"),
            std::string::npos)
      << quoted;
  EXPECT_EQ(quoted.find("<h1>"), std::string::npos) << quoted;
}

TEST(Notice, FailsPlainlyWithoutAService) {
  if (!test::RunsAlone()) return;
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (test::Home() / "no-bus").string()).c_str(), 1);
  EXPECT_FALSE(platform::PostDesktopNotice("Title", "Text"));
}

TEST(Notice, AsksForAttentionOnVisibleWindowsOnly) {
  ASSERT_TRUE(platform::StartWindowSystem());
  EXPECT_FALSE(platform::RequestAttention());
  QWidget window;
  window.show();
  EXPECT_TRUE(platform::RequestAttention());
}

}  // namespace
