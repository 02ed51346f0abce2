// The framework handle: which start options it takes and what it passes on, and what it makes of the framework's
// answer to its start.
#include "apps/netsetup/app/ovefw_handle.h"

#include <gtest/gtest.h>

#include <thread>

#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/app/start_options.h"
#include "apps/netsetup/app/tests/options.h"
#include "apps/netsetup/app/tests/scripted_core.h"
#include "apps/netsetup/app/window_controller_core.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"
#include "tests/support/api/network.h"

namespace netsetup {
namespace {

using netsetup_test::Options;
using netsetup_test::ScriptedCore;
using platform::PropertyList;
using namespace std::chrono_literals;

// Gives the key that the last start was refused for, or an empty string when the error information
// names none. The pointer from Find leads into the local list, so the text is copied out before
// that list goes.
std::string InvalidKey() {
  const PropertyList info = OVEFWHandle::ErrorInfo();
  const std::string* key = info.Find<std::string>("InvalidKey");
  return key != nullptr ? *key : "";
}

class Handle : public testing::Test {
 protected:
  // A handle on a scripted core, waiting for the core's answer to the start; null when the options were refused.
  std::unique_ptr<OVEFWHandle> Start(const PropertyList& options, int initializeResult = 0) {
    // Forgets the core of an earlier call, so that a test finds null here when the options were
    // refused before the factory ran.
    core_ = nullptr;
    std::atomic<bool> answered = false;
    // Observes before the handle is made, so that an early answer is not missed. It is declared
    // after the flag that its callback writes, and so goes before it.
    const platform::Observation completed(OVInitializeFrameworkCompletedNotification, nullptr,
                                          [&](const platform::Notification&) { answered = true; });
    auto handle = OVEFWHandle::Create(&owner_, options, [&] {
      auto core = std::make_unique<ScriptedCore>();
      core->initializeResult = initializeResult;
      core->checkStartOptionResult = checkStartOption_;
      // The handle takes the core over; this plain pointer is good only while the handle returned
      // by Start lives.
      core_ = core.get();
      return core;
    });
    if (handle) {
      // EXPECT and not ASSERT, since a fatal assertion can only return from a void function.
      // Without a handle the wait is skipped.
      EXPECT_TRUE(platform::RunLoop::Main()->RunUntil([&] { return answered.load(); }, 5s));
    }
    return handle;
  }

