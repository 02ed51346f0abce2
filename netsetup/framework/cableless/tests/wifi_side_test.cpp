// The program's Wi-Fi side, from an application bundle that carries OVSF.bundle, against the simulated
// NetworkManager on a bus of the test's own, with the clock sped up.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsetup/framework/cableless/api/air_port_helper.h"
#include "netsetup/framework/cableless/api/cocoa_bridge.h"
#include "netsetup/framework/cableless/api/ovsf_bundle_helper.h"
#include "netsetup/framework/cableless/setup_helpers.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/notification_center.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_manager.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kHomeKey = "home-passphrase";

// The home network is up on wlan0; the device's own access point and its open setup network are in range.
std::string Scene(const std::string& homePoint = R"("Frequency": 2437, "Key": "home-passphrase")",
                  const std::string& more = "", const std::string& homeMode = "infrastructure") {
  return R"({"AutoconnectDelay": -1, "ActivationDelay": 40, "AdHocAddress": "192.0.2.1/24",
    "Devices": [{"Name": "wlan0"}],
    "AccessPoints": [
      {"Name": "home", "Ssid": "OlvexHome", "Bssid": "02:00:5E:20:00:01", "Address": "198.51.100.1/24", )" +
         homePoint + R"(},
      {"Name": "device", "Ssid": "OLVEX-SETUP-1234", "Frequency": 2462, "Key": "setup-passphrase",
       "Address": "203.0.113.1/24"},
      {"Name": "setup", "Ssid": "OlvexSetup-00000000", "Frequency": 2462, "Address": "192.0.2.1/24"})" +
         more + R"(],
    "Profiles": [{"Name": "home", "Id": "OlvexHome", "Ssid": "OlvexHome", "Active": true, "KeyMgmt": "wpa-psk",
                  "Secrets": {"psk": "home-passphrase"}, "Mode": ")" +
         homeMode + R"("}]})";
}

// What the bridge reported, in order.
class Receiver : public IEFWCablelessSetupCocoaBridgeCallbackIF {
 public:
  struct Report {
    std::string what;
    bool success = false;
    bool adhocExists = false;
    _EFWCSH_WLANINFO info{};
    std::string address, mask;
  };

  void GetCurrentWirelessLANInfoCompleted(bool success, const _EFWCSH_WLANINFO* info) override {
    Add({.what = "current", .success = success, .info = info ? *info : _EFWCSH_WLANINFO{}});
  }
  void ChangeWirelessLANConnectionCompleted(bool success, bool adhocExists, const _EFWCSH_WLANINFO* info) override {
    Add({.what = "change", .success = success, .adhocExists = adhocExists, .info = info ? *info : _EFWCSH_WLANINFO{}});
  }
  void ChangeWirelessLANConnectionCanceled() override { Add({.what = "canceled"}); }
  void RestoreWirelessLANConnectionCompleted(bool success) override { Add({.what = "restore", .success = success}); }
  void CreateWirelessLANConnectionCompleted(bool success) override { Add({.what = "create", .success = success}); }
  void GetUsableIPAddressInfoCompleted(bool success, const char* address, const char* mask) override {
    Add({.what = "address", .success = success, .address = address, .mask = mask});
  }

  // The next report, waiting up to the limit of real time; "none" when none came.
  Report Next(std::chrono::milliseconds limit = test::kPatience) {
    std::unique_lock lock(mutex_);
    if (!added_.wait_for(lock, limit, [&] { return taken_ < reports_.size(); })) return {.what = "none"};
    return reports_[taken_++];
  }

 private:
  void Add(Report report) {
    const std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
    added_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<Report> reports_;
  std::size_t taken_ = 0;
};

class WifiSide : public testing::Test {
 protected:
  // Ten times fast: each call to the simulated NetworkManager, which keeps real time, has 2.5 s of its 25 s on this
  // clock. At twenty times its 1.25 s could be overrun on a loaded machine under the address checker.
  static void SetUpTestSuite() { platform::SetClockSpeed(10); }

