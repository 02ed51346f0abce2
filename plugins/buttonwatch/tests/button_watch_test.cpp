// ButtonWatch loaded as the push-button host loads it, beside an interpreter, watching a simulated feeder scanner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"
#include "plugins/buttonwatch/button_watch.h"
#include "sim/feeder/api/feeder_scanner.h"
#include "sim/scanner/api/plugged_scanner.h"
#include "sim/sheet/api/sheet_scanner.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
using Start = std::int32_t (*)(const std::uint32_t*, const std::uint32_t*, const std::uint8_t*, std::uint32_t);
using Stop = std::int32_t (*)();

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

std::string Plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}

TEST(PushButtonEventRecord, CarriesNamesAndTheButton) {
  const auto record = buttonwatch::PushButtonEventRecord("Sim Feeder", "Sim_Feeder", 2);
  EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "Omon");
  EXPECT_EQ(record[4], 10);
  EXPECT_EQ(std::string(record.begin() + 5, record.begin() + 15), "Sim Feeder");
  EXPECT_EQ(record[37], 10);
  EXPECT_EQ(std::string(record.begin() + 38, record.begin() + 48), "Sim/Feeder");
  EXPECT_THAT(std::vector(record.begin() + 70, record.end()), testing::ElementsAre(0, 0, 0, 0, 0, 2));
}

class ButtonWatchHost : public testing::Test {
 protected:
  ButtonWatchHost() {
    fs::remove_all(root_);
    const fs::path resources = root_ / "Contents/Resources", plugIns = root_ / "Contents/PlugIns";
    fs::create_directories(resources);
    fs::create_directories(plugIns);
    fs::copy(test::Component("ButtonWatch.bundle"), resources / "ButtonWatch.bundle", fs::copy_options::recursive);
    fs::copy(test::Component("InterpreterFeeder.bundle"), plugIns / "InterpreterFeeder.bundle",
             fs::copy_options::recursive);
    // The event manager: this test, listening under its signature.
    const fs::path manager = root_ / "OEventManager.app";
    WriteFile(manager / "Contents/Info.plist",
              Plist("<key>CFBundlePackageType</key><string>APPL</string>"
                    "<key>CFBundleSignature</key><string>oEm1</string>"
                    "<key>CFBundleIdentifier</key><string>com.olvex.EventManager</string>"));
    Configure("");
    bundle_ = platform::OpenBundle((resources / "ButtonWatch.bundle").string());
    EXPECT_TRUE(bundle_ && bundle_->Load());
    start_ = reinterpret_cast<Start>(bundle_->Symbol("TWAINButtonPluginStart"));
    stop_ = reinterpret_cast<Stop>(bundle_->Symbol("TWAINButtonPluginStop"));
  }
  // The names, a short interval, the event manager for every button, and `more`.
  void Configure(const std::string& more) {
    WriteFile(root_ / "Contents/Resources/DeviceInfo.plist",
              Plist("<key>ModelName</key><string>Sim Feeder</string><key>TwainName</key><string>Sim_Feeder</string>"
                    "<key>ButtonCheckInterval</key><real>0.05</real>"
                    "<key>Application for Button 1</key><string>" +
                    (root_ / "OEventManager.app").string() + "</string>" + more));
  }

  // The direct object of the next push-button event that reaches the event manager.
  std::optional<std::vector<std::uint8_t>> NextRecord() {
    std::optional<platform::AppleEvent> received;
    if (platform::ListenForEvents('oEm1') != platform::kNoErr) return std::nullopt;
    platform::InstallAppleEventHandler('OLsc', 'OPtw', [&](const platform::AppleEvent& event, platform::AppleEvent&) {
      received = event;
      return platform::kNoErr;
    });
    platform::RunLoop::Current()->RunUntil(
        [&] {
          while (platform::IsAppleEventWaiting()) platform::ProcessAppleEvent();
          return received.has_value();
        },
        std::chrono::seconds(10));
    platform::InstallAppleEventHandler('OLsc', 'OPtw', {});
    const platform::AEDesc* record = received ? received->Find(platform::kDirectObject) : nullptr;
    if (!record || record->type != static_cast<platform::OSType>('SOlt')) return std::nullopt;
    return record->data;
  }

