// The connection test's thread against a device that the test drives: its reports, and its end, reported once.
#include "apps/scanprefs/connect_test.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "scan/driver/api/errors.h"
#include "tests/support/api/waiting.h"

namespace {

using namespace std::chrono_literals;

// Init waits until the test lets it go on, so that an abort can come while it runs.
class Device : public IDevControl {
 public:
  bool Load(ConnectType) override { return true; }
  bool Init(RegInfo*, char* text, std::uint32_t usage) override {
    std::strcpy(text, "192.0.2.7 ");
    usage_ = usage;
    std::unique_lock lock(mutex_);
    inInit_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return goOn_; });
    return initResult_;
  }
  bool Open() override {
    ++opens_;
    return true;
  }
  void Close() override { ++closes_; }
  std::uint16_t GetOptionSupport() override { return 0x4000; }
  bool GetScannerStatus(std::uint32_t, std::uint32_t* status) override {
    *status = 0;
    return true;
  }
  std::uint32_t GetLastError() const override { return word_; }
  std::int32_t GetInterfaceType() override { return 2; }
  bool GetProductName(char*) override { return false; }
  void SetConnectError() override { word_ = kWordConnectError; }
  void Abort() override { ++aborts_; }
  bool Cancel() override { return false; }
  void SetProtocolOldError() override { word_ = kWordOldProtocol; }

  void WaitInInit() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return inInit_; });
  }
  void GoOn(bool result, std::uint32_t word) {
    const std::lock_guard lock(mutex_);
    initResult_ = result;
    word_ = word;
    goOn_ = true;
    changed_.notify_all();
  }

  std::atomic<std::uint32_t> word_ = kWordSuccess;
  std::atomic<int> opens_ = 0, closes_ = 0, aborts_ = 0;
  std::atomic<std::uint32_t> usage_ = 99;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inInit_ = false;
  bool goOn_ = false;
  bool initResult_ = true;
};

class Owner : public ConnectTestOwner {
 public:
  void SetOpenErrMessage(std::uint32_t word) override { words.push_back(word); }
  void SetBreakEnabled(bool enable) override { breaks.push_back(enable); }
  void TestThreadEnd(bool network) override { ends.push_back(network); }

  // In real time: a case that runs the clock fast may have come before, in one run of the whole program.
  bool RunUntilEnded() {
    return test::RunUntil([this] { return !ends.empty(); });
  }

  std::vector<std::uint32_t> words;
  std::vector<bool> breaks;
  std::vector<bool> ends;
};

TEST(ConnectTest, ALocalTestOpensAsksAndClosesAndReportsOnTheOwnersThread) {
  Owner owner;
  const auto device = std::make_shared<Device>();
  CConnectTestThread test(&owner, device, RegInfo{}, false, false);
  test.Start();
  device->WaitInInit();
  EXPECT_TRUE(owner.breaks.empty());  // Nothing reaches the owner but through its own loop.
  device->GoOn(true, kWordSuccess);
  ASSERT_TRUE(owner.RunUntilEnded());
  platform::RunLoop::Current()->RunFor(50ms);
  EXPECT_EQ(owner.ends, std::vector<bool>{false});
  EXPECT_EQ(owner.words, std::vector<std::uint32_t>{kWordSuccess});
  EXPECT_EQ(owner.breaks, std::vector<bool>{true});
  EXPECT_EQ(device->usage_, 2u);
  EXPECT_EQ(device->opens_, 1);
  EXPECT_EQ(device->closes_, 1);
  EXPECT_EQ(test.HostText(), "192.0.2.7 ");
}

TEST(ConnectTest, AKeptOpenTestLeavesTheScannerOpen) {
  Owner owner;
  const auto device = std::make_shared<Device>();
  CConnectTestThread test(&owner, device, RegInfo{}, true, true);
  test.Start();
  device->GoOn(true, kWordSuccess);
  ASSERT_TRUE(owner.RunUntilEnded());
  EXPECT_EQ(device->usage_, 0u);
  EXPECT_EQ(device->opens_, 1);
  EXPECT_EQ(device->closes_, 0);
}

