// OVSF.bundle against the simulated NetworkManager, on a bus of the test's own, with the clock sped up.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "companions/wifi/api/ovsf.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network_manager.h"

namespace {

using namespace std::chrono_literals;

// The bundle's calls into sd-bus, seen on their way: while `watching`, two threads inside sd-bus at once on the one
// connection set `overlapped`. sd-bus objects are not safe to share without a lock, reference counts included.
std::atomic<bool> watching = false;
std::atomic<int> inside = 0;
std::atomic<bool> overlapped = false;

thread_local int depth = 0;

// sd-bus calls its own exported functions too; only the outermost call of a thread counts.
class Inside {
 public:
  Inside() : counted_(depth++ == 0 && watching.load()) {
    if (counted_ && inside.fetch_add(1) != 0) overlapped = true;
  }
  ~Inside() {
    --depth;
    if (counted_) inside.fetch_sub(1);
  }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;

 private:
  const bool counted_;
};

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

constexpr const char* kHomeKey = "home-passphrase";
constexpr const char* kDeviceKey = "setup-passphrase";
constexpr const char* kSetupName = "OlvexSetup-00000000";
constexpr const char* kHwType = "00000000";

std::string Hex(const std::string& text) {
  std::string hex;
  char digits[3];
  for (const unsigned char byte : text) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

platform::Bytes BytesOf(const std::string& text) { return platform::Bytes(text.begin(), text.end()); }

// The home network is up on wlan0; the device's own access point and its open setup network are in range. `extra`
// goes in front of the other keys; the home network's own keys can be replaced.
struct SceneParts {
  std::string extra = R"("AutoconnectDelay": -1)";
  std::string homePoint = R"("Frequency": 2437, "Key": "home-passphrase")";
  std::string homeProfile = R"("KeyMgmt": "wpa-psk", "Secrets": {"psk": "home-passphrase"})";
  std::string devices = R"({"Name": "wlan0"})";
  std::string morePoints;
};

std::string Scene(const SceneParts& parts = {}) {
  return "{" + parts.extra + R"(,
    "ActivationDelay": 40,
    "AdHocAddress": "192.0.2.1/24",
    "Devices": [)" +
         parts.devices + R"(],
    "AccessPoints": [
      {"Name": "home", "Ssid": "OlvexHome", "Bssid": "02:00:5E:20:00:01", "Address": "198.51.100.1/24", )" +
         parts.homePoint + R"(},
      {"Name": "device", "Ssid": "OLVEX-SETUP-1234", "Frequency": 2462, "Key": "setup-passphrase",
       "Address": "203.0.113.1/24"},
      {"Name": "setup", "Ssid": "OlvexSetup-00000000", "Frequency": 2462, "Address": "192.0.2.1/24"})" +
         parts.morePoints + R"(],
    "Profiles": [{"Name": "home", "Id": "OlvexHome", "Ssid": "OlvexHome", "Active": true, )" +
         parts.homeProfile + "}]}";
}

class Delegate : public OVSFCablelessSetupDelegate {
 public:
  void CablelessSetupStarted(OVSFCablelessSetupProtocol* sender, const std::string* address,
                             const std::string* mask) override {
    const std::lock_guard lock(mutex_);
    sender_ = sender;
    address_ = address ? *address : "(none)";
    mask_ = mask ? *mask : "(none)";
    told_.notify_all();
  }
  // The address and mask once told, within the limit of real time.
  std::pair<std::string, std::string> Wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    told_.wait_for(lock, limit, [&] { return !address_.empty(); });
    return {address_, mask_};
  }
  OVSFCablelessSetupProtocol* Sender() {
    const std::lock_guard lock(mutex_);
    return sender_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable told_;
  OVSFCablelessSetupProtocol* sender_ = nullptr;
  std::string address_, mask_;
};

class WifiBundle : public testing::Test {
 protected:
  // Ten times fast: each call to the simulated NetworkManager, which keeps real time, has 2.5 s of its 25 s on this
  // clock. At twenty times its 1.25 s could be overrun on a loaded machine under the address checker, so that a call
  // that NetworkManager did answer counted as failed.
  static constexpr double kSpeed = 10.0;
  static void SetUpTestSuite() { platform::SetClockSpeed(kSpeed); }

  void Start(const std::string& scene = Scene()) {
    nm = std::make_unique<test::NetworkManagerMock>(scene);
    bundle = platform::OpenBundle(test::Component("OVSF.bundle").string());
    ASSERT_TRUE(bundle && bundle->Load());
    OVSFSharedAirPortEntry sharedAirPort = nullptr;
    OVSFSharedSimpleAPAirPortSetupEntry sharedSimpleAP = nullptr;
    ASSERT_TRUE(bundle->Bind("OVSFAirPort_SharedAirPort", sharedAirPort));
    ASSERT_TRUE(bundle->Bind("OVSFSimpleAPAirPortSetup_SharedSimpleAPAirPortSetup", sharedSimpleAP));
    ASSERT_TRUE(bundle->Bind("OVSFAirPort_CleanupSharedAirPort", cleanupAirPort));
    ASSERT_TRUE(bundle->Bind("OVSFSimpleAPAirPortSetup_CleanupSharedSimpleAPAirPortSetup", cleanupSimpleAP));
    airPort = sharedAirPort();
    simpleAP = sharedSimpleAP();
    ASSERT_TRUE(airPort && simpleAP);
    EXPECT_EQ(sharedAirPort(), airPort);
  }

  void TearDown() override {
    if (HasFailure() && nm) {
      std::ifstream log(nm->LogFile());
      std::cerr << log.rdbuf();
    }
    if (cleanupAirPort) cleanupAirPort();
    if (cleanupSimpleAP) cleanupSimpleAP();
  }

  // Moves onto the ad hoc setup network and waits for its address.
  void Change(OVSFCablelessSetupProtocol& setup) {
    setup.SetDelegate(&delegate);
    std::optional<OVSFCablelessSetupError> error;
    ASSERT_TRUE(setup.CheckBeforeCablelessSetup(kHwType, &error));
    EXPECT_FALSE(error);
    ASSERT_TRUE(setup.RunCablelessSetup(kHwType));
    EXPECT_TRUE(setup.IsCablelessSetupNow());
    EXPECT_TRUE(setup.IsIBSSCreatedForCablelessSetup());
    EXPECT_EQ(setup.ErrorLevel(), kOVSFChangedRestorable);
  }

  void ExpectHome() const {
    EXPECT_EQ(nm->WifiState().at("profile"), "OlvexHome");
    EXPECT_EQ(nm->WifiState().at("address"), "198.51.100.1/24");
  }

  static std::string User() {
    const passwd* entry = getpwuid(getuid());
    return entry ? entry->pw_name : std::to_string(getuid());
  }

  std::unique_ptr<test::NetworkManagerMock> nm;
  platform::BundlePtr bundle;
  OVSFCleanupEntry cleanupAirPort = nullptr;
  OVSFCleanupEntry cleanupSimpleAP = nullptr;
  OVSFAirPort* airPort = nullptr;
  OVSFSimpleAPAirPortSetup* simpleAP = nullptr;
  Delegate delegate;
};

TEST_F(WifiBundle, DescribesTheCurrentNetworkWithoutItsKey) {
  Start();
  EXPECT_TRUE(airPort->IsSupported());
  EXPECT_EQ(airPort->GetNICAvailability()->HasEnableNIC, true);
  EXPECT_EQ(airPort->GetWirelessLANStatus()->IsWirelessOn, true);
  const auto property = airPort->GetCurrentWirelessProperty();
  ASSERT_TRUE(property);
  EXPECT_EQ(property->apsESSID, BytesOf("OlvexHome"));
  EXPECT_EQ(property->apsBSSID, "02:00:5E:20:00:01");
  EXPECT_EQ(property->apsIsIBSS, false);
  EXPECT_EQ(property->apsFrequency, 2437u);
  EXPECT_EQ(property->apsSecurityMode, 6);
  EXPECT_FALSE(property->apsPassword || property->apsPasswordRaw);
  EXPECT_FALSE(airPort->CheckChannelTo5GHzBandWithWirelessProperty(*property));
  EXPECT_FALSE(airPort->CheckIBSSAndWPAWithWirelessProperty(*property));
  EXPECT_TRUE(nm->Requests("GetSecrets").empty());
}

struct SecurityCase {
  const char* name;
  std::string homePoint;
  std::string homeProfile;
  std::int32_t mode;     // Before the key is known.
  std::int32_t withKey;  // In the setup's record, once it is; -1 where no key can be had.
};

class WifiSecurity : public WifiBundle, public testing::WithParamInterface<SecurityCase> {};

TEST_P(WifiSecurity, GivesTheBundlesSecurityMode) {
  const auto& row = GetParam();
  Start(Scene({.homePoint = row.homePoint, .homeProfile = row.homeProfile}));
  const auto property = airPort->GetCurrentWirelessProperty();
  ASSERT_TRUE(property);
  EXPECT_EQ(property->apsSecurityMode, row.mode);
  std::optional<OVSFCablelessSetupError> error;
  if (row.withKey < 0) {
    EXPECT_FALSE(airPort->CheckBeforeCablelessSetup(kHwType, &error));
    EXPECT_EQ(error->IsPasswordNotFound, true);
    return;
  }
  ASSERT_TRUE(airPort->CheckBeforeCablelessSetup(kHwType, &error));
  EXPECT_EQ(airPort->GetCablelessSetupWirelessProperty()->apsSecurityMode, row.withKey);
  ASSERT_TRUE(airPort->EndCablelessSetup());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WifiSecurity,
    testing::Values(
        SecurityCase{"Open", R"("Frequency": 2437)", R"("Autoconnect": true)", 0, 0},
        SecurityCase{"Wep40", R"("Key": "abcde", "Flags": 1, "WpaFlags": 0, "RsnFlags": 0)",
                     R"("KeyMgmt": "none", "Secrets": {"wep-key0": "abcde"})", 2, 3},
        SecurityCase{"Wep104", R"("Key": "0123456789abc", "Flags": 1, "WpaFlags": 0, "RsnFlags": 0)",
                     R"("KeyMgmt": "none", "Secrets": {"wep-key0": "0123456789abc"})", 2, 4},
        // The key in use is the profile's third: its length tells the kind.
        SecurityCase{
            "Wep104ThirdKey", R"("Key": "0123456789abc", "Flags": 1, "WpaFlags": 0, "RsnFlags": 0)",
            R"("KeyMgmt": "none", "WepKeyIndex": 2, "Secrets": {"wep-key0": "abcde", "wep-key2": "0123456789abc"})", 2,
            4},
        SecurityCase{"WpaTkipOnly", R"("Key": "home-passphrase", "Flags": 1, "WpaFlags": 260, "RsnFlags": 0)",
                     R"("KeyMgmt": "wpa-psk", "Secrets": {"psk": "home-passphrase"})", 5, 5},
        SecurityCase{"WpaAes", R"("Key": "home-passphrase")",
                     R"("KeyMgmt": "wpa-psk", "Secrets": {"psk": "home-passphrase"})", 6, 6},
        SecurityCase{"Sae", R"("Key": "home-passphrase", "Flags": 1, "WpaFlags": 0, "RsnFlags": 1032)",
                     R"("KeyMgmt": "sae", "Secrets": {"psk": "home-passphrase"})", 7, 7},
        // The simulation keeps no 802.1x secrets, so this one is open to it, and the setup has no key.
        SecurityCase{"Enterprise", R"("Flags": 1, "WpaFlags": 0, "RsnFlags": 520)", R"("KeyMgmt": "wpa-eap")", 10, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WifiBundle, ReadsTheKeyWithInteractiveAuthorisation) {
  Start();
  const auto password = airPort->GetKeychainPasswordWithESSID(BytesOf("OlvexHome"));
  ASSERT_TRUE(password);
  EXPECT_EQ(password->apsPassword, kHomeKey);
  EXPECT_EQ(password->apsPasswordRaw, BytesOf(kHomeKey));
  const auto asked = nm->Requests("GetSecrets");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].at("interactive"), "true");
  EXPECT_EQ(asked[0].at("setting"), "802-11-wireless-security");
  EXPECT_TRUE(airPort->HasKeychainPasswordWithESSID(BytesOf("OlvexHome")));
  EXPECT_FALSE(airPort->GetKeychainPasswordWithESSID(BytesOf("Elsewhere")));

  nm->SetFault("GetSecrets", "refuse");
  EXPECT_FALSE(airPort->GetKeychainPasswordWithESSID(BytesOf("OlvexHome")));
  std::optional<OVSFCablelessSetupError> error;
  EXPECT_FALSE(airPort->CheckBeforeCablelessSetup(kHwType, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->IsPasswordRequestError, true);
  EXPECT_FALSE(airPort->IsCablelessSetupNow());
  EXPECT_EQ(airPort->ErrorLevel(), kOVSFNothingChanged);
}

TEST_F(WifiBundle, MakesAVolatileAdHocNetworkOfTheUsersOwnAndComesBack) {
  Start();
  const auto capability = airPort->GetCablelessSetupCapability(kHwType, false);
  ASSERT_TRUE(capability);
  EXPECT_EQ(capability->ReturnCode, 0);
  EXPECT_EQ(capability->CanCablelessSetup, true);
  EXPECT_EQ(capability->ESSIDName, kSetupName);

  Change(*airPort);
  const auto home = airPort->GetCablelessSetupWirelessProperty();
  ASSERT_TRUE(home);
  EXPECT_EQ(home->apsESSID, BytesOf("OlvexHome"));
  EXPECT_EQ(home->apsPassword, kHomeKey);
  const auto [address, mask] = delegate.Wait(test::kPatience);
  EXPECT_EQ(address, "192.0.2.1");
  EXPECT_EQ(mask, "255.255.255.0");
  EXPECT_EQ(delegate.Sender(), airPort);
  const auto current = airPort->GetCurrentIPAddressInfo(0);
  ASSERT_TRUE(current);
  EXPECT_EQ(current->IPAddress, "192.0.2.1");

  const auto asked = nm->Requests("AddAndActivateConnection2");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].at("result"), "ok");
  EXPECT_EQ(asked[0].at("option.persist"), "volatile");
  EXPECT_EQ(asked[0].at("option.bind-activation"), "dbus-client");
  EXPECT_EQ(asked[0].at("connection.autoconnect"), "false");
  EXPECT_EQ(asked[0].at("connection.permissions"), "user:" + User() + ":");
  EXPECT_EQ(asked[0].at("802-11-wireless.mode"), "adhoc");
  EXPECT_EQ(asked[0].at("802-11-wireless.ssid"), Hex(kSetupName));
  EXPECT_EQ(asked[0].at("802-11-wireless.channel"), "11");
  EXPECT_EQ(asked[0].at("ipv4.method"), "link-local");
  EXPECT_EQ(nm->WifiState().at("ssid"), Hex(kSetupName));

  // The same network again is no second change.
  EXPECT_FALSE(airPort->RunCablelessSetup(kHwType));
  EXPECT_TRUE(airPort->EndCablelessSetup());
  EXPECT_TRUE(airPort->CheckAfterCablelessSetup());
  EXPECT_FALSE(airPort->IsCablelessSetupNow());
  EXPECT_FALSE(airPort->IsIBSSCreatedForCablelessSetup());
  EXPECT_EQ(airPort->ErrorLevel(), kOVSFNothingChanged);
  EXPECT_FALSE(airPort->GetCablelessSetupWirelessProperty());
  ExpectHome();
  const auto restored = nm->Requests("ActivateConnection");
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored[0].at("connection"), "/org/freedesktop/NetworkManager/Settings/home");
}

TEST_F(WifiBundle, JoinsTheDevicesOwnNetworksAndKeepsOnlyTheLast) {
  Start();
  const auto capability = simpleAP->GetCablelessSetupCapability(kHwType, false);
  ASSERT_TRUE(capability);
  EXPECT_EQ(capability->CanSimpleAPSetup, true);
  EXPECT_EQ(capability->CanAutoSetup, true);
  Change(*simpleAP);
  EXPECT_EQ(delegate.Wait(test::kPatience).first, "192.0.2.1");
  auto asked = nm->Requests("AddAndActivateConnection2");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].at("802-11-wireless.mode"), "infrastructure");
  EXPECT_EQ(asked[0].at("specific-object"), "/org/freedesktop/NetworkManager/AccessPoint/setup");
  EXPECT_EQ(asked[0].at("ipv4.method"), "auto");
  EXPECT_EQ(asked[0].at("option.persist"), "volatile");

  // A wrong key: the home network is back before the answer.
  EXPECT_FALSE(simpleAP->SetAirPortCablelessSetupWithProperty({"OLVEX-SETUP-1234", "not-the-key"}));
  EXPECT_FALSE(simpleAP->IsIBSSCreatedForCablelessSetup());
  EXPECT_EQ(simpleAP->ErrorLevel(), kOVSFNothingChanged);
  ExpectHome();

  Change(*simpleAP);
  nm->ClearRequests();
  ASSERT_TRUE(simpleAP->SetAirPortCablelessSetupWithProperty({"OLVEX-SETUP-1234", kDeviceKey}));
  EXPECT_FALSE(simpleAP->IsCablelessSetupNow());
  EXPECT_FALSE(simpleAP->IsIBSSCreatedForCablelessSetup());
  EXPECT_EQ(nm->WifiState().at("profile"), "OLVEX-SETUP-1234");
  EXPECT_EQ(nm->WifiState().at("address"), "203.0.113.1/24");
  asked = nm->Requests("AddAndActivateConnection2");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].at("option.persist"), "disk");
  EXPECT_EQ(asked[0].at("connection.autoconnect"), "true");
  EXPECT_EQ(asked[0].at("802-11-wireless-security.key-mgmt"), "wpa-psk");
  // Nothing is left to restore.
  EXPECT_TRUE(simpleAP->EndCablelessSetup());
  EXPECT_TRUE(nm->Requests("ActivateConnection").empty());
}