  void Start(const std::string& scene = Scene()) {
    nm = std::make_unique<test::NetworkManagerMock>(scene);
    side = cableless::ProgramWifiSide();
    ASSERT_TRUE(side.sharedAirPort && side.sharedSimpleAPAirPortSetup && side.createBridge);
    ASSERT_NE(side.sharedAirPort(), nullptr);
    bridge = side.createBridge();
    ASSERT_TRUE(bridge);
    bridge->Initialize();
    bridge->SetCallbackIF(&receiver);
  }

  void TearDown() override {
    if (bridge) {
      bridge->SetCallbackIF(nullptr);
      bridge->Terminate();
    }
    // Each case is a program of its own: its quit lets the shared helper go, with what it learnt of the network.
    platform::NotificationCenter::Default().Post(kApplicationWillTerminateNotification);
    OVSFBundleHelper::CleanupSharedAirPort();
    OVSFBundleHelper::CleanupSharedSimpleAPAirPortSetup();
  }

  // Onto the setup network, with its address reported.
  void Change() {
    bridge->SetHWType("00000000");
    bridge->ChangeWirelessLANConnectionRequest();
    const auto changed = receiver.Next();
    ASSERT_EQ(changed.what, "change");
    ASSERT_TRUE(changed.success);
    bridge->GetUsableIPAddressInfoRequest();
    const auto address = receiver.Next();
    ASSERT_EQ(address.what, "address");
    EXPECT_EQ(address.address, "192.0.2.1");
    EXPECT_EQ(address.mask, "255.255.255.0");
    last = changed;
  }