TEST(ConnectTest, AnAbortWhileItRunsEndsItOnceWithTheConnectError) {
  Owner owner;
  const auto device = std::make_shared<Device>();
  CConnectTestThread test(&owner, device, RegInfo{}, true, false);
  test.Start();
  device->WaitInInit();
  test.Abort();
  EXPECT_EQ(device->aborts_, 1);
  // The driver's own word, given as its init returns, does not undo the abort.
  device->GoOn(true, kWordSuccess);
  ASSERT_TRUE(owner.RunUntilEnded());
  platform::RunLoop::Current()->RunFor(50ms);
  EXPECT_EQ(owner.ends.size(), 1u);
  ASSERT_FALSE(owner.words.empty());
  EXPECT_EQ(owner.words.back(), kWordConnectError);
  EXPECT_EQ(device->opens_, 0);
}

TEST(ConnectTest, AnAbortBeforeItBeganStillReportsItsEndOnce) {
  Owner owner;
  const auto device = std::make_shared<Device>();
  auto test = std::make_unique<CConnectTestThread>(&owner, device, RegInfo{}, true, false);
  test->Abort();
  ASSERT_TRUE(owner.RunUntilEnded());
  test->Start();  // It finds itself aborted and does nothing.
  test.reset();
  platform::RunLoop::Current()->RunFor(50ms);
  EXPECT_EQ(owner.ends.size(), 1u);
  EXPECT_EQ(owner.words, std::vector<std::uint32_t>{kWordConnectError});
  EXPECT_EQ(device->opens_, 0);
}

// Its init heeds an abort only once its wait has begun, as the driver's connect does: an abort that comes while it
// sets up is lost.
class ConnectingDevice : public Device {
 public:
  bool Init(RegInfo*, char*, std::uint32_t) override {
    std::unique_lock lock(mutex_);
    setting_up_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return lost_; });
    waiting_ = true;
    // Bounded, so that a test whose abort never comes fails rather than hangs.
    return !changed_.wait_for(lock, 30s, [this] { return woken_; });
  }
  void Abort() override {
    const std::lock_guard lock(mutex_);
    (waiting_ ? woken_ : lost_) = true;
    changed_.notify_all();
  }
  void WaitInSetUp() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return setting_up_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool setting_up_ = false, lost_ = false, waiting_ = false, woken_ = false;
};

TEST(ConnectTest, AnAbortThatTheDriverMissedIsGivenAgainUntilTheTestEnds) {
  Owner owner;
  const auto device = std::make_shared<ConnectingDevice>();
  CConnectTestThread test(&owner, device, RegInfo{}, true, false);
  test.Start();
  device->WaitInSetUp();
  test.Abort();
  ASSERT_TRUE(owner.RunUntilEnded());
  EXPECT_EQ(owner.ends.size(), 1u);
  EXPECT_EQ(owner.words.back(), kWordConnectError);
  EXPECT_EQ(device->opens_, 0);
}

// Without the user's leave the scanner is opened only to be named as one of the older protocol; with it, and not
// for the settings dialogs' kept-open test, the test goes on to the status and the close.
TEST(ConnectTest, AnOldProtocolScannerIsTestedOnlyWithTheUsersLeave) {
  struct Case {
    bool keepOpen;
    bool allowed;
    int opens;
    int closes;
  };
  for (const Case c : {Case{false, false, 1, 0}, Case{false, true, 1, 1}, Case{true, true, 0, 0}}) {
    Owner owner;
    const auto device = std::make_shared<Device>();
    CConnectTestThread test(&owner, device, RegInfo{}, true, c.keepOpen, c.allowed);
    test.Start();
    device->GoOn(false, kWordOldProtocol);
    ASSERT_TRUE(owner.RunUntilEnded());
    EXPECT_EQ(device->opens_, c.opens) << c.keepOpen << c.allowed;
    EXPECT_EQ(device->closes_, c.closes) << c.keepOpen << c.allowed;
    EXPECT_EQ(owner.words.back(), kWordOldProtocol);
  }
}

}  // namespace

