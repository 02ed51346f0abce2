// Stop during a network connection test, through the data source's own driver and the network byte pipe, while the
// pipe's connect waits for a scanner that never answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "apps/scanprefs/connect_test.h"
#include "apps/scanprefs/device_control.h"
#include "apps/scanprefs/device_control_old.h"
#include "platform/core/api/pascal_string.h"
#include "platform/core/api/user_cancel.h"
#include "platform/events/api/run_loop.h"
#include "scan/driver/api/errors.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/temp_connection.h"
#include "scan/shared/testing/api/data_source_copy.h"

namespace {

using namespace std::chrono_literals;

// A listener on loopback whose queue of connections is full: the system drops every further SYN, so a connect to it
// waits for an answer that never comes, as one to a host that has gone does.
class SilentListener {
 public:
  SilentListener() {
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    // The one connection that the queue takes, never accepted.
    filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(filler_, reinterpret_cast<sockaddr*>(&address), size) != 0) port_ = 0;
    // The listener is readable once the filler lies in its queue.
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 10'000) != 1) port_ = 0;
  }
  ~SilentListener() {
    close(filler_);
    close(listener_);
  }

  int Port() const { return port_; }

  // Whether a connect to the listener waits for its answer now.
  bool HasAConnectWaiting() const {
    char remote[16];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", static_cast<unsigned>(port_));
    std::ifstream table("/proc/net/tcp");
    std::string number, local, far, state;
    for (std::string rest; table >> number >> local >> far >> state && std::getline(table, rest);) {
      if (far == remote && state == "02") return true;  // SYN_SENT
    }
    return false;
  }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

class Owner : public ConnectTestOwner {
 public:
  void SetOpenErrMessage(std::uint32_t word) override { words.push_back(word); }
  void SetBreakEnabled(bool) override {}
  void TestThreadEnd(bool) override { ended = true; }

  std::vector<std::uint32_t> words;
  bool ended = false;
};

// Runs the loop until `done`, which no event of the loop changes, holds: it is asked every few milliseconds.
bool RunUntilSeen(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    platform::RunLoop::Current()->RunFor(5ms);
  }
  return true;
}

// The device as the settings utility loads it: the driver's own settings entry, or else the older way.
std::shared_ptr<IDevControl> LoadDevice(const platform::PascalString<63>& name) {
  if (auto device = std::make_shared<CDevControl>(); device->Load(kConnectNetwork)) return device;
  auto old = std::make_shared<CDevControlOld>();
  std::array<platform::PascalString<63>, 3> names{};
  names[0] = name;
  old->SetCurrentProductName(names);
  return old->Load(kConnectNetwork) ? old : nullptr;
}

TEST(StopDuringConnect, EndsTheTestAtOnceAndLeavesNoCancelBehind) {
  const SilentListener scanner;
  ASSERT_NE(scanner.Port(), 0);
  test::DataSourceCopy source("Sim Network");
  platform::PascalString<63> name("Sim Network");
  SetDSBundleName(name.data());
  char address[kTempAddressSize] = {};
  ("127.0.0.1:" + std::to_string(scanner.Port())).copy(address, sizeof address - 1);
  ASSERT_TRUE(OlSetTempIPAddress("Sim Network", address, sizeof address));
  const auto device = LoadDevice(name);
  ASSERT_TRUE(device);

  Owner owner;
  const auto loop = platform::RunLoop::Current();
  CConnectTestThread test(&owner, device, *source.Reg(), true, false);
  test.Start();
  ASSERT_TRUE(RunUntilSeen([&] { return scanner.HasAConnectWaiting(); }, 20s));

  const auto stopped = std::chrono::steady_clock::now();
  test.Abort();
  ASSERT_TRUE(loop->RunUntil([&] { return owner.ended; }, 60s));
  // The pipe would give up on the silent scanner only after half a minute.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 10s);
  ASSERT_FALSE(owner.words.empty());
  EXPECT_EQ(owner.words.back(), kWordConnectError);
  // Once the test's thread is out of the driver, the next operation may wait again.
  EXPECT_TRUE(RunUntilSeen([] { return !platform::UserCancelRequested(); }, 10s));
}

}  // namespace
