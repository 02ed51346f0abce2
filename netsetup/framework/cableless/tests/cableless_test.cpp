// The cable-less setup through the framework, against a simulated device in cable-less mode in a second namespace
// behind a veth pair, with a stand-in for the computer's Wi-Fi side. The test's side of the pair keeps an address on
// each subnet the computer can be on (setup, home, the device's access point); the stand-in only says which one the
// computer is on. The clock runs fast; every wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/base/api/file_utility.h"
#include "netsetup/framework/api/namespaces.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/cableless/api/cableless_setup_manager.h"
#include "netsetup/framework/cableless/setup_helpers.h"
#include "netsetup/framework/cableless/tests/fake_wifi.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "netsetup/framework/tests/receivers.h"
#include "platform/core/api/clock.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/support/api/network.h"

namespace cableless_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Platform clock rate that SetUp sets for each test; some tests raise it to 60 or 100 before a
// long wait. The limits in the tests use steady_clock, which stays in real time, so at 20 a limit
// of 30 s leaves the code under test 600 s of platform time.
constexpr double kFast = 20.0;
constexpr const char* kHardwareType = "00010002";
// The 0x02 in the first byte marks a locally administered address. The "two devices" case changes
// only the last byte to tell its second device from the first.
constexpr std::array<std::uint8_t, 6> kMac = {0x02, 0x00, 0x4F, 0x4C, 0x56, 0x01};

// What a run tells: "progress N", "buttons", and at the end "result R code C".
class Reports : public framework_test::Recorder {
 public:
  void OnCablelessSetupProgress(_OVECS_STEP step) override { Note("progress " + std::to_string(step)); }
  void OnUpdateButtonsInCablelessSetup() override { Note("buttons"); }
  void OnExecuteCablelessSetup(_OVECS_RESULT result, COVEFWNIFInfo*, _OVEASYAPP_EXIT_CODE code) override {
    // The line has to begin with "result", because WaitForResult knows the end of a run by that
    // prefix. The enums print as their numbers, as in "result 8 code -3".
    Note("result " + std::to_string(result) + " code " + std::to_string(code));
  }
  // Waits for the end of a run; its line, or "" when none came within the limit.
  std::string WaitForResult(std::size_t from, std::chrono::milliseconds limit) const {
    // The deadline is fixed once, so all the lines read on the way to the result share one limit
    // instead of each getting a new one.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // seen is the index of the next line to look at, so the wait is for seen + 1 recorded lines.
    // With from = 5 the loop first needs six lines and then reads Events()[5].
    for (std::size_t seen = from;; ++seen) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The cast above cuts off fractions of a millisecond, so a remainder below 1 ms already
      // counts as time out. The time is checked before the record, so a limit of zero gives ""
      // even when the result is there.
      if (left <= 0ms || !WaitFor(seen + 1, left)) return "";
      const std::string line = Events()[seen];
      if (line.rfind("result", 0) == 0) return line;
    }
  }
  // Looks for an exact line instead of a prefix. It doesn't stop at a result line, so when a run
  // ends without the wanted line the caller waits out the whole limit before it gets false.
  bool WaitForLine(const std::string& line, std::size_t from, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (std::size_t seen = from;; ++seen) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms || !WaitFor(seen + 1, left)) return false;
      if (Events()[seen] == line) return true;
    }
  }
  std::vector<std::string> Since(std::size_t from) const {
    // One copy serves both iterators; two calls to Events() could give iterators into different
    // vectors. from must not exceed the number of recorded lines, which holds for marks taken
    // earlier from the size of the same record.
    const std::vector<std::string> all = Events();
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
  }
};

fs::path Settings() { return fs::path(COVFileUtility::GetDefaultResourcePath().View()) / "Settings"; }

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // framework opens it. An existing file is replaced.
  std::ofstream(path) << text;
}

sim::NetDevice CablelessDevice(const sim::CablelessProfile& profile = {}) {
  sim::NetDevice device;
  device.kind = sim::NetDevice::Kind::kPrinter;
  device.mac = kMac;
  device.model = "Sim Cableless Printer";
  device.address = "192.0.2.2";
  // The setup profile has to exist before the next line can reach its cableless part.
  device.setup = sim::SetupProfile{};
  device.setup->cableless = profile;
  return device;
}