  ~ButtonWatchHost() override {
    if (stop_) stop_();
  }

  fs::path root_ = test::Home() / "ButtonHost.app";
  platform::BundlePtr bundle_;
  Start start_ = nullptr;
  Stop stop_ = nullptr;
};

TEST_F(ButtonWatchHost, RefusesAStartWithoutAnIdentifier) {
  ASSERT_TRUE(start_);
  const std::uint32_t none = 0, noGuid[2] = {0, 0};
  std::uint8_t block[512] = {};
  EXPECT_EQ(start_(&none, noGuid, block, 7), -50);
}

TEST_F(ButtonWatchHost, AKeyPressReachesTheEventManagerThroughTheInterpreter) {
  ASSERT_TRUE(start_);
  sim::Plugged<sim::FeederScanner> scanner;
  std::optional<platform::AppleEvent> received;
  ASSERT_EQ(platform::ListenForEvents('oEm1'), platform::kNoErr);
  platform::InstallAppleEventHandler('OLsc', 'OPtw', [&](const platform::AppleEvent& event, platform::AppleEvent&) {
    received = event;
    return platform::kNoErr;
  });
  const std::uint32_t location = scanner.Info().location, noGuid[2] = {0, 0};
  std::uint8_t block[512] = {};
  ASSERT_EQ(start_(&location, noGuid, block, 7), 0);
  scanner.PressButton();
  const bool arrived = platform::RunLoop::Current()->RunUntil(
      [&] {
        while (platform::IsAppleEventWaiting()) platform::ProcessAppleEvent();
        return received.has_value();
      },
      std::chrono::seconds(10));
  ASSERT_TRUE(arrived);
  const platform::AEDesc* record = received->Find(platform::kDirectObject);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->type, static_cast<platform::OSType>('SOlt'));
  const auto expected = buttonwatch::PushButtonEventRecord("Sim Feeder", "Sim_Feeder", 1);
  EXPECT_EQ(record->data, std::vector<std::uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ(stop_(), 0);
  stop_ = nullptr;
  // The interpreter went through its first-call start-up before the first ESC !.
  EXPECT_THAT(scanner.Recorded().commands, testing::Contains("40/48"));
}

