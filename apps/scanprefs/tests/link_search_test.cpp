// A search over a real link: the network driver's probe goes out of this namespace over a veth pair, and the simulated
// scan server of the second protocol answers from the other end.
#include <gtest/gtest.h>

#include <mutex>

#include "apps/scanprefs/network_utl.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "sim/network/api/server.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;

class Heard : public CNetworkListener {
 public:
  void ListenToMessage(OSType message, const tagWXOVPCRESULT& result) override {
    const std::lock_guard lock(mutex);
    if (message == kOvpcMessage) answers.push_back(result);
  }
  std::mutex mutex;
  std::vector<tagWXOVPCRESULT> answers;
};

TEST(LinkSearch, FindsTheScannerOfAKeyByItsLinkLocalAddress) {
  test::EnterPrivateNetwork();
  test::SecondNetwork network;
  sim::ScannerConfig config = sim::NetworkScannerConfig();
  config.product = "Sim Network IS";
  sim::Scanner scanner(config);
  std::unique_ptr<sim::ScanServer> server;
  network.Inside([&] {
    server = std::make_unique<sim::ScanServer>(
        scanner, sim::ServerConfig{
                     .protocol = sim::NetProtocol::kIs, .address = "fe80::b%vb", .port = 1865, .mac = "02004F4C5601"});
  });

  CISDrvUtl engine;
  ASSERT_TRUE(engine.Bind(platform::OpenBundle(test::Component("Network/RUZAVO.bundle"))));
  ASSERT_TRUE(engine.Initialize(30));
  Heard heard;
  // The far end may not hear its group at once; a probe that nobody answered is sent again.
  bool found = false;
  for (const platform::Deadline deadline(10s); !found && !deadline.Passed();) {
    ASSERT_TRUE(engine.ProbeSimple(&heard, "02004F4C5601"));
    found = test::WaitFor([&] { return engine.ResultCount() > 0; }, 1000ms);
  }
  ASSERT_TRUE(found);
  EXPECT_TRUE(engine.StopProbe());
  const auto result = engine.GetOvpcResult(0);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->ipAddress, "fe80::b%va");
  EXPECT_EQ(result->macAddress, "02004F4C5601");
  EXPECT_EQ(result->modelName, "Sim Network IS");
  network.Inside([&] { server.reset(); });
}

}  // namespace

namespace {

TEST(LinkSearch, FindsAScannerOfTheModelByIPv4Broadcast) {
  test::EnterPrivateNetwork();
  test::SecondNetwork network;
  sim::ScannerConfig config = sim::NetworkScannerConfig();
  config.product = "Sim Network IS";
  sim::Scanner scanner(config);
  std::unique_ptr<sim::ScanServer> server;
  network.Inside([&] {
    server = std::make_unique<sim::ScanServer>(
        scanner, sim::ServerConfig{
                     .protocol = sim::NetProtocol::kIs, .address = "192.0.2.2", .port = 1865, .mac = "02004F4C5601"});
  });

  CISDrvUtl engine;
  ASSERT_TRUE(engine.Bind(platform::OpenBundle(test::Component("Network/RUZAVO.bundle"))));
  ASSERT_TRUE(engine.Initialize(30));
  SettingUtlParam record{};
  record.modelName[0].Assign("Sim Network IS");
  Heard heard;
  // A broadcast sent before the new link carries is lost; a probe that nobody answered is sent again.
  bool found = false;
  for (const platform::Deadline deadline(10s); !found && !deadline.Passed();) {
    ASSERT_TRUE(engine.ProbeSimple(&heard, &record));
    EXPECT_EQ(engine.Request().ipVersion, kProbeIPv4);
    found = test::WaitFor([&] { return engine.ResultCount() > 0; }, 1000ms);
  }
  ASSERT_TRUE(found);
  EXPECT_TRUE(engine.StopProbe());
  const auto result = engine.GetOvpcResult(0);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->ipAddress, "192.0.2.2");
  EXPECT_EQ(result->macAddress, "02004F4C5601");
  network.Inside([&] { server.reset(); });
}

}  // namespace
