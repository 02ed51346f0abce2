// What the helpers' tests share: a framework whose target device the test sets, a device whose facts the test sets,
// a handle on that framework, and a wait for one helper answer on the main loop.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "apps/netsetup/app/helper_notifications.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/app/ovefw_handle.h"
#include "apps/netsetup/app/tests/scripted_core.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"
#include "tests/support/api/waiting.h"

namespace platform {
// A failed comparison shows the whole answer rather than the bytes of the object.
inline void PrintTo(const PropertyList& list, std::ostream* out) { *out << list.ToXml(); }
}  // namespace platform

namespace netsetup_test {

class TestDevice : public COVEFWNIFInfo {
 public:
  std::string model;
  bool scanner = false;
  bool storage = false;
  bool unicast = false;
  std::map<std::string, std::string> setupValues;
  std::function<void()> whileAskedForUnicast;  // runs on the thread that asks

  COVString GetModelname() const override { return COVString(model); }
  bool IsScannerSupport() const override { return scanner; }
  bool IsStorageSupport() const override { return storage; }
  bool IsUDPUnicast() const override {
    if (whileAskedForUnicast) whileAskedForUnicast();
    return unicast;
  }
  COVString GetSetupValue(const char* item) const override {
    const auto found = setupValues.find(item);
    return found != setupValues.end() ? COVString(found->second) : COVString();
  }
};

class HelperCore : public ScriptedCore {
 public:
  std::atomic<COVEFWNIFInfo*> targetDevice = nullptr;
  // How many more times the target is given; negative for always. Then there is none, as when it has gone.
  mutable std::atomic<int> targetReadsLeft = -1;
  std::map<std::string, std::string> setupValues;

  COVEFWNIFInfo* GetTargetNIFInfo() const override {
    int left = targetReadsLeft;
    while (left > 0 && !targetReadsLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left == 0 ? nullptr : targetDevice.load();
  }
  COVString GetSetupValue(const char* key) const override {
    const auto found = setupValues.find(key);
    return found != setupValues.end() ? COVString(found->second) : COVString();
  }
};

class HelperTest : public testing::Test {
 protected:
  void SetUp() override {
    std::atomic<bool> answered = false;
    const platform::Observation started(netsetup::OVInitializeFrameworkCompletedNotification, nullptr,
                                        [&](const platform::Notification&) { answered = true; });
    handle_ = netsetup::OVEFWHandle::Create(&owner_, platform::PropertyList(platform::PropertyList::Dictionary{}), [&] {
      auto core = std::make_unique<HelperCore>();
      core_ = core.get();
      return core;
    });
    ASSERT_NE(handle_, nullptr);
    ASSERT_TRUE(test::RunUntil([&] { return answered.load(); }));
    device_.SetMACAddress("00:26:AB:01:02:03");
    device_.model = "Sim Scanner";
    device_.scanner = true;
    core_->targetDevice = &device_;
  }

  // The user info of the next `name` from `sender`, run on the main loop; none within `limit` of real time.
  std::optional<platform::PropertyList> Await(const char* name, const void* sender, const std::function<void()>& act,
                                              std::chrono::milliseconds limit = test::kPatience) {
    std::optional<platform::PropertyList> heard;
    const platform::Observation observation(name, sender,
                                            [&](const platform::Notification& notice) { heard = notice.userInfo; });
    act();
    test::RunUntil([&] { return heard.has_value(); }, limit);
    return heard;
  }
  static std::optional<std::int64_t> Result(const std::optional<platform::PropertyList>& info) {
    if (!info) return std::nullopt;
    const auto* result = info->Find<std::int64_t>("Result");
    return result != nullptr ? std::optional(*result) : std::nullopt;
  }

  // The program's one helper of a kind is made on first use and kept, and goes when the application terminates: the
  // next use makes a new one, which the test gives up itself. `with` acts on the first before it goes.
  template <class Helper>
  static void ExpectSharedHelperGoesAtQuit(Helper* (*shared)(), const std::function<void(Helper&)>& with = {}) {
    Helper* first = shared();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shared(), first);
    if (with) with(*first);
    platform::NotificationCenter::Default().Post(netsetup::kApplicationWillTerminateNotification);
    Helper* again = shared();
    ASSERT_NE(again, nullptr);
    again->ApplicationWillTerminate();
  }

  struct Owner : IOVEFWCallbackObserver {};
  Owner owner_;
  TestDevice device_;
  HelperCore* core_ = nullptr;
  std::unique_ptr<netsetup::OVEFWHandle> handle_;
};

}  // namespace netsetup_test