class Cableless : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnterPrivateNetwork();
    network_ = new test::SecondNetwork();
    // The device answers from where it is; the computer has an address on each of its networks.
    const sim::CablelessProfile profile;
    network_->AddAddress(profile.homeAddress + "/24");
    network_->AddAddress(profile.accessPointAddress + "/24");
    // Both addresses go in with one command joined by &&, so the single check fails if either of
    // them can't be added.
    ASSERT_EQ(test::Run("ip addr add 198.51.100.254/24 dev va && ip addr add 203.0.113.254/24 dev va"), 0);
  }
  static void TearDownTestSuite() {
    delete network_;
    network_ = nullptr;
  }

  void SetUp() override { platform::SetClockSpeed(kFast); }
  void TearDown() override {
    fw_.reset();
    wifi_.reset();
    network_->Inside([&] { lan_.reset(); });
    platform::SetClockSpeed(1.0);
    fs::remove_all(Settings());
  }

  void Devices(std::vector<sim::NetDevice> devices) {
    network_->Inside([&] {
      // Without this reset the new host would be built while the old one still exists, since an
      // assignment destroys the old value only afterwards. Two hosts would then answer for the
      // same addresses at once.
      lan_.reset();
      lan_ = std::make_unique<sim::NetDeviceHost>(std::move(devices));
    });
  }

  // Lays out the settings and starts the framework with the stand-in Wi-Fi side, filtering the device's hardware type.
  void Start(_OVEFW_CONNECTIONMODE mode, WifiKnobs knobs = {}, const char* hardwareType = kHardwareType) {
    fw_.reset();
    // The computer is at home on the network that the device knows as its home.
    const sim::CablelessProfile device;
    // Only empty knobs are filled in, so a test can give a home network of its own but can't ask
    // for an empty name or key.
    if (knobs.homeSsid.empty()) knobs.homeSsid = device.homeSsid;
    if (knobs.homeKey.empty()) knobs.homeKey = device.homeKey;
    wifi_ = std::make_unique<FakeWifi>(std::move(knobs));
    // Starts from an empty tree, so nothing that an earlier framework left in the settings reaches
    // this one.
    fs::remove_all(Settings());
    const fs::path framework = Settings() / "Framework";
    fs::create_directories(Settings() / "Strings" / "00" / "Default");
    fs::create_directories(Settings() / "UI" / "00" / "Default");
    fs::create_directories(framework);
    fs::copy_file(fs::path(OVRES_DEFINITIONS) / "ovres200.dat", framework / "ovres200.dat");
    fs::copy_file(fs::path(OVRES_DEFINITIONS) / "ovres304.dat", framework / "ovres304.dat");
    std::ifstream in(SEQUENCE_DOCUMENT);
    const std::string sequence((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The twelve files 305 to 316 all get the same sequence document.
    for (int file = 305; file <= 316; ++file) Write(framework / ("ovres" + std::to_string(file) + ".dat"), sequence);
    Write(framework / "ovres302.dat", std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Resource xmlns=\"") +
                                          ovefw::kResourceMapNamespace + "\"/>");
    Write(framework / "ovres303.dat",
          std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Help xmlns=\"") + ovefw::kHelpMapNamespace + "\"/>");
    const std::string conf =
        "<OVECMConf><PropertyMap>"
        "<Property name=\"Initialize.RootDir\" value=\"" +
        framework.string() +
        "\"/>"
        "<Property name=\"Initialize.DisableLocalizeUtility\" value=\"true\"/>"
        "<Property name=\"Initialize.USBDriverWrapper.Disable\" value=\"true\"/>"
        "<Property name=\"Initialize.XMLDefineFileConfFile\" value=\"\"/>"
        "</PropertyMap></OVECMConf>";
    // The highest setup type allowed here is 1. The "a newer setup type" case depends on it: its
    // device reports 2 and the run ends with result 20.
    Write(framework / "ovres300.dat",
          std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Configurations xmlns=\"") +
              ovefw::kConfigurationNamespace + "\"><CablelessMaxSetupTypeVersion value=\"1\"/><CommunicationManager>" +
              conf + "</CommunicationManager></Configurations>");
    fw_ = std::make_unique<COVEFW>();
    FakeWifi* wifi = wifi_.get();
    fw_->GetCablelessSetupManager()->SetHelperFactory(
        [wifi](_OVEFW_CONNECTIONMODE type) { return cableless::MakeHelper(wifi->Side(), type); });
    // The record runs on through every Start of a test, so the report of this Initialize is at
    // index before and not at 0. The count is taken ahead of the call so that a quick report isn't
    // missed.
    const std::size_t before = reports_.Events().size();
    ASSERT_EQ(fw_->Initialize(OVEFW_APPMODE_EASY, mode, nullptr, OVEFW_PRODUCTTYPE_NONE, &reports_, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, 0, false),
              OVEFW_RESULT_SUCCESS);
    ASSERT_TRUE(reports_.WaitFor(before + 1));
    ASSERT_EQ(reports_.Events()[before], "Initialize 0");
    fw_->End();
    // With the filter set, a device of another hardware type counts as not found: the case with
    // 0x00010005 ends with result 8, the same as no device at all. A null type skips the filter.
    if (hardwareType != nullptr) {
      COVEFWDeviceFilterInfo filter;
      filter.SetHardwareTypeFilter(hardwareType);
      fw_->SetDisplayDeviceFilter(filter);
    }
  }

  // Starts a run and waits for its result line.
  std::string Run(std::chrono::milliseconds limit = 30s) {
    // Taken before the run starts, because its first lines may arrive before ExecuteCablelessSetup
    // returns. Tests read mark_ afterwards to get the lines of this run alone.
    mark_ = reports_.Events().size();
    EXPECT_EQ(fw_->ExecuteCablelessSetup(0, 0, false), OVEFW_RESULT_SUCCESS);
    return reports_.WaitForResult(mark_, limit);
  }

  // Reads the stage of the first device only, so at least one device must be laid out. The value
  // is copied out inside WithDevice and no reference to the device is kept.
  sim::CablelessStage Stage() {
    sim::CablelessStage stage{};
    lan_->WithDevice(0, [&](sim::SetupDevice& device) { stage = device.Cableless(); });
    return stage;
  }

  static inline test::SecondNetwork* network_ = nullptr;
  std::unique_ptr<sim::NetDeviceHost> lan_;
  std::unique_ptr<FakeWifi> wifi_;
  // Declared before fw_ and so destroyed after it: the framework gets a pointer to this recorder
  // and may report until it is gone.
  Reports reports_;
  std::unique_ptr<COVEFW> fw_;
  std::size_t mark_ = 0;
};

