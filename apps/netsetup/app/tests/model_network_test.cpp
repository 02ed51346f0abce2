// The device list model on the real framework, started on the shipped settings as the program starts it, against
// simulated configurable devices in a second network namespace: the search and its list, sorting, and device
// commands with their completions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/app/tests/heard.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_suite.h"
#include "tests/support/api/waiting.h"

namespace netsetup {
namespace {

using netsetup_test::Heard;
using netsetup_test::Result;
using platform::PropertyList;
using namespace std::chrono_literals;

constexpr const char* kPassword = "admin-pass";
constexpr double kFast = 10.0;

std::string TextOf(const PropertyList& entry, const char* key) {
  const std::string* value = entry.Find<std::string>(key);
  return value != nullptr ? *value : "";
}

class ModelOnTheNetwork : public test::NetworkSuite<> {
 protected:
  void SetUp() override { platform::SetClockSpeed(kFast); }
  void TearDown() override {
    heard_.Stop();
    model_.reset();
    handle_.reset();
    network_->Inside([&] { lan_.reset(); });
    platform::SetClockSpeed(1.0);
  }

  void Devices(std::vector<sim::NetDevice> devices) {
    for (sim::NetDevice& device : devices) {
      device.kind = sim::NetDevice::Kind::kPrinter;
      device.setup = sim::SetupProfile{.password = kPassword};
    }
    network_->Inside([&] { lan_ = std::make_unique<sim::NetDeviceHost>(devices); });
  }
  // The framework started from the shipped settings with default options, and the model on it.
  void Start() {
    std::atomic<bool> answered = false;
    const platform::Observation started(OVInitializeFrameworkCompletedNotification, nullptr,
                                        [&](const platform::Notification&) { answered = true; });
    handle_ = OVEFWHandle::Create(&owner_, PropertyList());
    ASSERT_NE(handle_, nullptr) << OVEFWHandle::ErrorCode();
    ASSERT_TRUE(RunUntil([&] { return answered.load(); }));
    ASSERT_EQ(OVEFWHandle::ErrorCode(), 0);
    model_ = OVEasyNIFList::Create(*handle_);
    ASSERT_NE(model_, nullptr);
    heard_.Listen(model_.get());
  }
  // Both wait up to `limit` of real time.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = test::kPatience) {
    return test::RunUntil(done, limit);
  }
  std::optional<Heard> Next(const std::string& name, std::chrono::milliseconds limit = test::kPatience) {
    return heard_.Next(name, limit);
  }
  std::vector<std::string> Column(const char* key) {
    std::vector<std::string> values;
    model_->LockContents();
    for (const PropertyList& entry : model_->Contents()) values.push_back(TextOf(entry, key));
    model_->UnlockContents();
    return values;
  }

