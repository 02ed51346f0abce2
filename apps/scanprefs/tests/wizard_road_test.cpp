// The network set-up's road, over a veth pair: the utility registers the scanner by its MAC address, and a scan then
// finds the scanner of that MAC on the link and brings back exactly the page on its glass.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "apps/scanprefs/network_utl.h"
#include "apps/scanprefs/tests/far_scanner.h"
#include "apps/scanprefs/tests/installation.h"
#include "companions/picture/api/picture.h"
#include "sim/common/api/page.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;

class Heard : public CNetworkListener {
 public:
  void ListenToMessage(OSType, const tagWXOVPCRESULT&) override {}
};

// The second run's scanner writes its MAC address in lower case with colons, and the wizard hands it on as it came:
// the address is one address on every step of the road, and the scan finds the scanner by it.
class WizardRoad : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(WizardRoad, AScanFindsTheRegisteredScannerByItsMac) {
  const auto [answered, handedOn] = GetParam();
  test::EnterPrivateNetwork();
  test::SecondNetwork network;
  const test::Installation installation({"Sim Nexthop IS"});

  test::FarScanner far(network, "fe80::b%vb", answered);
  const picture::Picture page = sim::NoisePage(300, 240, 300, 5).Image();
  far.Scanner().PlaceOnGlass(sim::Page(page, 300));

  // The scanner answers on the link before it is registered.
  CISDrvUtl engine;
  ASSERT_TRUE(test::StartEngine(engine));
  Heard heard;
  ASSERT_TRUE(test::ProbeUntilAnswered(engine, [&] { return engine.ProbeSimple(&heard, test::FarScanner::kMac); }));

  ASSERT_EQ(engine.GetOvpcResult(0)->macAddress, test::FarScanner::kMac);
  engine.Terminate();

  const auto registered = installation.Run({std::string("-OVPC:\"Sim Nexthop IS\",MAC:") + handedOn});
  ASSERT_EQ(registered.status, 1) << registered.errors;

  const std::filesystem::path output = test::Home() / "scan.png";
  test::Peer scan({(test::StageFolder() / "bin/olvex-scan").native(), "--source", "Sim Nexthop IS", "--dpi", "300",
                   "--area", "0,0,1,0.8", "--output", output.native()},
                  {}, test::Home() / "scan.txt");
  const int status = scan.Wait(60s);
  std::ifstream said(test::Home() / "scan.txt");
  const std::string words((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
  ASSERT_EQ(status, 0) << words;
  EXPECT_EQ(picture::Load(output), page);
}

INSTANTIATE_TEST_SUITE_P(Spellings, WizardRoad,
                         testing::Values(std::pair{"02004F4C5601", "02004F4C5601"},
                                         std::pair{"02:00:4f:4c:56:01", "02:00:4f:4c:56:01"}));

}  // namespace