TEST_F(WifiBundle, AnswersPermissions) {
  Start(Scene(
      {.extra =
           R"("AutoconnectDelay": -1, "Permissions": {"org.freedesktop.NetworkManager.network-control": "auth"})"}));
  EXPECT_TRUE(airPort->IsRequireAdminForAirPortControl());
  nm->SetFault("GetPermissions", "refuse");
  EXPECT_TRUE(airPort->IsRequireAdminForAirPortControl());
}

TEST_F(WifiBundle, NeedsNoAdministratorWhenNetworkControlIsGranted) {
  Start();
  EXPECT_FALSE(airPort->IsRequireAdminForAirPortControl());
}

struct RefusedCheck {
  const char* name;
  SceneParts scene;
  std::optional<bool> OVSFCablelessSetupError::*flag;
  bool value;
};

class WifiRefusedCheck : public WifiBundle, public testing::WithParamInterface<RefusedCheck> {};

TEST_P(WifiRefusedCheck, SaysWhyTheSetupCannotStart) {
  const auto& row = GetParam();
  Start(Scene(row.scene));
  std::optional<OVSFCablelessSetupError> error;
  EXPECT_FALSE(airPort->CheckBeforeCablelessSetup(kHwType, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ((*error).*row.flag, row.value);
  EXPECT_FALSE(airPort->IsCablelessSetupNow());
  EXPECT_FALSE(airPort->GetCablelessSetupWirelessProperty());
  EXPECT_TRUE(nm->Requests("AddAndActivateConnection2").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, WifiRefusedCheck,
    testing::Values(
        RefusedCheck{"WifiOff",
                     {.extra = R"("AutoconnectDelay": -1, "WirelessEnabled": false)"},
                     &OVSFCablelessSetupError::IsNetworkEnabled,
                     false},
        RefusedCheck{"TwoInterfaces",
                     {.devices = R"({"Name": "wlan0"}, {"Name": "eth0", "Type": "ethernet", "State": 100})"},
                     &OVSFCablelessSetupError::HasEnableMultiNIC,
                     true},
        RefusedCheck{"FiveGigahertz",
                     {.homePoint = R"("Frequency": 5180, "Key": "home-passphrase")"},
                     &OVSFCablelessSetupError::IsChannelTo5GHzBand,
                     true},
        RefusedCheck{"SomeoneElsesSetupNetwork",
                     {.morePoints = R"(, {"Name": "other", "Ssid": "OlvexSetup-00000000", "Mode": "adhoc"})"},
                     &OVSFCablelessSetupError::IsExistIBSS,
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WifiBundle, WithoutWifiThereIsNothingToSetUp) {
  Start(R"({"Devices": [{"Name": "eth0", "Type": "ethernet", "State": 100}]})");
  EXPECT_FALSE(airPort->IsSupported());
  EXPECT_EQ(airPort->GetNICAvailability()->HasEnableNIC, false);
  EXPECT_FALSE(airPort->GetCurrentWirelessProperty());
  EXPECT_EQ(airPort->GetCablelessSetupCapability(kHwType, false)->CanCablelessSetup, false);
  std::optional<OVSFCablelessSetupError> error;
  EXPECT_FALSE(simpleAP->CheckBeforeCablelessSetup(kHwType, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->IsNetworkEnabled, false);
}

// A change that NetworkManager does not make puts the home network back before it answers.
struct ChangeFault {
  const char* name;
  const char* kind;
};

class WifiChangeFault : public WifiBundle, public testing::WithParamInterface<ChangeFault> {};

TEST_P(WifiChangeFault, RestoresTheHomeNetworkFirst) {
  Start();
  nm->SetFault("AddAndActivateConnection2", GetParam().kind, 1);
  std::optional<OVSFCablelessSetupError> error;
  ASSERT_TRUE(airPort->CheckBeforeCablelessSetup(kHwType, &error));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(airPort->RunCablelessSetup(kHwType));
  // A call is given 25 s and an activation 60 s of the clock: the change ends well before twice that.
  EXPECT_LT(std::chrono::steady_clock::now() - start, platform::RealDuration(120s));
  EXPECT_FALSE(airPort->IsCablelessSetupNow());
  EXPECT_FALSE(airPort->IsIBSSCreatedForCablelessSetup());
  EXPECT_EQ(airPort->ErrorLevel(), kOVSFNothingChanged);
  EXPECT_FALSE(airPort->GetCablelessSetupWirelessProperty());
  ASSERT_TRUE(nm->WaitForWifi("profile", "OlvexHome", test::kPatience));
  ExpectHome();
}

INSTANTIATE_TEST_SUITE_P(Faults, WifiChangeFault,
                         testing::Values(ChangeFault{"Refused", "refuse"}, ChangeFault{"Failed", "fail"},
                                         ChangeFault{"NeverFinished", "stall"}, ChangeFault{"NoReply", "no-reply"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WifiBundle, AnAbortEndsAPendingChangeSoon) {
  // Slow enough that a change left to its 60 s of activation would take 12 s, three times the bound below.
  platform::SetClockSpeed(5);
  Start();
  nm->SetFault("AddAndActivateConnection2", "stall", 1);
  std::optional<OVSFCablelessSetupError> error;
  ASSERT_TRUE(airPort->CheckBeforeCablelessSetup(kHwType, &error));
  auto run = std::async(std::launch::async, [&] { return airPort->RunCablelessSetup(kHwType); });
  ASSERT_TRUE(nm->WaitForWifi("active-state", "1", test::kPatience));
  const auto start = std::chrono::steady_clock::now();
  airPort->AbortAirPortCablelessSetup();
  ASSERT_EQ(run.wait_for(4s), std::future_status::ready);
  EXPECT_FALSE(run.get());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  platform::SetClockSpeed(kSpeed);
  EXPECT_EQ(airPort->ErrorLevel(), kOVSFNothingChanged);
  ExpectHome();
}

TEST_F(WifiBundle, AnAbortEndsTheReadsUnderWayButNotTheNextOne) {
  // In real time, so that a read that is not ended waits out the 25 s of a call.
  platform::SetClockSpeed(1);
  Start();
  nm->SetFault("GetSettings", "no-reply");
  auto current = std::async(std::launch::async, [&] { return airPort->GetCurrentWirelessProperty(); });
  auto key =
      std::async(std::launch::async, [&] { return airPort->GetKeychainPasswordWithESSID(BytesOf("OlvexHome")); });
  std::this_thread::sleep_for(300ms);
  const auto start = std::chrono::steady_clock::now();
  airPort->AbortAirPortCablelessSetup();
  // A third of the 25 s that the reads would otherwise wait.
  ASSERT_EQ(current.wait_for(8s), std::future_status::ready);
  ASSERT_EQ(key.wait_for(8s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  EXPECT_FALSE(current.get());
  EXPECT_FALSE(key.get());
  // The abort was for those reads: the next one finds the network.
  nm->SetFault("GetSettings", "");
  const auto property = airPort->GetCurrentWirelessProperty();
  platform::SetClockSpeed(kSpeed);
  ASSERT_TRUE(property);
  EXPECT_EQ(property->apsESSID, BytesOf("OlvexHome"));
}

TEST_F(WifiBundle, AnAbortBeforeTheAnswerAsksForTheHomeNetworkAgain) {
  // Slow enough that a run left to the 25 s of its unanswered call would take 12.5 s, three times the bound below.
  platform::SetClockSpeed(2);
  Start();
  nm->SetFault("AddAndActivateConnection2", "no-reply", 1);
  std::optional<OVSFCablelessSetupError> error;
  ASSERT_TRUE(airPort->CheckBeforeCablelessSetup(kHwType, &error));
  auto run = std::async(std::launch::async, [&] { return airPort->RunCablelessSetup(kHwType); });
  ASSERT_TRUE(test::WaitFor([&] { return !nm->Requests("AddAndActivateConnection2").empty(); }));
  airPort->AbortAirPortCablelessSetup();
  ASSERT_EQ(run.wait_for(4s), std::future_status::ready);
  platform::SetClockSpeed(kSpeed);
  EXPECT_FALSE(run.get());
  // Whatever became of the request, the home network was asked for after it.
  EXPECT_EQ(nm->Requests("ActivateConnection").size(), 1u);
  EXPECT_EQ(airPort->ErrorLevel(), kOVSFNothingChanged);
  ExpectHome();
}

TEST_F(WifiBundle, ARestoreThatFailsSaysSo) {
  Start();
  Change(*airPort);
  nm->SetFault("ActivateConnection", "refuse");
  EXPECT_FALSE(airPort->EndCablelessSetup());
  EXPECT_EQ(airPort->ErrorLevel(), kOVSFRestoreFailed);
  // Not left on the setup network all the same.
  EXPECT_FALSE(airPort->IsIBSSCreatedForCablelessSetup());
  EXPECT_EQ(nm->WifiState().at("active"), "");
}

TEST_F(WifiBundle, LosingNetworkManagerIsLosingWifiControl) {
  Start();
  std::optional<OVSFCablelessSetupError> error;
  ASSERT_TRUE(airPort->CheckBeforeCablelessSetup(kHwType, &error));
  nm->SetFault("AddAndActivateConnection2", "vanish", 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(airPort->RunCablelessSetup(kHwType));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
  EXPECT_EQ(airPort->ErrorLevel(), kOVSFWifiControlLost);
  EXPECT_FALSE(airPort->IsSupported());
  EXPECT_FALSE(airPort->GetCurrentWirelessProperty());
  EXPECT_FALSE(airPort->EndCablelessSetup());
}

TEST_F(WifiBundle, TheSetupNetworkGoesWithTheBundlesBusConnection) {
  Start();
  Change(*airPort);
  // As a crash would: the setup network is bound to the bundle's bus connection, and the home profile comes back.
  nm->AddScene(R"({"AutoconnectDelay": 100})");
  cleanupAirPort();
  cleanupSimpleAP();
  cleanupAirPort = cleanupSimpleAP = nullptr;
  ASSERT_TRUE(nm->WaitForWifi("profile", "OlvexHome", test::kPatience));
}

TEST_F(WifiBundle, ASetupNetworkThatNetworkManagerEndedIsNoLongerJoined) {
  Start();
  Change(*airPort);
  nm->SetWirelessEnabled(false);
  EXPECT_FALSE(airPort->IsIBSSCreatedForCablelessSetup());
  EXPECT_TRUE(airPort->IsCablelessSetupNow());
}

TEST_F(WifiBundle, ASetupNetworkWithoutAnAddressIsNeverAnnounced) {
  std::string scene = Scene();
  const std::string given = R"("AdHocAddress": "192.0.2.1/24")";
  scene.replace(scene.find(given), given.size(), R"("AdHocAddress": "")");
  Start(scene);
  Change(*airPort);
  EXPECT_EQ(delegate.Wait(300ms).first, "");
  EXPECT_FALSE(airPort->GetCurrentIPAddressInfo(0));
  EXPECT_TRUE(airPort->EndCablelessSetup());
  ExpectHome();
}

TEST_F(WifiBundle, NoKeyReachesAFileOrTheOutput) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Start();
  Change(*simpleAP);
  ASSERT_TRUE(simpleAP->SetAirPortCablelessSetupWithProperty({"OLVEX-SETUP-1234", kDeviceKey}));
  Change(*airPort);
  ASSERT_TRUE(airPort->EndCablelessSetup());
  const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(output.find(kHomeKey), std::string::npos);
  EXPECT_EQ(output.find(kDeviceKey), std::string::npos);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::Home())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string contents{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(contents.find(kHomeKey), std::string::npos) << entry.path();
    EXPECT_EQ(contents.find(kDeviceKey), std::string::npos) << entry.path();
  }
}

// Both objects share one bus connection; reads from several threads at once must leave it sound. A reply dropped
// outside the connection's lock spoils its reference count, which later aborts the bundle.
TEST_F(WifiBundle, ReadsFromSeveralThreadsAtOnceShareTheConnectionSafely) {
  Start();
  ASSERT_TRUE(airPort->IsSupported());
  watching = true;
  constexpr int kThreads = 4;
  constexpr int kReads = 50;
  std::vector<std::future<int>> readers;
  for (int each = 0; each < kThreads; ++each) {
    readers.push_back(std::async(std::launch::async, [&] {
      int answered = 0;
      for (int read = 0; read < kReads; ++read) answered += airPort->IsSupported() ? 1 : 0;
      return answered;
    }));
  }
  for (auto& reader : readers) EXPECT_EQ(reader.get(), kReads);
  watching = false;
  EXPECT_FALSE(overlapped) << "two threads were inside sd-bus at once";
  EXPECT_TRUE(airPort->GetWirelessLANStatus());
}

}  // namespace

// Found by the bundle before libsystemd, as the test program exports them.
extern "C" {
__attribute__((visibility("default"))) sd_bus_message* sd_bus_message_unref(sd_bus_message* message) {
  static const auto next = Next<sd_bus_message* (*)(sd_bus_message*)>("sd_bus_message_unref");
  const Inside counted;
  return next(message);
}
__attribute__((visibility("default"))) int sd_bus_wait(sd_bus* bus, std::uint64_t timeout) {
  static const auto next = Next<int (*)(sd_bus*, std::uint64_t)>("sd_bus_wait");
  const Inside counted;
  return next(bus, timeout);
}
__attribute__((visibility("default"))) int sd_bus_message_new_method_call(sd_bus* bus, sd_bus_message** message,
                                                                          const char* destination, const char* path,
                                                                          const char* interface, const char* member) {
  static const auto next = Next<int (*)(sd_bus*, sd_bus_message**, const char*, const char*, const char*, const char*)>(
      "sd_bus_message_new_method_call");
  const Inside counted;
  return next(bus, message, destination, path, interface, member);
}
__attribute__((visibility("default"))) int sd_bus_call_async(sd_bus* bus, sd_bus_slot** slot, sd_bus_message* message,
                                                             sd_bus_message_handler_t callback, void* userdata,
                                                             std::uint64_t usec) {
  static const auto next =
      Next<int (*)(sd_bus*, sd_bus_slot**, sd_bus_message*, sd_bus_message_handler_t, void*, std::uint64_t)>(
          "sd_bus_call_async");
  const Inside counted;
  return next(bus, slot, message, callback, userdata, usec);
}
__attribute__((visibility("default"))) int sd_bus_process(sd_bus* bus, sd_bus_message** message) {
  static const auto next = Next<int (*)(sd_bus*, sd_bus_message**)>("sd_bus_process");
  const Inside counted;
  return next(bus, message);
}
}