TEST_F(Cableless, TheDeviceGetsTheHomeNetworkAndAnswersThereWhileTheComputerIsBackHome) {
  Devices({CablelessDevice()});
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  EXPECT_TRUE(fw_->IsCablelessSetupAvailable());
  ASSERT_EQ(Run(), "result 0 code 0") << testing::PrintToString(reports_.Since(mark_));
  // The whole record is compared, so a step that is skipped, repeated or out of order fails the
  // test, and so does a "buttons" line, which this mode must not give.
  const std::vector<std::string> expected = {"progress 0", "progress 1", "progress 2",     "progress 3",
                                             "progress 4", "progress 5", "progress 6",     "progress 7",
                                             "progress 8", "progress 9", "result 0 code 0"};
  EXPECT_EQ(reports_.Since(mark_), expected);
  EXPECT_EQ(Stage(), sim::CablelessStage::kHome);
  lan_->WithDevice(0, [&](sim::SetupDevice& device) {
    const platform::Bytes applied = device.Setting(7, 0x0010);
    // STAMode, Channel, the SSID padded to 32 bytes, the security byte, the key with its length.
    const sim::CablelessProfile home;
    platform::Bytes expected = {1, 11};
    expected.insert(expected.end(), home.homeSsid.begin(), home.homeSsid.end());
    // Pads with zeros up to offset 34, whatever the length of the name: two bytes plus 32. The
    // security byte is then at 34, the key length at 35 and 36 with the high byte first, and the
    // key starts at 37.
    expected.resize(2 + 32);
    expected.push_back(4);
    expected.push_back(0);
    expected.push_back(static_cast<std::uint8_t>(home.homeKey.size()));
    expected.insert(expected.end(), home.homeKey.begin(), home.homeKey.end());
    EXPECT_EQ(applied, expected);
  });
  EXPECT_FALSE(wifi_->OnSetupNetwork());
}

