// The device list model against a scripted framework: what it tells the pages, how the password check leads to the
// writing of the settings, and that it never waits for the framework while holding what the framework's answers need.
#include "apps/netsetup/app/nif_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/app/tests/heard.h"
#include "apps/netsetup/app/tests/scripted_core.h"
#include "tests/support/api/network.h"
#include "tests/support/api/waiting.h"

namespace netsetup {
namespace {

using netsetup_test::Heard;
using netsetup_test::Result;
using netsetup_test::ScriptedCore;
using platform::PropertyList;
using namespace std::chrono_literals;

class NIFList : public testing::Test {
 protected:
  void SetUp() override {
    std::atomic<bool> answered = false;
    const platform::Observation completed(OVInitializeFrameworkCompletedNotification, nullptr,
                                          [&](const platform::Notification&) { answered = true; });
    handle_ = OVEFWHandle::Create(&owner_, {}, [&] {
      auto core = std::make_unique<ScriptedCore>();
      core_ = core.get();
      return core;
    });
    ASSERT_NE(handle_, nullptr);
    ASSERT_TRUE(test::RunUntil([&] { return answered.load(); }));
    model_ = OVEasyNIFList::Create(*handle_);
    ASSERT_NE(model_, nullptr);
    heard_.Listen(model_.get());
  }
  void TearDown() override {
    heard_.Stop();
    model_.reset();
    handle_.reset();
  }

  // A probe answer for the device, from a framework thread as the framework sends it.
  // The probe reports tell the connection as 0 USB, 1 wired and 2 wireless network.
  void Answer(COVEFWNIFInfo& device, int connection = 1) {
    std::thread([&] {
      core_->DeliverToReceivers([&](IOVEFWCallbackIF& receiver) {
        receiver.OnProbe(&device, device.GetMACAddress(), static_cast<_OVEFW_CONNECT_TYPE>(connection), false, true);
      });
    }).join();
  }
  void Deliver(const std::function<void(IOVEFWCallbackIF&)>& call) {
    std::thread([&] { core_->DeliverToReceivers(call); }).join();
  }
  // The next notification of that name, running the main loop for it.
  std::optional<Heard> Next(const std::string& name) { return heard_.Next(name); }

