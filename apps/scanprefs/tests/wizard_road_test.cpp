// The network set-up's road, over a veth pair: the utility registers the scanner by its MAC address, and a scan then
// finds the scanner of that MAC on the link and brings back exactly the page on its glass.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "apps/scanprefs/network_utl.h"
#include "apps/scanprefs/tests/installation.h"
#include "companions/picture/api/picture.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "sim/common/api/page.h"
#include "sim/network/api/server.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;

class Heard : public CNetworkListener {
 public:
  void ListenToMessage(OSType, const tagWXOVPCRESULT&) override {}
};

TEST(WizardRoad, AScanFindsTheRegisteredScannerByItsMac) {
  test::EnterPrivateNetwork();
  test::SecondNetwork network;
  const test::Installation installation({"Sim Network IS"});

  sim::ScannerConfig config = sim::NetworkScannerConfig();
  config.product = "Sim Network IS";
  sim::Scanner scanner(config);
  const picture::Picture page = sim::NoisePage(300, 240, 300, 5).Image();
  scanner.PlaceOnGlass(sim::Page(page, 300));
  std::unique_ptr<sim::ScanServer> server;
  network.Inside([&] {
    server = std::make_unique<sim::ScanServer>(
        scanner, sim::ServerConfig{
                     .protocol = sim::NetProtocol::kIs, .address = "fe80::b%vb", .port = 1865, .mac = "02004F4C5601"});
  });

  // The far end may not hear its group at once, and the driver probes only once: wait until a probe is answered.
  CISDrvUtl engine;
  ASSERT_TRUE(engine.Bind(platform::OpenBundle(test::Component("Network/RUZAVO.bundle"))));
  ASSERT_TRUE(engine.Initialize(30));
  Heard heard;
  bool answered = false;
  for (const platform::Deadline deadline(10s); !answered && !deadline.Passed();) {
    ASSERT_TRUE(engine.ProbeSimple(&heard, "02004F4C5601"));
    answered = test::WaitFor([&] { return engine.ResultCount() > 0; }, 1000ms);
  }
  ASSERT_TRUE(answered);
  engine.Terminate();

  const auto registered = installation.Run({"-OVPC:\"Sim Network IS\",MAC:02004F4C5601"});
  ASSERT_EQ(registered.status, 1) << registered.errors;

  const std::filesystem::path output = test::Home() / "scan.png";
  test::Peer scan({(test::StageFolder() / "bin/olvex-scan").native(), "--source", "Sim Network IS", "--dpi", "300",
                   "--area", "0,0,1,0.8", "--output", output.native()},
                  {}, test::Home() / "scan.txt");
  const int status = scan.Wait(60s);
  std::ifstream said(test::Home() / "scan.txt");
  const std::string words((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
  ASSERT_EQ(status, 0) << words;
  EXPECT_EQ(picture::Load(output), page);
  network.Inside([&] { server.reset(); });
}

}  // namespace
