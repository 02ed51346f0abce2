#include "scan/shared/api/monitor.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "platform/core/api/clock.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"
#include "scan/shared/compiler/api/compiler.h"
#include "scan/shared/tests/scratch_file.h"

namespace {

using namespace std::chrono_literals;
using platform::Duration;

// The test's own process plays the monitor, on a thread of its own.
class Monitor : public testing::Test {
 protected:
  struct Notice {
    platform::AEDesc record;
    Duration received;
  };

  Monitor() {
    platform::SetClockSpeed(10);
    std::promise<void> listening;
    std::future<void> ready = listening.get_future();
    thread_ = std::jthread([this, listening = std::move(listening)](const std::stop_token& stop) mutable {
      EXPECT_EQ(platform::ListenForEvents(kScannerMonitorSignature), platform::kNoErr);
      platform::InstallAppleEventHandler('OLsc', 'TNst', [this](const platform::AppleEvent& event, auto& /*reply*/) {
        const std::lock_guard lock(mutex_);
        last_ = {*event.Find(platform::kDirectObject), platform::Now()};
        return answer_.load();
      });
      listening.set_value();
      while (!stop.stop_requested()) {
        platform::RunLoop::Current()->RunOnce(100ms);
        if (platform::IsAppleEventWaiting()) platform::ProcessAppleEvent();
      }
    });
    ready.wait();
  }

  Notice Last() {
    const std::lock_guard lock(mutex_);
    return last_;
  }

  static platform::AEDesc Record(bool opening) {
    platform::Bytes bytes(76);
    bytes[69] = opening;
    return platform::AEDesc::Of('ttNS', bytes);
  }

  std::atomic<OSErr> answer_ = platform::kNoErr;

 private:
  std::mutex mutex_;
  Notice last_;
  std::jthread thread_;
};

FSSpec WithWaits(const std::string& rows) {
  return ScratchFile("HRD", hrd::CompileDescription("wVersion = 560  WaitTime = " + rows));
}

TEST(NoMonitor, NoticesSucceedWithoutTheModelsWaits) {
  const FSSpec description = WithWaits("0 0 99999; 0 0 99999");
  EXPECT_EQ(SendAppleEventToMonitor(true, false, false, &description), 0);
  EXPECT_EQ(SendAppleEventToMonitor(false, false, false, nullptr), 0);
}

TEST_F(Monitor, WaitsAfterTheOpeningNoticeAndBeforeTheClosingOne) {
  const FSSpec description = WithWaits("0 0 10; 0 0 20");
  EXPECT_EQ(SendAppleEventToMonitor(true, false, false, &description), 0);
  const Duration opened = platform::Now();
  EXPECT_EQ(Last().record, Record(true));
  EXPECT_GE(opened - Last().received, 1s);

  EXPECT_EQ(SendAppleEventToMonitor(false, false, false, nullptr), 0);
  EXPECT_EQ(Last().record, Record(false));
  EXPECT_GE(Last().received - opened, 2s);
}

TEST_F(Monitor, BuiltInWaitsServeADescriptionThatLacksOne) {
  const FSSpec description = WithWaits("0 0 99999");
  EXPECT_EQ(SendAppleEventToMonitor(true, false, false, &description), 0);
  const Duration opened = platform::Now();
  EXPECT_EQ(SendAppleEventToMonitor(false, false, false, nullptr), 0);
  EXPECT_GE(Last().received - opened, 5s);
}

TEST_F(Monitor, RefusalIsPassedOnAndNoWaitSkipsTheWaits) {
  const FSSpec description = WithWaits("0 0 99999; 0 0 99999");
  answer_ = -47;
  EXPECT_EQ(SendAppleEventToMonitor(true, false, false, &description), -47);
  answer_ = 0;
  EXPECT_EQ(SendAppleEventToMonitor(true, false, true, &description), 0);
  EXPECT_EQ(SendAppleEventToMonitor(false, false, true, nullptr), 0);
  EXPECT_EQ(Last().record, Record(false));
}

}  // namespace