  struct Observer : IOVEFWCallbackObserver {};
  Observer owner_;
  ScriptedCore* core_ = nullptr;
  std::unique_ptr<OVEFWHandle> handle_;
  std::unique_ptr<OVEasyNIFList> model_;
  netsetup_test::Hearing heard_;
};

// The framework finishes delivering answers before it forgets its devices or stops its search, and those answers
// need the model's locks: the model must not hold them while it asks.
TEST_F(NIFList, ClearingOrStoppingWhileTheFrameworkStillDeliversDoesNotDeadlock) {
  const std::shared_ptr<COVEFWNIFInfo> device = netsetup_test::MakeDevice("02004F4C5801");
  bool deliveredInTime = true;
  std::vector<std::future<void>> deliveries;
  core_->whileRemoving = [&] {
    // A delivery that would wait for ever for a lock that the model held; once the call returns, it gets it.
    auto done = std::make_shared<std::promise<void>>();
    deliveries.push_back(done->get_future());
    std::thread([this, device, done] {
      core_->DeliverToReceivers([&](IOVEFWCallbackIF& receiver) {
        receiver.OnProbe(device.get(), device->GetMACAddress(), static_cast<_OVEFW_CONNECT_TYPE>(1), false, true);
      });
      done->set_value();
    }).detach();
    deliveredInTime = deliveredInTime && deliveries.back().wait_for(3s) == std::future_status::ready;
  };
  model_->FirstProbe();
  model_->Reprobe();
  model_->ClearList();
  model_->StopProbe();
  for (const auto& delivery : deliveries) delivery.wait();
  core_->whileRemoving = {};
  EXPECT_TRUE(deliveredInTime);
  EXPECT_GE(deliveries.size(), 4u);
}

// A first search collects its answers for five seconds and tells them once; with nothing found it tells the empty
// list once, at its time-out, 20 seconds on for the start options' connection type 10.
TEST_F(NIFList, TheFirstSearchTellsItsAnswersTogetherAndNothingFoundAtItsTimeOut) {
  // The bounds below are on the platform clock, which also counts the work between the search's waits at this speed:
  // 10 s of the clock between its time-out and a wrong one, 4 s before the five-second gathering ends, are 2 s and
  // 0.8 s of real time.
  platform::SetClockSpeed(5.0);
  const auto count = [&] { return static_cast<int>(heard_.Count(OVNIFListUpdatedNotification)); };
  const platform::Duration start = platform::Now();
  model_->FirstProbe();
  EXPECT_TRUE(model_->IsProbeWaiting1st());
  test::RunUntil([&] { return !model_->IsProbingNow(); });
  const platform::Duration took = platform::Now() - start;
  test::RunUntil([&] { return count() > 0; });
  EXPECT_GE(took, 20s);
  EXPECT_LT(took, 30s);
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(model_->IsEmpty());
  EXPECT_EQ(core_->Commands().back(), "StopProbe");

  heard_.Clear();
  const auto first = netsetup_test::MakeDevice("02004F4C5801"), second = netsetup_test::MakeDevice("02004F4C5802");
  model_->FirstProbe();
  Answer(*first);
  Answer(*second);
  platform::RunLoop::Main()->RunFor(1s);
  EXPECT_EQ(count(), 0) << "the answers wait for the first five seconds";
  test::RunUntil([&] { return !model_->IsProbeWaiting1st() && count() > 0; });
  EXPECT_EQ(count(), 1);
  const auto third = netsetup_test::MakeDevice("02004F4C5803");
  Answer(*third);
  test::RunUntil([&] { return count() > 1; });
  EXPECT_EQ(count(), 2) << "later answers are told one by one";
  EXPECT_EQ(model_->Total(), 3);
  model_->StopProbe();
  platform::SetClockSpeed(1.0);
}

TEST_F(NIFList, AnswersOfOneDeviceMakeOneEntryAndTheChoiceIsTheFrameworksTarget) {
  model_->Reprobe();
  const auto first = netsetup_test::MakeDevice("02004F4C5801"), second = netsetup_test::MakeDevice("02004F4C5802");
  Answer(*first);
  Answer(*second, 0);
  Answer(*first);
  ASSERT_TRUE(Next(OVNIFListUpdatedNotification));
  EXPECT_EQ(model_->Total(), 2);
  ASSERT_TRUE(model_->LockContents());
  EXPECT_THAT(model_->Contents()[0].Find<std::int64_t>("NIFListItemID"), ::testing::Pointee(1));
  EXPECT_THAT(model_->Contents()[1].Find<std::int64_t>("NIFListItemID"), ::testing::Pointee(2));
  EXPECT_THAT(model_->Contents()[0].Find<std::string>("ConnectType"),
              ::testing::Pointee(std::string("TEXT_WIRED_LAN")));
  // The start options' connection type 10 takes no device over USB.
  EXPECT_THAT(model_->Contents()[1].Find<std::string>("ConnectType"), ::testing::Pointee(std::string("TEXT_USB")));
  EXPECT_THAT(model_->Contents()[1].Find<std::string>("Status"),
              ::testing::Pointee(std::string("NIFLIST_ITEM_NOT_SUPPORTED")));
  EXPECT_THAT(model_->Contents()[0].Find<std::string>("Status"),
              ::testing::Pointee(std::string("NIFLIST_ITEM_NETWORK_SETTINGS_NOT_COMPLETE")));
  ASSERT_TRUE(model_->UnlockContents());

  for (const int index : {2, -2, -1}) {
    model_->SetSelectionAtIndex(index);
    EXPECT_EQ(model_->SelectionIndex(), -1) << index;
    const auto changed = Next(OVNIFListSelectionChangedNotification);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->info.Find("Result"), nullptr);
  }
  core_->commandAnswers["SetTargetNIFInfo"] = 19;
  model_->SetSelectionAtIndex(1);
  EXPECT_EQ(model_->SelectionIndex(), 1);
  EXPECT_EQ(core_->target, "02004F4C5802");
  const auto refused = Next(OVNIFListSelectionChangedNotification);
  ASSERT_TRUE(refused);
  EXPECT_EQ(Result(*refused), 19);
}

// A device that shows the address it is given, the framework's text for none among them.
class AddressedDevice : public COVEFWNIFInfo {
 public:
  AddressedDevice(const std::string& mac, std::string address) : address_(std::move(address)) {
    SetMACAddress(mac.c_str());
  }
  COVString GetDisplayIPAddress() const override { return COVString(address_.c_str()); }