struct DeviceFault {
  const char* name;
  // Changes the list of devices before the host is built from it. It gets the whole list so that a
  // case can add a device as well as alter the first.
  std::function<void(std::vector<sim::NetDevice>&)> make;
  _OVEFW_CONNECTIONMODE mode;
  const char* result;
  const char* reached = nullptr;  // a report the run must have made before it ended
};

TEST_F(Cableless, EachDeviceFaultEndsWithItsResultAndTheComputerBackHome) {
  // Makes a fault that adds one refusal to the first device. A result of 0 stands for no answer at
  // all, another value is the code the device answers with. toOne limits the refusal to requests
  // sent to one device. The inner lambda captures by value because it outlives this call's
  // parameters.
  const auto refusing = [](std::uint8_t type, std::uint16_t function, std::uint16_t result, bool toOne = false) {
    return [=](std::vector<sim::NetDevice>& devices) {
      devices[0].setup->cableless->refusals.push_back({type, function, result, toOne});
    };
  };
  const DeviceFault faults[] = {
      {"busy", [](auto& d) { d[0].setup->cableless->probeResult = 0x3000; }, OVEFW_CONNECTIONMODE_CABLELESS,
       "result 11 code -3"},
      {"several clients", [](auto& d) { d[0].setup->cableless->probeResult = 0x7000; }, OVEFW_CONNECTIONMODE_CABLELESS,
       "result 10 code -3"},
      {"another probe result", [](auto& d) { d[0].setup->cableless->probeResult = 0x0001; },
       OVEFW_CONNECTIONMODE_CABLELESS, "result 7 code -3"},
      {"another hardware type", [](auto& d) { d[0].setup->hardwareType = 0x00010005; }, OVEFW_CONNECTIONMODE_CABLELESS,
       "result 8 code -3"},
      {"a newer setup type", [](auto& d) { d[0].setup->cableless->setupType = 2; }, OVEFW_CONNECTIONMODE_CABLELESS,
       "result 20 code -3"},
      {"two devices",
       [](auto& d) {
         // The copy takes over the whole setup, so both devices would pass the probe alone. The
         // changed MAC byte makes them two devices, and the run ends with result 9 instead of
         // choosing one.
         d.push_back(d[0]);
         d[1].mac[5] = 0x02;
       },
       OVEFW_CONNECTIONMODE_CABLELESS, "result 9 code -3"},
      // An unlock that the device's own address never answers is sent once more to all, which works: the device is
      // locked and leaves. Its silence to 00-0100 sent to one device lasts, so the reading after the move fails.
      {"unlock to one unanswered", refusing(0, 0x0100, 0, true), OVEFW_CONNECTIONMODE_CABLELESS, "result 14 code -3",
       "progress 6"},
      {"settings refused", refusing(7, 0x0010, 0xF003), OVEFW_CONNECTIONMODE_CABLELESS, "result 12 code -3"},
      {"settings unanswered", refusing(7, 0x0010, 0), OVEFW_CONNECTIONMODE_CABLELESS, "result 6 code -3"},
      {"lock unanswered, type 10", refusing(0, 0x0101, 0), static_cast<_OVEFW_CONNECTIONMODE>(10), "result 6 code -3"},
      // The device leaves for a network it cannot join and never comes back.
      {"a wrong home key", [](auto& d) { d[0].setup->cableless->homeKey = "another-passphrase"; },
       OVEFW_CONNECTIONMODE_CABLELESS, "result 14 code -3"},
  };
  // Reboot polling that never hears the device lasts minutes of the platform clock.
  platform::SetClockSpeed(60.0);
  for (const DeviceFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    std::vector<sim::NetDevice> devices{CablelessDevice()};
    fault.make(devices);
    Devices(devices);
    Start(fault.mode);
    // Taken after Start, so the 30 s below measure the run alone. At speed 60 they are 30 minutes
    // of platform time.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(60s), fault.result) << testing::PrintToString(reports_.Since(mark_)) << " stage "
                                      << static_cast<int>(Stage());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    // Result 14 also ends the wrong home key case, so the result alone doesn't show how far the
    // run came. "progress 6" shows that the repeated unlock worked and the run went on.
    if (fault.reached != nullptr) {
      const std::vector<std::string> told = reports_.Since(mark_);
      EXPECT_NE(std::find(told.begin(), told.end(), fault.reached), told.end());
    }
    EXPECT_FALSE(wifi_->OnSetupNetwork());
  }
}