namespace {

// A scanner whose runs answer from a script: whether the start is taken, then the words of the start and the polls.
class RunDevice : public Device {
 public:
  RunDevice(bool starts, std::vector<std::uint32_t> words) : starts_(starts), words_(std::move(words)) {}
  bool DoScannerMaintenance(std::uint32_t mode) override {
    modes.push_back(mode);
    // An endless run ends only far beyond any wait for it, so that a wait without end fails rather than hangs.
    const bool goesOn = endless && modes.size() < 20000;
    word_ = next_ < words_.size() ? words_[next_++] : goesOn ? kWordRunGoesOn : kWordSuccess;
    return mode == 2 || starts_;
  }
  std::vector<std::uint32_t> modes;
  bool endless = false;  // once the script is done, the polls answer that the run goes on

 private:
  bool starts_;
  std::vector<std::uint32_t> words_;
  std::size_t next_ = 0;
};

TEST(MaintenanceRun, PollsWhileItGoesOnAndEndsWithTheFirstOtherWord) {
  // The cases after this one in the same process start at the real pace.
  struct RealPace {
    ~RealPace() { platform::SetClockSpeed(1); }
  } const realPace;
  platform::SetClockSpeed(20);
  RunDevice device(true, {kWordSuccess, kWordRunGoesOn, kWordRunGoesOn, kWordSuccess});
  EXPECT_EQ(CCleaningCalibrationThread::Run(&device, 1), kWordSuccess);
  EXPECT_EQ(device.modes, (std::vector<std::uint32_t>{1, 2, 2, 2}));
  RunDevice failing(true, {kWordSuccess, kWordRunGoesOn, kPMErrInUse});
  EXPECT_EQ(CCleaningCalibrationThread::Run(&failing, 0), 0x20015u);
  RunDevice refusing(true, {kPMErrInUse});
  EXPECT_EQ(CCleaningCalibrationThread::Run(&refusing, 0), 0x20015u);
  EXPECT_EQ(refusing.modes, std::vector<std::uint32_t>{0});
}

// A scanner that says its run goes on for ever has hung: the wait for it ends, ten minutes on the clock, with the word
// that it still goes on, which no run that ended gives.
TEST(MaintenanceRun, ARunThatNeverEndsIsWaitedForOnlySoLong) {
  struct RealPace {
    ~RealPace() { platform::SetClockSpeed(1); }
  } const realPace;
  platform::SetClockSpeed(2000);
  RunDevice device(true, {kWordSuccess});
  device.endless = true;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(CCleaningCalibrationThread::Run(&device, 0), kWordRunGoesOn);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
  // It was asked all along, not given up on at once.
  EXPECT_GT(device.modes.size(), 100u);
}

// A start that the driver refuses with a reason ends with it; one that it answers false to and says nothing of is a run
// that it does not serve, not one that failed.
TEST(MaintenanceRun, AStartThatTheDriverRefusesEndsWithItsReasonOrAsNotServed) {
  struct Case {
    std::uint32_t word;
    std::uint32_t result;
  };
  for (const Case c : {Case{kWordSuccess, kWordUnserved}, Case{kWordRunGoesOn, kWordMaintenanceFailed},
                       Case{kPMErrDeviceOpen, kPMErrDeviceOpen}}) {
    RunDevice device(false, {c.word});
    EXPECT_EQ(CCleaningCalibrationThread::Run(&device, 0), c.result) << std::hex << c.word;
    EXPECT_EQ(device.modes, std::vector<std::uint32_t>{0});
  }
  EXPECT_EQ(CCleaningCalibrationThread::Run(nullptr, 0), kWordMaintenanceFailed);
}

}  // namespace
