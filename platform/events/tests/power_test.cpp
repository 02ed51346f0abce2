#include "platform/events/api/power.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/events/api/run_loop.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/process_handle.h"

namespace platform {
namespace {

// Points the system bus at the test's home, where at first there is none.
class Power : public testing::Test {
 protected:
  Power() {
    if (const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) before_ = before;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~Power() override {
    daemon_.Signal(SIGTERM);
    // The cases after this one in the same process reach the bus they had before.
    if (before_) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", before_->c_str(), 1);
    } else {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
  }

  void StartBus() {
    FILE* output = popen(("dbus-daemon --session --fork --print-pid --address=" + address_).c_str(), "r");
    pid_t daemon = 0;
    ASSERT_EQ(std::fscanf(output, "%d", &daemon), 1);
    pclose(output);
    // Held from the moment it tells its id: the daemon forked away, so this process could not tell its end.
    daemon_ = test::ProcessHandle(daemon);
  }

  static void Announce(bool asLoginManager, std::initializer_list<int> sleeps) {
    sd_bus* bus = nullptr;
    ASSERT_GE(sd_bus_open_system(&bus), 0);
    const auto takeName = [&](const char* name) { ASSERT_GE(sd_bus_request_name(bus, name, 0), 0); };
    takeName(asLoginManager ? "org.freedesktop.login1" : "org.example.Impostor");
    for (const int value : sleeps) {
      sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                         value);
    }
    takeName("org.example.Done");  // A round trip: the bus has seen the signals.
    sd_bus_flush_close_unref(bus);
  }

  const test::OwnHome home_;  // The bus's socket of an earlier case stays behind in its own home.
  const std::string address_ = "unix:path=" + (test::Home() / "bus").string();
  std::optional<std::string> before_;
  test::ProcessHandle daemon_;
};

TEST_F(Power, OnlyTheLoginManagersNoticesArrive) {
  EXPECT_FALSE(PowerObserver([](PowerEvent) {}).IsRegistered());

  StartBus();
  std::vector<PowerEvent> events;
  const PowerObserver observer([&](PowerEvent event) { events.push_back(event); });
  ASSERT_TRUE(observer.IsRegistered());
  Announce(false, {0});
  Announce(true, {1, 0});
  RunLoop::Current()->RunUntil([&] { return events.size() >= 2; }, std::chrono::seconds(30));
  EXPECT_EQ(events, (std::vector{PowerEvent::kWillSleep, PowerEvent::kHasWoken}));
}

}  // namespace
}  // namespace platform
