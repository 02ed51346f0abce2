// The search without print queues: a simulated printer and scanner on a second network, found by NetStreamKit's
// probe through PortRelay, the printer's device id from snmpd.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/core/api/bundle.h"
#include "platform/core/api/plugin.h"
#include "platform/events/api/run_loop.h"
#include "printer/link/api/printer_access.h"
#include "sim/netdevice/api/net_device.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;
using platform::PropertyList;

// The same text is served by the SNMP agent, given to the simulated printer and expected in the
// printer list. It is pasted between double quotes in the agent's configuration, so it must not
// hold one itself.
constexpr char kPrinterId[] = "MFG:OLVEX;CMD:OJL;MDL:Sim Net Printer;CLS:PRINTER;";

// Counts the search's messages; the tests turn the run loop until both of one search have come,
// and read the lists only after that.
struct Told : printer::link::PrinterAccessDelegate {
  int noConf = 0;
  void DidLoadNoConfPrinterList() override { ++noConf; }
};

// PrinterLink's controller, made from the staged framework as an application makes it, and destroyed before the
// framework goes.
struct Link {
  // Members are destroyed in reverse order, so the framework has to stand first: the controller's
  // deleter is a function bound from it and must still be loaded when it runs.
  platform::BundlePtr framework;
  std::unique_ptr<printer::link::OlvexPrinterAccessController, printer::link::DestroyController*> controller{nullptr,
                                                                                                             nullptr};
};
// Without a controller when a step fails.
Link OpenLink() {
  Link link{.framework =
                platform::OpenBundle((test::StageFolder() / "Library/Frameworks/PrinterLink.framework").string())};
  printer::link::CreateController* create = nullptr;
  printer::link::DestroyController* destroy = nullptr;
  // Both entries are bound before anything is made, so no controller can exist without the
  // function that destroys it. A framework that did not open ends the chain before it is
  // dereferenced.
  if (link.framework && platform::BindClass(*link.framework, printer::link::kControllerClassName, create) &&
      link.framework->Bind(printer::link::kDestroyControllerEntry, destroy)) {
    link.controller = {create(nullptr), destroy};
  }
  return link;
}

TEST(NoQueue, APrinterAndAScannerOnTheOtherNetwork) {
  test::EnterPrivateNetwork();
  const test::SecondNetwork network;
  network.AddAddress("192.0.2.3/24");
  // The override makes snmpd answer with kPrinterId. The object in the override, the one passed
  // after the configuration and the address have to agree, as they do for the scanner's agent
  // below at 192.0.2.2.
  const test::SnmpAgent agent(
      "agentaddress udp:192.0.2.3:161\nrocommunity tarnq 192.0.2.0/24\n"
      "override .1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1 octet_str \"" +
          std::string(kPrinterId) + "\"\n",
      "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1", "192.0.2.3", network.Holder());
  // The scanner's agent has no device id.
  const test::SnmpAgent scannerAgent(
      "agentaddress udp:192.0.2.2:161\nrocommunity tarnq 192.0.2.0/24\n"
      "override .1.3.6.1.2.1.25.3.2.1.3.1 octet_str \"Test R&D <Scanner>\"\n",
      "1.3.6.1.2.1.25.3.2.1.3.1", "192.0.2.2", network.Holder());
  // Declared outside the lambda so that the devices go on after the call returns; they are both
  // made and destroyed inside the second network.
  std::unique_ptr<sim::NetDeviceHost> devices;
  network.Inside([&] {
    sim::NetDevice printer{.kind = sim::NetDevice::Kind::kPrinter,
                           .mac = {0x02, 0x00, 0x4F, 0x4C, 0x56, 0x02},
                           .address = "192.0.2.3",
                           .model = "Sim Net Printer",
                           .deviceId = kPrinterId};
    // Only the address is set, so the rest keeps NetDevice's defaults; the MAC address further
    // down is therefore merely checked for not being empty.
    sim::NetDevice scanner{.address = "192.0.2.2"};
    devices = std::make_unique<sim::NetDeviceHost>(std::vector<sim::NetDevice>{printer, scanner});
  });

  Link link = OpenLink();
  ASSERT_TRUE(link.controller);
  printer::link::OlvexPrinterAccessController* facade = link.controller.get();
  Told told;
  facade->SetDelegate(&told);
  ASSERT_EQ(facade->LoadNoConfigPrinterList(), 0);
  // No turn of the run loop lies between the two calls, so the first search is still going on and
  // the second is refused.
  EXPECT_EQ(facade->LoadNoConfigPrinterList(), -1);
  // The two messages of one search.
  ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return told.noConf == 2; }, 60s));
  EXPECT_FALSE(facade->IsPrinterConnecting());

  const auto printers = facade->NoConfPrinterList();
  ASSERT_TRUE(printers);
  // One entry here and one in the scanner list show that neither device turns up in the other's
  // list.
  ASSERT_EQ(printers->As<PropertyList::Array>()->size(), 1u);
  const PropertyList& printer = printers->As<PropertyList::Array>()->front();
  EXPECT_THAT(printer.Find<std::string>("InfoPrinterName"), ::testing::Pointee(std::string("Sim Net Printer")));
  EXPECT_THAT(printer.Find<std::string>("InfoDeviceID"), ::testing::Pointee(std::string(kPrinterId)));
  const platform::Bytes* address = printer.Find<platform::Bytes>("InfoAddress");
  ASSERT_TRUE(address);
  EXPECT_EQ(std::string(address->begin(), address->end()), "socket://192.0.2.3");

  const auto scanners = facade->NoConfScannerList();
  ASSERT_TRUE(scanners);
  ASSERT_EQ(scanners->As<PropertyList::Array>()->size(), 1u);
  const PropertyList& scanner = scanners->As<PropertyList::Array>()->front();
  EXPECT_THAT(scanner.Find<std::string>("InfoTargetName"), ::testing::Pointee(std::string("192.0.2.2")));
  // The name as the scanner gave it, not as the capability document escapes it.
  EXPECT_THAT(scanner.Find<std::string>("InfoScannerName"), ::testing::Pointee(std::string("R&D <Scanner>")));
  EXPECT_THAT(scanner.Find<std::string>("InfoMACAddress"), ::testing::Pointee(::testing::Not(::testing::IsEmpty())));
  // The controller goes first, while its delegate, the devices and the network still exist.
  link.controller.reset();
  network.Inside([&] { devices.reset(); });
}

