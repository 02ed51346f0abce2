// ButtonWatch loaded as the push-button host loads it, beside an interpreter, watching a simulated feeder scanner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"
#include "platform/usb/api/emulation.h"
#include "plugins/buttonwatch/button_watch.h"
#include "sim/feeder/api/feeder_scanner.h"
#include "sim/scanner/api/plugged_scanner.h"
#include "sim/sheet/api/sheet_scanner.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/process_handle.h"
#include "tests/support/api/waiting.h"

namespace {

namespace fs = std::filesystem;
using Start = std::int32_t (*)(const std::uint32_t*, const std::uint32_t*, const std::uint8_t*, std::uint32_t);
using Stop = std::int32_t (*)();

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Whether the condition holds within ten seconds, looked at every 10 ms.
bool Eventually(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// How often the scanner has been asked for a pressed button so far.
int Polls(const sim::Scanner& scanner) {
  const auto commands = scanner.Recorded().commands;
  return static_cast<int>(std::count(commands.begin(), commands.end(), "ESC !"));
}

std::string Plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}

// The protocol scanner on the bus, with a connector that can break off its reply to the first ESC !: it hands over
// `cut` bytes of it and fails the read after them. The rest stays until the host's next command, which drops it.
class BreakingScanner : public sim::Scanner {
 public:
  explicit BreakingScanner(std::optional<std::size_t> cut) : plug_(Info(), std::make_unique<Connector>(*this, cut)) {}

  std::uint32_t Location() const { return plug_.Info().location; }
  int Polls() const {
    const auto commands = Recorded().commands;
    return static_cast<int>(std::count(commands.begin(), commands.end(), "ESC !"));
  }

 private:
  static platform::usb::DeviceInfo Info() {
    namespace usb = platform::usb;
    return {.vendor = usb::MakerVendorId(),
            .product = 0x0101,
            .name = "Sim Office",
            .settings = {{.endpoints = {{0x81, usb::PipeType::kBulk, 512}, {0x02, usb::PipeType::kBulk, 512}}}}};
  }

  class Connector : public platform::usb::EmulatedDevice {
   public:
    Connector(sim::Scanner& scanner, std::optional<std::size_t> cut) : scanner_(scanner), cut_(cut) {}

    platform::usb::Transfer In(std::uint8_t, std::span<std::uint8_t> buffer) override {
      if (breaking_) {
        if (left_ == 0) {
          breaking_ = false, stale_ = true;
          return {platform::usb::Status::kFailed};
        }
        buffer = buffer.first(std::min(buffer.size(), left_));
      }
      const std::size_t got = scanner_.Read(buffer);
      if (breaking_) left_ -= got;
      return {.length = got};
    }
    platform::usb::Transfer Out(std::uint8_t, std::span<const std::uint8_t> bytes) override {
      if (cut_ && bytes.size() == 2 && bytes[0] == 0x1B && bytes[1] == '!') {
        breaking_ = true, left_ = *cut_;
        cut_.reset();
      }
      if (std::exchange(stale_, false)) {
        std::uint8_t rest[64];
        while (scanner_.Read(rest) > 0) {
        }
      }
      scanner_.Write(bytes);
      return {.length = bytes.size()};
    }

   private:
    sim::Scanner& scanner_;
    std::optional<std::size_t> cut_;
    bool breaking_ = false, stale_ = false;
    std::size_t left_ = 0;
  };

  platform::usb::Plug plug_;
};

TEST(PushButtonEventRecord, CarriesNamesAndTheButton) {
  const auto record = buttonwatch::PushButtonEventRecord("Sim Feeder", "Sim_Feeder", 2);
  EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "Omon");
  EXPECT_EQ(record[4], 10);
  EXPECT_EQ(std::string(record.begin() + 5, record.begin() + 15), "Sim Feeder");
  EXPECT_EQ(record[37], 10);
  EXPECT_EQ(std::string(record.begin() + 38, record.begin() + 48), "Sim/Feeder");
  EXPECT_THAT(std::vector(record.begin() + 70, record.end()), testing::ElementsAre(0, 0, 0, 0, 0, 2));

  // Names are Mac Roman, of at most 32 characters; what it cannot show is "?".
  const auto other = buttonwatch::PushButtonEventRecord("Mod\xC3\xA8le \xE2\x82\xAC \xE4\xB8\x80\xFF",
                                                        std::string(40, 'x'), 0x01020304);
  EXPECT_THAT(std::vector(other.begin() + 4, other.begin() + 16),
              testing::ElementsAre(11, 'M', 'o', 'd', 0x8F, 'l', 'e', ' ', 0xDB, ' ', '?', '?'));
  EXPECT_EQ(other[37], 32);
  EXPECT_THAT(std::vector(other.begin() + 70, other.end()), testing::ElementsAre(0, 0, 1, 2, 3, 4));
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

