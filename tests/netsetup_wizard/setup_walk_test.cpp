// Whole set-ups through the framework on the shipped settings, with the headless driver in the window's place,
// against two simulated configurable printers in a namespace of the test's own: search, choose, read, enter a fixed
// address, send, wait for the device; and the same with a device password that the device refuses.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netsetup/framework/api/ovefw.h"
#include "platform/core/api/clock.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/netsetup_wizard/wizard_driver.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_suite.h"

namespace wizard_test {
namespace {

constexpr const char* kChosen = "02004F4C5811";
constexpr const char* kPassword = "admin-pass";
constexpr const char* kPassphrase = "olvex wireless 2026";
constexpr double kFast = 10.0;

class SetupWalk : public test::NetworkSuite<> {
 protected:
  static void SetUpTestSuite() {
    NetworkSuite::SetUpTestSuite();
    network_->AddAddress("192.0.2.3/24");
  }

  void SetUp() override {
    platform::SetClockSpeed(kFast);
    Plug(sim::WirelessSide::kWiredOnly);
  }
  // Two printers with the radio given, their set-up profile tuned as a test says; the first is the one chosen.
  void Plug(sim::WirelessSide radio, const std::function<void(sim::SetupProfile&)>& tune = {}) {
    std::vector<sim::NetDevice> devices(2);
    const char* addresses[] = {"192.0.2.2", "192.0.2.3"};
    for (std::size_t i = 0; i < devices.size(); ++i) {
      devices[i].kind = sim::NetDevice::Kind::kPrinter;
      devices[i].mac = {0x02, 0x00, 0x4F, 0x4C, 0x58, static_cast<std::uint8_t>(0x11 + i)};
      devices[i].model = "Sim Net Printer";
      devices[i].address = addresses[i];
      devices[i].setup = sim::SetupProfile{.password = kPassword, .wireless = radio};
      if (tune) tune(*devices[i].setup);
    }
    network_->Inside([&] {
      lan_.reset();
      lan_ = std::make_unique<sim::NetDeviceHost>(devices);
    });
  }
  // Starts the framework on the shipped settings, as the program does.
  void Start(_OVEFW_APPMODE mode = OVEFW_APPMODE_EASY) {
    fw_ = std::make_unique<COVEFW>();
    const std::size_t from = reports_.Count();  // a test may start the framework more than once
    ASSERT_EQ(fw_->Initialize(mode, OVEFW_CONNECTIONMODE_WIRELESS_LAN, "WW", static_cast<_OVEFW_PRODUCTTYPE>(0),
                              &reports_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, false),
              OVEFW_RESULT_SUCCESS);
    ASSERT_EQ(reports_.Await("Initialize", "", from), 0);
  }
  void TearDown() override {
    fw_.reset();
    network_->Inside([&] { lan_.reset(); });
    platform::SetClockSpeed(1.0);
  }

  Answers Typed(const char* password) const {
    return {
        .mac = kChosen, .address = "192.0.2.2", .mask = "255.255.0.0", .gateway = "192.0.2.254", .password = password};
  }
  // The same with a wireless network, chosen from the device's list, and its passphrase.
  Answers TypedWireless() const {
    Answers answers = Typed(kPassword);
    answers.ssid = "OlvexNet";
    answers.key = kPassphrase;
    return answers;
  }
  platform::Bytes Setting(std::uint16_t function) const {
    platform::Bytes data;
    network_->Inside(
        [&] { lan_->WithDevice(0, [&](sim::SetupDevice& device) { data = device.Setting(0, function); }); });
    return data;
  }