// Runs FirmwareHost as a process of its own and gives back up to 255 bytes of what it prints, line
// end included, hence the \n in the expected values. pclose follows the read because it waits for
// the program to end; an exit status other than 0 gives "failed" in place of the output.
std::string FirmwareOf(const std::string& address) {
  const std::string program = (test::TestBundle("FirmwareHost.app") / "Contents/Linux/FirmwareHost").string();
  std::FILE* host = popen(("'" + program + "' " + address).c_str(), "r");
  char answer[256] = {};
  const std::size_t length = std::fread(answer, 1, sizeof answer - 1, host);
  return pclose(host) == 0 ? std::string(answer, length) : "failed";
}

// olvex-sim's network-is scanner, put on the other network as one the search finds: its name, MAC address and
// address from the probe, no device id over SNMP, and its interface's firmware version from the maker's table.
TEST(NoQueue, ADiscoverableSimulatedScanner) {
  test::EnterPrivateNetwork();
  const test::SecondNetwork network;
  // nsenter puts the simulator into the network of the process that Holder() names. The content of
  // sim.txt is shown if the wait below fails.
  const test::Peer simulator(
      {"nsenter", "-t", std::to_string(network.Holder()), "-n", (test::StageFolder() / "bin/olvex-sim").string(),
       "--model", "network-is", "--listen", "192.0.2.2", "--mac", "02004F4C5607", "--discoverable",
       "--interface-firmware", "NW.2.05", "--", "sleep", "60"},
      {}, test::Home() / "sim.txt");

  const Link link = OpenLink();
  ASSERT_TRUE(link.controller);
  printer::link::OlvexPrinterAccessController* facade = link.controller.get();
  // The interface's version, asked by an application that holds PrinterLink, once the simulator is up.
  std::string version;
  // Asks again until the answer is no longer "none". "failed" ends the wait as well and is then
  // caught by the comparison that follows.
  ASSERT_TRUE(test::WaitFor([&] { return (version = FirmwareOf("192.0.2.2")) != "none\n"; }, 20s))
      << version << std::ifstream(test::Home() / "sim.txt").rdbuf();
  EXPECT_EQ(version, "NW.2.05\n");

  Told told;
  facade->SetDelegate(&told);
  ASSERT_EQ(facade->LoadNoConfigPrinterList(), 0);
  ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return told.noConf == 2; }, 60s));
  // With no printer found there is no list at all, rather than an empty one.
  EXPECT_FALSE(facade->NoConfPrinterList());
  const auto scanners = facade->NoConfScannerList();
  ASSERT_TRUE(scanners);
  ASSERT_EQ(scanners->As<PropertyList::Array>()->size(), 1u);
  const PropertyList& scanner = scanners->As<PropertyList::Array>()->front();
  EXPECT_THAT(scanner.Find<std::string>("InfoScannerName"), ::testing::Pointee(std::string("Sim Nexthop IS")));
  EXPECT_THAT(scanner.Find<std::string>("InfoTargetName"), ::testing::Pointee(std::string("192.0.2.2")));
  EXPECT_NE(scanner.Find<std::string>("InfoMACAddress"), nullptr);
  EXPECT_THAT(scanner.Find<std::string>("InfoMACAddress"), ::testing::Pointee(std::string("02004F4C5607")))
      << "the form the probe reports it in";
}

}  // namespace