TEST_F(Cableless, NoDeviceEndsWithEightAfterTheProbeTime) {
  Devices({});
  // At 100 times the speed, the 30 s limit of Run covers 3000 s of platform time, so the probe can
  // use up its own time and end by itself.
  platform::SetClockSpeed(100.0);
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  EXPECT_EQ(Run(), "result 8 code -3");
  EXPECT_FALSE(wifi_->OnSetupNetwork());
}

TEST_F(Cableless, TheComputersFaultsEndWithTheirResults) {
  struct Fault {
    const char* name;
    WifiKnobs knobs;
    const char* result;
  };
  WifiKnobs fiveGigahertz;
  fiveGigahertz.currentFlags = EFWCSH_ERROR_5GHZ_BAND;
  WifiKnobs refusedWithFlags;
  refusedWithFlags.changeFails = true;
  refusedWithFlags.changeFlags = EFWCSH_ERROR_NO_INFORMATION;
  // Also copies changeFails; only the flags differ. That difference alone turns "result 1 code -3"
  // into "result 15 code -1".
  WifiKnobs secretsRefused = refusedWithFlags;
  secretsRefused.changeFlags = EFWCSH_ERROR_PASSWORD_REQUEST;
  WifiKnobs failedBare;
  failedBare.changeFails = true;
  WifiKnobs wifiLost = failedBare;
  wifiLost.errorLevelOnFailure = 4;
  WifiKnobs beside = failedBare;
  beside.adhocExists = true;
  WifiKnobs noAddress;
  noAddress.giveAddress = false;
  const Fault faults[] = {
      {"5 GHz", fiveGigahertz, "result 2 code -3"},
      {"refused with flags", refusedWithFlags, "result 1 code -3"},
      {"secrets refused", secretsRefused, "result 15 code -1"},
      {"failed without flags", failedBare, "result 4 code -1"},
      {"Wi-Fi lost before the lock", wifiLost, "result 4 code -99"},
      {"three times beside an ad hoc network", beside, "result 3 code -3"},
      {"no address", noAddress, "result 5 code -3"},
  };
  platform::SetClockSpeed(100.0);
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    Devices({CablelessDevice()});
    Start(OVEFW_CONNECTIONMODE_CABLELESS, fault.knobs);
    EXPECT_EQ(Run(), fault.result) << testing::PrintToString(reports_.Since(mark_));
    EXPECT_FALSE(wifi_->OnSetupNetwork());
  }
}