  // The direct object of the next push-button event that reaches the event manager, unless `enough` holds first.
  std::optional<std::vector<std::uint8_t>> NextRecord(const std::function<bool()>& enough = [] { return false; }) {
    std::optional<platform::AppleEvent> received;
    if (platform::ListenForEvents('oEm1') != platform::kNoErr) return std::nullopt;
    platform::InstallAppleEventHandler('OLsc', 'OPtw', [&](const platform::AppleEvent& event, platform::AppleEvent&) {
      received = event;
      return platform::kNoErr;
    });
    // The loop wakes for events only: look at `enough` in short steps.
    const platform::Deadline deadline(std::chrono::seconds(10));
    while (!received && !enough() && !deadline.Passed()) {
      while (platform::IsAppleEventWaiting()) platform::ProcessAppleEvent();
      platform::RunLoop::Current()->RunOnce(std::chrono::milliseconds(20));
    }
    platform::InstallAppleEventHandler('OLsc', 'OPtw', {});
    const platform::AEDesc* record = received ? received->Find(platform::kDirectObject) : nullptr;
    if (!record || record->type != static_cast<platform::OSType>('SOlt')) return std::nullopt;
    return record->data;
  }

  ~ButtonWatchHost() override {
    if (stop_) stop_();
  }

  // Only `name` in the PlugIns folder, or nothing.
  void UseInterpreter(const std::string& name) {
    const fs::path plugIns = root_ / "Contents/PlugIns";
    fs::remove_all(plugIns);
    fs::create_directories(plugIns);
    if (!name.empty()) fs::copy(test::Component(name), plugIns / name, fs::copy_options::recursive);
  }

  std::int32_t StartAt(std::uint32_t location, std::uint64_t guid = 0) {
    const std::uint32_t words[2] = {static_cast<std::uint32_t>(guid >> 32), static_cast<std::uint32_t>(guid)};
    std::uint8_t block[512] = {};
    return start_(&location, words, block, 7);
  }

