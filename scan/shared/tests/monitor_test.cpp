/*
 * Sends opening and closing notices to a monitor and checks what arrives, what the sender gets
 * back and how long it waits. A listener thread, started once and shared by the cases, stores the
 * last notice with its time of arrival and replies with the answer that the case has set. The
 * waits come from a description file written by each case, and the times of sender and listener
 * are compared on one clock.
 */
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
#include "tests/support/api/folders.h"

namespace {

using namespace std::chrono_literals;
using platform::Duration;

// The test's own process plays the monitor, on a thread of its own. Receiving belongs to the first thread that listens,
// so that one thread serves every case of the process, and each case starts it afresh.
class Monitor : public testing::Test {
 protected:
  struct Notice {
    platform::AEDesc record;
    Duration received;
  };

  // Calling Listening here makes sure that the handler is installed before a case sends anything,
  // and clears what the case before left behind.
  Monitor() {
    platform::SetClockSpeed(10);
    Listener& listener = Listening();
    const std::lock_guard lock(listener.mutex);
    listener.last = {};
    listener.answer = platform::kNoErr;
  }

  Notice Last() {
    Listener& listener = Listening();
    const std::lock_guard lock(listener.mutex);
    return listener.last;
  }

  static void Answer(OSErr answer) { Listening().answer = answer; }

  static platform::AEDesc Record(bool opening) {
    platform::Bytes bytes(76);
    bytes[69] = opening;
    return platform::AEDesc::Of('ttNS', bytes);
  }

 private:
  struct Listener {
    Listener() {
      std::promise<void> listening;
      std::future<void> ready = listening.get_future();
      // The thread works through this and must not call Listening before it reports ready: the
      // static there is still being constructed, and the constructor waits for this thread, so
      // neither would go on.
      thread = std::jthread([this, listening = std::move(listening)](const std::stop_token& stop) mutable {
        EXPECT_EQ(platform::ListenForEvents(kScannerMonitorSignature), platform::kNoErr);
        platform::InstallAppleEventHandler('OLsc', 'TNst', [this](const platform::AppleEvent& event, auto& /*reply*/) {
          const std::lock_guard lock(mutex);
          last = {*event.Find(platform::kDirectObject), platform::Now()};
          return answer.load();
        });
        listening.set_value();
        while (!stop.stop_requested()) {
          platform::RunLoop::Current()->RunOnce(100ms);
          if (platform::IsAppleEventWaiting()) platform::ProcessAppleEvent();
        }
      });
      ready.wait();
    }

    // The thread comes last among the members, so it starts after the others exist and is stopped
    // and joined before they are destroyed.
    std::mutex mutex;
    Notice last;
    std::atomic<OSErr> answer = platform::kNoErr;
    std::jthread thread;
  };

  static Listener& Listening() {
    static Listener listener;
    return listener;
  }
};

FSSpec WithWaits(const std::string& rows) {
  return ScratchFile("HRD", hrd::CompileDescription("wVersion = 560  WaitTime = " + rows));
}

// The monitor of the other cases stays listed for the rest of the process, but not in a home of this case's own.
class NoMonitor : public testing::Test {
  test::OwnHome home_;
};

TEST_F(NoMonitor, NoticesSucceedWithoutTheModelsWaits) {
  const FSSpec description = WithWaits("0 0 99999; 0 0 99999");
  EXPECT_EQ(SendAppleEventToMonitor(true, false, false, &description), 0);
  EXPECT_EQ(SendAppleEventToMonitor(false, false, false, nullptr), 0);
}

TEST_F(Monitor, WaitsAfterTheOpeningNoticeAndBeforeTheClosingOne) {
  // The third number counts tenths of a second: 10 in the first row is the 1s after the opening
  // notice, 20 in the second the 2s before the closing one.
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
  // With the second row missing, the first is not used either: 99999 would mean a wait of almost
  // three hours.
  const FSSpec description = WithWaits("0 0 99999");
  EXPECT_EQ(SendAppleEventToMonitor(true, false, false, &description), 0);
  const Duration opened = platform::Now();
  EXPECT_EQ(SendAppleEventToMonitor(false, false, false, nullptr), 0);
  EXPECT_GE(Last().received - opened, 5s);
}

TEST_F(Monitor, RefusalIsPassedOnAndNoWaitSkipsTheWaits) {
  const FSSpec description = WithWaits("0 0 99999; 0 0 99999");
  Answer(-47);
  EXPECT_EQ(SendAppleEventToMonitor(true, false, false, &description), -47);
  Answer(0);
  // The third flag leaves out the waits but not the notice, as the last record shows.
  EXPECT_EQ(SendAppleEventToMonitor(true, false, true, &description), 0);
  EXPECT_EQ(SendAppleEventToMonitor(false, false, true, nullptr), 0);
  EXPECT_EQ(Last().record, Record(false));
}

}  // namespace