TEST_F(Cableless, AStopAtEveryStepEndsWithFifteenWithinTwoSecondsAndTheNextRunSucceeds) {
  struct Step {
    const char* name;
    WifiKnobs knobs;
    _OVEFW_CONNECTIONMODE mode;
    const char* after;  // the line after which the stop comes
    // 0 or 1. With no device a probe finds nothing and is still going when the stop comes.
    int devices;
  };
  WifiKnobs slowChange;
  // The stop comes about 100 ms after "progress 1", while a report takes 300 ms of real time, so
  // it falls inside the change. The way back home is slowed as well and still has to fit into the
  // 2 s.
  slowChange.delay = 300ms;
  WifiKnobs noAddress;
  noAddress.giveAddress = false;
  WifiKnobs beside;
  beside.changeFails = true;
  beside.adhocExists = true;
  const Step steps[] = {
      {"the change", slowChange, OVEFW_CONNECTIONMODE_CABLELESS, "progress 1", 1},
      {"the address wait", noAddress, OVEFW_CONNECTIONMODE_CABLELESS, "progress 2", 1},
      {"the probe", {}, OVEFW_CONNECTIONMODE_CABLELESS, "progress 4", 0},
      {"the second probe", {}, OVEFW_CONNECTIONMODE_CABLELESS_2, "buttons", 0},
      {"the retry pause", beside, OVEFW_CONNECTIONMODE_CABLELESS, "progress 1", 1},
      {"the reboot polling", {}, OVEFW_CONNECTIONMODE_CABLELESS, "progress 8", 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    std::vector<sim::NetDevice> devices;
    if (step.devices > 0) devices.push_back(CablelessDevice());
    // The reboot polling waits for a device that never comes back.
    if (std::string(step.name) == "the reboot polling") devices[0].setup->cableless->homeKey = "another-passphrase";
    Devices(devices);
    Start(step.mode, step.knobs);
    mark_ = reports_.Events().size();
    // Run() isn't used here, because it returns only at the end of the run and the stop has to
    // come in the middle.
    ASSERT_EQ(fw_->ExecuteCablelessSetup(0, 0, false), OVEFW_RESULT_SUCCESS);
    ASSERT_TRUE(reports_.WaitForLine(step.after, mark_, 30s)) << testing::PrintToString(reports_.Since(mark_));
    // Gives the run time to get from the report into the wait that follows it; at speed 20 this is
    // 2 s of platform time.
    std::this_thread::sleep_for(100ms);
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_EQ(fw_->StopCablelessSetupAsync(), OVEFW_RESULT_SUCCESS);
    EXPECT_EQ(reports_.WaitForResult(mark_, 2s), "result 15 code -1") << testing::PrintToString(reports_.Since(mark_));
    // Counts from before the stop call, so a call that blocks is measured too. The limit in
    // WaitForResult starts only once the call has returned.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s);
    EXPECT_FALSE(wifi_->OnSetupNetwork());
  }
  // A stopped run leaves nothing behind that stops the next one.
  Devices({CablelessDevice()});
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  mark_ = reports_.Events().size();
  ASSERT_EQ(fw_->ExecuteCablelessSetup(0, 0, false), OVEFW_RESULT_SUCCESS);
  ASSERT_TRUE(reports_.WaitForLine("progress 4", mark_, 30s));
  fw_->StopCablelessSetup();
  EXPECT_EQ(reports_.WaitForResult(mark_, 2s), "result 15 code -1");
  Devices({CablelessDevice()});
  EXPECT_EQ(Run(), "result 0 code 0") << testing::PrintToString(reports_.Since(mark_));
}

TEST_F(Cableless, AStopDuringTheFirstOfTwoProbesStartsNoSecond) {
  Devices({});
  Start(OVEFW_CONNECTIONMODE_CABLELESS_2);
  mark_ = reports_.Events().size();
  ASSERT_EQ(fw_->ExecuteCablelessSetup(0, 0, false), OVEFW_RESULT_SUCCESS);
  ASSERT_TRUE(reports_.WaitForLine("progress 4", mark_, 30s));
  // The first probe of this mode offers no stop to the user, yet the stop below must still end the
  // run. The "buttons" line belongs to the second probe.
  EXPECT_FALSE(fw_->GetCablelessSetupManager()->IsCanDoStop());
  const auto stopped = std::chrono::steady_clock::now();
  fw_->StopCablelessSetup();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s);
  // Read without waiting: StopCablelessSetup must have delivered the result line by the time it
  // returns, and no line may follow it.
  const std::vector<std::string> told = reports_.Since(mark_);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), "result 15 code -1");
  // No step 2 and no stop button: the second probe never started.
  EXPECT_EQ(std::count(told.begin(), told.end(), "progress 2"), 0) << testing::PrintToString(told);
}