  std::unique_ptr<sim::NetDeviceHost> lan_;
  Reports reports_;
  std::unique_ptr<COVEFW> fw_;
};

TEST_F(SetupWalk, TheDeviceEndsWithExactlyTheValuesSent) {
  Start();
  WizardDriver driver(*fw_, reports_, Typed(kPassword));
  EXPECT_EQ(driver.Run(), 19) << driver.Trouble() << " after " << testing::PrintToString(driver.Pages());
  // The printers report a wired interface only, so the connection type leads straight to the address; it goes with
  // the connection in one sending, and this computer follows once the device is back on its network.
  EXPECT_EQ(driver.Pages(), (std::vector<int>{0, 57, 1, 2, 3, 4, 5, 10, 12, 13, 15, 16, 18, 19}));
  // The user may leave on every page but while the settings are sent and the device restarts, and on the last, where
  // Finish ends the wizard.
  EXPECT_EQ(driver.CancelOffered(), (std::vector<int>{0, 57, 1, 2, 3, 4, 5, 10, 12, 16, 18}));

  // The fixed address with its mask and gateway, field by field as the device answers a query of them.
  EXPECT_EQ(Setting(0x0010), (platform::Bytes{0x80, 0x00, 192, 0, 2, 2, 255, 255, 0, 0, 192, 0, 2, 254}));
}

// A wireless printer: the network page lists what the device sees, the user takes "OlvexNet" (WPA with AES) and
// types its passphrase, having gone Back once from the passphrase to the networks, then a fixed address. The device
// holds what was sent, field by field, its wireless interface switched on, and no key of another kind.
TEST_F(SetupWalk, AWirelessNetworkWithItsPassphraseAndAFixedAddressReachTheDevice) {
  Plug(sim::WirelessSide::kTwoNetworks);
  // Its wireless interface is off, as on a printer that was set up on the cable before.
  network_->Inside(
      [&] { lan_->WithDevice(0, [](sim::SetupDevice& device) { device.SetSetting(0, 0x0069, platform::Bytes{0}); }); });
  Start();
  Answers answers = TypedWireless();
  answers.backOn = 8;
  WizardDriver driver(*fw_, reports_, answers);
  EXPECT_EQ(driver.Run(), 19) << driver.Trouble() << " after " << testing::PrintToString(driver.Pages());
  EXPECT_EQ(driver.Pages(), (std::vector<int>{0, 57, 1, 2, 3, 4, 5, 6, 8, 6, 8, 10, 12, 13, 15, 16, 18, 19}));
  EXPECT_EQ(reports_.Count("SetDetail"), 1u);
  EXPECT_EQ(driver.Networks(), (std::vector<Network>{{"OlvexNet", 1, 4}, {"Guest", 1, 0}}));

  // Infrastructure, the network's name, and channel 11: the channel that the wizard always sends.
  EXPECT_EQ(Setting(0x0094), (platform::Bytes{1, 8, 'O', 'l', 'v', 'e', 'x', 'N', 'e', 't', 0, 11}));
  // The WPA kinds go as "the key decides" (254), with the authentication the device works out itself (4); the
  // support words after them are the device's own.
  EXPECT_EQ(Setting(0x0064), (platform::Bytes{4, 254, 0, 0, 0x40, 0x1F, 0, 0, 0, 3}));
  platform::Bytes passphrase{0, static_cast<std::uint8_t>(std::string(kPassphrase).size())};
  passphrase.insert(passphrase.end(), kPassphrase, kPassphrase + std::string(kPassphrase).size());
  EXPECT_EQ(Setting(0x006C), passphrase);
  EXPECT_TRUE(Setting(0x0065).empty()) << "no WEP key was sent";
  EXPECT_EQ(Setting(0x0069), (platform::Bytes{1})) << "the wireless interface is on";
  EXPECT_EQ(Setting(0x0010), (platform::Bytes{0x80, 0x00, 192, 0, 2, 2, 255, 255, 0, 0, 192, 0, 2, 254}));
}

// A printer in a crowded place reports fourteen access points over its two lists and nine ad-hoc networks. The page
// shows each network once, only those the device can join and the page can name, the second lists' included.
TEST_F(SetupWalk, ACrowdedDeviceShowsEachJoinableNetworkOnce) {
  Plug(sim::WirelessSide::kFullLists);
  Start();
  WizardDriver driver(*fw_, reports_, TypedWireless());
  EXPECT_EQ(driver.Run(), 19) << driver.Trouble() << " after " << testing::PrintToString(driver.Pages());
  // Gone: the second "OlvexNet" and "Guest", "OldRouter" as another WEP kind, the enterprise kinds, the open network
  // with a setting of its own (the page has no name for it); the ad-hoc "Mesh" (WPA) and the second "Camera".
  EXPECT_EQ(driver.Networks(), (std::vector<Network>{{"OlvexNet", 1, 4},
                                                     {"Guest", 1, 0},
                                                     {"OldRouter", 1, 1},
                                                     {"Workshop", 1, 1},
                                                     {"Attic", 1, 3},
                                                     {"Lab", 1, 5},
                                                     {"Attic", 1, 4},
                                                     {"Camera", 0, 0},
                                                     {"Laptop", 0, 1},
                                                     {"Phone", 0, 1},
                                                     {"Console", 0, 2},
                                                     {"Printer-Direct", 0, 0},
                                                     {"Projector", 0, 1}}));
  // The framework's own list keeps the open network; its eighth entry goes to the second table.
  auto shown = [&](const char* path) { return std::string(fw_->GetCurrentValue(path).View()); };
  EXPECT_EQ(shown("UI.OVPC.00_0056.ESSIDCount"), "8");
  EXPECT_EQ(shown("UI.OVPC.00_0057.ESSIDCount"), "8");
  EXPECT_EQ(shown("UI.OVPC.00_0056.ESSID.2.ESSIDName"), "Studio");
  EXPECT_EQ(shown("UI.OVPC.00_0056.ESSID.6.DisplayString"), "Lab (5 GHz)");
  EXPECT_EQ(shown("UI.OVPC.00_0057.ESSID.0.ESSIDName"), "Attic");
  EXPECT_EQ(shown("UI.OVPC.00_0057.ESSID.0.SecurityType"), "6");
  EXPECT_EQ(shown("UI.OVPC.00_0058.IBSSIDCount"), "7");
}

// A wireless printer is asked to look for networks again before the page lists them. What it saw before (a network
// long gone) is what it answers while it looks; the page shows what the look found, once it has ended.
TEST_F(SetupWalk, TheNetworkPageWaitsForTheDevicesFreshScan) {
  Plug(sim::WirelessSide::kTwoNetworks, [](sim::SetupProfile& profile) { profile.scanTime = std::chrono::seconds(5); });
  const platform::Bytes stale{1, 0, 1, 5, 'S', 't', 'a', 'l', 'e', 0, 5, 'S', 't', 'a', 'l', 'e', 1, 1, 3};
  network_->Inside(
      [&] { lan_->WithDevice(0, [&](sim::SetupDevice& device) { device.SetSetting(0, 0x0056, stale); }); });
  ASSERT_EQ(Setting(0x0056), stale);
  Start();
  WizardDriver driver(*fw_, reports_, TypedWireless());
  EXPECT_EQ(driver.Run(), 19) << driver.Trouble() << " after " << testing::PrintToString(driver.Pages());
  EXPECT_EQ(driver.Networks(), (std::vector<Network>{{"OlvexNet", 1, 4}, {"Guest", 1, 0}}));
  EXPECT_EQ(std::string(fw_->GetCurrentValue("OVPC.00_0056.SignalLevelType").View()), "0");
  EXPECT_EQ(std::string(fw_->GetCurrentValue("OVPC.00_005A.SSIDListRefreshReply").View()), "0");
}

// A radio that hangs: its scan never ends, and the search for networks gives up with a time-out once the scan's
// limit has passed, and the page lists nothing.
TEST_F(SetupWalk, AScanThatNeverEndsTimesTheNetworkSearchOut) {
  Plug(sim::WirelessSide::kTwoNetworks, [](sim::SetupProfile& profile) { profile.scanNeverEnds = true; });
  Start();
  WizardDriver driver(*fw_, reports_, TypedWireless());
  const platform::Duration started = platform::Now();
  EXPECT_EQ(driver.Run(), 6) << driver.Trouble();
  EXPECT_GE(platform::Now() - started, std::chrono::seconds(60)) << "the search gave up before its limit";
  EXPECT_EQ(driver.Trouble(), "the network search gave 10");
  EXPECT_EQ(std::string(fw_->GetCurrentValue("OVPC.00_0056.SignalLevelType").View()), "255");
  EXPECT_EQ(std::string(fw_->GetCurrentValue("UI.SSIDList.RefreshFlag").View()), "true");
  EXPECT_TRUE(driver.Networks().empty());
}

TEST_F(SetupWalk, ARefusedPasswordEndsOnTheFailurePageWithItsReason) {
  Start();
  const platform::Bytes before = Setting(0x0010);
  WizardDriver driver(*fw_, reports_, Typed("not-the-password"));
  EXPECT_EQ(driver.Run(), 20) << driver.Trouble() << " after " << testing::PrintToString(driver.Pages());
  EXPECT_EQ(reports_.Await("CheckPassword", kChosen, 0), 7);
  EXPECT_EQ(std::string(fw_->GetInstallFailedReasonMessage().View()),
            std::string(fw_->GetStringEx("ERROR_SETDETAIL").View()));
  EXPECT_EQ(Setting(0x0010), before) << "nothing was sent";
}

// Back from the confirmation returns to the address page, which takes the address again; the settings then go out
// once, with the address. An address the address page refuses keeps the user there, and nothing goes out.
TEST_F(SetupWalk, BackTakesTheAddressAgainAndARefusedAddressStaysOnItsPage) {
  Start();
  const platform::Bytes before = Setting(0x0010);
  Answers wrong = Typed(kPassword);
  wrong.address = "192.0.2.256";
  WizardDriver refused(*fw_, reports_, wrong);
  EXPECT_EQ(refused.Run(), 10) << refused.Trouble();
  EXPECT_EQ(refused.Trouble().rfind("the address was refused at OVPC.00_0010.IPAddress", 0), 0u) << refused.Trouble();
  EXPECT_EQ(fw_->GetCurrentPageID(), 10);

  Answers answers = Typed(kPassword);
  answers.backOn = 12;
  WizardDriver driver(*fw_, reports_, answers);
  EXPECT_EQ(driver.Run(), 19) << driver.Trouble() << " after " << testing::PrintToString(driver.Pages());
  EXPECT_EQ(driver.Pages(), (std::vector<int>{10, 12, 10, 12, 13, 15, 16, 18, 19}));
  EXPECT_EQ(reports_.Count("SetDetail"), 1u);
  EXPECT_NE(Setting(0x0010), before);
  EXPECT_EQ(Setting(0x0010), (platform::Bytes{0x80, 0x00, 192, 0, 2, 2, 255, 255, 0, 0, 192, 0, 2, 254}));
}

// Cancel ends the set-up as the window does, with nothing sent: on the search page while it searches, and on the
// failure page.
TEST_F(SetupWalk, CancelEndsTheSetUpWhileSearchingAndOnTheFailurePage) {
  struct Case {
    const char* password;
    int page;
    std::vector<int> pages;
  };
  const Case cases[] = {{kPassword, 1, {0, 57, 1}}, {"not-the-password", 20, {0, 57, 1, 2, 3, 4, 5, 10, 12, 13, 20}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Start();
    const platform::Bytes before = Setting(0x0010);
    Answers answers = Typed(c.password);
    answers.cancelOn = c.page;
    WizardDriver driver(*fw_, reports_, answers);
    EXPECT_EQ(driver.Run(), c.page) << driver.Trouble();
    EXPECT_EQ(driver.Pages(), c.pages);
    EXPECT_TRUE(driver.Cancelled()) << driver.Trouble();
    EXPECT_EQ(Setting(0x0010), before) << "nothing was sent";
    fw_.reset();
  }
}

// Retry from the failure page returns to the confirmation; the right one then sends what was entered before.
TEST_F(SetupWalk, ARetryWithTheRightPasswordSendsWhatWasEntered) {
  Start();
  WizardDriver refused(*fw_, reports_, Typed("not-the-password"));
  ASSERT_EQ(refused.Run(), 20) << refused.Trouble();
  ASSERT_EQ(fw_->DoNextPage(), 12);
  WizardDriver retried(*fw_, reports_, Typed(kPassword));
  EXPECT_EQ(retried.Run(), 19) << retried.Trouble() << " after " << testing::PrintToString(retried.Pages());
  EXPECT_EQ(retried.Pages(), (std::vector<int>{12, 13, 15, 16, 18, 19}));
  EXPECT_EQ(Setting(0x0010), (platform::Bytes{0x80, 0x00, 192, 0, 2, 2, 255, 255, 0, 0, 192, 0, 2, 254}));
}

// Advanced mode, too, offers the address and memory card once the device is back on its network, and sends them.
TEST_F(SetupWalk, AdvancedModeOffersTheNetworkSettingsAfterTheConnection) {
  Start(OVEFW_APPMODE_ADVANCED);
  WizardDriver driver(*fw_, reports_, Typed(kPassword));
  EXPECT_EQ(driver.Run(), 19) << driver.Trouble() << " after " << testing::PrintToString(driver.Pages());
  EXPECT_EQ(driver.Pages(), (std::vector<int>{0, 57, 1, 2, 3, 4, 5, 12, 13, 15, 10, 12, 13, 15, 16, 18, 19}));
  EXPECT_EQ(Setting(0x0010), (platform::Bytes{0x80, 0x00, 192, 0, 2, 2, 255, 255, 0, 0, 192, 0, 2, 254}));
}

}  // namespace
}  // namespace wizard_test