  // Adds nothing to the interface, since these tests count bridges and not what is heard. As a
  // member of the fixture, the owner outlives the handles that the test bodies hold.
  struct Observer : IOVEFWCallbackObserver {};
  Observer owner_;
  ScriptedCore* core_ = nullptr;
  // Copied into the core as Start makes it, so a test has to set it before the call.
  int checkStartOption_ = 0;
};

// The row with two bad entries shows which one is reported: "Mode" with "Advanced" is refused on
// its own as well, yet "DeviceType" is the key named. "LoadLocalStartOption" is refused as the
// text "YES", while the next test passes it as a boolean and gets a handle.
TEST_F(Handle, RefusedOptionsNameTheLastKeyRefusedAndNeverStartTheFramework) {
  struct Case {
    PropertyList options;
    const char* key;
  } cases[] = {
      {Options({{"Foo", "Bar"}}), "Foo"},
      {Options({{"ConnectionType", "0"}}), "ConnectionType"},
      {Options({{"ConnectionType", ""}}), "ConnectionType"},
      {Options({{"ConnectionType", "12a"}}), "ConnectionType"},
      {Options({{"ConnectionType", "11"}}), "ConnectionType"},
      {Options({{"ProductType", "2"}}), "ProductType"},
      {Options({{"CablelessTimeout2", "5s"}}), "CablelessTimeout2"},
      {Options({{"Mode", "Advanced"}}), "Mode"},
      {Options({{"ScanSetting", "Sometimes"}}), "ScanSetting"},
      {Options({{"Mode", "Advanced"}, {"DeviceType", "camera"}}), "DeviceType"},
      {Options({{"LoadLocalStartOption", "YES"}}), "LoadLocalStartOption"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Start(c.options), nullptr) << c.key;
    EXPECT_EQ(OVEFWHandle::ErrorCode(), kHandleInvalidOption) << c.key;
    EXPECT_EQ(InvalidKey(), c.key);
    EXPECT_EQ(core_ == nullptr || core_->initializeCalls == 0, true) << c.key;
  }
}

// Absent keys give connection type 10, product type -1, no destination and no flags. "UI" is read
// as hexadecimal with or without the prefix, so "10" and "0x10" both become 16, and the unreadable
// "zz" becomes 0 without stopping the start. Of the sequences tried, "JAPAN" gives "JP" and
// "Europe" gives an empty destination.
TEST_F(Handle, TheOptionsBecomeTheFrameworksArguments) {
  struct Case {
    PropertyList options;
    int connectionType, productType;
    const char* destination;
    unsigned flags;
    bool singleScanModel;
  } cases[] = {
      {Options({}), 10, -1, "", 0, false},
      {Options({{"Mode", "easy"}, {"UI", "0x10"}}), 10, -1, "", 16, false},
      {Options({{"UI", "10"}}), 10, -1, "", 16, false},
      {Options({{"UI", "zz"}, {"CablelessTimeout1", "ten"}}), 10, -1, "", 0, false},
      {Options({{"ConnectionType", "2"}, {"ProductType", "1"}, {"SetupSequence", "JAPAN"}}), 2, 1, "JP", 0, false},
      {Options({{"SetupSequence", "Europe"}, {"DeviceType", "Scanner"}}), 10, -1, "", 0, true},
      {Options({{"DeviceType", "printer"}, {"ScanSetting", "disable"}}), 10, -1, "", 0, false},
  };
  for (const Case& c : cases) {
    const auto handle = Start(c.options);
    ASSERT_NE(handle, nullptr) << c.options.ToXml();
    // Refers into the core that this round's handle owns, so it must not be used after the round
    // ends.
    const netsetup_test::InitializeArguments& passed = core_->arguments;
    EXPECT_EQ(passed.appMode, OVEFW_APPMODE_EASY);
    EXPECT_EQ(passed.connectionType, c.connectionType);
    EXPECT_EQ(passed.productType, c.productType);
    EXPECT_EQ(passed.destination, c.destination);
    EXPECT_EQ(passed.flags, c.flags);
    EXPECT_EQ(passed.singleScanModel, c.singleScanModel);
    EXPECT_TRUE(passed.hasCallback && passed.hasStringProvider && !passed.hasRootPath);
    EXPECT_EQ(OVEFWHandle::ErrorCode(), 0);
  }

  // These entries are no plain strings, so they are put in one by one: an array of paths and a
  // boolean. The check is that they do not stop the start and that the device information path
  // arrives unchanged.
  PropertyList paths = Options({{"DeviceInfoFilePath", "/opt/info.xml"}});
  paths.Set(kCablelessManualSettingHelpPaths, PropertyList(PropertyList::Array{PropertyList(std::string("/a"))}));
  paths.Set(kLoadLocalStartOption, PropertyList(true));
  const auto handle = Start(paths);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(core_->arguments.deviceInfoPath, "/opt/info.xml");
}

TEST_F(Handle, TheFrameworksAnswerToItsStartBecomesTheErrorCode) {
  {
    const auto handle = Start(Options({{"HardwareType", "hw7"}, {"ModelName", ""}}));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OVEFWHandle::ErrorCode(), 0);
    EXPECT_EQ(core_->hardwareFilter, "hw7");
    EXPECT_EQ(core_->modelFilter, std::nullopt) << "an empty model name filters nothing";
    EXPECT_EQ(core_->Receivers(), 1u) << "the owner's bridge";
  }
  // A failed start shows only in the error code and in the missing bridge: the owner hears the
  // framework only after a start that succeeded.
  for (const int result : {6, 20, 21}) {
    const auto handle = Start(Options({}), result);
    ASSERT_NE(handle, nullptr) << "the handle lives on after a failed start";
    EXPECT_EQ(OVEFWHandle::ErrorCode(), result);
    EXPECT_EQ(core_->Receivers(), 0u);
  }
  // Here the core's own check turns the options down. Unlike a key refused beforehand, this leaves
  // a handle, and the error information carries the number of the check, 2, under "CheckResult".
  checkStartOption_ = 2;
  const auto refused = Start(Options({}));
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(OVEFWHandle::ErrorCode(), kHandleInvalidOption);
  const PropertyList info = OVEFWHandle::ErrorInfo();
  const std::int64_t* check = info.Find<std::int64_t>("CheckResult");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(*check, 2);
}

// The failure is what the core answers to the call itself, not the result notified for the start.
// Create is called directly because Start can only script that result.
TEST_F(Handle, AFrameworkThatCannotStartItsThreadGivesNoHandle) {
  const auto handle = OVEFWHandle::Create(&owner_, Options({}), [] {
    auto core = std::make_unique<ScriptedCore>();
    core->initializeAnswer = OVEFW_RESULT_BUSY;
    return core;
  });
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(OVEFWHandle::ErrorCode(), OVEFW_RESULT_BUSY);
}

// The owner's bridge and two for `first` make 3: adding an observer again gives it a second
// bridge, and each removal takes one away. Terminate drops the rest, the owner's included. That
// matters here because both observers are declared after the handle and so are destroyed before
// it.
TEST_F(Handle, BridgesComeAndGoByTheirObserver) {
  const auto handle = Start(Options({}));
  ASSERT_NE(handle, nullptr);
  Observer first, second;
  EXPECT_TRUE(handle->AddCallbackWithOwner(&first));
  EXPECT_TRUE(handle->AddCallbackWithOwner(&first));
  EXPECT_EQ(core_->Receivers(), 3u);
  handle->RemoveCallbackWithOwner(&second);
  EXPECT_EQ(core_->Receivers(), 3u) << "never added";
  handle->RemoveCallbackWithOwner(&first);
  EXPECT_EQ(core_->Receivers(), 2u) << "one of its two";
  EXPECT_TRUE(handle->Terminate());
  EXPECT_EQ(core_->Receivers(), 0u);
}

// A window controller that keeps what it hears in a part of its own, and that stops hearing the framework first thing
// as it goes, as the window does; `whileGoing` runs right after that.
class HearingController : public MainWindowControllerCore {
 public:
  // The factory must not run while the base is being constructed: `core_` gets its null
  // initializer only after the base is done, which would wipe out the pointer stored here.
  HearingController()
      : MainWindowControllerCore([this] {
          auto core = std::make_unique<ScriptedCore>();
          core_ = core.get();
          return core;
        }) {}
  ~HearingController() override {
    // This has to happen in the derived destructor. `heard` is destroyed before the base
    // destructor runs, so a callback arriving then would write into a dead vector.
    StopHearingFramework();
    if (whileGoing) whileGoing();
  }
  void ShowWindow() override {}
  void OnGetDetailWithNIFInfoProperty(const OVEFWNIFInfoProperty& property) override {
    // There is no lock: the vector belongs to the framework's thread until StopHearingFramework
    // has returned, and only then may the main thread read it.
    heard.push_back(property.MACAddress);
  }