 private:
  std::string address_;
};

// By address, the devices without one come first, then the addresses by their numbers, an unreadable one as
// 0.0.0.0; descending turns that round. Equal ones keep their order.
TEST_F(NIFList, SortingByAddressPutsDevicesWithoutOneFirstAndOrdersTheRestByNumber) {
  model_->Reprobe();
  std::vector<std::unique_ptr<AddressedDevice>> devices;
  // The unreadable address comes first, so that only the text for none can put the others before it.
  const std::pair<const char*, const char*> found[] = {{"02004F4C5805", "not an address"},
                                                       {"02004F4C5801", "192.168.0.10"},
                                                       {"02004F4C5802", "NIFLIST_ITEM_NONE"},
                                                       {"02004F4C5803", "192.168.0.9"},
                                                       {"02004F4C5804", "NIFLIST_ITEM_NONE"}};
  for (const auto& [mac, address] : found) {
    devices.push_back(std::make_unique<AddressedDevice>(mac, address));
    Answer(*devices.back());
  }
  ASSERT_EQ(model_->Total(), 5);
  model_->SetSelectionAtIndex(3);  // the one at .9
  const auto macs = [&] {
    std::vector<std::string> order;
    EXPECT_TRUE(model_->LockContents());
    for (const PropertyList& entry : model_->Contents()) {
      const std::string* mac = entry.Find<std::string>("MAC Address");
      EXPECT_TRUE(mac) << "an entry of the list without its address";
      order.push_back(mac ? mac->substr(10) : "");
    }
    EXPECT_TRUE(model_->UnlockContents());
    return order;
  };
  model_->SortNIFListWithIdentifier("IP Address", true);
  EXPECT_EQ(macs(), (std::vector<std::string>{"02", "04", "05", "03", "01"}));
  EXPECT_EQ(model_->SelectionIndex(), 3);
  model_->SortNIFListWithIdentifier("IP Address", false);
  EXPECT_EQ(macs(), (std::vector<std::string>{"01", "03", "05", "02", "04"}));
  EXPECT_EQ(model_->SelectionIndex(), 1);
}

TEST_F(NIFList, ACommandRefusedAtOnceCompletesWithTheFrameworksCode) {
  struct Case {
    const char* command;
    std::function<void(OVEasyNIFList&)> run;
    const char* notification;
  } cases[] = {
      {"GetDetail", [](OVEasyNIFList& m) { m.GetDetail(); }, OVGetDetailCompletedNotification},
      {"CheckPassword", [](OVEasyNIFList& m) { m.SetDetail(); }, OVSetDetailCompletedNotification},
      {"Probe", [](OVEasyNIFList& m) { m.FirstProbe(); }, OVSetupFailedNotification},
  };
  const auto device = netsetup_test::MakeDevice("02004F4C5801");
  model_->Reprobe();
  Answer(*device);
  model_->SetSelectionAtIndex(0);
  for (const Case& c : cases) {
    core_->commandAnswers = {{c.command, 12}};
    core_->probeAnswer = std::string(c.command) == "Probe" ? 12 : 0;
    c.run(*model_);
    const auto done = Next(c.notification);
    ASSERT_TRUE(done) << c.command;
    EXPECT_EQ(Result(*done), 12) << c.command;
    EXPECT_THAT(done->info.Find<std::string>("NotificationName"), ::testing::Pointee(c.notification));
  }
  EXPECT_FALSE(model_->IsProbingNow());
  EXPECT_FALSE(model_->IsProbeWaiting1st());
}

// A wrong password asks for another, showing the error only once the user has typed one; the right one is checked
// and then written with the settings.
TEST_F(NIFList, ThePasswordIsCheckedUntilItFitsAndThenTheSettingsAreWritten) {
  const auto device = netsetup_test::MakeDevice("02004F4C5801");
  model_->Reprobe();
  Answer(*device);
  model_->SetSelectionAtIndex(0);
  const auto checked = [&](int result) {
    Deliver([&](IOVEFWCallbackIF& r) {
      r.OnCheckPassword(device.get(), device->GetMACAddress(), {}, static_cast<_OVEFW_RESULT>(result));
    });
  };
  // As the panel answers: its return code, 1 for OK and 0 for Cancel.
  const auto typed = [&](std::optional<std::string> password) {
    PropertyList info;
    info.Set("Result", PropertyList(std::int64_t{password.has_value() ? 1 : 0}));
    if (password) info.Set("NIFPassword", PropertyList(*password));
    platform::NotificationCenter::Default().Post(OVInputPasswordCompletedNotification, nullptr, info);
  };
  const auto showsError = [&] {
    const auto request = Next(OVInputPasswordRequestNotification);
    EXPECT_TRUE(request);
    const bool* error = request ? request->info.Find<bool>("IsShowPasswordError") : nullptr;
    return error != nullptr && *error;
  };

  model_->SetDetail();
  checked(7);
  EXPECT_FALSE(showsError());
  typed("wrong");
  checked(7);
  EXPECT_TRUE(showsError());
  typed("right");
  checked(0);
  Deliver([&](IOVEFWCallbackIF& r) { r.OnSetDetail(device.get(), device->GetMACAddress(), {}, {}); });
  const auto written = Next(OVSetDetailCompletedNotification);
  ASSERT_TRUE(written);
  EXPECT_EQ(Result(*written), 0);
  EXPECT_EQ(core_->Commands().back(), "SetDetail right");
  const std::vector<std::string> commands = core_->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string("CheckPassword right")), 1);
  ASSERT_TRUE(model_->LockContents());
  EXPECT_EQ(model_->Contents()[0].Find("NIFPassword"), nullptr) << "the password is not kept after writing";
  ASSERT_TRUE(model_->UnlockContents());

  // A check that fails otherwise ends the writing with its result; the next writing checks again.
  typed("right");
  checked(15);
  const auto failed = Next(OVSetDetailCompletedNotification);
  ASSERT_TRUE(failed);
  EXPECT_EQ(Result(*failed), 15);
  model_->SetDetail();
  EXPECT_EQ(core_->Commands().back(), "CheckPassword right");

  typed(std::nullopt);
  EXPECT_TRUE(Next(OVBackViewAutoChangeNotification));
  EXPECT_EQ(core_->Commands().back(), "SetNIFPasswordCanceled");
}