  std::unique_ptr<sim::NetDeviceHost> lan_;
  struct Observer : IOVEFWCallbackObserver {};
  Observer owner_;
  std::unique_ptr<OVEFWHandle> handle_;
  std::unique_ptr<OVEasyNIFList> model_;
  netsetup_test::Hearing heard_;
};

TEST_F(ModelOnTheNetwork, TheSearchListsTheDevicesSortsThemAndRunsTheirCommands) {
  network_->AddAddress("192.0.2.10/24");
  network_->AddAddress("192.0.2.9/24");
  std::vector<sim::NetDevice> devices(3);
  const char* addresses[] = {"192.0.2.10", "192.0.2.2", "192.0.2.9"};
  const char* models[] = {"Sim Net Printer B", "Sim Net Printer C", "Sim Net Printer A"};
  for (std::size_t i = 0; i < devices.size(); ++i) {
    devices[i].mac = {0x02, 0x00, 0x4F, 0x4C, 0x58, static_cast<std::uint8_t>(0x11 + i)};
    devices[i].address = addresses[i];
    devices[i].model = models[i];
  }
  Devices(devices);
  ASSERT_NO_FATAL_FAILURE(Start());

  // The answers of the first five seconds come together, in one notification.
  model_->FirstProbe();
  EXPECT_TRUE(model_->IsProbeWaiting1st());
  ASSERT_TRUE(Next(OVNIFListUpdatedNotification));
  EXPECT_FALSE(model_->IsProbeWaiting1st());
  ASSERT_TRUE(RunUntil([&] { return model_->Total() == 3; }));
  model_->StopProbe();

  model_->SortNIFListWithIdentifier("IP Address", true);
  EXPECT_EQ(Column("IP Address"), (std::vector<std::string>{"192.0.2.2", "192.0.2.9", "192.0.2.10"}));
  EXPECT_TRUE(Next(OVNIFListUpdatedNotification));
  const std::vector<std::string> macs = Column("MAC Address");
  const auto at = std::find(macs.begin(), macs.end(), "02004F4C5813");
  ASSERT_NE(at, macs.end()) << testing::PrintToString(macs);
  model_->SetSelectionAtIndex(static_cast<std::int32_t>(at - macs.begin()));
  ASSERT_TRUE(Next(OVNIFListSelectionChangedNotification));
  EXPECT_EQ(StringFromCOVString(handle_->GetOVEFW()->GetTargetNIFInfoMACAddress()), "02004F4C5813");

  // Sorting keeps the chosen device chosen, wherever it goes.
  model_->SortNIFListWithIdentifier("Model Name", false);
  EXPECT_EQ(Column("Model Name"),
            (std::vector<std::string>{"Sim Net Printer C", "Sim Net Printer B", "Sim Net Printer A"}));
  EXPECT_EQ(Column("MAC Address")[static_cast<std::size_t>(model_->SelectionIndex())], "02004F4C5813");
  EXPECT_EQ(Column("Status"),
            std::vector<std::string>(
                3, StringFromCOVString(handle_->GetOVEFW()->GetStringEx("NIFLIST_ITEM_NETWORK_SETTINGS_COMPLETE"))));

  model_->GetDetail();
  const auto detail = Next(OVGetDetailCompletedNotification);
  ASSERT_TRUE(detail);
  EXPECT_EQ(Result(*detail), 0);
  EXPECT_THAT(detail->info.Find<std::string>("MAC Address"), ::testing::Pointee(std::string("02004F4C5813")));
  EXPECT_THAT(detail->info.Find<std::string>("NotificationName"),
              ::testing::Pointee(std::string(OVGetDetailCompletedNotification)));

  // No password yet: the device refuses the empty one, and the page is asked for one without an error shown.
  model_->SetDetail();
  const auto asked = Next(OVInputPasswordRequestNotification);
  ASSERT_TRUE(asked);
  EXPECT_THAT(asked->info.Find<bool>("IsShowPasswordError"), ::testing::Pointee(false));
  PropertyList typed;
  typed.Set("Result", PropertyList(true));
  typed.Set("NIFPassword", PropertyList(std::string(kPassword)));
  platform::NotificationCenter::Default().Post(OVInputPasswordCompletedNotification, nullptr, typed);
  const auto written = Next(OVSetDetailCompletedNotification, 60s);
  ASSERT_TRUE(written);
  EXPECT_EQ(Result(*written), 0);
  EXPECT_THAT(written->info.Find<std::string>("MAC Address"), ::testing::Pointee(std::string("02004F4C5813")));
}

TEST_F(ModelOnTheNetwork, TwoHundredDevicesAreListedOnceEachAndSorted) {
  constexpr int kDevices = 200;
  std::string batch;
  for (int i = 0; i < kDevices; ++i) batch += "addr add 192.0.2." + std::to_string(20 + i) + "/24 dev vb\n";
  const std::filesystem::path file = test::Home() / "addresses";
  std::ofstream(file) << batch;
  ASSERT_EQ(test::Run("nsenter -t " + std::to_string(network_->Holder()) + " -n ip -batch " + file.string()), 0);
  Devices(sim::NumberedDevices(kDevices, "192.0.2.20"));
  // The search ends after 20 s of the clock, and nothing is listed after that: that, not the wait below, is what a
  // loaded sanitizer build has to find all of them in. A loaded thread-sanitizer run lists about 13 a second, so the
  // clock runs at half speed here and the search lasts 40 s of real time.
  platform::SetClockSpeed(0.5);
  ASSERT_NO_FATAL_FAILURE(Start());
  // How fast they come is the wizard benchmark's to measure; here only that all of them come, each once.
  bool listed = false;
  const platform::Observation updated(OVNIFListUpdatedNotification, model_.get(), [&](const platform::Notification&) {
    listed = listed || model_->Total() == kDevices;
  });
  model_->FirstProbe();
  ASSERT_TRUE(RunUntil([&] { return listed; }, 60s)) << model_->Total();
  model_->StopProbe();

  for (const bool ascend : {true, false}) {
    model_->SortNIFListWithIdentifier("IP Address", ascend);
    const std::vector<std::string> column = Column("IP Address");
    EXPECT_EQ(column.front(), ascend ? "192.0.2.20" : "192.0.2.219");
    EXPECT_EQ(column.back(), ascend ? "192.0.2.219" : "192.0.2.20");
    EXPECT_EQ(column[1], ascend ? "192.0.2.21" : "192.0.2.218");
  }
  std::vector<std::string> macs = Column("MAC Address");
  std::sort(macs.begin(), macs.end());
  EXPECT_EQ(std::unique(macs.begin(), macs.end()), macs.end());
}

}  // namespace
}  // namespace netsetup