  std::unique_ptr<test::NetworkManagerMock> nm;
  cableless::WifiSide side;
  std::shared_ptr<IEFWCablelessSetupCocoaBridge> bridge;
  Receiver receiver;
  Receiver::Report last;
};

TEST_F(WifiSide, FindsTheBundleAmongTheProgramsPlugIns) {
  Start();
  OVSFAirPort* airPort = OVSFBundleHelper::SharedAirPort();
  ASSERT_NE(airPort, nullptr);
  EXPECT_EQ(OVSFBundleHelper::SharedAirPort(), airPort);
  EXPECT_NE(OVSFBundleHelper::SharedSimpleAPAirPortSetup(), nullptr);
  IOVSFAirPortObject* object = side.sharedAirPort();
  EXPECT_EQ(object->GetNICAvailability()->value, true);
  EXPECT_EQ(object->GetWirelessLANStatus()->value, true);
  EXPECT_EQ(object->ErrorLevel(), 1);
  const auto capability = object->GetCablelessSetupCapabilityWithHWType("00000000", false);
  ASSERT_TRUE(capability);
  EXPECT_EQ(capability->ESSIDName, "OlvexSetup-00000000");
  EXPECT_EQ(side.sharedSimpleAPAirPortSetup()->GetCablelessSetupCapabilityWithHWType("", false)->CanAutoSetup, true);
}

TEST_F(WifiSide, ChangesToTheSetupNetworkWithTheHomeKeyAndBack) {
  Start();
  ASSERT_NO_FATAL_FAILURE(Change());
  // The network the computer left, as the device is to be told it.
  EXPECT_EQ(last.info.uiErrorFlags, 0u);
  EXPECT_STREQ(last.info.szSSID, "OlvexHome");
  EXPECT_EQ(last.info.eSTAMode, 1);
  EXPECT_EQ(last.info.eSecurityType, 4);
  EXPECT_EQ(last.info.nCheckTag, 6);
  EXPECT_TRUE(last.info.bGetPassword);
  EXPECT_STREQ(last.info.szPassword, kHomeKey);
  EXPECT_TRUE(side.sharedAirPort()->IsIBSSCreatedForCablelessSetup());
  _EFWCSH_IPADDRESSINFO address;
  ASSERT_TRUE(bridge->GetCurrentIPAddressInfo(&address, 0));
  EXPECT_STREQ(address.szIPAddress, "192.0.2.1");
  EXPECT_STREQ(address.szSubnetMask, "255.255.255.0");

  bridge->RestoreWirelessLANConnectionRequest();
  const auto restored = receiver.Next();
  ASSERT_EQ(restored.what, "restore");
  EXPECT_TRUE(restored.success);
  EXPECT_FALSE(side.sharedAirPort()->IsIBSSCreatedForCablelessSetup());
  EXPECT_EQ(nm->WifiState().at("profile"), "OlvexHome");
  EXPECT_EQ(receiver.Next(200ms).what, "none");
}

TEST_F(WifiSide, DescribesTheCurrentNetworkAtOnceOrOnItsOwnThread) {
  Start();
  _EFWCSH_WLANINFO info;
  bridge->GetCurrentWirelessLANInfo(&info);
  EXPECT_EQ(info.uiErrorFlags, 0u);
  EXPECT_STREQ(info.szSSID, "OlvexHome");
  EXPECT_FALSE(info.bGetPassword);
  bridge->GetCurrentWirelessLANInfoRequest();
  const auto report = receiver.Next();
  ASSERT_EQ(report.what, "current");
  EXPECT_TRUE(report.success);
  EXPECT_STREQ(report.info.szSSID, "OlvexHome");
}

struct Unusable {
  const char* name;
  std::string homePoint;
  std::string homeMode;
  std::uint32_t flags;
};

class WifiSideUnusable : public WifiSide, public testing::WithParamInterface<Unusable> {};

TEST_P(WifiSideUnusable, FlagsANetworkThatCannotServe) {
  Start(Scene(GetParam().homePoint, "", GetParam().homeMode));
  _EFWCSH_WLANINFO info;
  bridge->GetCurrentWirelessLANInfo(&info);
  EXPECT_EQ(info.uiErrorFlags, GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(
    Networks, WifiSideUnusable,
    testing::Values(Unusable{"FiveGigahertz", R"("Frequency": 5180, "Key": "home-passphrase")", "infrastructure", 0x40},
                    Unusable{"AdHocWithWpa", R"("Mode": "adhoc", "Key": "home-passphrase")", "adhoc", 0x200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WifiSide, AChangeThatCannotStartSaysWhy) {
  Start(Scene(R"("Frequency": 2437, "Key": "home-passphrase")",
              R"(, {"Name": "other", "Ssid": "OlvexSetup-00000000", "Mode": "adhoc"})"));
  bridge->SetHWType("00000000");
  bridge->ChangeWirelessLANConnectionRequest();
  auto changed = receiver.Next();
  ASSERT_EQ(changed.what, "change");
  EXPECT_FALSE(changed.success);
  EXPECT_TRUE(changed.adhocExists);

  nm->SetFault("GetSecrets", "refuse");
  bridge->ChangeWirelessLANConnectionRequest();
  changed = receiver.Next();
  ASSERT_EQ(changed.what, "change");
  EXPECT_FALSE(changed.success);
  EXPECT_EQ(changed.info.uiErrorFlags, 0x1000u);
  EXPECT_FALSE(changed.info.bGetPassword);
  EXPECT_EQ(side.sharedAirPort()->ErrorLevel(), 1);
  EXPECT_TRUE(nm->Requests("AddAndActivateConnection2").empty());
}

TEST_F(WifiSide, JoinsTheDevicesAccessPointAtTheEnd) {
  Start();
  bridge->SetCablelessSetup(side.sharedSimpleAPAirPortSetup());
  ASSERT_NO_FATAL_FAILURE(Change());
  // No key: nothing is asked of the bundle.
  bridge->SetESSIDName("OLVEX-SETUP-1234");
  bridge->CreateWirelessLANConnectionRequest();
  auto created = receiver.Next();
  ASSERT_EQ(created.what, "create");
  EXPECT_FALSE(created.success);
  EXPECT_EQ(nm->Requests("AddAndActivateConnection2").size(), 1u);

  bridge->SetESSIDPassword("setup-passphrase");
  bridge->CreateWirelessLANConnectionRequest();
  created = receiver.Next();
  ASSERT_EQ(created.what, "create");
  EXPECT_TRUE(created.success);
  EXPECT_EQ(nm->WifiState().at("profile"), "OLVEX-SETUP-1234");
  EXPECT_FALSE(side.sharedSimpleAPAirPortSetup()->IsIBSSCreatedForCablelessSetup());
}

TEST_F(WifiSide, AnAbortedConnectionStillReportsAndTheHomeNetworkIsBack) {
  Start();
  bridge->SetCablelessSetup(side.sharedSimpleAPAirPortSetup());
  ASSERT_NO_FATAL_FAILURE(Change());
  nm->SetFault("AddAndActivateConnection2", "stall", 1);
  bridge->SetESSIDName("OLVEX-SETUP-1234");
  bridge->SetESSIDPassword("setup-passphrase");
  bridge->CreateWirelessLANConnectionRequest();
  ASSERT_TRUE(nm->WaitForWifi("active-state", "1", test::kPatience));
  const auto start = std::chrono::steady_clock::now();
  bridge->AbortCreateWirelessLANConnectionRequest();
  const auto created = receiver.Next(2000ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  ASSERT_EQ(created.what, "create");
  EXPECT_FALSE(created.success);
  EXPECT_EQ(nm->WifiState().at("profile"), "OlvexHome");
}

TEST_F(WifiSide, AnUnregisteredReceiverHearsNothing) {
  Start();
  bridge->SetCallbackIF(nullptr);
  bridge->SetHWType("00000000");
  bridge->ChangeWirelessLANConnectionRequest();
  // The change is made all the same. Not terminated before: a termination makes a change still under way give up.
  ASSERT_TRUE(test::WaitFor([&] { return side.sharedAirPort()->IsIBSSCreatedForCablelessSetup(); }));
  bridge->Terminate();
  EXPECT_EQ(receiver.Next(300ms).what, "none");
  // And is undone.
  bridge->RestoreWirelessLANConnectionRequest();
  bridge->Terminate();
  EXPECT_EQ(nm->WifiState().at("profile"), "OlvexHome");
}

TEST_F(WifiSide, TerminatingEndsAChangeThatNeverFinishesSoon) {
  Start();
  nm->SetFault("AddAndActivateConnection2", "stall", 1);
  bridge->SetHWType("00000000");
  bridge->ChangeWirelessLANConnectionRequest();
  ASSERT_TRUE(nm->WaitForWifi("active-state", "1", test::kPatience));
  bridge->SetCallbackIF(nullptr);
  const auto start = std::chrono::steady_clock::now();
  bridge->Terminate();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(nm->WifiState().at("profile"), "OlvexHome");
  EXPECT_FALSE(side.sharedAirPort()->IsIBSSCreatedForCablelessSetup());
}

TEST_F(WifiSide, AnAddressAnnouncedBeforeTheRequestIsReportedOnceAtTheRequest) {
  Start();
  bridge->SetHWType("00000000");
  bridge->ChangeWirelessLANConnectionRequest();
  ASSERT_EQ(receiver.Next().what, "change");
  // The address came while nobody asked, as it does when the setup network answers at once: the bundle announces it
  // only once, so the request that follows reports it, and only once.
  ASSERT_TRUE(nm->WaitForWifi("address", "192.0.2.1/24", test::kPatience));
  // The bundle looks for the address every 10 ms of real time here.
  std::this_thread::sleep_for(300ms);
  bridge->GetUsableIPAddressInfoRequest();
  const auto address = receiver.Next();
  EXPECT_EQ(address.what, "address");
  EXPECT_EQ(address.address, "192.0.2.1");
  EXPECT_EQ(receiver.Next(300ms).what, "none");
  bridge->CancelUsableIPAddressInfoRequest();
  bridge->RestoreWirelessLANConnectionRequest();
  EXPECT_EQ(receiver.Next().what, "restore");
}

TEST_F(WifiSide, DescribesTheFirstNetworkForTheWizardsPages) {
  Start();
  const auto helper = OVAirPortHelper::SharedAirPortHelper();
  EXPECT_EQ(OVAirPortHelper::SharedAirPortHelper(), helper);
  EXPECT_FALSE(helper->IsRequireAdminForAirPortControl());
  EXPECT_TRUE(helper->CheckNeedPasswordFromKeychain());
  auto description = helper->GetCurrentSSIDDictionary(false);
  ASSERT_TRUE(description);
  EXPECT_EQ(*description->Find<platform::Bytes>(PROPKEY_SSIDNameRaw),
            platform::Bytes({'O', 'l', 'v', 'e', 'x', 'H', 'o', 'm', 'e'}));
  EXPECT_EQ(*description->Find<std::string>(PROPKEY_SSIDName), "OlvexHome");
  EXPECT_EQ(*description->Find<std::int64_t>(PROPKEY_SSIDCommunicationMode), 1);
  EXPECT_EQ(*description->Find<std::int64_t>(PROPKEY_SSIDSecurityMode), 4);
  EXPECT_EQ(*description->Find<std::string>("apsBSSID"), "02:00:5E:20:00:01");
  EXPECT_FALSE(description->Find(PROPKEY_SSIDPasswordRaw));
  EXPECT_TRUE(nm->Requests("GetSecrets").empty());

  description = helper->GetCurrentSSIDDictionary(true);
  EXPECT_EQ(*description->Find<std::string>(PROPKEY_SSIDPassword), kHomeKey);
  EXPECT_FALSE(helper->CheckNeedPasswordFromKeychain());
  // Kept: neither asked again nor described anew after the computer has moved.
  ASSERT_NO_FATAL_FAILURE(Change());
  EXPECT_EQ(helper->GetCurrentSSIDDictionary(true), description);
  EXPECT_EQ(nm->Requests("GetSecrets").size(), 2u);  // The page's and the change's.
  bridge->RestoreWirelessLANConnectionRequest();
  EXPECT_EQ(receiver.Next().what, "restore");

  // The quit lets the shared instance go; whoever still holds it keeps it.
  platform::NotificationCenter::Default().Post(kApplicationWillTerminateNotification);
  EXPECT_NE(OVAirPortHelper::SharedAirPortHelper(), helper);
  EXPECT_TRUE(helper->GetCurrentSSIDDictionary(false));
}

struct PageMode {
  const char* name;
  std::string homePoint;
  std::string keyMgmt;
  std::string secrets;
  std::int64_t mode;
  bool needsKeychain;
};

class WifiSidePageMode : public WifiSide, public testing::WithParamInterface<PageMode> {};

TEST_P(WifiSidePageMode, GivesThePagesTheirSecurityMode) {
  const auto& row = GetParam();
  const std::string profile = R"("KeyMgmt": ")" + row.keyMgmt + R"(", "Secrets": )" + row.secrets;
  std::string scene = Scene(row.homePoint);
  const std::string stock = R"("KeyMgmt": "wpa-psk",
                  "Secrets": {"psk": "home-passphrase"})";
  ASSERT_NE(scene.find(stock), std::string::npos);
  scene.replace(scene.find(stock), stock.size(), row.keyMgmt.empty() ? R"("Autoconnect": true)" : profile);
  Start(scene);
  const auto helper = OVAirPortHelper::SharedAirPortHelper();
  const auto description = helper->GetCurrentSSIDDictionary(false);
  ASSERT_TRUE(description);
  EXPECT_EQ(*description->Find<std::int64_t>(PROPKEY_SSIDSecurityMode), row.mode);
  EXPECT_EQ(helper->CheckNeedPasswordFromKeychain(), row.needsKeychain);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WifiSidePageMode,
    testing::Values(PageMode{"Open", R"("Frequency": 2437)", "", "", 0, false},
                    PageMode{"Wep", R"("Key": "abcde", "Flags": 1, "WpaFlags": 0, "RsnFlags": 0)", "none",
                             R"({"wep-key0": "abcde"})", 1, true},
                    PageMode{"WpaTkipOnly", R"("Key": "home-passphrase", "Flags": 1, "WpaFlags": 260, "RsnFlags": 0)",
                             "wpa-psk", R"({"psk": "home-passphrase"})", 3, true},
                    PageMode{"Sae", R"("Key": "home-passphrase", "Flags": 1, "WpaFlags": 0, "RsnFlags": 1032)", "sae",
                             R"({"psk": "home-passphrase"})", 254, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The manager's side of a helper: each callback, in order.
class HelperReceiver : public IEFWCablelessSetupHelperCallbackIF {
 public:
  void OnChangeWirelessLANConnection(IEFWCablelessSetupHelperIF*, _EFWCSH_PROCESS state) override {
    Add("change", state);
  }
  void OnRestoreWirelessLANConnection(IEFWCablelessSetupHelperIF*, _EFWCSH_PROCESS state) override {
    Add("restore", state);
  }
  void OnCreateWirelessLANConnection(IEFWCablelessSetupHelperIF*, _EFWCSH_PROCESS state) override {
    Add("create", state);
  }
  void OnGetUsableIPAddressInfo(IEFWCablelessSetupHelperIF*, _EFWCSH_PROCESS state) override { Add("address", state); }

  // "what state" of the next callback, or "none" after the limit of real time.
  std::string Next(std::chrono::milliseconds limit = test::kPatience) {
    std::unique_lock lock(mutex_);
    if (!added_.wait_for(lock, limit, [&] { return taken_ < calls_.size(); })) return "none";
    return calls_[taken_++];
  }

 private:
  void Add(const std::string& what, _EFWCSH_PROCESS state) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(what + " " + std::to_string(state));
    added_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<std::string> calls_;
  std::size_t taken_ = 0;
};

class WifiSideHelper : public WifiSide {
 protected:
  void Make(_OVEFW_CONNECTIONMODE type) {
    Start();
    helper = cableless::MakeHelper(cableless::ProgramWifiSide(), type);
    ASSERT_TRUE(helper && helper->Initialize());
  }
  void Change() {
    ASSERT_EQ(helper->ChangeWirelessLANConnection(&calls, "00000000", &exists, &serious, &info), 2);
    ASSERT_EQ(calls.Next(), "change 0");
    ASSERT_EQ(helper->GetUsableIPAddressInfo(&calls, &address), 2);
    ASSERT_EQ(calls.Next(), "address 0");
    EXPECT_STREQ(address.szIPAddress, "192.0.2.1");
    EXPECT_TRUE(helper->IsWirelessLANConnectionChanged());
  }
  void TearDown() override {
    if (helper) helper->Terminate();
    WifiSide::TearDown();
  }

  std::unique_ptr<IEFWCablelessSetupHelperIF> helper;
  HelperReceiver calls;
  bool exists = true, serious = true;
  _EFWCSH_WLANINFO info{};
  _EFWCSH_IPADDRESSINFO address{};
};

TEST_F(WifiSideHelper, TheAdHocHelperChangesAndRestoresThroughTheBundle) {
  Make(OVEFW_CONNECTIONMODE_CABLELESS);
  EXPECT_TRUE(helper->IsNICAvailable());
  EXPECT_TRUE(helper->IsWirelessLANEnabled());
  ASSERT_NO_FATAL_FAILURE(Change());
  EXPECT_FALSE(exists);
  EXPECT_FALSE(serious);
  EXPECT_STREQ(info.szSSID, "OlvexHome");
  EXPECT_STREQ(info.szPassword, kHomeKey);
  ASSERT_EQ(helper->RestoreWirelessLANConnection(&calls, &serious), 2);
  EXPECT_EQ(calls.Next(), "restore 0");
  EXPECT_FALSE(helper->IsWirelessLANConnectionChanged());
  EXPECT_EQ(nm->WifiState().at("profile"), "OlvexHome");
  // Nothing is left to restore.
  EXPECT_EQ(helper->RestoreWirelessLANConnection(&calls, &serious), 0);
}

TEST_F(WifiSideHelper, ARestoreThatFailsIsSerious) {
  Make(OVEFW_CONNECTIONMODE_CABLELESS);
  ASSERT_NO_FATAL_FAILURE(Change());
  nm->SetFault("ActivateConnection", "refuse");
  ASSERT_EQ(helper->RestoreWirelessLANConnection(&calls, &serious), 2);
  EXPECT_EQ(calls.Next(), "restore 1");
  EXPECT_TRUE(serious);
}

TEST_F(WifiSideHelper, TheAccessPointHelperEndsOnTheDevicesNetwork) {
  Make(OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT);
  ASSERT_NO_FATAL_FAILURE(Change());
  _EFWCSH_WLANSETUPINFO device{};
  cableless::CopyText(device.szSSID, "OLVEX-SETUP-1234");
  cableless::CopyText(device.szPassword, "setup-passphrase");
  device.eSTAMode = 1;
  device.eSecurityType = 4;
  ASSERT_EQ(helper->CreateWirelessLANConnection(&calls, &device, true, true), 2);
  EXPECT_EQ(calls.Next(), "create 0");
  EXPECT_FALSE(helper->IsWirelessLANConnectionChanged());
  EXPECT_EQ(nm->WifiState().at("profile"), "OLVEX-SETUP-1234");
}

}  // namespace