// The cable-less set-up runs only where it is offered; three of its steps move the wizard on, and a device that it
// set up becomes the list's one, chosen entry.
TEST_F(NIFList, TheCablelessSetUpMovesTheWizardOnAndEndsWithItsDeviceChosen) {
  EXPECT_FALSE(model_->ExecuteCablelessSetup(30000, 120000));
  core_->cablelessAvailable = true;
  EXPECT_TRUE(model_->ExecuteCablelessSetup(30000, 120000));
  EXPECT_EQ(core_->Commands().back(), "ExecuteCablelessSetup 30000 120000 any");

  for (const int step : {1, 2, 3, 5, 9}) {
    Deliver([&](IOVEFWCallbackIF& r) { r.OnCablelessSetupProgress(static_cast<_OVECS_STEP>(step)); });
  }
  platform::RunLoop::Main()->RunFor(100ms);
  EXPECT_EQ(heard_.Count(OVNextViewAutoChangeNotification), 3u);
  Deliver([](IOVEFWCallbackIF& r) { r.OnUpdateButtonsInCablelessSetup(); });
  EXPECT_TRUE(Next(OVButtonChangeRequestNotification));
  const std::vector<std::string> commands = core_->Commands();
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                          [](const std::string& c) { return c.starts_with("SetCablelessSetupProgressStep"); }),
            5);

  const auto device = netsetup_test::MakeDevice("02004F4C58AA");
  Deliver([&](IOVEFWCallbackIF& r) {
    r.OnExecuteCablelessSetup(static_cast<_OVECS_RESULT>(0), device.get(), static_cast<_OVEASYAPP_EXIT_CODE>(0));
  });
  const auto ended = Next(OVCablelessSetupCompletedNotification);
  ASSERT_TRUE(ended);
  EXPECT_EQ(Result(*ended), 0);
  EXPECT_THAT(ended->info.Find<std::int64_t>("ExitCode"), ::testing::Pointee(0));
  EXPECT_EQ(model_->Total(), 1);
  EXPECT_EQ(model_->SelectionIndex(), 0);
  ASSERT_TRUE(model_->LockContents());
  EXPECT_THAT(model_->Contents()[0].Find<std::string>("MAC Address"), ::testing::Pointee(std::string("02004F4C58AA")));
  ASSERT_TRUE(model_->UnlockContents());

  Deliver([](IOVEFWCallbackIF& r) {
    r.OnExecuteCablelessSetup(static_cast<_OVECS_RESULT>(1), nullptr, static_cast<_OVEASYAPP_EXIT_CODE>(-98));
  });
  const auto failed = Next(OVCablelessSetupCompletedNotification);
  ASSERT_TRUE(failed);
  EXPECT_THAT(failed->info.Find<std::int64_t>("ExitCode"), ::testing::Pointee(-98));
  EXPECT_EQ(model_->Total(), 1);
}

}  // namespace
}  // namespace netsetup