  ScriptedCore* core_ = nullptr;
  std::function<void()> whileGoing;
  std::vector<std::string> heard;  // on the framework's thread
};

TEST(ControllerGoing, NoCallbackReachesTheControllerOnceItHasBegunToGoWhileTheFrameworkGoesOnDelivering) {
  auto controller = std::make_unique<HearingController>();
  std::atomic<bool> started = false;
  const platform::Observation completed(OVSetupMainWindowControllerCompletedNotification, nullptr,
                                        [&](const platform::Notification& n) {
                                          const std::int64_t* result = n.userInfo.Find<std::int64_t>("Result");
                                          // A completion with any other result leaves the flag
                                          // false, so a failed start ends in the timeout below.
                                          started = result != nullptr && *result == 0;
                                        });
  ASSERT_TRUE(controller->SetupWithOptions(Options({})));
  ASSERT_TRUE(platform::RunLoop::Main()->RunUntil([&] { return started.load(); }, 5s));
  // Owned through the controller. The reference holds through `whileGoing`, which runs in the
  // derived destructor's body, before the base and its members go.
  ScriptedCore& core = *controller->core_;
  ASSERT_EQ(core.Receivers(), 2u) << "the controller's bridge and the device list's";

  // The framework answers one command after another on a thread of its own, up to the moment the core goes.
  std::atomic<bool> stop = false;
  std::atomic<int> rounds = 0;
  std::thread framework([&] {
    while (!stop) {
      core.DeliverToReceivers([](IOVEFWCallbackIF& receiver) {
        receiver.OnGetDetail(nullptr, COVString("00:26:AB:00:00:01"), OVEFW_CONNECT_NETWORK, OVEFW_RESULT_SUCCESS);
      });
      // Counted after the delivery, so a count above 5 means that at least six deliveries have
      // finished and the controller has something in `heard`.
      ++rounds;
      std::this_thread::sleep_for(100us);
    }
  });
  ASSERT_TRUE(platform::RunLoop::Main()->RunUntil([&] { return rounds > 5; }, 5s));

  std::size_t heardBeforeGoing = 0, heardWhileGoing = 0, receiversWhileGoing = 0;
  // A plain pointer is needed because unique_ptr::reset clears itself before it deletes: inside
  // `whileGoing`, `controller` is already null.
  HearingController* going = controller.get();
  controller->whileGoing = [&] {
    // The framework has let go of the controller, so that nothing else touches what it heard.
    heardBeforeGoing = going->heard.size();
    receiversWhileGoing = core.Receivers();
    // Lets deliveries go on while the controller is half gone: from a count of 7, say, it waits
    // until 27. A bridge left behind would add to `heard` in that time.
    const int from = rounds;
    while (rounds < from + 20) std::this_thread::sleep_for(1ms);
    stop = true;
    // The thread uses the core, so it must have ended before the destructor goes on to the base.
    framework.join();
    heardWhileGoing = going->heard.size() - heardBeforeGoing;
  };
  // Runs the destructor, and `whileGoing` with it, on this thread, so the three counts are filled
  // in when it returns.
  controller.reset();
  // Guards the last check: without anything heard before, hearing nothing afterwards would prove
  // nothing.
  EXPECT_GT(heardBeforeGoing, 0u);
  EXPECT_EQ(receiversWhileGoing, 1u) << "only the device list's bridge";
  EXPECT_EQ(heardWhileGoing, 0u);
}

}  // namespace
}  // namespace netsetup