  // How long the stop export takes.
  std::chrono::milliseconds TimedStop() {
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(stop_(), 0);
    stop_ = nullptr;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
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
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(start_(&location, noGuid, block, 7), 0);
    // The first poll comes at once, however late this thread sees it; the next not before a second has gone.
    ASSERT_TRUE(Eventually([&] { return Polls(scanner) > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(stop_(), 0);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    EXPECT_GE(Polls(scanner), 1);
    EXPECT_LE(Polls(scanner), 1 + seconds.count());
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
  // The listener asks the scanner itself.
  EXPECT_TRUE(Eventually([&] { return Polls(scanner) > 0; }));
  EXPECT_EQ(stop_(), 0);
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
  const auto expected = buttonwatch::PushButtonEventRecord("Sim Feeder", "Sim_Feeder", 1);
  EXPECT_EQ(*record, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

// A reply broken off in its header is no press, whether ButtonWatch reads it itself or an interpreter reads it through
// ButtonWatch's callback. Read on regardless, the byte after a failed header would be 0x02 (the header's first byte,
// when nothing came) or 0x01 (its length, when two bytes came), and either would start a program.
TEST_F(ButtonWatchHost, AReplyBrokenOffInItsHeaderIsNoPress) {
  ASSERT_TRUE(start_);
  struct Case {
    const char* interpreter;
    std::size_t cut;
  };
  for (const Case& c :
       {Case{"", 0}, Case{"", 2}, Case{"InterpreterFront.bundle", 0}, Case{"InterpreterFront.bundle", 2}}) {
    SCOPED_TRACE(std::string(c.interpreter) + " cut after " + std::to_string(c.cut));
    UseInterpreter(c.interpreter);
    BreakingScanner scanner(c.cut);
    ASSERT_EQ(platform::ListenForEvents('oEm1'), platform::kNoErr);
    ASSERT_EQ(StartAt(scanner.Location()), 0);
    EXPECT_FALSE(NextRecord([&] { return scanner.Polls() >= 4; }));
    EXPECT_GE(scanner.Polls(), 4);
    EXPECT_EQ(stop_(), 0);
  }
}

TEST_F(ButtonWatchHost, PollsAFireWireUnitByItsIdentifier) {
  ASSERT_TRUE(start_);
  UseInterpreter("");
  sim::PluggedScanner other;
  sim::PluggedScanner scanner({}, platform::usb::Bus::kFireWire);
  ASSERT_NE(scanner.Info().guid, 0u);
  ASSERT_EQ(platform::ListenForEvents('oEm1'), platform::kNoErr);
  ASSERT_EQ(StartAt(0, scanner.Info().guid), 0);
  scanner.PressButton(3);
  const auto record = NextRecord();
  ASSERT_TRUE(record);
  const auto expected = buttonwatch::PushButtonEventRecord("Sim Feeder", "Sim_Feeder", 3);
  EXPECT_EQ(*record, std::vector<std::uint8_t>(expected.begin(), expected.end()));
  EXPECT_THAT(other.Recorded().commands, testing::IsEmpty());
  // An identifier that names no unit fails the start.
  EXPECT_NE(StartAt(0, scanner.Info().guid + 1), 0);
}

// A stop ends the wait between polls, and a read that the device leaves unanswered, at once.
TEST_F(ButtonWatchHost, StopsAtOnceWhileItSleepsOrWaitsForTheDevice) {
  ASSERT_TRUE(start_);
  UseInterpreter("");
  WriteFile(root_ / "Contents/Resources/DeviceInfo.plist",
            Plist("<key>ModelName</key><string>Sim Feeder</string><key>TwainName</key><string>Sim_Feeder</string>"
                  "<key>ButtonCheckInterval</key><real>30</real>"));
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "sleeping" : "reading");
    sim::PluggedScanner scanner;
    if (!answers) {
      scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
        if (command == "ESC !") reply.clear();
      });
    }
    ASSERT_EQ(StartAt(scanner.Info().location), 0);
    for (int i = 0; i < 500 && scanner.Recorded().commands.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Well under the 30 s that a sleep between polls, or a read waiting for its data, would last.
    EXPECT_LT(TimedStop(), std::chrono::seconds(10));
    stop_ = reinterpret_cast<Stop>(bundle_->Symbol("TWAINButtonPluginStop"));
    const auto commands = scanner.Recorded().commands;
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "ESC !"), 1);
  }
}

// The installation's folder for the feeder scanner holds ButtonWatch beside its interpreter, through which it polls.
TEST(StagedButtonFolder, PollsThroughTheInterpreterBesideIt) {
  const fs::path folder = test::StageFolder() / "Library/Olvex/Buttons/Sim Feeder.bundle/Contents/PlugIns";
  ASSERT_TRUE(fs::exists(folder / "DeviceInfo.plist"));
  platform::BundlePtr bundle = platform::OpenBundle((folder / "ButtonWatch.bundle").string());
  ASSERT_TRUE(bundle && bundle->Load());
  const auto start = reinterpret_cast<Start>(bundle->Symbol("TWAINButtonPluginStart"));
  const auto stop = reinterpret_cast<Stop>(bundle->Symbol("TWAINButtonPluginStop"));
  ASSERT_TRUE(start && stop);
  sim::Plugged<sim::FeederScanner> scanner;
  const std::uint32_t location = scanner.Info().location, noGuid[2] = {0, 0};
  std::uint8_t block[512] = {};
  ASSERT_EQ(start(&location, noGuid, block, 0), 0);
  for (int i = 0; i < 500 && scanner.Recorded().commands.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(stop(), 0);
  EXPECT_THAT(scanner.Recorded().commands, testing::Contains("40/48"));
  EXPECT_THAT(scanner.Complaints(), testing::IsEmpty());
}

// A plug-in whose folder is not named ".bundle" is of the older kind: its INTInit gets the callbacks as two-word
// records. Polled through it, a press reaches the event manager with the plug-in's button number.
TEST_F(ButtonWatchHost, HandsAnOlderPlugInItsCallbacksAsRecords) {
  ASSERT_TRUE(start_);
  const fs::path plugIns = root_ / "Contents/PlugIns";
  fs::remove_all(plugIns);
  fs::create_directories(plugIns);
  fs::copy(test::TestBundle("InterpreterRecords.plugin"), plugIns / "InterpreterRecords.plugin",
           fs::copy_options::recursive);
  sim::PluggedScanner scanner;
  ASSERT_EQ(platform::ListenForEvents('oEm1'), platform::kNoErr);
  ASSERT_EQ(StartAt(scanner.Info().location), 0);
  scanner.PressButton(2);
  const auto record = NextRecord();
  ASSERT_TRUE(record);
  const auto expected = buttonwatch::PushButtonEventRecord("Sim Feeder", "Sim_Feeder", 12);
  EXPECT_EQ(*record, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

// A device that never answers holds each poll for the 30 seconds in which no byte came, not for the 60 that a
// transfer may take in all.
TEST_F(ButtonWatchHost, GivesUpAReadAfterThirtySecondsWithoutData) {
  ASSERT_TRUE(start_);
  UseInterpreter("");
  // The gaps are read on the platform clock, which also counts how late this thread sees each poll: at this speed the
  // second below the interval is 200 ms of real time, and the 20 s above it four real seconds.
  platform::SetClockSpeed(5);
  sim::PluggedScanner scanner;
  scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
    if (command == "ESC !") reply.clear();
  });
  ASSERT_EQ(StartAt(scanner.Info().location), 0);
  std::vector<platform::Duration> polls;
  const auto until = std::chrono::steady_clock::now() + test::kPatience;
  while (polls.size() < 3 && std::chrono::steady_clock::now() < until) {
    const auto commands = scanner.Recorded().commands;
    if (static_cast<std::size_t>(std::count(commands.begin(), commands.end(), "ESC !")) > polls.size()) {
      polls.push_back(platform::Now());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(stop_(), 0);
  stop_ = nullptr;
  platform::SetClockSpeed(1);
  ASSERT_EQ(polls.size(), 3u);
  for (std::size_t i = 1; i < polls.size(); ++i) {
    EXPECT_GT(polls[i] - polls[i - 1], std::chrono::seconds(29));
    EXPECT_LT(polls[i] - polls[i - 1], std::chrono::seconds(50));
  }
}

// The system's sleep, announced on a system bus of the test's own. While it lasts no poll reaches the device; a wake
// lets polling go on, and a stop ends the wait at once.
class SleepingSystem : public ButtonWatchHost {
 protected:
  SleepingSystem() {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    FILE* output = popen(("dbus-daemon --session --fork --print-pid --address=" + address_).c_str(), "r");
    pid_t daemon = 0;
    EXPECT_EQ(std::fscanf(output, "%d", &daemon), 1);
    pclose(output);
    // Held from the moment it tells its id: the daemon forked away, so this process could not tell its end.
    daemon_ = test::ProcessHandle(daemon);
  }
  ~SleepingSystem() override {
    if (stop_) stop_();
    stop_ = nullptr;
    daemon_.Signal(SIGTERM);
  }

  // As the login manager does.
  static void Announce(bool sleeps) {
    sd_bus* bus = nullptr;
    ASSERT_GE(sd_bus_open_system(&bus), 0);
    ASSERT_GE(sd_bus_request_name(bus, "org.freedesktop.login1", 0), 0);
    sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                       sleeps ? 1 : 0);
    sd_bus_flush_close_unref(bus);
  }

  // Runs this thread's loop, where the notices arrive, until `done` or for `limit`.
  static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      platform::RunLoop::Current()->RunOnce(std::chrono::milliseconds(20));
    }
    return true;
  }

  const std::string address_ = "unix:path=" + (test::Home() / "system_bus").string();
  test::ProcessHandle daemon_;
};

TEST_F(SleepingSystem, PollsWaitWhileItSleepsAndAStopEndsTheWait) {
  ASSERT_TRUE(start_);
  UseInterpreter("");
  sim::PluggedScanner scanner;
  const auto polls = [&] {
    const auto commands = scanner.Recorded().commands;
    return static_cast<int>(std::count(commands.begin(), commands.end(), "ESC !"));
  };
  ASSERT_EQ(StartAt(scanner.Info().location), 0);
  ASSERT_TRUE(Pump([&] { return polls() >= 2; }, std::chrono::seconds(10)));

  Announce(true);
  Pump([] { return false; }, std::chrono::milliseconds(300));
  // A poll under way when the notice came may still end.
  const int asleep = polls();
  Pump([] { return false; }, std::chrono::milliseconds(2500));
  EXPECT_LE(polls(), asleep + 1);

  Announce(false);
  EXPECT_TRUE(Pump([&] { return polls() > asleep + 1; }, std::chrono::seconds(5)));

  Announce(true);
  Pump([] { return false; }, std::chrono::milliseconds(300));
  const int before = polls();
  EXPECT_LT(TimedStop(), std::chrono::milliseconds(500));
  EXPECT_EQ(polls(), before);
}

}  // namespace