TEST_F(Cableless, ARunRefusesTheFrameworksProbeAndEndsStoppedAtQuit) {
  Devices({});
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  mark_ = reports_.Events().size();
  ASSERT_EQ(fw_->ExecuteCablelessSetup(0, 0, false), OVEFW_RESULT_SUCCESS);
  // The first run is still going, as there is no device to find, so a second one is refused at
  // once and the first goes on undisturbed.
  EXPECT_EQ(fw_->ExecuteCablelessSetup(0, 0, false), OVEFW_RESULT_BUSY);
  ASSERT_TRUE(reports_.WaitForLine("progress 4", mark_, 30s));
  // The communication manager refuses a search while the run has the device layer.
  EXPECT_NE(fw_->Probe(), OVEFW_RESULT_SUCCESS);
  // Quitting in the middle of a run ends it as a stop does.
  const std::size_t before = reports_.Events().size();
  const auto quit = std::chrono::steady_clock::now();
  ASSERT_EQ(fw_->Terminate(), OVEFW_RESULT_SUCCESS);
  // Searches from the mark taken before the quit, so the result has to come from Terminate. The
  // next wait starts at the same mark, so the order of the two lines isn't checked; the time check
  // after them bounds both together.
  EXPECT_EQ(reports_.WaitForResult(before, 2s), "result 15 code -1");
  EXPECT_TRUE(reports_.WaitForLine("Terminate", before, 2s));
  EXPECT_LT(std::chrono::steady_clock::now() - quit, 2s);
  EXPECT_FALSE(wifi_->OnSetupNetwork());
}

}  // namespace cableless_test

namespace cableless_test {

TEST_F(Cableless, OnItsOwnAccessPointTheDeviceIsFoundUnderItsSecondAddress) {
  const sim::CablelessProfile profile;
  WifiKnobs knobs;
  knobs.accessPointSsid = profile.accessPoint.ssid;
  knobs.accessPointKey = profile.accessPoint.key;
  // The first polls ask for the device under its own address, which it no longer answers to.
  platform::SetClockSpeed(60.0);
  Devices({CablelessDevice()});
  Start(OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT, knobs);
  ASSERT_EQ(Run(), "result 0 code 0") << testing::PrintToString(reports_.Since(mark_)) << " stage "
                                      << static_cast<int>(Stage());
  EXPECT_EQ(Stage(), sim::CablelessStage::kOwnAccessPoint);
  // The computer stays on the device's access point, joined with the settings read from the device.
  EXPECT_EQ(wifi_->JoinedAccessPoint(), profile.accessPoint.ssid);
  EXPECT_EQ(wifi_->Restores(), 0);
}

TEST_F(Cableless, BadAccessPointSettingsEndWithTheirResults) {
  struct Bad {
    const char* name;
    // Changes the profile before the device is built from it, unlike DeviceFault, which changes
    // finished devices.
    std::function<void(sim::CablelessProfile&)> make;
    const char* result;
  };
  // The two key lengths lie just outside what WPA allows: a passphrase has at least 8 characters,
  // and the longest form is 64 hex digits. So 7 and 65 are refused.
  const Bad cases[] = {
      {"no access point", [](auto& p) { p.capability = 0x1; }, "result 17 code -1"},
      {"no free place", [](auto& p) { p.accessPoint.clients = p.accessPoint.supportClients; }, "result 18 code -1"},
      {"WPA only", [](auto& p) { p.accessPoint.securityMode = 3; }, "result 19 code -1"},
      {"a key of 7 bytes", [](auto& p) { p.accessPoint.key = "1234567"; }, "result 19 code -1"},
      {"a key of 65 bytes", [](auto& p) { p.accessPoint.key = std::string(65, 'k'); }, "result 19 code -1"},
  };
  for (const Bad& bad : cases) {
    SCOPED_TRACE(bad.name);
    sim::CablelessProfile profile;
    bad.make(profile);
    Devices({CablelessDevice(profile)});
    Start(OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT);
    EXPECT_EQ(Run(), bad.result) << testing::PrintToString(reports_.Since(mark_));
    // Nothing was sent to the device: it still waits on its setup network.
    EXPECT_EQ(Stage(), sim::CablelessStage::kWaiting);
    EXPECT_FALSE(wifi_->OnSetupNetwork());
  }
}

}  // namespace cableless_test