TEST_F(ButtonWatchHost, ASecondStartLeavesNoListenerPollingAfterTheStop) {
  ASSERT_TRUE(start_);
  sim::Plugged<sim::FeederScanner> scanner;
  const std::uint32_t location = scanner.Info().location, noGuid[2] = {0, 0};
  std::uint8_t block[512] = {};
  ASSERT_EQ(start_(&location, noGuid, block, 7), 0);
  ASSERT_EQ(start_(&location, noGuid, block, 7), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(stop_(), 0);
  scanner.ClearRecord();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_THAT(scanner.Recorded().commands, testing::IsEmpty());
}

TEST_F(ButtonWatchHost, TakesPressesFromTheInterruptPipeWhenTold) {
  ASSERT_TRUE(start_);
  Configure("<key>InterruptPushButtonSupport</key><true/>");
  // This one speaks the protocol itself: no interpreter is wanted.
  fs::remove_all(root_ / "Contents/PlugIns");
  sim::PluggedScanner scanner(sim::ScannerConfig{.buttons = true});
  ASSERT_EQ(platform::ListenForEvents('oEm1'), platform::kNoErr);
  const std::uint32_t location = scanner.Info().location, noGuid[2] = {0, 0};
  std::uint8_t block[512] = {};
  ASSERT_EQ(start_(&location, noGuid, block, 7), 0);
  scanner.PressButton(2);
  const auto record = NextRecord();
  ASSERT_TRUE(record);
  const auto expected = buttonwatch::PushButtonEventRecord("Sim Feeder", "Sim_Feeder", 2);
  EXPECT_EQ(*record, std::vector<std::uint8_t>(expected.begin(), expected.end()));
  // Nothing polled the device.
  EXPECT_THAT(scanner.Recorded().commands, testing::Not(testing::Contains("ESC !")));
}

TEST_F(ButtonWatchHost, PollsOnceASecondWhenTheIntervalIsNotPositive) {
  ASSERT_TRUE(start_);
  fs::remove_all(root_ / "Contents/PlugIns");
  for (const char* interval : {"<real>0</real>", "<real>-2.5</real>", "<integer>-1</integer>"}) {
    SCOPED_TRACE(interval);
    WriteFile(root_ / "Contents/Resources/DeviceInfo.plist",
              Plist(std::string("<key>ModelName</key><string>Sim Feeder</string>"
                                "<key>TwainName</key><string>Sim_Feeder</string><key>ButtonCheckInterval</key>") +
                    interval));
    sim::PluggedScanner scanner(sim::ScannerConfig{.buttons = true});
    const std::uint32_t location = scanner.Info().location, noGuid[2] = {0, 0};
    std::uint8_t block[512] = {};
    ASSERT_EQ(start_(&location, noGuid, block, 7), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(stop_(), 0);
    const auto& commands = scanner.Recorded().commands;
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "ESC !"), 1);
  }
}

TEST_F(ButtonWatchHost, AnInterpreterThatFailsToLoadLeavesNoEntriesOfTheOneBefore) {
  ASSERT_TRUE(start_);
  const std::uint32_t noGuid[2] = {0, 0};
  std::uint8_t block[512] = {};
  {
    sim::Plugged<sim::FeederScanner> feeder;
    const std::uint32_t location = feeder.Info().location;
    ASSERT_EQ(start_(&location, noGuid, block, 7), 0);
    EXPECT_EQ(stop_(), 0);
  }
  // A bundle that opens but whose code is missing.
  const fs::path plugIns = root_ / "Contents/PlugIns";
  fs::remove_all(plugIns);
  WriteFile(plugIns / "InterpreterBroken.bundle/Contents/Info.plist",
            Plist("<key>CFBundleExecutable</key><string>InterpreterBroken</string>"
                  "<key>CFBundleIdentifier</key><string>com.olvex.test.broken</string>"));
  sim::PluggedScanner scanner(sim::ScannerConfig{.buttons = true});
  const std::uint32_t location = scanner.Info().location;
  ASSERT_EQ(start_(&location, noGuid, block, 7), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(stop_(), 0);
  // The listener asked the scanner itself.
  EXPECT_THAT(scanner.Recorded().commands, testing::Contains("ESC !"));
}

TEST_F(ButtonWatchHost, HostsTheSheetInterpreterThroughItsControlCallback) {
  ASSERT_TRUE(start_);
  const fs::path plugIns = root_ / "Contents/PlugIns";
  fs::remove_all(plugIns);
  fs::create_directories(plugIns);
  fs::copy(test::Component("InterpreterSheet.bundle"), plugIns / "InterpreterSheet.bundle",
           fs::copy_options::recursive);
  sim::Plugged<sim::SheetScanner> scanner;
  ASSERT_EQ(platform::ListenForEvents('oEm1'), platform::kNoErr);
  const std::uint32_t location = scanner.Info().location, noGuid[2] = {0, 0};
  std::uint8_t block[512] = {};
  ASSERT_EQ(start_(&location, noGuid, block, 7), 0);
  scanner.PressKeys(1);
  const auto record = NextRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(std::string(record->begin(), record->begin() + 4), "Omon");
  EXPECT_EQ((*record)[75], 1);
}

}  // namespace
