// A search over a real link: the network driver's probe goes out of this namespace over a veth pair, and the simulated
// scan server of the second protocol answers from the other end.
#include <gtest/gtest.h>

#include <mutex>

#include "apps/scanprefs/network_utl.h"
#include "apps/scanprefs/tests/far_scanner.h"
#include "tests/support/api/network.h"

namespace {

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
  const test::FarScanner far(network, "fe80::b%vb");

  CISDrvUtl engine;
  ASSERT_TRUE(test::StartEngine(engine));
  Heard heard;
  ASSERT_TRUE(test::ProbeUntilAnswered(engine, [&] { return engine.ProbeSimple(&heard, test::FarScanner::kMac); }));
  EXPECT_TRUE(engine.StopProbe());
  const auto result = engine.GetOvpcResult(0);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->ipAddress, "fe80::b%va");
  EXPECT_EQ(result->macAddress, "02004F4C5601");
  EXPECT_EQ(result->modelName, "Sim Nexthop IS");
}

TEST(LinkSearch, FindsAScannerOfTheModelByIPv4Broadcast) {
  test::EnterPrivateNetwork();
  test::SecondNetwork network;
  const test::FarScanner far(network, "192.0.2.2");

  CISDrvUtl engine;
  ASSERT_TRUE(test::StartEngine(engine));
  SettingUtlParam record{};
  record.modelName[0].Assign("Sim Nexthop IS");
  Heard heard;
  ASSERT_TRUE(test::ProbeUntilAnswered(engine, [&] {
    const bool sent = engine.ProbeSimple(&heard, &record);
    EXPECT_EQ(engine.Request().ipVersion, kProbeIPv4);
    return sent;
  }));
  EXPECT_TRUE(engine.StopProbe());
  const auto result = engine.GetOvpcResult(0);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->ipAddress, "192.0.2.2");
  EXPECT_EQ(result->macAddress, "02004F4C5601");
}

// A scanner that writes its MAC address in lower case with colons is found by the address as the settings keep it,
// and is listed in that form, as the address list registers and later compares it.
TEST(LinkSearch, FindsAScannerThatSpellsItsMacAddressAnotherWay) {
  test::EnterPrivateNetwork();
  test::SecondNetwork network;
  const test::FarScanner far(network, "192.0.2.2", "02:00:4f:4c:56:01");

  CISDrvUtl engine;
  ASSERT_TRUE(test::StartEngine(engine));
  Heard heard;
  ASSERT_TRUE(test::ProbeUntilAnswered(engine, [&] { return engine.ProbeSimple(&heard, test::FarScanner::kMac); }));
  EXPECT_TRUE(engine.StopProbe());
  const auto result = engine.GetOvpcResult(0);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->ipAddress, "192.0.2.2");
  EXPECT_EQ(result->macAddress, test::FarScanner::kMac);
}

}  // namespace
